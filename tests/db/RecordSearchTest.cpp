/*
 * Checks the two text foldings and RecordSearch, which finds a typed text anywhere inside the
 * folded SURNAME and NAME fields and at the start of NUMBER. The Search fixture fills a new
 * standard users table in a temporary directory and leaves the cursor on record 1. Each test then
 * builds its own RecordSearch over that table and sets the text. It then asks for matches by
 * record number, for the first match, or for the next match in either direction round the table.
 */
#include "RecordSearch.h"
#include "SearchFold.h"
#include "StandardTables.h"
#include "TTable.h"
#include "TempDir.h"
#include "TextFold.h"

#include <gtest/gtest.h>

namespace talvern::db::test {
namespace {

// Search folding lowers case and drops the marks from the accented letters shown. ß stays as it
// is, and a lone 0xFF byte, which begins no letter, passes through unchanged.
TEST(SearchFold, LowerCaseWithoutMarks) {
    EXPECT_EQ(foldForSearch("Łukasiewicz"), "lukasiewicz");
    EXPECT_EQ(foldForSearch("ŻÓŁW źdźbło ĄĘĆŃŚ"), "zolw zdzblo aecns");
    EXPECT_EQ(foldForSearch("Dvořák Müller Ödön"), "dvorak muller odon");
    EXPECT_EQ(foldForSearch("Straße 12"), "straße 12");
    EXPECT_EQ(foldForSearch(std::string("a\xFF"
                                        "b")),
              std::string("a\xFF"
                          "b"));
}

// Both foldings read the text through one decoder: letters fold, and bytes that start no letter (a stray
// continuation byte, a sequence cut off or broken) stay byte for byte, so nothing is lost or merged.
TEST(TextFold, CaseAndSearchFoldingKeepBytesThatStartNoLetter) {
    struct Case {
        std::string text, caseFolded, searchFolded;
    };
    // Each row after the first covers a different case: a lone continuation byte before a letter,
    // a lead byte cut off at the end, a lead byte followed by ASCII, and a three-byte sequence cut
    // after two bytes. The last row is a complete four-byte sequence that is no letter, so it is
    // kept while the letter after it folds.
    const Case cases[] = {
        {"ŁÓDŹ Ala", "łódź ala", "lodz ala"},
        {"\x80"
         "A",
         "\x80"
         "a",
         "\x80"
         "a"},
        {"Ab\xC5", "ab\xC5", "ab\xC5"},
        {"\xC5"
         "Z",
         "\xC5"
         "z",
         "\xC5"
         "z"},
        {"Ż\xE2\x82", "ż\xE2\x82", "z\xE2\x82"},
        {"\xF0\x9F\x98\x80Ś", "\xF0\x9F\x98\x80ś", "\xF0\x9F\x98\x80s"},
    };
    for (const Case& c : cases) {
        // Case folding keeps the marks and only search folding strips them, so the two expected
        // columns differ only on marked letters.
        EXPECT_EQ(foldCase(c.text), c.caseFolded) << c.text;
        EXPECT_EQ(foldForSearch(c.text), c.searchFolded) << c.text;
    }
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ensureStandardTables(m_dir.path()));
        m_users.open(m_dir.file("osoby.dbf"));
        const std::pair<const char*, const char*> people[] = {
            {"Jan", "Kowalski"},  {"Anna", "Łukasiewicz"},  {"Żaneta", "Nowak"}, {"Piotr", "Kowalczyk"},
            {"Zofia", "Źrebiec"}, {"Łucja", "ŁUKASIEWICZ"}, {"Ewa", "Zając"},
        };
        // The first string of each pair goes into SURNAME and the second into NAME. numbers[] is
        // indexed by the same running counter, so record n gets numbers[n-1].
        const int numbers[] = {101, 102, 17, 170, 103, 104, 105};
        int row = 0;
        for (const auto& [surname, name] : people) {
            m_users.append();
            m_users.fieldByName("NUMBER").setAsInteger(numbers[row++]);
            m_users.fieldByName("SURNAME").setAsString(surname);
            m_users.fieldByName("NAME").setAsString(name);
            m_users.post();
        }
        // Leaves the cursor on record 1 so the tests can check that searching left it there.
        m_users.first();
    }

    // Builds a fresh search and asks matches() about every record number from 1 to recordCount(),
    // collecting the hits in ascending order. It never calls first() or next(), so it tests the
    // match rule alone.
    std::vector<int> allMatches(const std::string& text) {
        RecordSearch search(m_users, {"SURNAME", "NAME"}, {"NUMBER"});
        search.setText(text);
        std::vector<int> found;
        for (int recNo = 1; recNo <= m_users.recordCount(); ++recNo) {
            if (search.matches(recNo)) {
                found.push_back(recNo);
            }
        }
        return found;
    }

    TempDir m_dir;
    TTable m_users{"Table1"};
};

TEST_F(Search, FindsByPartOfEitherNameOrByTheStartOfTheNumber) {
    // Numbers by row: 101, 102, 17, 170, 103, 104, 105.
    struct Case {
        // The text is trimmed and folded like the fields, so "  kowal  " finds what "kowal" finds
        // and "ŁUKASIE" finds both the marked and the upper-case unmarked spelling.
        const char* text;
        std::vector<int> rows;
        int first;
    } cases[] = {
        {"lukasiewicz", {2, 6}, 2},
        {"ŁUKASIE", {2, 6}, 2},
        {"zan", {3}, 3},
        {"ZRE", {5}, 5},
        {"kowal", {1, 4}, 1},
        {"  kowal  ", {1, 4}, 1},
        {"17", {3, 4}, 3},
        {"10", {1, 2, 5, 6, 7}, 1},
        {"0", {}, 0},
        {"zajac", {7}, 7},
        {"xyz", {}, 0},
        {"€", {}, 0},
        {"", {}, 0},
        {"漢", {}, 0},
    };
    // With numbers 101, 102, 17, 170, 103, 104, 105, the text "10" begins five of them (rows 1, 2,
    // 5, 6, 7) and "17" begins 17 and 170 (rows 3, 4). "0" begins none, because a number matches
    // only from its first digit. An empty text matches nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(allMatches(c.text), c.rows);
        // first() gives the lowest matching row, or 0 when no row matches.
        RecordSearch search(m_users, {"SURNAME", "NAME"}, {"NUMBER"});
        search.setText(c.text);
        EXPECT_EQ(search.first(), c.first);
    }
    EXPECT_EQ(m_users.recNo(), 1) << "searching never moves the cursor";
}

TEST_F(Search, NextAndPreviousGoRoundTheTable) {
    RecordSearch search(m_users, {"SURNAME", "NAME"}, {"NUMBER"});
    search.setText("k");
    // "k" is in Kowalski, Łukasiewicz, Nowak, Kowalczyk and ŁUKASIEWICZ: rows 1, 2, 3, 4, 6.
    EXPECT_EQ(search.next(1, true), 2);
    EXPECT_EQ(search.next(4, true), 6);
    EXPECT_EQ(search.next(5, true), 6);
    // The matches are rows 1, 2, 3, 4 and 6. next() moves from the given row to the nearest match
    // beyond it and wraps past either end. Forward from 6 gives 1 and backward from 1 gives 6. A
    // start on a row that does not match, such as 5 or 7, works the same way.
    EXPECT_EQ(search.next(6, true), 1);
    EXPECT_EQ(search.next(1, false), 6);
    EXPECT_EQ(search.next(6, false), 4);
    EXPECT_EQ(search.next(7, false), 6);
    search.setText("zając");
    EXPECT_EQ(search.next(7, true), 7) << "the one match is found from itself";
    EXPECT_EQ(search.next(7, false), 7);
    search.setText("nikt");
    // When nothing in the table matches, the result is 0, not the starting row.
    EXPECT_EQ(search.next(3, true), 0);
}

// The search reads the record being edited, not its stored copy. The unposted NAME on record 3
// matches, and after cancel() the stored value no longer does.
TEST_F(Search, SeesTheRecordBeingChangedAndSkipsDeletedRecords) {
    RecordSearch search(m_users, {"SURNAME", "NAME"}, {"NUMBER"});
    m_users.moveTo(3);
    m_users.edit();
    m_users.fieldByName("NAME").setAsString("Wiśniewska");
    search.setText("wisniew");
    EXPECT_EQ(search.first(), 3);
    EXPECT_EQ(m_users.state(), TTable::State::Edit) << "searching stores nothing";
    m_users.cancel();
    EXPECT_EQ(search.first(), 0);

    m_users.moveTo(2);
    m_users.deleteRecord();
    search.setText("lukasiewicz");
    // Deleting record 2 takes it out of the numbering, so the match that was row 6 is now row 5
    // and is the first match.
    EXPECT_EQ(search.first(), 5) << "the second Łukasiewicz moved up a row";
}

} // namespace
} // namespace talvern::db::test
