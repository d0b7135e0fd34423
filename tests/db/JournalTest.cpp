/*
 * Simulates a rewrite of a record that straddles a page boundary being killed at each stage, by
 * writing the record bytes and a journal file by hand, and checks what the next opening leaves.
 * The journal entry holds the record's file offset with its old and new images. A read-only
 * opening, by checkTable or by DbfTable in ReadOnly mode, shows the finished record but keeps the
 * journal, while a ReadWrite opening applies it and deletes the file. The cases leave an entry
 * unapplied when it is cut short or when a byte of the record was changed outside the rewrite.
 */
#include "DbfTable.h"
#include "RecordJournal.h"
#include "StandardTables.h"
#include "TableCheck.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// A rewrite of a record that spans two pages of the file, cut short by a kill, is finished from the journal
// at the next opening, and only when it still belongs to the record.
namespace talvern::db::test {
namespace {

using db::engine::DbfTable;
using db::engine::RecordJournal;

// index is the zero-based record number, offset its first byte in the file, before its current
// image and after the image the rewrite writes.
struct SpanningRecord {
    std::uint32_t index = 0;
    std::uint64_t offset = 0;
    std::string before;
    std::string after;
};

// Appends users until one record spans a page boundary that falls inside its text fields; its new image
// differs from the old one in every text byte, so that a torn record differs from both.
SpanningRecord makeUsersWithSpanningRecord(const std::string& path) {
    DbfTable table(path, DbfTable::Mode::ReadWrite);
    // Sets every byte of each C field from a cycle: letters for old images and digits for new
    // ones, so no text byte is equal in both. With salt 0 the byte at record offset 10 becomes 'k'
    // in one cycle and '0' in the other.
    auto fill = [&table](std::string rec, char base, int modulus, std::uint32_t salt) {
        for (const auto& f : table.fields()) {
            if (f.type == 'C') {
                for (std::size_t b = f.offset; b < f.offset + f.length; ++b) {
                    rec[b] = static_cast<char>(base + (salt + b) % static_cast<unsigned>(modulus));
                }
            }
        }
        return rec;
    };
    for (std::uint32_t i = 0;; ++i) {
        const std::string rec = fill(table.blankRecord(), 'a', 26, i);
        table.appendRecord(rec);
        // The table starts empty, so record i begins at the header's end plus i record lengths.
        const std::uint64_t offset = table.header().headerLength + std::uint64_t{i} * table.recordLength();
        // split is how many of the record's bytes lie before the next page boundary; accepting
        // only 11 to 89 puts the cut well inside the record.
        const std::uint64_t split = RecordJournal::kPageBytes - offset % RecordJournal::kPageBytes;
        if (RecordJournal::spansPages(offset, table.recordLength()) && split > 10 && split < 90) {
            return {i, offset, rec, fill(rec, '0', 10, 0)};
        }
    }
}

void writeBytesAt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

TEST(Journal, NextOpeningFinishesOrDropsWhatAKilledRewriteLeft) {
    enum class Record { Old, Torn, New, Foreign };
    enum class Journal { Entry, MarkedDone, CutShort };
    struct Case {
        const char* name;
        Record record;
        Journal journal;
        bool finished; // the record reads as the new image afterwards
    };
    const Case cases[] = {
        {"killed after the journal, before the record", Record::Old, Journal::Entry, true},
        {"killed between the two pages of the record", Record::Torn, Journal::Entry, true},
        {"killed after the record, before marking done", Record::New, Journal::Entry, true},
        {"killed after marking done", Record::New, Journal::MarkedDone, true},
        {"killed while writing the journal", Record::Old, Journal::CutShort, false},
        {"table replaced since", Record::Foreign, Journal::Entry, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(ensureStandardTables(dir.path()));
        const std::string path = dir.file("osoby.dbf");
        const SpanningRecord r = makeUsersWithSpanningRecord(path);
        // The first page boundary after the record's start; a Torn record gets the new bytes only
        // up to it.
        const std::uint64_t boundary = (r.offset / RecordJournal::kPageBytes + 1) * RecordJournal::kPageBytes;
        // One changed byte gives a record that matches neither image, as if the table had been
        // rewritten since.
        std::string foreign = r.before;
        foreign[10] = '#'; // inside SURNAME
        switch (c.record) {
        case Record::Old:
            break;
        case Record::Torn:
            writeBytesAt(path, r.offset, r.after.substr(0, boundary - r.offset));
            break;
        case Record::New:
            writeBytesAt(path, r.offset, r.after);
            break;
        case Record::Foreign:
            writeBytesAt(path, r.offset, foreign);
            break;
        }
        std::string journal = RecordJournal::encode({r.offset, r.before, r.after});
        if (c.journal == Journal::MarkedDone) {
            // The test marks an entry done by zeroing its first eight bytes; CutShort drops the
            // last ten bytes, leaving an incomplete entry.
            journal.replace(0, 8, 8, '\0');
        } else if (c.journal == Journal::CutShort) {
            journal.resize(journal.size() - 10);
        }
        const std::string journalPath = RecordJournal::pathFor(path);
        writeAll(journalPath, journal);
        // Finished cases read the new image; otherwise the Foreign record or the old image stays
        // as it is.
        const std::string expected = c.finished ? r.after : c.record == Record::Foreign ? foreign : r.before;

        // Reading alone shows the record finished and leaves the journal for the program.
        const db::engine::CheckReport report = db::engine::checkTable(path);
        EXPECT_TRUE(report.sound());
        // Only a full, unmarked entry whose record still fits it is reported as a note.
        const bool pending = c.journal == Journal::Entry && c.record != Record::Foreign;
        EXPECT_EQ(report.notes.size(), pending ? 1u : 0u);
        {
            DbfTable reader(path, DbfTable::Mode::ReadOnly);
            EXPECT_EQ(reader.record(r.index), expected);
        }
        EXPECT_TRUE(exists(journalPath));

        {
            // Opening for writing applies the journal and removes it before the checks below run.
            DbfTable writer(path, DbfTable::Mode::ReadWrite);
            EXPECT_EQ(writer.record(r.index), expected);
            EXPECT_FALSE(exists(journalPath));
        }
        DbfTable again(path, DbfTable::Mode::ReadOnly);
        EXPECT_EQ(again.record(r.index), expected);
        EXPECT_TRUE(db::engine::checkTable(path).notes.empty());
    }
}

TEST(Journal, RewritesLeaveNoJournalBehindAndKeepNeighbours) {
    TempDir dir;
    ASSERT_TRUE(ensureStandardTables(dir.path()));
    const std::string path = dir.file("osoby.dbf");
    const SpanningRecord r = makeUsersWithSpanningRecord(path);
    std::string neighbour;
    {
        DbfTable table(path, DbfTable::Mode::ReadWrite);
        neighbour = table.record(r.index - 1);
        // Both writes go through the journal; it exists while the table is open and is gone once
        // it closes.
        table.writeRecord(r.index, r.after);
        table.setDeleted(r.index, true);
        EXPECT_TRUE(exists(RecordJournal::pathFor(path))) << "a spanning rewrite goes through the journal";
    }
    EXPECT_FALSE(exists(RecordJournal::pathFor(path)));
    DbfTable table(path, DbfTable::Mode::ReadOnly);
    std::string expected = r.after;
    expected[0] = '*';
    EXPECT_EQ(table.record(r.index), expected);
    EXPECT_EQ(table.record(r.index - 1), neighbour);
}

TEST(Journal, NewTableIgnoresTheJournalOfADeletedOne) {
    TempDir dir;
    const std::string path = dir.file("osoby.dbf");
    ASSERT_TRUE(ensureStandardTables(dir.path()));
    const SpanningRecord r = makeUsersWithSpanningRecord(path);
    // A journal that fits the current record is left, then every table file is removed and the set
    // is created anew, which must delete the stale journal.
    writeAll(RecordJournal::pathFor(path), RecordJournal::encode({r.offset, r.before, r.after}));
    for (const char* file : {"osoby.dbf", "osoby.dbt", "grupa.dbf", "grupa.dbt", "sprzet.dbf", "sprzet.dbt"}) {
        ASSERT_EQ(::unlink(dir.file(file).c_str()), 0) << file;
    }
    ASSERT_TRUE(ensureStandardTables(dir.path()));
    EXPECT_FALSE(exists(RecordJournal::pathFor(path)));
}

} // namespace
} // namespace talvern::db::test
