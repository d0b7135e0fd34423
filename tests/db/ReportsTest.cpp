/*
 * Builds the site's reports from small users, groups and readers tables. Each test compares a
 * report's title, column captions and rows of text with the expected ones. The Reports fixture
 * creates the standard tables in a temporary directory and fills them. It then puts the users
 * cursor on record 3 and the groups cursor on record 2, so TearDown can check that no report moved
 * them. Each report runs through run(), which passes the SiteTables view and an optional reader or
 * user ID to build(). CardReports adds a card journal, filled row by row and linked into the site,
 * for the reports that read cards.
 */
#include "AccessReports.h"
#include "CardAccessHex.h"
#include "CardJournal.h"
#include "CardReports.h"
#include "GapReports.h"
#include "StandardTables.h"
#include "TTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace talvern::site::reports::test {
namespace {

using db::ensureStandardTables;
using db::TTable;
using Rows = std::vector<std::vector<std::string>>;

// Readers 1 Brama, 2 Magazyn, 5 Serwerownia, 7 Archiwum. Groups: 1 Biuro {1, 2}, 2 Ochrona {1, 2, 5, 40},
// 3 Goście {}, 4 Biuro {5} (a namesake users never reach), 5 Serwis {5}. Users below.
class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ensureStandardTables(m_dir.path()));
        m_users.open(m_dir.file("osoby.dbf"));
        m_groups.open(m_dir.file("grupa.dbf"));
        m_readers.open(m_dir.file("sprzet.dbf"));
        // Reader IDs are only 1, 2, 5 and 7. Group 2 also opens 40, which no reader row holds, so
        // the reports show it as "Lack in system".
        for (auto [id, name] : {std::pair{1, "Brama"}, {2, "Magazyn"}, {5, "Serwerownia"}, {7, "Archiwum"}}) {
            m_readers.append();
            m_readers.fieldByName("ID_CZYT").setAsInteger(id);
            m_readers.fieldByName("NAME").setAsString(name);
            m_readers.post();
        }
        const std::pair<const char*, std::vector<int>> groups[] = {
            {"Biuro", {1, 2}}, {"Ochrona", {1, 2, 5, 40}}, {"Goście", {}}, {"Biuro", {5}}, {"Serwis", {5}}};
        int id = 0;
        for (const auto& [name, allowed] : groups) {
            m_groups.append();
            // IDs run from 1 in list order, so the second "Biuro" gets ID 4.
            m_groups.fieldByName("ID_grupy").setAsInteger(++id);
            m_groups.fieldByName("NAME").setAsString(name);
            // All 96 p fields are written false before the allowed ones are set true, so each
            // group row gives a value for every one. Field pN stands for reader N, as p40 and
            // reader 40 show in the expected reports.
            for (int n = 1; n <= 96; ++n) {
                m_groups.fieldByName("p" + std::to_string(n)).setAsBoolean(false);
            }
            for (int n : allowed) {
                m_groups.fieldByName("p" + std::to_string(n)).setAsBoolean(true);
            }
            m_groups.post();
        }
        // The four values go into NUMBER, SURNAME, NAME and GROUP, which the reports show as ID,
        // Imię, Nazwisko and Grupa. The group texts cover each way of having no usable group: a
        // placeholder text, an empty field, a name no group has, and "biuro", which differs from
        // "Biuro" only in case.
        const std::vector<std::string> users[] = {
            {"1", "Jan", "Kowalski", "Biuro"},     {"2", "Anna", "Łukasiewicz", "Ochrona"},
            {"3", "ANNA", "LUKASIEWICZ", "Biuro"}, {"4", "Piotr", "Nowak", "Lack of assignment!"},
            {"5", "Zofia", "Źrebiec", ""},         {"6", "Ewa", "Zając", "Kadry"},
            {"7", "Jan", "Kowalski", "Goście"},    {"8", "Łucja", "Wiśniewska", "biuro"},
        };
        for (const auto& user : users) {
            m_users.append();
            m_users.fieldByName("NUMBER").setAsString(user[0]);
            m_users.fieldByName("SURNAME").setAsString(user[1]);
            m_users.fieldByName("NAME").setAsString(user[2]);
            m_users.fieldByName("GROUP").setAsString(user[3]);
            m_users.post();
        }
        // The cursors are placed away from record 1, so TearDown would notice a report that moved
        // them.
        m_users.moveTo(3);
        m_groups.moveTo(2);
    }

    void TearDown() override {
        EXPECT_EQ(m_users.recNo(), 3) << "a report moves no cursor";
        EXPECT_EQ(m_groups.recNo(), 2);
    }

    // Reports that take no parameter get 0.
    ReportTable run(const Report& report, int parameter = 0) { return report.build(m_site, parameter); }

    db::test::TempDir m_dir;
    TTable m_users{"Table1"};
    TTable m_groups{"Table3"};
    TTable m_readers{"Table2"};
    SiteTables m_site{m_users, m_groups, m_readers};
};

TEST_F(Reports, WhoCanOpenAReaderGoesThroughTheFirstGroupOfEachName) {
    WhoCanOpenReader report;
    // Reader 5 is opened by groups 2, 4 and 5. Users name their group by text, and "Biuro"
    // resolves to group 1, which lacks reader 5. So only user 2 of group 2 is listed, and users 1
    // and 3 appear only for reader 1.
    ReportTable table = run(report, 5);
    EXPECT_EQ(table.title, "Kto otworzy czytnik 5: Serwerownia");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"ID", "Imię", "Nazwisko", "Grupa"}));
    EXPECT_EQ(table.rows, (Rows{{"2", "Anna", "Łukasiewicz", "Ochrona"}}));
    EXPECT_EQ(run(report, 1).rows, (Rows{{"1", "Jan", "Kowalski", "Biuro"},
                                         {"2", "Anna", "Łukasiewicz", "Ochrona"},
                                         {"3", "ANNA", "LUKASIEWICZ", "Biuro"}}));
    // Reader 40 has no reader row, so the title calls it "Lack in system", but group 2's p40 still
    // grants it to user 2. Reader 7 is opened by no group and gives no rows.
    table = run(report, 40);
    EXPECT_EQ(table.title, "Kto otworzy czytnik 40: Lack in system");
    EXPECT_EQ(table.rows, (Rows{{"2", "Anna", "Łukasiewicz", "Ochrona"}}));
    EXPECT_TRUE(run(report, 7).rows.empty());
}

TEST_F(Reports, WhatOneUserCanOpen) {
    WhatUserCanOpen report;
    // User 2's group 2 opens readers 1, 2, 5 and 40, listed by ID with their reader names, and the
    // absent reader 40 shows as "Lack in system". User 3 names "Biuro" and so gets group 1's
    // readers.
    ReportTable table = run(report, 2);
    EXPECT_EQ(table.title, "Co otworzy osoba 2: Anna Łukasiewicz, grupa Ochrona");
    EXPECT_EQ(table.rows, (Rows{{"1", "Brama"}, {"2", "Magazyn"}, {"5", "Serwerownia"}, {"40", "Lack in system"}}));
    EXPECT_EQ(run(report, 3).rows, (Rows{{"1", "Brama"}, {"2", "Magazyn"}}));
    // A group text that matches no group, including one that differs only in case, gives a title
    // but no readers.
    table = run(report, 4);
    EXPECT_EQ(table.title, "Co otworzy osoba 4: Piotr Nowak, grupa Lack of assignment!");
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(run(report, 8).rows.empty()) << "\"biuro\" is not \"Biuro\"";
}

// Only users whose group text finds no group are listed, with a fifth column for the cause. The
// placeholder text is repeated as the cause. An empty field gives "Grupa niewpisana". Any other
// unmatched text, "biuro" included, gives "Nie ma takiej grupy".
TEST_F(Reports, UsersWithoutAGroup) {
    ReportTable table = run(UsersWithoutGroup());
    EXPECT_EQ(table.rows, (Rows{{"4", "Piotr", "Nowak", "Lack of assignment!", "Lack of assignment!"},
                                {"5", "Zofia", "Źrebiec", "", "Grupa niewpisana"},
                                {"6", "Ewa", "Zając", "Kadry", "Nie ma takiej grupy"},
                                {"8", "Łucja", "Wiśniewska", "biuro", "Nie ma takiej grupy"}}));
}

// Group 3 opens no reader, and reader 7 is opened by no group; reader 40 has no reader row to
// list. Group 4 has no users because group 1 takes its name first, and group 5 because no user
// names it. User 7 keeps group 3 off that list.
TEST_F(Reports, GroupsAndReadersLeftOut) {
    EXPECT_EQ(run(GroupsOpeningNoReader()).rows, (Rows{{"3", "Goście"}}));
    EXPECT_EQ(run(ReadersNoGroupOpens()).rows, (Rows{{"7", "Archiwum"}}));
    EXPECT_EQ(run(GroupsWithoutUsers()).rows, (Rows{{"4", "Biuro"}, {"5", "Serwis"}}));
}

TEST_F(Reports, PossibleDuplicatesIgnoreCaseAndMarks) {
    // Users whose names are equal once case and marks are folded form a numbered set, shown in the
    // Osoba column. Users 2 and 3 differ only in case and marks, and users 1 and 7 are spelled the
    // same. The set of users 2 and 3 is numbered 1 here even though users 1 and 7 have lower IDs.
    // Within each set, rows follow ID order.
    ReportTable table = run(PossibleDuplicates());
    EXPECT_EQ(table.columns, (std::vector<std::string>{"Osoba", "ID", "Imię", "Nazwisko", "Grupa"}));
    EXPECT_EQ(table.rows, (Rows{{"1", "2", "Anna", "Łukasiewicz", "Ochrona"},
                                {"1", "3", "ANNA", "LUKASIEWICZ", "Biuro"},
                                {"2", "1", "Jan", "Kowalski", "Biuro"},
                                {"2", "7", "Jan", "Kowalski", "Goście"}}));
}

TEST_F(Reports, DeletedRecordsAreLeftOut) {
    m_users.moveTo(2);
    // With user 2 deleted, user 3 has no duplicate left, so only the rows for users 1 and 7
    // remain. Reader 5 also loses the only user who could open it.
    m_users.deleteRecord(); // Anna Łukasiewicz of Ochrona
    // The cursor goes back to record 3 so TearDown's check still holds after the deletion.
    m_users.moveTo(3);
    EXPECT_EQ(run(PossibleDuplicates()).rows.size(), 2u);
    EXPECT_EQ(run(WhoCanOpenReader(), 5).rows, Rows{});
}

// The site above with a card journal written through the program's own journal. Cards: 1 Kowalski
// (Biuro {1, 2}), then lost, and the duplicate written for it failed its read-back; 2 Łukasiewicz written
// while in Biuro, now in Ochrona; 3 LUKASIEWICZ (Biuro) with reader 7, which Biuro no longer opens;
// 4 Nowak written in Ochrona, now "Lack of assignment!"; 7 Kowalski (Goście, no readers), lost and
// replaced by a duplicate; one configuration card.
class CardReports : public Reports {
protected:
    void SetUp() override {
        Reports::SetUp();
        using namespace journal;
        // card() fills a journal row with a fixed system code and administrator mode. A lost-card
        // row carries no access; every other row encodes its readers through CardAccessHex.
        const auto card = [](std::string written, const char* kind, std::int64_t number, int index, std::string group,
                             std::vector<int> readers, const char* result, std::string surname, std::string name) {
            CardJournalRow row;
            row.written = std::move(written);
            row.kind = kind;
            row.number = number;
            row.index = index;
            row.sysCode = 1234;
            row.surname = std::move(surname);
            row.name = std::move(name);
            row.group = std::move(group);
            row.access = kind == std::string(JournalKind::kLost) ? "" : CardAccessHex::fromReaders(readers);
            row.result = result;
            row.mode = JournalMode::kAdministrator;
            return row;
        };
        // Rows are appended in time order, and m_journal.row() reads them back by position from 0.
        // So row 5 is user 1's failed duplicate, row 7 is the report of user 7's lost card, and
        // row 8 is that card's duplicate.
        m_journal.append(card("2026-03-01 08:00:00", JournalKind::kUserCard, 1, 0, "Biuro", {1, 2},
                              JournalResult::kVerified, "Jan", "Kowalski"));
        m_journal.append(card("2026-03-01 08:05:00", JournalKind::kUserCard, 2, 0, "Biuro", {1, 2},
                              JournalResult::kVerified, "Anna", "Łukasiewicz"));
        m_journal.append(card("2026-03-01 08:10:00", JournalKind::kUserCard, 3, 0, "Biuro", {1, 2, 7},
                              JournalResult::kUnverified, "ANNA", "LUKASIEWICZ"));
        m_journal.append(card("2026-03-01 08:15:00", JournalKind::kUserCard, 4, 0, "Ochrona", {1, 2, 5, 40},
                              JournalResult::kVerified, "Piotr", "Nowak"));
        m_journal.append(card("2026-03-02 09:00:00", JournalKind::kLost, 1, 0, "Biuro", {}, JournalResult::kReported,
                              "Jan", "Kowalski"));
        m_journal.append(card("2026-03-02 09:01:00", JournalKind::kDuplicate, 1, 1, "Biuro", {1, 2},
                              JournalResult::kNotVerified, "Jan", "Kowalski"));
        m_journal.append(card("2026-03-03 10:00:00", JournalKind::kUserCard, 7, 0, "Goście", {},
                              JournalResult::kVerified, "Jan", "Kowalski"));
        m_journal.append(card("2026-03-04 11:00:00", JournalKind::kLost, 7, 0, "Goście", {}, JournalResult::kReported,
                              "Jan", "Kowalski"));
        m_journal.append(card("2026-03-04 11:30:00", JournalKind::kDuplicate, 7, 1, "Goście", {},
                              JournalResult::kVerified, "Jan", "Kowalski"));
        // A configuration row names a reader and an option instead of a holder, and neither card
        // report lists a row for it.
        CardJournalRow configuration;
        configuration.written = "2026-03-05 12:00:00";
        configuration.kind = JournalKind::kConfiguration;
        configuration.option = "Fabrycznie nowy";
        configuration.reader = 5;
        configuration.result = JournalResult::kVerified;
        configuration.mode = JournalMode::kAdministrator;
        m_journal.append(configuration);
        // The site gets only a pointer to the journal, which the fixture owns. It is linked in
        // after all rows are appended.
        m_site.cardJournal = &m_journal;
    }

    talvern::site::journal::CardJournal m_journal{m_dir.path()};
};

TEST_F(CardReports, CardsToRewriteGiveEachCauseWithTheReadersGainedAndLost) {
    const ReportTable table = run(CardsToRewrite());
    EXPECT_EQ(table.title, "Karty do przeprogramowania");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"ID", "Imię", "Nazwisko", "Grupa", "Przyczyna",
                                                       "Czytniki dodane", "Czytniki odebrane", "Ostatnia karta"}));
    // Each due user gets one cause. User 1's card was reported lost and its duplicate failed, so
    // every reader of the group counts as added. User 2's card was written under another group and
    // gains 5 and 40. User 3's card holds reader 7, which its group no longer opens. User 4 has no
    // group, so all the card's readers are taken away. For user 1, the last card shown is the
    // first one written, not the failed duplicate. User 7's verified duplicate matches group 3's
    // empty reader set, so user 7 is absent.
    EXPECT_EQ(
        table.rows,
        (Rows{{"1", "Jan", "Kowalski", "Biuro", "brak karty", "1, 2", "—", "2026-03-01 08:00:00, duplikat 0"},
              {"2", "Anna", "Łukasiewicz", "Ochrona", "zmiana grupy", "5, 40", "—", "2026-03-01 08:05:00, duplikat 0"},
              {"3", "ANNA", "LUKASIEWICZ", "Biuro", "zmiana czytników grupy", "—", "7",
               "2026-03-01 08:10:00, duplikat 0"},
              {"4", "Piotr", "Nowak", "Lack of assignment!", "bez grupy (Lack of assignment!)", "—", "1, 2, 5, 40",
               "2026-03-01 08:15:00, duplikat 0"}}));
    // The duplicate of user 1 written again, and verified this time: user 1 drops out.
    talvern::site::journal::CardJournalRow duplicate = m_journal.row(5);
    duplicate.written = "2026-03-06 08:00:00";
    duplicate.result = talvern::site::journal::JournalResult::kVerified;
    // Appending a verified copy of row 5 makes user 1's duplicate count, so user 2 now heads the
    // list.
    m_journal.append(duplicate);
    EXPECT_EQ(run(CardsToRewrite()).rows.front().front(), "2");
}

TEST_F(CardReports, LostCardsTellWhetherACardWasWrittenSince) {
    const ReportTable table = run(LostCards());
    EXPECT_EQ(table.title, "Zgubione karty");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"ID", "Imię", "Nazwisko", "Duplikat", "Zgłoszona", "Zastąpiona",
                                                       "Nowa karta"}));
    // User 1's duplicate failed its read-back: no replacement.
    EXPECT_EQ(table.rows,
              (Rows{{"1", "Jan", "Kowalski", "0", "2026-03-02 09:00:00", "nie", ""},
                    {"7", "Jan", "Kowalski", "0", "2026-03-04 11:00:00", "tak", "2026-03-04 11:30:00, duplikat 1"}}));
    // The replacement lost in turn: each report is judged by the cards written after it.
    talvern::site::journal::CardJournalRow again = m_journal.row(7);
    again.written = "2026-03-07 15:00:00";
    again.index = 1;
    m_journal.append(again);
    const Rows rows = run(LostCards()).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][5], "tak");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"7", "Jan", "Kowalski", "1", "2026-03-07 15:00:00", "nie", ""}));
    // "Usuń uprawnienia" written since gives the holder no card to use: still no replacement.
    talvern::site::journal::CardJournalRow withdrawal = m_journal.row(8);
    withdrawal.written = "2026-03-07 16:00:00";
    // A copy of the verified duplicate row, relabelled as a withdrawal and written after the
    // second loss, does not count as a new card.
    withdrawal.kind = talvern::site::journal::JournalKind::kWithdrawal;
    m_journal.append(withdrawal);
    EXPECT_EQ(run(LostCards()).rows[2][5], "nie");
}

TEST_F(Reports, CardReportsReadNoJournalIntoBeing) {
    // With an empty journal, there are no lost cards. Every user whose group grants readers (users
    // 1, 2 and 3) is due with "brak karty", all the group's readers added and "—" for the last
    // card. The final check shows that running the reports creates no karty.dbf.
    talvern::site::journal::CardJournal none(m_dir.path());
    m_site.cardJournal = &none;
    EXPECT_TRUE(run(LostCards()).rows.empty());
    // As the "Karty" menu's list says: every holder with rights lacks a card.
    const Rows due = run(CardsToRewrite()).rows;
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[1],
              (std::vector<std::string>{"2", "Anna", "Łukasiewicz", "Ochrona", "brak karty", "1, 2, 5, 40", "—", "—"}));
    // readsCardJournal() marks the reports that need the journal, while PossibleDuplicates works
    // from the tables alone.
    EXPECT_TRUE(CardsToRewrite().readsCardJournal());
    EXPECT_FALSE(PossibleDuplicates().readsCardJournal());
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("karty.dbf")));
}

// The catalogue must hold nine reports, each with a caption to show.
TEST(ReportCatalogue, EveryReportHasACaption) {
    for (const auto& report : reportCatalogue()) {
        EXPECT_FALSE(report->caption().empty());
    }
    EXPECT_EQ(reportCatalogue().size(), 9u);
}

} // namespace
} // namespace talvern::site::reports::test
