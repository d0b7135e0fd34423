#pragma once

#include "CardJournalRow.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::db::engine {
class CodePage;
class DbfTable;
struct FieldDef;
struct FieldSpec;
} // namespace talvern::db::engine

namespace talvern::site::journal {

// The card journal of one site: karty.dbf in the site folder, one row per card written or attempted and
// per lost card recorded. It is a dBASE III table (no memo file) in Windows-1250, so that any dBASE
// reader opens it; it is created on the first append and never needed to start.
//
// The table is opened for writing on first use and kept open (and locked) for the life of the object,
// as the site tables are: a program holds one CardJournal per site and shares it between whatever writes
// and reads it. Errors are db::engine::DbfError (a journal that cannot be created, opened or written).
class CardJournal {
public:
    explicit CardJournal(std::string siteDirectory);
    ~CardJournal();
    CardJournal(const CardJournal&) = delete;
    CardJournal& operator=(const CardJournal&) = delete;

    static constexpr const char* kFileName = "karty.dbf";
    // The journal's fields, in their order in the table.
    static std::vector<db::engine::FieldSpec> fields();

    // Where the journal is (or will be): an existing file found by any letter case (KARTY.DBF).
    std::string path() const;
    bool exists() const;

    // Writes one row and forces it to the disk (and the folder's entry, when the file was just created)
    // before returning. An empty row.written gets the current local time. Texts longer than their field
    // are cut to fit; a character the code page lacks is stored as '?'.
    void append(const CardJournalRow& row);
    // Many rows with one forced write at the end: for importing or generating journals.
    void appendMany(const std::vector<CardJournalRow>& rows);

    // Rows in the journal, deleted ones included (the program never deletes); 0 when there is no journal.
    std::uint32_t rowCount();
    // Row i (0 = oldest). Throws when out of range.
    CardJournalRow row(std::uint32_t i);
    // Which texts of a key readKeys cuts and hands on; the others are left empty. Each costs a scan of its
    // field in every row.
    enum KeyTexts : unsigned { KindKey = 1, NamesKey = 2, ResultKey = 4, EveryKey = 7 };
    // The keys of rows first to end - 1, oldest first, handed to each in turn. Only NUMBER, KIND, SURNAME,
    // NAME and RESULT are read, at their places in each record, and the texts are left in the code page:
    // a filter, or judging which card of each holder counts, need not decode every field of every row.
    // Throws when a row is out of range, and when one of those fields is of a type that cannot hold what
    // the journal keeps there (a table another program rebuilt): a number, or text.
    template <class Each> void readKeys(std::uint32_t first, std::uint32_t end, Each&& each, unsigned texts = EveryKey);
    // The code page of the journal's texts. Throws when there is no journal.
    const db::engine::CodePage& codePage();
    // Every row of one user NUMBER, oldest first (configuration cards have NUMBER 0).
    std::vector<CardJournalRow> rowsOf(std::int64_t number);

    // The current local time as WRITTEN holds it.
    static std::string now();

    // Lets go of the table (and its lock), as before the site's files are replaced by a restore; the next
    // use opens the file that is there then.
    void close();

private:
    bool open(bool create);
    std::string recordFor(const CardJournalRow& row) const;
    CardJournalRow rowFrom(std::string_view record) const;

    const db::engine::FieldDef& field(std::size_t which) const;
    // Where readKeys finds its fields in a record, checked against the rows asked for and the fields' types.
    struct Span {
        std::size_t at = 0, length = 0;
        std::string_view in(std::string_view record) const { return record.substr(at, length); }
    };
    struct KeyLayout {
        std::size_t recordLength = 0;
        Span number, kind, surname, name, result;
        bool numberIsText = false; // N, F or C: digits read in place; else through the field codec
    };
    KeyLayout keyLayout(std::uint32_t end);
    std::string_view recordsFrom(std::uint32_t i);
    // NUMBER as row() reads it, for what the quick reading below does not take (blanks, decimals, binary).
    std::int64_t slowNumber(std::string_view raw) const;
    static bool plainWhole(std::string_view raw, std::int64_t& value);
    static std::string_view trimmed(std::string_view raw);
    // Reads the NUMBER of the rows not yet learnt, up to count.
    void learnNumbers(std::uint32_t count);

    std::string m_directory;
    std::unique_ptr<db::engine::DbfTable> m_table;
    // Where each journal field (in the order of fields()) lies in the table, found once when it is opened:
    // a table another program wrote may hold the fields in another order or with more beside them.
    static constexpr std::size_t kFieldCount = 14;
    std::array<std::size_t, kFieldCount> m_position{};
    // The NUMBER of each row by place (kDeletedRow for a deleted one), learnt once: finding one holder's
    // rows, as the Users page does at every step, then reads only that holder's rows. Nothing else writes
    // the table while it is open (it is locked), and rows are only ever added.
    static constexpr std::int64_t kDeletedRow = std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> m_numbers;
};

// Digits in place: the number field of a hundred thousand rows is read for every filter and list.
inline bool CardJournal::plainWhole(std::string_view raw, std::int64_t& value) {
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') {
        ++i;
    }
    const bool negative = i < raw.size() && raw[i] == '-';
    if (negative) {
        ++i;
    }
    const std::size_t digits = i;
    std::int64_t whole = 0;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && i - digits < 18) {
        whole = whole * 10 + (raw[i] - '0');
        ++i;
    }
    if (i == digits) {
        return false;
    }
    while (i < raw.size() && raw[i] == ' ') {
        ++i;
    }
    if (i != raw.size()) {
        return false;
    }
    value = negative ? -whole : whole;
    return true;
}

// As the field codec cuts text: up to a NUL, trailing blanks off (eight at a time: names are mostly blanks).
inline std::string_view CardJournal::trimmed(std::string_view s) {
    if (const void* nul = std::memchr(s.data(), '\0', s.size())) {
        s = s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()));
    }
    while (s.size() >= 8 && std::memcmp(s.data() + s.size() - 8, "        ", 8) == 0) {
        s.remove_suffix(8);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

template <class Each> void CardJournal::readKeys(std::uint32_t first, std::uint32_t end, Each&& each, unsigned texts) {
    if (first >= end) {
        return;
    }
    const KeyLayout layout = keyLayout(end);
    const std::size_t length = layout.recordLength;
    for (std::uint32_t i = first; i < end;) {
        const std::string_view records = recordsFrom(i);
        for (std::size_t at = 0; at + length <= records.size() && i < end; at += length, ++i) {
            const std::string_view record = records.substr(at, length);
            CardJournalKey key;
            const std::string_view number = layout.number.in(record);
            if (!layout.numberIsText || !plainWhole(number, key.number)) {
                key.number = slowNumber(number);
            }
            if (texts & KindKey) {
                key.kind = trimmed(layout.kind.in(record));
            }
            if (texts & NamesKey) {
                key.surname = trimmed(layout.surname.in(record));
                key.name = trimmed(layout.name.in(record));
            }
            if (texts & ResultKey) {
                key.result = trimmed(layout.result.in(record));
            }
            each(key);
        }
    }
}

} // namespace talvern::site::journal
