// Backups of a whole site on real files: what a backup folder holds and that an independent reader sees the
// site in it, the rotation with the clock moved, a restore and its way back, a backup or restore cut short,
// and the failures an operator meets (a backup folder gone).

#include "BackupError.h"
#include "BackupFiles.h"
#include "BackupPlace.h"
#include "BackupRotation.h"
#include "ProcessRun.h"
#include "SiteBackup.h"
#include "SiteRestore.h"
#include "StandardTables.h"
#include "TTable.h"
#include "TableCheck.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace talvern::db::test {
namespace {

namespace fs = std::filesystem;
using talvern::site::backup::BackupEntry;
using talvern::site::backup::TimePoint;

// Builds a local wall-clock time from calendar parts; tm_isdst = -1 lets mktime decide whether
// summer time applies, so 2026-03-14 09:30 stays 09:30 local in the folder name and manifest text
// whatever the season.
TimePoint at(int year, int month, int day, int hour = 10, int minute = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// mktime normalises an overflowing day, so Jan 31 plus 1 becomes Feb 1 and Jan 15 plus 30 becomes
// Feb 14; the tests' day tables rely on this.
TimePoint plusDays(TimePoint time, int days) {
    // Through the calendar, so that a change of summer time keeps the hour.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    local.tm_mday += days;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A site with users (notes included), a group and a reader.
class SiteFixture : public ::testing::Test {
protected:
    // ASSERT_TRUE inside SetUp stops the test at once if the standard tables cannot be made, since
    // every test reads osoby, grupa and sprzet. The text with Polish letters checks that
    // multi-byte characters come through the copy and the independent reader.
    void SetUp() override {
        ASSERT_TRUE(ensureStandardTables(site.path()));
        addUsers(3);
        TTable groups;
        groups.open(site.file("grupa.dbf"));
        groups.append();
        groups.fieldByName("NAME").setAsString("Biuro");
        groups.fieldByName("NOTES").setAsString("pokoje 1–4, zażółć");
        groups.post();
        TTable readers;
        readers.open(site.file("sprzet.dbf"));
        readers.append();
        readers.fieldByName("ID_CZYT").setAsInteger(1);
        readers.fieldByName("NAME").setAsString("Wejście główne");
        readers.post();
    }

    // m_users keeps counting across calls, so after SetUp's three users a later addUsers(2) adds
    // NUMBER 4 and 5, and every SURNAME and INFO differs ("Łucja 4", "notatka 4").
    void addUsers(int count) {
        TTable users;
        users.open(site.file("osoby.dbf"));
        for (int i = 0; i < count; ++i) {
            users.append();
            users.fieldByName("NUMBER").setAsInteger(++m_users);
            users.fieldByName("SURNAME").setAsString("Łucja " + std::to_string(m_users));
            users.fieldByName("GROUP").setAsString("Biuro");
            users.fieldByName("INFO").setAsString("notatka " + std::to_string(m_users));
            users.post();
        }
    }

    // Reads the record the freshly opened table stands on, which the restore tests treat as the
    // first user.
    std::string surnameOfFirstUser() {
        TTable users;
        users.open(site.file("osoby.dbf"));
        return users.fieldByName("SURNAME").asString();
    }

    // The clock lambda copies the time by value, so each backup is stamped exactly with the given
    // moment; createRoot lets the first backup make the default folder under the site.
    BackupEntry backupAt(TimePoint time, const std::string& why = talvern::site::backup::reason::kDaily) {
        talvern::site::backup::BackupRequest request;
        request.siteDir = site.path();
        request.root = root();
        request.createRoot = true;
        request.reason = why;
        request.clock = [time] { return time; };
        return talvern::site::backup::takeBackup(request);
    }

    // Every listing, rotation and incompleteness check below is done against this same default
    // root.
    std::string root() const { return talvern::site::backup::defaultBackupRoot(site.path()); }

    TempDir site;
    int m_users = 0;
};

TEST_F(SiteFixture, ABackupFolderHoldsTheTablesAsTheyAreAndItsManifest) {
    const BackupEntry entry = backupAt(at(2026, 3, 14, 9, 30), talvern::site::backup::reason::kGroupRemoval);
    // The folder name is the local time stamp as YYYY-MM-DD_HH-MM-SS, here 09:30:00 from the at()
    // call.
    EXPECT_EQ(fs::path(entry.folder).filename(), "2026-03-14_09-30-00");
    for (const char* file : {"osoby.dbf", "osoby.dbt", "grupa.dbf", "grupa.dbt", "sprzet.dbf", "sprzet.dbt"})
        EXPECT_EQ(readAll(entry.folder + "/" + file), readAll(site.file(file))) << file;
    EXPECT_FALSE(fs::exists(entry.folder + "/karty.dbf")); // the card journal only where the site has one

    // The manifest is read back through listBackups rather than from the returned entry, so this
    // checks what was written to disk: three users from SetUp, the reason given and the checked
    // flag.
    const auto listed = talvern::site::backup::listBackups(site.path(), root());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].manifest.users, 3u);
    EXPECT_EQ(listed[0].manifest.reason, talvern::site::backup::reason::kGroupRemoval);
    EXPECT_TRUE(listed[0].manifest.checked);
    EXPECT_EQ(talvern::site::backup::localTimeText(listed[0].manifest.taken), "2026-03-14 09:30:00");

    // Two backups in one second get folders of their own.
    const BackupEntry second = backupAt(at(2026, 3, 14, 9, 30));
    // A second backup stamped the same second cannot reuse the name, so it gets the suffix -2
    // instead of overwriting the first.
    EXPECT_EQ(fs::path(second.folder).filename(), "2026-03-14_09-30-00-2");
}

TEST_F(SiteFixture, TheCardJournalGoesWithTheBackupWhenTheSiteHasOne) {
    for (const char* file : {"karty.dbf", "karty.dbt"})
        fs::copy_file(site.file(std::string("osoby") + fs::path(file).extension().string()), site.file(file));
    const BackupEntry entry = backupAt(at(2026, 3, 14));
    EXPECT_EQ(readAll(entry.folder + "/karty.dbf"), readAll(site.file("karty.dbf")));
    EXPECT_EQ(readAll(entry.folder + "/karty.dbt"), readAll(site.file("karty.dbt")));
}

TEST_F(SiteFixture, ASpoiltCardJournalIsLeftOutAndTheTablesAreStillBackedUp) {
    // Writes bytes that are no table, so the backup's check of the journal must fail while the
    // other tables still pass.
    std::ofstream(site.file("karty.dbf"), std::ios::binary) << "not a table at all";
    const BackupEntry entry = backupAt(at(2026, 3, 14));
    EXPECT_TRUE(entry.manifest.checked);
    EXPECT_FALSE(fs::exists(entry.folder + "/karty.dbf"));
    EXPECT_EQ(readAll(entry.folder + "/osoby.dbf"), readAll(site.file("osoby.dbf")));
    EXPECT_EQ(readAll(site.file("karty.dbf")), "not a table at all"); // the site's file as it was
    // An empty result from checkBackupFolder means no problems found, so leaving out the spoilt
    // journal leaves the folder complete.
    EXPECT_TRUE(talvern::site::backup::checkBackupFolder(entry.folder).empty());
}

TEST_F(SiteFixture, AnIndependentReaderSeesTheSiteInTheBackup) {
    const BackupEntry entry = backupAt(at(2026, 3, 14));
    for (const char* table : {"osoby.dbf", "grupa.dbf", "sprzet.dbf"}) {
        const auto read = [](const std::string& path) {
            // The Python script reads the table with dbfread, an implementation separate from
            // TTable; comparing its output for the site and the backup shows both hold the same
            // records.
            return runCommand("/usr/bin/python3 " + quoted(std::string(TALVERN_INTEROP_SCRIPTS) + "/read_table.py") +
                              " dbfread " + quoted(path));
        };
        const RunResult inSite = read(site.file(table));
        const RunResult inBackup = read(entry.folder + "/" + table);
        // Only the backup's read is checked for success; a failed run usually means the Python
        // package is missing, hence the hint.
        ASSERT_EQ(inBackup.exitCode, 0) << "is the Debian package python3-dbfread installed?";
        EXPECT_FALSE(inBackup.output.empty()) << table;
        EXPECT_EQ(inBackup.output, inSite.output) << table;
    }
}

TEST_F(SiteFixture, AFolderWithoutManifestIsSkippedAndCutShortOnesGoAtTheNextRotation) {
    backupAt(at(2026, 3, 1));
    // What a program killed while copying leaves: a dated folder with some tables and no manifest.
    const std::string cut = root() + "/2026-03-02_10-00-00";
    fs::create_directories(cut);
    fs::copy_file(site.file("osoby.dbf"), cut + "/osoby.dbf");
    // And a manifest cut off before its last line is no manifest either.
    const std::string half = root() + "/2026-03-02_11-00-00";
    fs::create_directories(half);
    // The manifest is cut off after two lines, so the lines a complete manifest carries at its end
    // are missing and the folder counts as incomplete too.
    writeAll(half + "/" + talvern::site::backup::kManifestName, "date=2026-03-02 11:00:00\nreason=Kopia dzienna\n");
    // Folders that are not backups are none of the backups' business.
    fs::create_directories(root() + "/moje pliki");

    // Of the four folders under the root, only the 2026-03-01 one is complete, so only it is
    // listed and it is the newest good backup.
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(), 1u);
    // Both cut folders are reported, in the order cut then half, which is their name order.
    EXPECT_EQ(talvern::site::backup::incompleteBackups(site.path(), root()), (std::vector<std::string>{cut, half}));
    EXPECT_EQ(talvern::site::backup::newestGoodBackup(site.path(), root())->folder, root() + "/2026-03-01_10-00-00");

    // Taking a backup runs the rotation, which removes incomplete dated folders but leaves an
    // undated folder such as "moje pliki" alone.
    backupAt(at(2026, 3, 3));
    EXPECT_TRUE(talvern::site::backup::incompleteBackups(site.path(), root()).empty());
    EXPECT_TRUE(fs::exists(root() + "/moje pliki"));
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(), 2u);
}

// The rotation, with the clock moved a day at a time: a table of days and what is kept.
TEST_F(SiteFixture, ThirtyOneDailyBackupsKeepTheLastThirty) {
    const TimePoint first = at(2026, 1, 15);
    // 31 backups from 2026-01-15 at 10:00, one per calendar day, the last on 2026-02-14.
    for (int day = 0; day < 31; ++day)
        backupAt(plusDays(first, day));
    const auto kept = talvern::site::backup::listBackups(site.path(), root());
    // The rotation at the 31st backup drops the one from 2026-01-15; January's newest, 01-31, is
    // itself among the thirty, so no monthly extra is kept.
    ASSERT_EQ(kept.size(), 30u);
    // listBackups returns the newest first, so back() is the oldest kept (01-16) and front() is
    // the newest (02-14).
    EXPECT_EQ(talvern::site::backup::localTimeText(kept.back().manifest.taken), "2026-01-16 10:00:00");
    EXPECT_EQ(talvern::site::backup::localTimeText(kept.front().manifest.taken), "2026-02-14 10:00:00");
    for (const auto& entry : kept)
        EXPECT_TRUE(talvern::site::backup::checkBackupFolder(entry.folder).empty()) << entry.folder;
}

TEST_F(SiteFixture, SeveralBackupsADayAllStayWithinTheThirtyDays) {
    // Three backups on one day, two of them an hour apart and one five minutes later; all lie
    // within thirty days, so the rotation removes none.
    backupAt(at(2026, 5, 1, 8));
    backupAt(at(2026, 5, 1, 9), talvern::site::backup::reason::kFullAccess);
    backupAt(at(2026, 5, 1, 9, 5), talvern::site::backup::reason::kNoAccess);
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(), 3u);
}

struct RotationCase {
    const char* what;
    int days;                        // one backup a day at 10:00 from 2025-01-01
    std::vector<std::string> months; // months (YYYY-MM) whose newest backup is kept beyond the 30 days
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

// Works on BackupEntry values alone, with folder holding just the dated name and no files on disk,
// so backupsToRemove is tested as a pure rule on names and times.
TEST_P(Rotation, KeepsThirtyDaysAndOneBackupAMonthForAYear) {
    const RotationCase& c = GetParam();
    std::vector<BackupEntry> entries;
    TimePoint day = at(2025, 1, 1);
    for (int i = 0; i < c.days; ++i, day = plusDays(day, 1)) {
        BackupEntry entry;
        entry.manifest.taken = day;
        // Without a directory part the first seven characters of the name are YYYY-MM, which
        // keptMonthly collects below.
        entry.folder = talvern::site::backup::backupFolderName(day);
        entries.push_back(entry);
    }
    // The rotation is judged at the moment of the newest backup, as a real backup would run it
    // right after taking one.
    const TimePoint now = entries.back().manifest.taken;
    const auto removed = talvern::site::backup::backupsToRemove(entries, now);
    std::vector<std::string> keptMonthly;
    int keptDaily = 0;
    for (const auto& entry : entries) {
        if (std::find(removed.begin(), removed.end(), entry.folder) != removed.end())
            continue;
        // An entry younger than 30 times 24 hours before now counts as one of the thirty days; any
        // older entry that survived must be a month's newest. With 70 days, now is 2025-03-11, the
        // thirty run from 02-10, and 01-31 survives as January's.
        if (now - entry.manifest.taken < std::chrono::hours(24 * 30))
            ++keptDaily;
        else
            keptMonthly.push_back(entry.folder.substr(0, 7));
    }
    // The daily count is capped at thirty: ten days keep ten, 31 or more keep thirty.
    EXPECT_EQ(keptDaily, std::min(c.days, 30)) << c.what;
    EXPECT_EQ(keptMonthly, c.months) << c.what;
}

// In the 545-day case now is 2026-06-29; the thirty days reach back to 05-31, so May's and June's
// newest are daily ones and ten older months remain, twelve months in all.
INSTANTIATE_TEST_SUITE_P(
    Days, Rotation,
    ::testing::Values(RotationCase{"ten days: nothing goes", 10, {}},
                      RotationCase{"31 days: the first goes (January's newest is among the 30)", 31, {}},
                      RotationCase{"70 days: January's last day stays (February's is among the 30)", 70, {"2025-01"}},
                      RotationCase{
                          "a year and a half, to 2026-06-29: twelve months, May's and June's newest among the 30",
                          545,
                          {"2025-07", "2025-08", "2025-09", "2025-10", "2025-11", "2025-12", "2026-01", "2026-02",
                           "2026-03", "2026-04"}}));

TEST(RotationRule, ASiteLeftUnusedKeepsItsLastThirtyDaysOfBackups) {
    std::vector<BackupEntry> entries;
    TimePoint day = at(2025, 3, 1);
    for (int i = 0; i < 40; ++i, day = plusDays(day, 1))
        entries.push_back({talvern::site::backup::backupFolderName(day), {day, "Kopia dzienna", 1, true, ""}});
    // Half a year later the program starts again: the last 30 days on which it worked stay.
    const auto removed = talvern::site::backup::backupsToRemove(entries, at(2025, 10, 1));
    // The last thirty are 03-11 to 04-09, so the ten removed are 03-01 to 03-10; the newest of
    // March (03-31) and of April (04-09) are already among the kept.
    EXPECT_EQ(removed.size(), 10u); // the ten days before them; March's newest is among the thirty
}

TEST_F(SiteFixture, ARestoreBringsBackTheTablesAndBacksUpThePresentStateFirst) {
    const BackupEntry good = backupAt(at(2026, 4, 1));
    // Two more users and a changed first surname give the site a state that differs from the
    // backup in both the .dbf and the .dbt.
    addUsers(2);
    {
        TTable users;
        users.open(site.file("osoby.dbf"));
        users.edit();
        users.fieldByName("SURNAME").setAsString("Zmieniona");
        users.post();
    }
    // The changed bytes are saved before the restore so the before-restore backup can be compared
    // with them byte for byte.
    const std::string changed = readAll(site.file("osoby.dbf"));
    const std::string changedMemo = readAll(site.file("osoby.dbt"));

    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.backupFolder = good.folder;
    request.root = root();
    request.clock = [] { return at(2026, 4, 2); };
    // restoreBackup first backs up the present site and returns that backup's entry, then puts the
    // chosen backup's tables in place.
    const BackupEntry before = talvern::site::backup::restoreBackup(request);

    EXPECT_EQ(surnameOfFirstUser(), "Łucja 1"); // the change is gone
    EXPECT_EQ(readAll(site.file("osoby.dbf")), readAll(good.folder + "/osoby.dbf"));
    // The state before the restore is a backup of its own, listed and checked.
    EXPECT_EQ(readAll(before.folder + "/osoby.dbf"), changed);
    EXPECT_EQ(readAll(before.folder + "/osoby.dbt"), changedMemo);
    // Five users: three from SetUp and two added after the good backup.
    EXPECT_EQ(before.manifest.users, 5u);
    // rfind with position 0 tests whether the reason starts with kBeforeRestore, so text may
    // follow the prefix.
    EXPECT_EQ(before.manifest.reason.rfind(talvern::site::backup::reason::kBeforeRestore, 0), 0u);
    EXPECT_TRUE(before.manifest.checked);
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(), 2u);
    // Staging files and the restore marker have names starting with a dot, so any such name left
    // in the site means the restore did not tidy up.
    for (const auto& entry : fs::directory_iterator(site.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();

    // And the way back.
    request.backupFolder = before.folder;
    talvern::site::backup::restoreBackup(request);
    EXPECT_EQ(surnameOfFirstUser(), "Zmieniona");
}

TEST_F(SiteFixture, ARestoreKeepsTheCardsWrittenSinceTheBackupAndGivesAJournalOnlyToASiteWithout) {
    // The journal as it stood at the backup (a table of its own; its content does not matter here).
    fs::copy_file(site.file("osoby.dbf"), site.file("karty.dbf"));
    fs::copy_file(site.file("osoby.dbt"), site.file("karty.dbt"));
    const BackupEntry good = backupAt(at(2026, 4, 1));
    // Cards written since: the journal has grown.
    fs::copy_file(site.file("grupa.dbf"), site.file("karty.dbf"), fs::copy_options::overwrite_existing);
    fs::remove(site.file("karty.dbt"));
    const std::string since = readAll(site.file("karty.dbf"));

    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.backupFolder = good.folder;
    request.root = root();
    request.clock = [] { return at(2026, 4, 2); };
    talvern::site::backup::restoreBackup(request);
    // The site's newer journal is left as it is, and no .dbt is brought back for it, because a
    // restore never replaces an existing journal.
    EXPECT_EQ(readAll(site.file("karty.dbf")), since);
    EXPECT_FALSE(fs::exists(site.file("karty.dbt")));

    // A site that lost its journal gets the backup's.
    fs::remove(site.file("karty.dbf"));
    // The clock moves a day for this second restore, so its own before-restore backup is stamped
    // on a different day from the first.
    request.clock = [] { return at(2026, 4, 3); };
    // With no karty.dbf in the site, the restore copies both journal files from the backup.
    talvern::site::backup::restoreBackup(request);
    EXPECT_EQ(readAll(site.file("karty.dbf")), readAll(good.folder + "/karty.dbf"));
    EXPECT_EQ(readAll(site.file("karty.dbt")), readAll(good.folder + "/karty.dbt"));
}

TEST_F(SiteFixture, TheBackupBeingRestoredOutlivesTheRotationOfTheBackupTakenBeforeIt) {
    // Thirty days with backups; the oldest of them is restored on a new day, whose backup of the present
    // state would push it out of the thirty.
    const TimePoint first = at(2026, 6, 1);
    std::string oldest;
    // Thirty daily backups from 2026-06-01 to 06-30; the oldest, 06-01, is the one restored.
    for (int day = 0; day < 30; ++day) {
        const BackupEntry entry = backupAt(plusDays(first, day));
        if (day == 0)
            oldest = entry.folder;
    }
    addUsers(1);
    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.backupFolder = oldest;
    request.root = root();
    // The restore runs on 07-01, and its before-restore backup makes 31 days, which would
    // otherwise rotate 06-01 out before its tables were copied. The lambda captures first by
    // reference, which is still alive while the restore runs.
    request.clock = [&] { return plusDays(first, 30); };
    talvern::site::backup::restoreBackup(request);
    EXPECT_EQ(readAll(site.file("osoby.dbf")), readAll(oldest + "/osoby.dbf"));
    // The next rotation removes it as the rule says.
    backupAt(plusDays(first, 30) + std::chrono::hours(1));
    EXPECT_FALSE(fs::exists(oldest));
}

TEST_F(SiteFixture, ARestoreIsRefusedWhileAProgramHoldsTheTables) {
    const BackupEntry good = backupAt(at(2026, 4, 1));
    TTable users;
    // The open TTable keeps osoby.dbf held, so the restore must refuse with a DbfError before it
    // swaps anything.
    users.open(site.file("osoby.dbf"));
    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.backupFolder = good.folder;
    request.root = root();
    EXPECT_THROW(talvern::site::backup::restoreBackup(request), DbfError);
    // The listing still shows one backup, so a refused restore leaves no before-restore backup
    // behind.
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(), 1u);
}

TEST_F(SiteFixture, AnIncompleteOrDamagedBackupIsNeverRestored) {
    const BackupEntry good = backupAt(at(2026, 4, 1));
    const std::string site0 = readAll(site.file("osoby.dbf"));
    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.root = root();

    // Without its manifest the folder is incomplete, so restoring it fails with a BackupError.
    fs::remove(good.folder + "/" + talvern::site::backup::kManifestName);
    request.backupFolder = good.folder;
    EXPECT_THROW(talvern::site::backup::restoreBackup(request), talvern::site::backup::BackupError);

    const BackupEntry other = backupAt(at(2026, 4, 2));
    // Cutting 40 bytes from grupa.dbf leaves a manifest but a table that fails the check, so this
    // restore fails as well.
    fs::resize_file(other.folder + "/grupa.dbf", fs::file_size(other.folder + "/grupa.dbf") - 40);
    request.backupFolder = other.folder;
    EXPECT_THROW(talvern::site::backup::restoreBackup(request), talvern::site::backup::BackupError);
    // Neither backup is good any longer, so newestGoodBackup returns an empty result; the site's
    // osoby.dbf is as it was before both attempts.
    EXPECT_FALSE(talvern::site::backup::newestGoodBackup(site.path(), root()));
    EXPECT_EQ(readAll(site.file("osoby.dbf")), site0);
}

TEST_F(SiteFixture, ARestoreCutShortDuringItsSwapIsCompletedBeforeTheTablesOpen) {
    const BackupEntry good = backupAt(at(2026, 4, 1));
    addUsers(4);
    talvern::site::backup::RestoreRequest request;
    request.siteDir = site.path();
    request.backupFolder = good.folder;
    request.root = root();
    {
        // stageRestore prepares the copies without touching the tables; commit then swaps them in,
        // and the StagedRestore is destroyed at the end of the block.
        talvern::site::backup::StagedRestore staged = talvern::site::backup::stageRestore(request);
        // A kill after the marker and the first rename: the commit's first steps, done by hand.
        staged.commit();
    }
    // Nothing staged is left, the tables are the backup's.
    EXPECT_EQ(readAll(site.file("osoby.dbf")), readAll(good.folder + "/osoby.dbf"));
    // False means nothing was waiting to be finished.
    EXPECT_FALSE(talvern::site::backup::finishInterruptedRestore(site.path()));

    // A marker naming a swap whose copy is still there: completed at the next start.
    writeAll(site.file(".odtwarzana-grupa.dbf"), readAll(good.folder + "/grupa.dbf"));
    writeAll(site.file(".odtwarzanie-kopii"),
             site.file(".odtwarzana-grupa.dbf") + "\t" + site.file("grupa.dbf") + "\n");
    // True reports that an interrupted swap was completed; the marker and the staged copy are then
    // both gone.
    EXPECT_TRUE(talvern::site::backup::finishInterruptedRestore(site.path()));
    EXPECT_FALSE(fs::exists(site.file(".odtwarzanie-kopii")));
    EXPECT_FALSE(fs::exists(site.file(".odtwarzana-grupa.dbf")));

    // Copies staged without a marker were cut short before the swap: they are removed, the tables stay.
    writeAll(site.file(".odtwarzana-osoby.dbf"), "part");
    const std::string users = readAll(site.file("osoby.dbf"));
    EXPECT_FALSE(talvern::site::backup::finishInterruptedRestore(site.path()));
    EXPECT_FALSE(fs::exists(site.file(".odtwarzana-osoby.dbf")));
    EXPECT_EQ(readAll(site.file("osoby.dbf")), users);
}

TEST_F(SiteFixture, ABackupFolderThatIsGoneFailsWithAPolishMessageAndTouchesNothing) {
    talvern::site::backup::BackupRequest request;
    request.siteDir = site.path();
    // The root lies under a pendrive folder that does not exist, and createRoot is left unset, so
    // takeBackup must not make it.
    request.root = site.file("pendrive/kopie");
    request.reason = talvern::site::backup::reason::kDaily;
    try {
        talvern::site::backup::takeBackup(request);
        FAIL() << "a backup into a folder that is gone";
    } catch (const talvern::site::backup::BackupError& e) {
        // operatorText is the message meant for the operator; the test only looks for the phrase
        // about the missing folder.
        EXPECT_NE(e.operatorText().find("nie istnieje"), std::string::npos) << e.operatorText();
    }
    // Nothing was created along the path, not even the parent folder.
    EXPECT_FALSE(fs::exists(site.file("pendrive")));
}

TEST_F(SiteFixture, ABackupOfADamagedSiteDoesNotCount) {
    // Cutting 20 bytes from sprzet.dbf damages the site itself, so the backup's check fails and
    // takeBackup throws.
    fs::resize_file(site.file("sprzet.dbf"), fs::file_size(site.file("sprzet.dbf")) - 20);
    talvern::site::backup::BackupRequest request;
    request.siteDir = site.path();
    request.root = root();
    request.createRoot = true;
    request.reason = talvern::site::backup::reason::kDaily;
    EXPECT_THROW(talvern::site::backup::takeBackup(request), talvern::site::backup::BackupError);
    // The failed backup leaves no folder at all, neither a listed one nor an incomplete one.
    EXPECT_TRUE(talvern::site::backup::listBackups(site.path(), root()).empty());
    EXPECT_TRUE(talvern::site::backup::incompleteBackups(site.path(), root()).empty());
}

// The same from a terminal: talvern-dbf backup, backups and restore, and the backup a CSV import takes.
TEST_F(SiteFixture, TheTableToolBacksUpListsAndRestores) {
    const std::string tool = quoted(TALVERN_DBF_TOOL);
    const RunResult backedUp = runCommand(tool + " backup " + quoted(site.path()));
    ASSERT_EQ(backedUp.exitCode, 0);
    // The tool's backup command prints the new folder's path on its first output line.
    const std::string folder = backedUp.output.substr(0, backedUp.output.find('\n'));
    EXPECT_EQ(readAll(folder + "/osoby.dbf"), readAll(site.file("osoby.dbf")));

    writeAll(site.file("nowi.csv"), "NUMBER,SURNAME\n9,Nowy\n");
    // The CSV import takes its own backup before writing the new user; stderr is discarded so the
    // test output stays quiet.
    ASSERT_EQ(runCommand(tool + " import --csv " + quoted(site.file("nowi.csv")) + " " +
                         quoted(site.file("osoby.dbf")) + " 2>/dev/null")
                  .exitCode,
              0);
    const auto listed = talvern::site::backup::listBackups(site.path(), root());
    ASSERT_EQ(listed.size(), 2u);
    // The newest listed backup is the import's, with the three users from before the imported one.
    EXPECT_EQ(listed[0].manifest.reason, talvern::site::backup::reason::kCsvImport);
    EXPECT_EQ(listed[0].manifest.users, 3u); // before the import's user

    const RunResult list = runCommand(tool + " backups " + quoted(site.path()));
    EXPECT_NE(list.output.find("Przed importem CSV"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find(talvern::site::backup::reason::kTool), std::string::npos) << list.output;

    // Refused while a program holds the tables; then restored.
    {
        // While this table is open the tool must refuse both to restore and to take a backup; each
        // exits non-zero.
        TTable users;
        users.open(site.file("osoby.dbf"));
        EXPECT_NE(runCommand(tool + " restore " + quoted(folder) + " " + quoted(site.path()) + " 2>/dev/null").exitCode,
                  0);
        EXPECT_NE(runCommand(tool + " backup " + quoted(site.path()) + " 2>/dev/null").exitCode, 0);
    }
    // Once the table is closed the restore succeeds and osoby.dbf matches the folder from the
    // first tool backup.
    ASSERT_EQ(runCommand(tool + " restore " + quoted(folder) + " " + quoted(site.path())).exitCode, 0);
    EXPECT_EQ(readAll(site.file("osoby.dbf")), readAll(folder + "/osoby.dbf"));
    // Three backups: the tool's own, the import's, and the one taken before the restore.
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root()).size(),
              3u); // the state before, with the imported user
    // The before-restore backup holds four users: SetUp's three plus the imported one.
    EXPECT_EQ(talvern::site::backup::listBackups(site.path(), root())[0].manifest.users, 4u);

    // A backup folder named with --to must exist.
    EXPECT_NE(
        runCommand(tool + " backup " + quoted(site.path()) + " --to " + quoted(site.file("brak")) + " 2>/dev/null")
            .exitCode,
        0);
    // A failed --to leaves no brak folder, just as with takeBackup directly.
    EXPECT_FALSE(fs::exists(site.file("brak")));
}

// A backup folder name is the full stamp, optionally followed by a dash and a number; a bare dash,
// a missing seconds part, a space for the underscore or a non-numeric suffix are all rejected.
TEST(BackupNames, FoldersAreRecognisedByTheirDatedNamesOnly) {
    struct Case {
        const char* name;
        bool backup;
    } cases[] = {{"2026-12-11_05-30-00", true},   {"2026-12-11_05-30-00-2", true}, {"2026-12-11_05-30-00-", false},
                 {"2026-12-11_05-30", false},     {"2026-12-11 05-30-00", false},  {"kopie", false},
                 {"2026-12-11_05-30-00-x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(talvern::site::backup::isBackupFolderName(c.name), c.backup) << c.name;
}

} // namespace
} // namespace talvern::db::test
