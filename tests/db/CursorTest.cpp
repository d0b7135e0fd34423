/*
 * Checks how TTable moves its cursor, sets its end flag and stores changes, using small dBASE
 * tables built fresh in a temporary directory. In the table-driven suite, each case seeds a table
 * with makeTable and runs one action on an opened cursor. It then checks the position, the eof
 * flag, the live record count and the current NAME, and reopens the file to compare the count. The
 * standalone tests cover case-insensitive field lookup, edits that must leave the files
 * byte-identical, refused values and failed writes that keep the change under way, and reading
 * rows without moving. They also cover the events listeners receive, the new-record filler, and
 * unsubscribing during a notification.
 */
#include "DbfTable.h"
#include "TTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>

namespace talvern::db::test {
namespace {

using db::engine::DbfError;
using db::engine::DbfTable;
using db::engine::TableFormat;

// A readers-like table with the given names, one record each, ID_CZYT numbered from 1.
std::string makeTable(const TempDir& dir, const std::vector<std::string>& names) {
    // The file name is fixed, so each TempDir holds one such table. DBase3Memo also creates
    // sprzet.dbt beside it, which the byte-comparison test reads.
    const std::string path = dir.file("sprzet.dbf");
    DbfTable::create(path, TableFormat::DBase3Memo,
                     {{"ID_CZYT", 'N', 3}, {"NAME", 'C', 20}, {"EMULACJA", 'L', 1}, {"MIEJSCE", 'M', 10}});
    TTable t;
    t.open(path);
    // n is pre-incremented, so the first record gets ID 1: for {"A","B","C"} the IDs are 1, 2, 3.
    // EMULACJA and MIEJSCE are never set and stay blank.
    int n = 0;
    for (const auto& name : names) {
        t.append();
        t.fieldByName("ID_CZYT").setAsInteger(++n);
        t.fieldByName("NAME").setAsString(name);
        t.post();
    }
    return path;
}

// One row of the parametrised suite: rows seed the table, act runs on the opened cursor, and the
// remaining members are checked once act returns.
struct CursorCase {
    const char* name;
    std::vector<std::string> rows;
    std::function<void(TTable&)> act;
    int recNo;           // expected position afterwards
    bool eof;            // expected end-of-table flag
    int count;           // expected live records
    const char* current; // expected NAME of the current record ("" for none)
};

// gtest calls this overload to print a failing parameter, so only the case name is shown instead
// of the vector and the std::function.
void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << c.name;
}

class CursorSemantics : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorSemantics, LeavesCursorFlagAndTableAsExpected) {
    TempDir dir;
    const auto& c = GetParam();
    const std::string path = makeTable(dir, c.rows);
    TTable t("Table2");
    t.open(path);
    // act may hold its own EXPECTs, as ScanToEndVisitsEveryRecord does, and they report as part of
    // this test.
    c.act(t);
    EXPECT_EQ(t.recNo(), c.recNo);
    EXPECT_EQ(t.eof(), c.eof);
    EXPECT_EQ(t.recordCount(), c.count);
    EXPECT_EQ(t.fieldByName("NAME").asString(), c.current);
    // What the cursor says must be what the file holds.
    t.close();
    // After close and reopen the count comes from the file. For DeleteMiddleMovesToFollowing it
    // must read 2 here, not the 3 records first written.
    t.open(path);
    EXPECT_EQ(t.recordCount(), c.count);
}

// Shared seed for most cases: IDs 1 to 3, NAME A, B and C.
const std::vector<std::string> kABC{"A", "B", "C"};

const CursorCase kCursorCases[] = {
    {"OpenStandsOnFirst", kABC, [](TTable&) {}, 1, false, 3, "A"},
    {"OpenEmptySetsEof", {}, [](TTable&) {}, 0, true, 0, ""},
    {"NextOnLastStaysAndSetsEof", kABC,
     [](TTable& t) {
         // next on the last record keeps recNo at 3 and only raises eof.
         t.last();
         t.next();
     },
     3, true, 3, "C"},
    {"PriorAfterEofClearsIt", kABC,
     [](TTable& t) {
         // prior from eof lands on 2, so the eof position counts as the last record, not one past
         // it.
         t.last();
         t.next();
         t.prior();
     },
     2, false, 3, "B"},
    {"PriorOnFirstStays", kABC, [](TTable& t) { t.prior(); }, 1, false, 3, "A"},
    {"FirstClearsEof", kABC,
     [](TTable& t) {
         t.last();
         t.next();
         t.first();
     },
     1, false, 3, "A"},
    {"ScanToEndVisitsEveryRecord", kABC,
     [](TTable& t) {
         // The usual scan loop: eof turns true only after next on the last record, so each of the
         // three records is counted once.
         int seen = 0;
         for (t.first(); !t.eof(); t.next()) {
             ++seen;
         }
         EXPECT_EQ(seen, 3);
     },
     3, true, 3, "C"},
    {"DeleteMiddleMovesToFollowing", kABC,
     [](TTable& t) {
         // Deleting record 2 of A B C leaves A C, and the cursor stays at position 2, which is now
         // C.
         t.moveTo(2);
         t.deleteRecord();
     },
     2, false, 2, "C"},
    {"DeleteLastMovesToPreceding", kABC,
     [](TTable& t) {
         // There is no following record, so the cursor falls back to the preceding one, B at
         // position 2.
         t.last();
         t.deleteRecord();
     },
     2, false, 2, "B"},
    {"DeleteOnlyRecordEmptiesTable", {"A"}, [](TTable& t) { t.deleteRecord(); }, 0, true, 0, ""},
    {"DeleteOnEmptyRefuses", {}, [](TTable& t) { EXPECT_THROW(t.deleteRecord(), DbfError); }, 0, true, 0, ""},
    {"DeletedRecordsAreSkipped",
     {"A", "B", "C", "D"},
     [](TTable& t) {
         // A B C D: deleting 2 (B) leaves A C D, and deleting 1 (A) leaves C D. first is C and
         // next is D at recNo 2, so recNo counts live records only.
         t.moveTo(2);
         t.deleteRecord();
         t.moveTo(1);
         t.deleteRecord();
         t.first();
         t.next();
     },
     2,
     false,
     2,
     "D"},
    {"LocateFoundMoves", kABC, [](TTable& t) { EXPECT_TRUE(t.locate("NAME", "C", false)); }, 3, false, 3, "C"},
    {"LocateFailingLeavesCursor", kABC,
     [](TTable& t) {
         // The failed search leaves the cursor on B at 2.
         t.moveTo(2);
         EXPECT_FALSE(t.locate("NAME", "Z", false));
     },
     2, false, 3, "B"},
    {"LocateFailingKeepsEof", kABC,
     [](TTable& t) {
         // A failed search started from eof keeps both the position and the eof flag.
         t.last();
         t.next();
         EXPECT_FALSE(t.locate("NAME", "Z", false));
     },
     3, true, 3, "C"},
    {"LocateIgnoringCaseFoldsPolishLetters",
     {"zażółć", "ŻÓŁW"},
     [](TTable& t) { EXPECT_TRUE(t.locate("name", "żółw", true)); },
     2,
     false,
     2,
     "ŻÓŁW"},
    {"LocateMindingCaseDoesNotFold",
     {"Ala", "ala"},
     [](TTable& t) { EXPECT_TRUE(t.locate("NAME", "ala", false)); },
     2,
     false,
     2,
     "ala"},
    {"LocateNumberComparesAsNumber", kABC, [](TTable& t) { EXPECT_TRUE(t.locate("id_czyt", "3", true)); }, 3, false, 3,
     "C"},
    {"LocateStoresChangeFirst", kABC,
     [](TTable& t) {
         // The pending edit is posted before the search, so locate finds X at record 1 and the
         // count stays 3.
         t.edit();
         t.fieldByName("NAME").setAsString("X");
         EXPECT_TRUE(t.locate("NAME", "X", false));
     },
     1, false, 3, "X"},
    {"EditOnEmptyBeginsAppend",
     {},
     [](TTable& t) {
         // With no record to change, edit starts an insert instead, and post stores it as record
         // 1.
         t.edit();
         EXPECT_EQ(t.state(), TTable::State::Insert);
         t.fieldByName("NAME").setAsString("new");
         t.post();
     },
     1,
     false,
     1,
     "new"},
    {"AppendStoredAtEndAndCurrent", kABC,
     [](TTable& t) {
         t.append();
         t.fieldByName("NAME").setAsString("D");
         t.post();
     },
     4, false, 4, "D"},
    {"AppendLeftUnchangedIsDroppedOnMove", kABC,
     [](TTable& t) {
         // Append with nothing set, then a move: the blank record is discarded and the count stays
         // 3.
         t.append();
         t.first();
     },
     1, false, 3, "A"},
    {"AppendReplacesChangeUnderWay", kABC,
     [](TTable& t) {
         // Appending while A is being edited to A2 posts the edit first. D is then posted as
         // record 4, and first shows A2.
         t.edit();
         t.fieldByName("NAME").setAsString("A2");
         t.append();
         t.fieldByName("NAME").setAsString("D");
         t.post();
         t.first();
     },
     1, false, 4, "A2"},
    {"ExplicitPostOfBlankAppendStores", kABC,
     [](TTable& t) {
         // Unlike a move, an explicit post keeps even a blank appended record, so record 4 has an
         // empty NAME.
         t.append();
         t.post();
     },
     4, false, 4, ""},
    {"MoveStoresChange", kABC,
     [](TTable& t) {
         // next posts B2 into record 1, and prior comes back to read it.
         t.edit();
         t.fieldByName("NAME").setAsString("B2");
         t.next();
         t.prior();
     },
     1, false, 3, "B2"},
    {"CancelDropsChange", kABC,
     [](TTable& t) {
         // cancel discards the typed zzz, and NAME shows A from the file again.
         t.edit();
         t.fieldByName("NAME").setAsString("zzz");
         t.cancel();
     },
     1, false, 3, "A"},
    {"RefreshKeepsRecordAndClearsEof", kABC,
     [](TTable& t) {
         // refresh rereads C, keeps the position and clears eof.
         t.last();
         t.next();
         t.refresh();
     },
     3, false, 3, "C"},
    {"PostClearsEof", kABC,
     [](TTable& t) {
         // Editing at eof changes C, the last record, and post clears the flag.
         t.last();
         t.next();
         t.edit();
         t.fieldByName("NAME").setAsString("C2");
         t.post();
     },
     3, false, 3, "C2"},
};

// The generator makes each case's name its test name, so the names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, CursorSemantics, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cursor, FieldNamesInAnyLetterCaseReachTheSameField) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A"}));
    // Lookup ignores letter case: every spelling resolves to index 0.
    for (const char* name : {"ID_CZYT", "ID_czyt", "id_czyt", "Id_CzYt"}) {
        EXPECT_EQ(t.fieldByName(name).index(), 0) << name;
    }
    // field(3) is MIEJSCE, the fourth field. field(4) lies past the four fields and throws, as an
    // unknown name does.
    EXPECT_EQ(t.fieldByName("miejsce").index(), t.field(3).index());
    EXPECT_THROW(t.fieldByName("ID_GRUPY"), DbfError);
    EXPECT_THROW(t.field(4), DbfError);
}

TEST(Cursor, ChangeThatChangedNothingWritesNothing) {
    TempDir dir;
    const std::string path = makeTable(dir, {"A", "B"});
    // Both files are compared whole, byte for byte, so any rewrite of a record or header, even
    // with equal values, would show.
    const std::string before = readAll(path);
    const std::string memoBefore = readAll(dir.file("sprzet.dbt"));
    {
        TTable t;
        t.open(path);
        // Setting A onto A and an empty note onto an empty memo modifies nothing, so the move that
        // follows has nothing to post.
        t.edit();
        t.fieldByName("NAME").setAsString("A");
        t.fieldByName("MIEJSCE").setAsString("");
        t.next();
        t.edit();
        // The value is changed and then changed back; refresh afterwards drops the change under
        // way.
        t.fieldByName("NAME").setAsString("changed");
        t.fieldByName("NAME").setAsString("B");
        t.refresh();
        // An edit followed by a post with no change at all.
        t.edit();
        t.post();
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(readAll(dir.file("sprzet.dbt")), memoBefore);
}

TEST(Cursor, SettersNeedAChangeUnderWay) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A"}));
    // A setter outside Edit or Insert throws and does not start an edit implicitly.
    EXPECT_THROW(t.fieldByName("NAME").setAsString("x"), DbfError);
    EXPECT_EQ(t.state(), TTable::State::Browse);
}

TEST(Cursor, RefusedValueLeavesTheChangeUnderWay) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A"}));
    t.edit();
    t.fieldByName("NAME").setAsString("A2");
    // "twelve" is refused for the numeric ID_CZYT. The state stays Edit and the NAME change
    // survives, so post stores A2 with ID still 1.
    EXPECT_THROW(t.fieldByName("ID_CZYT").setAsString("twelve"), DbfError);
    EXPECT_EQ(t.state(), TTable::State::Edit);
    t.post();
    EXPECT_EQ(t.fieldByName("NAME").asString(), "A2");
    EXPECT_EQ(t.fieldByName("ID_CZYT").asInteger(), 1);
}

// A write that fails (here: the file size limit, as a full disk would) leaves the change under way and the
// table as it was; the same post succeeds once there is room.
TEST(Cursor, FailedPostKeepsTheChangeUnderWay) {
    TempDir dir;
    const std::string path = makeTable(dir, {"A"});
    const std::string before = readAll(path);
    // The current limit is saved so it can be restored after the failing post.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process,
    // so post can throw.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    TTable t;
    t.open(path);
    t.append();
    t.fieldByName("NAME").setAsString("B");
    t.fieldByName("MIEJSCE").setAsString(std::string(5000, 'n'));
    struct rlimit tight = saved;
    // The current memo size plus 1024 bytes leaves too little room for the 5000-byte note, so
    // storing it fails.
    tight.rlim_cur = std::filesystem::file_size(dir.file("sprzet.dbt")) + 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    EXPECT_THROW(t.post(), DbfError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(t.state(), TTable::State::Insert);
    EXPECT_EQ(t.fieldByName("NAME").asString(), "B");
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(readAll(path), before);
    // The same post, now with room, stores record 2 with the full note.
    t.post();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldByName("MIEJSCE").asString(), std::string(5000, 'n'));
}

TEST(Cursor, ValueAtReadsAnyRowWithoutMoving) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A", "B", "C", "D"}));
    t.moveTo(2);
    t.deleteRecord(); // B goes; rows are now A C D
    t.moveTo(1);
    t.edit();
    t.fieldByName("NAME").setAsString("typed");
    // valueAt gives the typed, unposted value for the current record.
    EXPECT_EQ(t.valueAt(1, 1), "typed");
    EXPECT_EQ(t.valueAt(2, 1), "C");
    EXPECT_EQ(t.valueAt(3, 1), "D");
    // D was written with ID 4. Deleting B shifts row numbers but not stored IDs, so row 3 reads 4.
    EXPECT_EQ(t.integerAt(3, 0), 4);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.state(), TTable::State::Edit);
    // Only three live rows remain, so row 4 throws.
    EXPECT_THROW(t.valueAt(4, 1), DbfError);
}

// Notifications as bound controls see them.
struct Recorder {
    std::vector<TableEvent> events;
    Subscription subscription;
    explicit Recorder(TTable& t) {
        // The listener captures this, so a Recorder must stay where it was built while subscribed.
        subscription = t.subscribe([this](const TableChange& c) { events.push_back(c.event); });
    }
    int count(TableEvent e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

TEST(CursorNotifications, SuspendedDisplayHearsNothingThenOneWholeChange) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A", "B", "C"}));
    Recorder r(t);
    // Disables nest: after two of them, two enables are needed.
    t.disableControls();
    t.disableControls();
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.fieldByName("EMULACJA").setAsBoolean(true);
        t.post();
    }
    // The first enable balances only one disable, so nothing is heard yet.
    t.enableControls();
    EXPECT_TRUE(r.events.empty());
    t.enableControls();
    // Once balanced, the three edits and posts reach listeners as a single DataSetChanged instead
    // of per-record moves and changes.
    EXPECT_EQ(r.events, std::vector<TableEvent>{TableEvent::DataSetChanged});
    t.enableControls(); // unbalanced: ignored
    EXPECT_EQ(r.events.size(), 1u);
}

// Reading every record at once gives what valueAt gives row by row: deleted records skipped, the record
// being changed as typed, and no move.
TEST(Cursor, EveryRecordAtOnceReadsAsValueAt) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A", "B", "C", "D", "E"}));
    // A B C D E minus B gives A C D E. Record 3 is D, with ID 4, and it is then edited to "typed".
    t.moveTo(2);
    t.deleteRecord();
    t.moveTo(3);
    t.edit();
    t.fieldByName("NAME").setAsString("typed");
    std::vector<std::pair<int, std::string>> seen;
    // The callback gets each live row number and the raw record bytes, which fieldText and
    // fieldInteger decode.
    t.forEachRecord([&](int recNo, std::string_view record) {
        seen.emplace_back(recNo, t.fieldText(record, 1) + "/" + std::to_string(t.fieldInteger(record, 0)));
    });
    std::vector<std::pair<int, std::string>> expected;
    for (int recNo = 1; recNo <= t.recordCount(); ++recNo)
        expected.emplace_back(recNo, t.valueAt(recNo, 1) + "/" + std::to_string(t.integerAt(recNo, 0)));
    EXPECT_EQ(seen, expected);
    // There are four live rows, and the third reads "typed/4", the unposted edit of D.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].second.substr(0, 6), "typed/");
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_EQ(t.state(), TTable::State::Edit);
}

TEST(CursorNotifications, EachOperationTellsWhatChanged) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A", "B"}));
    Recorder r(t);
    std::vector<int> changedFields;
    // A second listener that records field indexes for RecordChanged; NAME is field 1.
    auto fields = t.subscribe([&](const TableChange& c) {
        if (c.event == TableEvent::RecordChanged) {
            changedFields.push_back(c.field);
        }
    });
    t.next();
    EXPECT_EQ(r.count(TableEvent::RecordMoved), 1);
    t.edit();
    EXPECT_EQ(r.count(TableEvent::StateChanged), 1);
    t.fieldByName("NAME").setAsString("B2");
    t.fieldByName("NAME").setAsString("B2"); // same value: no news
    // Two setters produce only one RecordChanged for NAME.
    EXPECT_EQ(changedFields, std::vector<int>{1});
    t.post();
    EXPECT_EQ(r.count(TableEvent::StateChanged), 2);
    t.append();
    t.post();
    // Append followed by post counts as a DataSetChanged, not a record change.
    EXPECT_EQ(r.count(TableEvent::DataSetChanged), 1);
    t.deleteRecord();
    EXPECT_EQ(r.count(TableEvent::DataSetChanged), 2);
    // reset unsubscribes the Recorder, so the later move goes unrecorded.
    r.subscription.reset();
    t.first();
    EXPECT_EQ(r.count(TableEvent::RecordMoved), 2); // append moved once; nothing after unsubscribing
}

// A new record's filler: listeners meet the record filled, what it filled counts as the start (an
// append nothing changed after it is dropped), and a filler that fails leaves no append under way.
TEST(CursorNewRecords, FillerFillsBeforeListenersSeeTheRecord) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A"}));
    // The filler runs inside append and sets ID 7 on each new record.
    t.setNewRecordFiller([](TTable& table) { table.fieldByName("ID_CZYT").setAsInteger(7); });
    std::vector<std::string> seen;
    auto listener = t.subscribe([&](const TableChange&) { seen.push_back(t.fieldByName("ID_CZYT").asString()); });
    t.append();
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "7"})); // state, then the move; never the empty record
    // Values set by the filler are not counted as modifications.
    EXPECT_FALSE(t.isModified());
    t.first(); // nothing changed after the filler: dropped
    EXPECT_EQ(t.recordCount(), 1);

    // A change after the filler keeps the append, and record 2 is stored with the filler's 7.
    t.append();
    t.fieldByName("NAME").setAsString("B");
    EXPECT_TRUE(t.isModified());
    t.first();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.valueAt(2, 0), "7");

    // A filler that throws makes append throw, leaving the cursor in Browse on A.
    t.setNewRecordFiller([](TTable& table) { table.fieldByName("NO_SUCH_FIELD").setAsInteger(1); });
    EXPECT_THROW(t.append(), DbfError);
    EXPECT_EQ(t.state(), TTable::State::Browse);
    EXPECT_EQ(t.fieldByName("NAME").asString(), "A");
}

TEST(CursorNotifications, ListenerMayUnsubscribeOthersWhileNotified) {
    TempDir dir;
    TTable t;
    t.open(makeTable(dir, {"A", "B"}));
    int secondCalls = 0;
    Subscription second;
    // first clears second during a notification. The test expects that same dispatch not to call
    // the removed listener.
    auto first = t.subscribe([&](const TableChange&) { second.reset(); });
    second = t.subscribe([&](const TableChange&) { ++secondCalls; });
    t.next();
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
} // namespace talvern::db::test
