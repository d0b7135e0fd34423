// The open site through its own interface, on real tables in a temporary folder and without a display:
// opening a new and a damaged site, a lost card, the cards to write again after a group lost readers,
// a report, and a backup with its restore.

#include "Site.h"
#include "../db/TempDir.h"
#include "AccessReports.h"
#include "BackupError.h"
#include "CardAccessHex.h"
#include "CardJournal.h"
#include "DbfError.h"
#include "SiteBackup.h"
#include "StandardTables.h"
#include "TableDamage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>

namespace talvern::site {
namespace {

using db::test::readAll;
using db::test::TempDir;
using db::test::writeAll;

cards::ReaderSet readers(std::initializer_list<int> numbers) {
    cards::ReaderSet set;
    for (int number : numbers)
        set.set(static_cast<std::size_t>(number - 1));
    return set;
}

void addGroup(Site& site, const std::string& name, std::initializer_list<int> allowed) {
    db::TTable& groups = site.groups();
    groups.append();
    groups.fieldByName("ID_GRUPY").setAsInteger(groups.recordCount() + 1);
    groups.fieldByName("NAME").setAsString(name);
    for (int reader = 1; reader <= 96; ++reader)
        groups.fieldByName("p" + std::to_string(reader)).setAsBoolean(false);
    for (int reader : allowed)
        groups.fieldByName("p" + std::to_string(reader)).setAsBoolean(true);
    groups.post();
}

void addUser(Site& site, long number, const std::string& surname, const std::string& group) {
    db::TTable& users = site.users();
    users.append();
    users.fieldByName("NUMBER").setAsInteger(number);
    users.fieldByName("SURNAME").setAsString(surname);
    users.fieldByName("NAME").setAsString("Anna");
    users.fieldByName("GROUP").setAsString(group);
    users.post();
}

// A card as the programmer wrote it for the current user, recorded the way the card operations do.
void recordCardOfCurrentUser(Site& site, const cards::ReaderSet& access) {
    journal::CardJournalRow row;
    row.kind = journal::JournalKind::kUserCard;
    row.result = journal::JournalResult::kVerified;
    row.number = site.users().fieldByName("NUMBER").asInteger();
    row.index = static_cast<int>(site.users().fieldByName("INDEX").asInteger());
    row.sysCode = 1;
    row.group = site.users().fieldByName("GROUP").asString();
    row.access = journal::CardAccessHex::fromBits(access);
    site.recordCard(row, true);
}

TEST(SiteOpen, NewFolderGetsThreeEmptyTables) {
    TempDir dir;
    Site site(dir.path());
    EXPECT_TRUE(site.users().isEmpty());
    EXPECT_TRUE(site.groups().isEmpty());
    EXPECT_TRUE(site.readers().isEmpty());
    for (const char* name : {"osoby.dbf", "grupa.dbf", "sprzet.dbf"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    // The journal is made with the first card, not by opening the site.
    EXPECT_FALSE(site.cardJournal().exists());
}

TEST(SiteOpen, HalfSetIsRefusedAndNothingIsMade) {
    TempDir dir;
    { Site made(dir.path()); }
    std::filesystem::remove(dir.file("grupa.dbf"));
    std::filesystem::remove(dir.file("grupa.dbt"));
    EXPECT_THROW(Site again(dir.path()), db::engine::DbfError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("grupa.dbf")));
}

TEST(SiteOpen, DamagedTableIsRefusedAndLeftAsItWas) {
    TempDir dir;
    {
        Site site(dir.path());
        addGroup(site, "Biuro", {1});
        addUser(site, 7, "Kowalska", "Biuro");
    }
    std::string bytes = readAll(dir.file("osoby.dbf"));
    bytes[4] = 100; // a count far past the records the file holds
    writeAll(dir.file("osoby.dbf"), bytes);
    EXPECT_THROW(Site damaged(dir.path()), db::engine::DamagedTableError);
    EXPECT_EQ(readAll(dir.file("osoby.dbf")), bytes);
}

TEST(SiteCards, LostCardIsRecordedAndHeard) {
    TempDir dir;
    Site site(dir.path());
    addGroup(site, "Biuro", {1, 2});
    addUser(site, 12, "Nowak", "Biuro");
    int heard = 0;
    SiteSubscription listening = site.subscribe([&](const SiteEvent& event) {
        if (event.kind == SiteEventKind::CardRecorded)
            ++heard;
    });
    recordCardOfCurrentUser(site, readers({1, 2}));
    EXPECT_FALSE(site.holderCards(12).lostCardOut());

    const journal::CardJournalRow lost = site.recordLostCard(1, false);
    EXPECT_EQ(lost.number, 12);
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(site.holderCards(12).lostCardOut());
    EXPECT_EQ(site.cardJournal().row(1).mode, journal::JournalMode::kUser);

    // A listener that let go hears nothing more.
    listening.reset();
    site.recordLostCard(1, true);
    EXPECT_EQ(heard, 2);
}

TEST(SiteCards, GroupThatLostReadersNamesTheCardsStillOpeningThem) {
    TempDir dir;
    Site site(dir.path());
    addGroup(site, "Biuro", {1, 2, 3});
    addGroup(site, "Hala", {5});
    addUser(site, 1, "Wiśniewski", "Biuro");
    recordCardOfCurrentUser(site, readers({1, 2, 3}));
    EXPECT_TRUE(site.groupChangesSinceLastLook().empty()); // the first look takes the groups as they are
    EXPECT_TRUE(site.cardsToRewrite().empty());

    ASSERT_TRUE(site.groups().locate("NAME", "Biuro", false));
    site.groups().edit();
    site.groups().fieldByName("p3").setAsBoolean(false);
    site.groups().post();

    const std::vector<GroupReadersTaken> taken = site.groupChangesSinceLastLook();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].group, "Biuro");
    EXPECT_EQ(taken[0].taken, readers({3}));
    EXPECT_EQ(taken[0].still.cards, 1);
    EXPECT_TRUE(site.groupChangesSinceLastLook().empty()) << "the same change told twice";
    ASSERT_EQ(site.cardsToRewrite().size(), 1u);
    EXPECT_EQ(site.cardsToRewrite()[0].lost, readers({3}));
}

// A programmer that writes nothing: it keeps what it was asked to write and answers as told, now or
// when the test says.
class FakeProgrammer : public CardProgrammer {
public:
    std::vector<UserCardPlan> written;
    std::vector<const char*> results = {journal::JournalResult::kVerified};
    bool counts = true;
    bool answerLater = false;
    Done pending;

    bool writeUserCard(const UserCardPlan& plan, long, Attempt attempt, Done done) override {
        written.push_back(plan);
        for (const char* result : results)
            attempt(result);
        if (answerLater)
            pending = std::move(done);
        else
            done(counts);
        return true;
    }
};

TEST(SiteProgramming, UserCardAsPlannedIsRecordedAndTheNextUserBecomesCurrent) {
    TempDir dir;
    Site site(dir.path());
    addGroup(site, "Biuro", {2, 7});
    addUser(site, 4, "Czwarta", "Biuro");
    addUser(site, 5, "Piąty", db::kLackOfAssignment);
    site.users().first();
    site.groupTracking().follow();

    FakeProgrammer programmer;
    int over = 0;
    ASSERT_TRUE(site.programUserCard(site.planUserCard(false, 15, 77), programmer, 77, true, [&](bool) { ++over; }));
    ASSERT_EQ(programmer.written.size(), 1u);
    EXPECT_EQ(programmer.written[0].number, 4);
    EXPECT_EQ(programmer.written[0].readers, readers({2, 7}));
    EXPECT_EQ(over, 1);
    EXPECT_EQ(site.users().fieldByName("NUMBER").asInteger(), 5) << "the next user is current";
    const journal::CardJournalRow row = site.cardJournal().row(0);
    EXPECT_EQ(row.kind, journal::JournalKind::kUserCard);
    EXPECT_EQ(row.result, journal::JournalResult::kVerified);
    EXPECT_EQ(row.sysCode, 77);
    EXPECT_EQ(row.mode, journal::JournalMode::kAdministrator);

    // A user without a group gets a card that opens nothing.
    const UserCardPlan none = site.planUserCard(false, 15, 77);
    EXPECT_FALSE(none.readers.has_value());
    EXPECT_EQ(none.row.kind, journal::JournalKind::kNoAccess);
}

TEST(SiteProgramming, DuplicateIsCountedOnlyOnceItsCardCounts) {
    TempDir dir;
    Site site(dir.path());
    addGroup(site, "Biuro", {1});
    addUser(site, 9, "Dziewiąty", "Biuro");
    site.users().first();

    // Two attempts that did not read back, then the operator gave up: two rows, no duplicate counted,
    // the holder still current to be written again.
    FakeProgrammer failing;
    failing.results = {journal::JournalResult::kNotVerified, journal::JournalResult::kNotVerified};
    failing.counts = false;
    const UserCardPlan plan = site.planUserCard(true, 15, 1);
    EXPECT_TRUE(plan.raised);
    EXPECT_EQ(plan.index, 1u);
    site.programUserCard(plan, failing, 1, false);
    EXPECT_EQ(site.cardJournal().rowCount(), 2u);
    EXPECT_EQ(site.users().fieldByName("INDEX").asInteger(), 0);
    EXPECT_EQ(site.users().fieldByName("NUMBER").asInteger(), 9);

    // Written while the operator moved to another user: the holder's counter is raised all the same.
    addUser(site, 10, "Dziesiąty", "Biuro");
    ASSERT_TRUE(site.users().locate("NUMBER", "9", false));
    FakeProgrammer later;
    later.answerLater = true;
    site.programUserCard(site.planUserCard(true, 15, 1), later, 1, false);
    ASSERT_TRUE(site.users().locate("NUMBER", "10", false));
    later.pending(true);
    ASSERT_TRUE(site.users().locate("NUMBER", "9", false));
    EXPECT_EQ(site.users().fieldByName("INDEX").asInteger(), 1);

    // At the highest index a duplicate keeps it.
    const UserCardPlan top = site.planUserCard(true, 1, 1);
    EXPECT_TRUE(top.atHighestIndex);
    EXPECT_FALSE(top.raised);
    EXPECT_EQ(top.index, 1u);
}

TEST(SiteReports, WhoOpensReader) {
    TempDir dir;
    Site site(dir.path());
    addGroup(site, "Biuro", {4});
    addGroup(site, "Hala", {5});
    addUser(site, 1, "Biurowa", "Biuro");
    addUser(site, 2, "Halowy", "Hala");
    const reports::ReportTable table = site.buildReport(reports::WhoCanOpenReader(), 4);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][1], "Biurowa");
}

TEST(SiteBackups, RestorePutsTheBackupBackAndKeepsTheStateBefore) {
    TempDir dir;
    Site site(dir.path());
    auto clock = std::chrono::system_clock::now();
    site.setBackupClock([&] { return clock; });
    int replaced = 0;
    SiteSubscription listening = site.subscribe([&](const SiteEvent& event) {
        if (event.kind == SiteEventKind::TablesReplaced)
            ++replaced;
    });
    addGroup(site, "Biuro", {1});
    addUser(site, 1, "Pierwsza", "Biuro");
    EXPECT_TRUE(site.dailyBackupDue());
    const backup::BackupEntry daily = site.takeBackup(backup::reason::kDaily);
    EXPECT_FALSE(site.dailyBackupDue());
    EXPECT_EQ(daily.manifest.users, 1u);

    clock += std::chrono::minutes(5);
    addUser(site, 2, "Druga", "Biuro");
    const backup::BackupEntry before = site.restoreBackup(daily);
    EXPECT_EQ(before.manifest.users, 2u);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(site.users().recordCount(), 1);
    site.users().first();
    EXPECT_EQ(site.users().fieldByName("SURNAME").asString(), "Pierwsza");
    // Group tracking follows the tables it was given again.
    EXPECT_EQ(site.groups().fieldByName("NAME").asString(), "Biuro");
    EXPECT_EQ(site.backups().size(), 2u);
}

TEST(SiteBackups, ChosenFolderThatIsGoneIsNotMade) {
    TempDir dir;
    Site site(dir.path());
    site.setBackupFolder(dir.file("pendrive"));
    EXPECT_THROW(site.takeBackup(backup::reason::kOperator), backup::BackupError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("pendrive")));
}

} // namespace
} // namespace talvern::site
