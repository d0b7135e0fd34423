/*
 * Keeps the site's card journal table: it opens or creates the table, maps the fourteen journal
 * fields to their positions in whatever table is there, encodes rows into records and decodes
 * records back into rows. open must run before m_table or field() is used: appends call open(true)
 * and sync once per batch, and rowCount, row, codePage, rowsOf and keyLayout call open(false),
 * treating a missing journal as empty or throwing. m_position, filled by open, is what recordFor,
 * rowFrom, keyLayout and learnNumbers read fields through. m_numbers caches each row's NUMBER for
 * rowsOf and grows only by the rows added since it was last read, and close drops both the table
 * and that cache.
 */
#include "CardJournal.h"

#include "DbfError.h"
#include "DbfTable.h"
#include "FieldCodec.h"
#include "FileNames.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace talvern::site::journal {
namespace {

// Field positions, in the order of CardJournal::fields().
enum Field {
    // These values index m_position, so their order must match fields(); the static_assert in open
    // checks only their count.
    Written,
    Kind,
    Option,
    Number,
    Index,
    SysCode,
    Surname,
    Name,
    Group,
    Access,
    Reader,
    RSettings,
    Result,
    Mode,
    FieldCount
};

// A new journal's folder entry must be on the disk before a row counts as kept.
void syncDirectory(const std::string& directory) {
    // With O_DIRECTORY, a path that is not a folder fails here rather than at fsync.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw db::engine::DbfError("Folder of karty.dbf cannot be opened (" + std::string(std::strerror(errno)) + ")");
    }
    const int rc = ::fsync(fd);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    // An EINVAL from fsync, which it reports where the descriptor cannot be synchronised, is let
    // pass; any other failure throws.
    if (rc != 0 && error != EINVAL) {
        throw db::engine::DbfError("Folder of karty.dbf cannot be written to the disk (" +
                                   std::string(std::strerror(error)) + ")");
    }
}

// Text cut to the field's width in the code page and with characters it lacks replaced, so that a holder's
// long name or an odd character never costs the row.
std::string fitText(const db::engine::FieldDef& field, const std::string& text, const db::engine::CodePage& codePage) {
    // Each pass either replaces unencodable characters with '?' or cuts one character off the end,
    // then retries the whole encoding. A 35-character surname that fits the code page, in a
    // 30-wide field, takes five cutting passes, 35 down to 30, before fromText accepts it.
    std::string value = text;
    for (;;) {
        try {
            return db::engine::FieldCodec::fromText(field, value, codePage);
        } catch (const db::engine::DbfError&) {
            // A text emptied down to nothing that still fails becomes the field's blank value.
            if (value.empty()) {
                return db::engine::FieldCodec::blank(field);
            }
        }
        // Drop the last UTF-8 character, or replace what cannot be encoded, and try again.
        std::string shorter;
        bool replaced = false;
        for (std::size_t i = 0; i < value.size();) {
            std::size_t len = 1;
            const auto c = static_cast<unsigned char>(value[i]);
            // The lead byte sets the sequence length: 0xF0 and up is four bytes, 0xE0 three, 0xC0
            // two, anything else one. A stray continuation byte therefore counts as a character of
            // its own, and substr clamps a sequence cut short at the end.
            if (c >= 0xF0) {
                len = 4;
            } else if (c >= 0xE0) {
                len = 3;
            } else if (c >= 0xC0) {
                len = 2;
            }
            const std::string one = value.substr(i, len);
            i += len;
            bool fits = true;
            try {
                // Each character is encoded alone only to test it; the result is thrown away.
                db::engine::FieldCodec::fromText(field, one, codePage);
            } catch (const db::engine::DbfError&) {
                fits = false;
            }
            shorter += fits ? one : "?";
            replaced = replaced || !fits;
        }
        if (!replaced) {
            // Every character fits: the text is too long; cut one character off the end.
            std::size_t end = shorter.size() - 1;
            // Steps back over continuation bytes (10xxxxxx) to the lead byte, so resize never
            // leaves half a character. For a text ending in a two-byte character, end moves back
            // once and both bytes go.
            while (end > 0 && (static_cast<unsigned char>(shorter[end]) & 0xC0) == 0x80) {
                --end;
            }
            shorter.resize(end);
        }
        // When characters were replaced but the text did not change, every unencodable character
        // was already '?'. Another pass would loop forever, so it throws instead.
        if (replaced && shorter == value) {
            // Not even '?' fits: the field is not text (a journal another program rebuilt with other types).
            throw db::engine::DbfError("Field " + field.name + " of karty.dbf cannot hold the text \"" + text + "\"",
                                       "Pole " + field.name + " dziennika kart karty.dbf nie może przechować tekstu „" +
                                           text + "”.");
        }
        value = shorter;
    }
}

} // namespace

CardJournal::CardJournal(std::string siteDirectory) : m_directory(std::move(siteDirectory)) {
    // Trailing slashes are dropped, but a lone "/" is kept, so path() joins with exactly one '/'.
    while (m_directory.size() > 1 && m_directory.back() == '/') {
        m_directory.pop_back();
    }
}

CardJournal::~CardJournal() = default;

void CardJournal::close() {
    // Clearing m_numbers keeps the cache from describing the old file once a restore puts another
    // one in its place.
    m_table.reset();
    m_numbers.clear();
}

std::vector<db::engine::FieldSpec> CardJournal::fields() {
    // The widths here matter only when open creates the table; an existing table's fields are
    // found by name, and their own definitions are used.
    return {{"WRITTEN", 'C', 19}, {"KIND", 'C', 12},      {"OPTION", 'C', 30}, {"NUMBER", 'N', 6}, {"INDEX", 'N', 2},
            {"SYSCODE", 'N', 8},  {"SURNAME", 'C', 30},   {"NAME", 'C', 30},   {"GROUP", 'C', 30}, {"ACCESS", 'C', 24},
            {"READER", 'N', 3},   {"RSETTINGS", 'C', 60}, {"RESULT", 'C', 12}, {"MODE", 'C', 5}};
}

std::string CardJournal::path() const {
    return db::engine::findIgnoringCase(m_directory + "/" + kFileName);
}

bool CardJournal::exists() const {
    // An open table counts as existing without looking at the disk.
    return m_table || ::access(path().c_str(), F_OK) == 0;
}

bool CardJournal::open(bool create) {
    if (m_table) {
        return true;
    }
    bool created = false;
    // With create set, the only false return is skipped, so open(true) either returns true or
    // throws.
    if (!exists()) {
        if (!create) {
            return false;
        }
        db::engine::DbfTable::create(path(), db::engine::TableFormat::DBase3, fields());
        created = true;
    }
    auto table = std::make_unique<db::engine::DbfTable>(path(), db::engine::DbfTable::Mode::ReadWrite);
    static_assert(FieldCount == kFieldCount);
    const auto specs = fields();
    // Every journal field must be present by name, in any order; extra fields are allowed and left
    // alone.
    for (std::size_t which = 0; which < specs.size(); ++which) {
        const int position = table->findField(specs[which].name);
        if (position < 0) {
            throw db::engine::DbfError("Table " + table->name() + " is not a card journal (it has no field " +
                                       specs[which].name + ")");
        }
        m_position[which] = static_cast<std::size_t>(position);
    }
    // The table is set to sync on close, so the explicit sync in appendMany is what forces each
    // batch out.
    table->setSyncPolicy(db::engine::SyncPolicy::OnClose);
    m_table = std::move(table);
    // The folder is synced only for a new file, and only after the table has opened and its fields
    // have checked out.
    if (created) {
        syncDirectory(m_directory);
    }
    return true;
}

std::string CardJournal::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    // The format "%Y-%m-%d %H:%M:%S" gives 19 characters, exactly WRITTEN's width.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string CardJournal::recordFor(const CardJournalRow& row) const {
    // Starts from a blank record, so fields of a wider table that are not journal fields stay
    // blank. Each journal field is then overwritten in place at its own offset and length.
    std::string record = m_table->blankRecord();
    const auto& codePage = m_table->codePage();
    auto put = [&](Field which, const std::string& bytes) {
        const auto& f = field(which);
        record.replace(f.offset, f.length, bytes);
    };
    auto def = [&](Field which) -> const db::engine::FieldDef& { return field(which); };
    auto text = [&](Field which, const std::string& value) { put(which, fitText(def(which), value, codePage)); };
    auto number = [&](Field which, std::int64_t value) {
        put(which, db::engine::FieldCodec::fromInteger(def(which), value));
    };
    // An empty written is stamped with the current local time.
    text(Written, row.written.empty() ? now() : row.written);
    text(Kind, row.kind);
    text(Option, row.option);
    number(Number, row.number);
    number(Index, row.index);
    number(SysCode, row.sysCode);
    text(Surname, row.surname);
    text(Name, row.name);
    text(Group, row.group);
    text(Access, row.access);
    number(Reader, row.reader);
    text(RSettings, row.readerSettings);
    text(Result, row.result);
    text(Mode, row.mode);
    return record;
}

const db::engine::FieldDef& CardJournal::field(std::size_t which) const {
    return m_table->fields()[m_position[which]];
}

CardJournalRow CardJournal::rowFrom(std::string_view record) const {
    auto def = [&](Field which) -> const db::engine::FieldDef& { return field(which); };
    auto raw = [&](Field which) {
        const auto& f = def(which);
        return record.substr(f.offset, f.length);
    };
    auto text = [&](Field which) {
        return db::engine::FieldCodec::toText(def(which), raw(which), m_table->codePage());
    };
    auto number = [&](Field which) -> std::int64_t {
        const db::engine::FieldDef& f = def(which);
        std::int64_t value = 0;
        // Plain digits in an N, F or C field are read in place. Anything else goes through the
        // codec, and a codec failure reads as 0, the rule slowNumber and learnNumbers also keep.
        if ((f.type == 'N' || f.type == 'F' || f.type == 'C') && plainWhole(raw(which), value)) {
            return value;
        }
        try {
            return db::engine::FieldCodec::toInteger(def(which), raw(which), m_table->codePage());
        } catch (const db::engine::DbfError&) {
            return 0; // a number another program left unreadable reads as none
        }
    };
    CardJournalRow row;
    row.written = text(Written);
    row.kind = text(Kind);
    row.option = text(Option);
    row.number = number(Number);
    // INDEX and READER are narrowed to int.
    row.index = static_cast<int>(number(Index));
    row.sysCode = number(SysCode);
    row.surname = text(Surname);
    row.name = text(Name);
    row.group = text(Group);
    row.access = text(Access);
    row.reader = static_cast<int>(number(Reader));
    row.readerSettings = text(RSettings);
    row.result = text(Result);
    row.mode = text(Mode);
    return row;
}

void CardJournal::append(const CardJournalRow& row) {
    // A single row goes through as a batch of one, so it gets its own sync.
    appendMany({row});
}

void CardJournal::appendMany(const std::vector<CardJournalRow>& rows) {
    open(true);
    for (const auto& row : rows) {
        // If a row fails to encode, the exception leaves before sync, and the rows of the batch
        // appended before it stay in the table.
        m_table->appendRecord(recordFor(row));
    }
    m_table->sync();
}

std::uint32_t CardJournal::rowCount() {
    // A missing journal reads as 0 rows and is not created.
    return open(false) ? m_table->recordCount() : 0;
}

CardJournalRow CardJournal::row(std::uint32_t i) {
    if (!open(false)) {
        throw db::engine::DbfError("Card journal karty.dbf has no row " + std::to_string(i));
    }
    return rowFrom(m_table->record(i));
}

CardJournal::KeyLayout CardJournal::keyLayout(std::uint32_t end) {
    // readKeys calls this only when end > first, so end - 1 in the message is never below 0 there.
    if (!open(false) || end > m_table->recordCount()) {
        throw db::engine::DbfError("Card journal karty.dbf has no row " + std::to_string(end - 1));
    }
    // A field of another type would read as something else than row() reads, or as a failure on every
    // row: the table is not one the filter can trust, and the operator is told which field is wrong.
    const auto require = [&](Field which, std::string_view types, const char* english, const char* polish) {
        const db::engine::FieldDef& f = field(which);
        if (types.find(f.type) == std::string_view::npos) {
            throw db::engine::DbfError("Field " + f.name + " of card journal " + m_table->name() + " is of type " +
                                           std::string(1, f.type) + ", not " + english,
                                       "Pole " + f.name + " dziennika kart " + m_table->name() + " ma typ " +
                                           std::string(1, f.type) + ", a powinno zawierać " + polish + ".");
        }
        return Span{f.offset, f.length};
    };
    KeyLayout layout;
    // NUMBER may be stored as digits in a C field, so text is accepted alongside the numeric
    // types.
    layout.number = require(Number, "NFIO+C", "a number", "liczbę");
    layout.kind = require(Kind, "C", "text", "tekst");
    layout.surname = require(Surname, "C", "text", "tekst");
    layout.name = require(Name, "C", "text", "tekst");
    layout.result = require(Result, "C", "text", "tekst");
    const char numberType = field(Number).type;
    // Only for N, F and C does readKeys try plainWhole before falling back to slowNumber.
    layout.numberIsText = numberType == 'N' || numberType == 'F' || numberType == 'C';
    layout.recordLength = m_table->recordLength();
    return layout;
}

std::string_view CardJournal::recordsFrom(std::uint32_t i) {
    // The loops in readKeys and learnNumbers ask again from the next row whenever a returned view
    // ends before the rows they want.
    return m_table->recordsFrom(i);
}

std::int64_t CardJournal::slowNumber(std::string_view raw) const {
    try {
        return db::engine::FieldCodec::toInteger(field(Number), raw, m_table->codePage());
    } catch (const db::engine::DbfError&) {
        return 0; // as row() reads it
    }
}

const db::engine::CodePage& CardJournal::codePage() {
    // Throws rather than creating a journal just to report its code page.
    if (!open(false)) {
        throw db::engine::DbfError("Card journal karty.dbf does not exist");
    }
    return m_table->codePage();
}

std::vector<CardJournalRow> CardJournal::rowsOf(std::int64_t number) {
    std::vector<CardJournalRow> out;
    if (!open(false)) {
        return out;
    }
    const std::uint32_t count = m_table->recordCount();
    // Learns NUMBER for any new rows first, then decodes only the matching rows. Deleted rows hold
    // kDeletedRow, and a NUMBER the codec cannot read is held as 0, so such rows come back for
    // number 0.
    learnNumbers(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_numbers[i] == number) {
            out.push_back(rowFrom(m_table->record(i)));
        }
    }
    return out;
}

void CardJournal::learnNumbers(std::uint32_t count) {
    // Only rows from m_numbers.size() up to count are read. With 1000 rows learnt and 1002 now,
    // only rows 1000 and 1001 are read; with 900 now, the cache is cleared and all 900 are read
    // again.
    if (m_numbers.size() > count) {
        m_numbers.clear(); // fewer rows than learnt: another journal
    }
    m_numbers.reserve(count);
    const auto& f = field(Number);
    const std::size_t length = m_table->recordLength();
    for (std::uint32_t i = static_cast<std::uint32_t>(m_numbers.size()); i < count;) {
        const std::string_view records = m_table->recordsFrom(i);
        // The inner loop stops at the end of the view or at count, whichever comes first; the
        // outer loop then asks for the next view.
        for (std::size_t at = 0; at + length <= records.size() && i < count; at += length, ++i) {
            const std::string_view record = records.substr(at, length);
            std::int64_t value = kDeletedRow;
            // Deleted rows get kDeletedRow without being decoded.
            if (!db::engine::DbfTable::isDeleted(record)) {
                try {
                    value =
                        db::engine::FieldCodec::toInteger(f, record.substr(f.offset, f.length), m_table->codePage());
                } catch (const db::engine::DbfError&) {
                    value = 0; // as row() reads it
                }
            }
            m_numbers.push_back(value);
        }
    }
}

} // namespace talvern::site::journal
