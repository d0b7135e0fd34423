// Backups in the real main window (offscreen): the moments that take one, a backup that fails, the
// backups window's restore and its way back, and a damaged table at start-up that offers the newest good
// backup and writes nothing unless the operator says yes.

#include "ShellFixture.h"

#include "BackupManifest.h"
#include "BackupPlace.h"
#include "DamagedStart.h"
#include "GroupsPage.h"
#include "RestoreWindow.h"
#include "SettingsPage.h"
#include "SiteBackup.h"
#include "SiteIdentity.h"
#include "StandardTables.h"
#include "TForm1.h"
#include "TTable.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace talvern::ui;
using namespace talvern::shell;

using namespace talvern;
using talvern::test::Site;

namespace {

// Builds a local time point in March of the year set below, at the given day and hour (tm_mon
// counts from 0, so 2 is March). Leaving tm_isdst at -1 lets mktime decide summer time itself. For
// example, at(5) is the 5th at 10:00 and at(5, 12) is two hours later.
talvern::site::backup::TimePoint at(int day, int hour = 10) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A site with two groups, users of both and a user of none, started and unlocked as administrator on
// 2026-03-05.
struct Started {
    // Declared first so it is built first: its constructor moves the working directory into a
    // temporary folder before the tables below are made in ".". Being first, it is also destroyed
    // last.
    Site site;
    TForm1* form = nullptr;
    // The time the backup clock reports. Tests move it forward so that later backups get times of
    // their own.
    talvern::site::backup::TimePoint now = at(5);

    // With unlockNow false the window stays locked, so a test can make its own first unlock, for
    // example as a user. extraSettings is appended to the registry values of the key.
    explicit Started(bool unlockNow = true, const QByteArray& extraSettings = {}) {
        QVERIFY(db::ensureStandardTables("."));
        {
            // This scope ends both TTable objects before the program opens the same files.
            db::TTable groups;
            groups.open("grupa.dbf");
            for (const char* name : {"Biuro", "Magazyn"}) {
                groups.append();
                groups.fieldByName("NAME").setAsString(name);
                groups.post();
            }
            db::TTable users;
            users.open("osoby.dbf");
            // The pre-increment numbers the users 1, 2 and 3, named "Osoba 1" to "Osoba 3". The
            // first two are in Biuro and the third is in Magazyn.
            int number = 0;
            for (const char* group : {"Biuro", "Biuro", "Magazyn"}) {
                users.append();
                users.fieldByName("NUMBER").setAsInteger(++number);
                users.fieldByName("SURNAME").setAsString("Osoba " + std::to_string(number));
                users.fieldByName("GROUP").setAsString(group);
                users.post();
            }
        }
        // "adm" and "usr" are the two passwords unlock is given: the first for administrator mode,
        // the second for user mode.
        site.writeKey("\"Port\"=dword:00000001\r\n\"sys_nr\"=\"250\"\r\n\"sys_nr2\"=\"250\"\r\n\"admin\"=\"adm\"\r\n"
                      "\"admin2\"=\"usr\"\r\n" +
                      extraSettings);
        form = &site.start();
        // The clock is set before the unlock, so the backup taken at the unlock carries the test's
        // time and not the wall clock's.
        form->setBackupClock([this] { return now; });
        if (unlockNow)
            unlock("adm");
    }

    // Types the password into the lock field and calls the button's handler directly, without a
    // key press.
    void unlock(const char* password) {
        form->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QString::fromLatin1(password));
        form->BitBtn1Click();
    }

    // The list is newest first: front() is the latest backup and back() the oldest.
    std::vector<talvern::site::backup::BackupEntry> backups() const {
        return talvern::site::backup::listBackups(".", form->backupRoot());
    }
    GroupsPage* groups() const { return form->findChild<GroupsPage*>(); }
};

// Prepending reverses the newest-first list, so three entries listed C, B, A give A, B, C.
QStringList reasons(const std::vector<talvern::site::backup::BackupEntry>& entries) {
    QStringList list;
    for (const auto& entry : entries)
        list.prepend(QString::fromStdString(entry.manifest.reason)); // oldest first
    return list;
}

// Maps each file's path, relative to the folder, to its SHA-256, with hidden files and subfolders
// included. A file that cannot be opened is left out. Comparing two such maps shows whether any
// byte changed.
QMap<QString, QByteArray> checksums(const QString& folder) {
    QMap<QString, QByteArray> sums;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sums[QDir(folder).relativeFilePath(path)] =
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return sums;
}

} // namespace

class SiteBackupTest : public QObject {
    Q_OBJECT

private slots:
    void momentsThatTakeABackup_data();
    void momentsThatTakeABackup();
    void aFailedBackupIsToldAndTheWorkGoesOn();
    void userModeCannotReachTheBackups();
    void theBackupFolderIsAnAdministratorsSetting();
    void restoreRoundTripThroughTheWindow();
    void damagedTableAtStartUp_data();
    void damagedTableAtStartUp();
};

// Each row: what the operator does after the unlock, and the backups the site then has, oldest first.
void SiteBackupTest::momentsThatTakeABackup_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");
    const QString daily = QString::fromUtf8(talvern::site::backup::reason::kDaily);
    QTest::newRow("first unlock of the day") << "nothing" << QStringList{daily};
    QTest::newRow("another run the same day") << "restart" << QStringList{daily};
    QTest::newRow("a run the next day") << "restart next day" << QStringList{daily, daily};
    QTest::newRow("removing a group that marks users")
        << "remove Biuro" << QStringList{daily, QString::fromUtf8(talvern::site::backup::reason::kGroupRemoval)};
    QTest::newRow("removing a group no user has") << "remove empty group" << QStringList{daily};
    QTest::newRow("Full access") << "full"
                                 << QStringList{daily, QString::fromUtf8(talvern::site::backup::reason::kFullAccess)};
    QTest::newRow("No access") << "none"
                               << QStringList{daily, QString::fromUtf8(talvern::site::backup::reason::kNoAccess)};
    QTest::newRow("adding a group") << "add" << QStringList{daily};
}

void SiteBackupTest::momentsThatTakeABackup() {
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    // The constructor has already unlocked as administrator, so each row starts with that day's
    // daily backup in place.
    Started s;
    if (action.startsWith(QLatin1String("restart"))) {
        // The old program must be destroyed before a new one is created. The new form has no clock
        // yet, so it is given one again.
        s.site.program.reset();
        if (action.endsWith(QLatin1String("next day")))
            s.now = at(6);
        s.form = &s.site.start();
        s.form->setBackupClock([&s] { return s.now; });
        s.unlock("usr"); // the daily backup is taken in user mode too
    } else if (action == QLatin1String("remove Biuro")) {
        // Puts the cursor on Biuro, the first group appended. Both of the first two users belong
        // to Biuro, so the checked row must now read "lack of assignment".
        s.form->Table3().first();
        s.groups()->Button10Click();
        QCOMPARE(QString::fromStdString(s.form->Table1().valueAt(1, s.form->Table1().fieldByName("GROUP").index())),
                 QString::fromLatin1(db::kLackOfAssignment));
    } else if (action == QLatin1String("remove empty group")) {
        // A group that has just been added has no users, so removing it marks no one and takes no
        // backup.
        s.groups()->Button1Click(); // a new group, which no user has
        s.groups()->Button10Click();
    } else if (action == QLatin1String("full")) {
        s.groups()->Button13Click();
    } else if (action == QLatin1String("none")) {
        s.groups()->Button14Click();
    } else if (action == QLatin1String("add")) {
        s.groups()->Button1Click();
    }
    QCOMPARE(reasons(s.backups()), expected);
    // Every backup a moment takes must be marked checked.
    for (const auto& entry : s.backups())
        QVERIFY(entry.manifest.checked);
    // On failure this shows the first message's text.
    QVERIFY2(s.site.messages.empty(), qPrintable(s.site.messages.empty() ? QString() : s.site.messages.front().text));
}

void SiteBackupTest::aFailedBackupIsToldAndTheWorkGoesOn() {
    // A path in the temp folder that does not exist, so any backup aimed at it fails.
    const QString gone = QDir::temp().absoluteFilePath(QStringLiteral("talvern-no-such-stick/kopie"));
    Started s(true, "\"kopie\"=\"" + gone.toUtf8() + "\"\r\n");
    QVERIFY(!s.form->isLocked());
    // The single message comes from the daily backup that failed at the unlock.
    QCOMPARE(s.site.messages.size(), std::size_t(1));
    QCOMPARE(s.site.messages[0].title, QStringLiteral("Kopia zapasowa"));
    QVERIFY2(s.site.messages[0].text.contains(QStringLiteral("nie istnieje")), qPrintable(s.site.messages[0].text));
    // A failed backup does not create the missing folder.
    QVERIFY(!QFileInfo::exists(gone));

    s.form->Table3().first();
    s.groups()->Button13Click();
    QCOMPARE(s.site.messages.size(), std::size_t(2));
    QVERIFY(s.form->Table3().fieldByName("p1").asBoolean()); // the change was made all the same
}

void SiteBackupTest::userModeCannotReachTheBackups() {
    // Kept locked, so the user-mode unlock is the first one.
    Started s(false);
    s.unlock("usr");
    QVERIFY(!s.form->KopieZapasowe1()->isEnabled());
    QVERIFY(!s.form->settingsPage()->ButtonKopieZapisz()->isEnabled());
    QVERIFY(!s.form->settingsPage()->EditKopie()->isEnabled());
}

void SiteBackupTest::theBackupFolderIsAnAdministratorsSetting() {
    Started s;
    QTemporaryDir stick;
    SettingsPage* page = s.form->settingsPage();
    page->EditKopie()->setText(stick.path() + QStringLiteral("/nie-ma"));
    s.form->ButtonKopieZapiszClick();
    // The missing subfolder is refused, and no "kopie" value reaches the settings file.
    QVERIFY(s.site.messages.back().text.contains(QStringLiteral("nie istnieje")));
    QVERIFY(!s.site.settingsBytes().contains("kopie"));

    page->EditKopie()->setText(stick.path());
    s.form->ButtonKopieZapiszClick();
    QCOMPARE(s.site.messages.back().text, QStringLiteral("Folder kopii zapasowych - zapisano."));
    QVERIFY(s.site.settingsBytes().contains("\"kopie\""));
    // Full access takes a backup, which must land in the newly chosen folder.
    s.groups()->Button13Click();
    // A chosen folder may serve other sites too: the site's backups go into its own folder there.
    const QString siteFolder =
        stick.path() + QLatin1Char('/') + QString::fromStdString(*talvern::site::backup::readSiteIdentity("."));
    QCOMPARE(QFileInfo(QString::fromStdString(s.backups().front().folder)).path(), siteFolder);
    QCOMPARE(QString::fromStdString(talvern::site::backup::siteBackupFolder(".", s.form->backupRoot())), siteFolder);
}

void SiteBackupTest::restoreRoundTripThroughTheWindow() {
    Started s;
    // Only the daily backup from the unlock exists at this point.
    QCOMPARE(s.backups().size(), std::size_t(1));
    // A change after the daily backup.
    db::TTable& users = s.form->Table1();
    users.first();
    users.edit();
    users.fieldByName("SURNAME").setAsString("Zmieniona");
    users.post();
    // Moved to 12:00 so the backup taken before the restore gets a time distinct from the 10:00
    // daily.
    s.now = at(5, 12);

    // Answers yes to every confirmation the restore asks for.
    OperatorMessages::setAnswerer([](const OperatorMessage&) { return true; });
    bool restored = false;
    QTimer::singleShot(0, [&] {
        RestoreWindow* window = s.form->restoreWindow();
        QVERIFY(window);
        QCOMPARE(window->list()->rowCount(), 1);
        QCOMPARE(window->list()->item(0, 1)->text(), QString::fromUtf8(talvern::site::backup::reason::kDaily));
        QCOMPARE(window->list()->item(0, 2)->text(), QStringLiteral("3"));
        window->list()->selectRow(0);
        window->restoreButton()->click();
        // The restore itself takes a before-restore backup, and the open window lists it straight
        // away.
        QCOMPARE(window->list()->rowCount(), 2); // the state before the restore, listed at once
        restored = true;
        window->accept();
    });
    s.form->KopieZapasowe1Click();
    QVERIFY(restored);

    // The change is gone from the table and from the page bound to it.
    users.first();
    QCOMPARE(QString::fromStdString(users.fieldByName("SURNAME").asString()), QStringLiteral("Osoba 1"));
    // The edit bound to the surname must show the restored value too, not just the table.
    auto* surname = s.form->findChild<QLineEdit*>(QStringLiteral("DBEdit8"));
    QVERIFY(surname);
    QCOMPARE(surname->text(), QStringLiteral("Osoba 1"));
    QVERIFY(s.site.messages.back().text.startsWith(QStringLiteral("Tabele odtworzono z kopii z 2026-03-05 10:00:00.")));

    // The state before the restore is a backup: restoring it brings the change back.
    const auto entries = s.backups();
    QCOMPARE(entries.size(), std::size_t(2));
    // front() is the newest entry, so it is the before-restore backup.
    QVERIFY(QString::fromStdString(entries.front().manifest.reason)
                .startsWith(QString::fromUtf8(talvern::site::backup::reason::kBeforeRestore)));
    // Moved to 13:00 so this second restore's own backup does not share a time with the 12:00 one.
    s.now = at(5, 13);
    s.form->restoreBackup(entries.front());
    users.first();
    QCOMPARE(QString::fromStdString(users.fieldByName("SURNAME").asString()), QStringLiteral("Zmieniona"));
    // The program still works on the tables it reopened.
    users.edit();
    users.fieldByName("SURNAME").setAsString("Po odtworzeniu");
    users.post();
}

// Each row: how a table is damaged. The program refuses it with a message that names the table and what
// is wrong, offers the newest good backup, and leaves every file as it was when the operator says no.
void SiteBackupTest::damagedTableAtStartUp_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    QTest::newRow("cut short") << "osoby.dbf"
                               << "truncate"
                               << "plik jest ucięty";
    QTest::newRow("header count too high") << "grupa.dbf"
                                           << "count"
                                           << "liczba rekordów w nagłówku";
    QTest::newRow("memo file missing") << "sprzet.dbf"
                                       << "memo"
                                       << "brak pliku notatek sprzet.dbt";
}

void SiteBackupTest::damagedTableAtStartUp() {
    QFETCH(QString, table);
    QFETCH(QString, damage);
    QFETCH(QString, said);
    Started s;
    QCOMPARE(s.backups().size(), std::size_t(1));
    // The program is destroyed first, so the damage is done with no tables open. The messages are
    // cleared so that only the start-up's box is counted.
    s.site.program.reset();
    s.site.messages.clear();

    QFile file(table);
    if (damage == QLatin1String("truncate")) {
        // Removes the last 30 bytes of the file.
        QVERIFY(file.resize(file.size() - 30));
    } else if (damage == QLatin1String("count")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites the four header bytes at offset 4, the dBase record count, with a value the
        // row calls too high.
        file.seek(4);
        file.write(QByteArray("\x09\x00\x00\x00", 4));
        file.close();
    } else {
        // Removes the table's .dbt memo file and leaves the .dbf in place.
        QVERIFY(QFile::remove(QString(table).replace(QLatin1String(".dbf"), QLatin1String(".dbt"))));
    }
    // A snapshot of every file, used to prove that the refused start wrote nothing.
    const auto before = checksums(s.site.workDir());

    // The operator says no: nothing changes, the program does not start.
    bool failed = false;
    // No answerer is set yet, so the operator's answer is no: reportStartupFailure returns false
    // and restores nothing.
    try {
        createProgram();
    } catch (const std::exception& error) {
        failed = true;
        QVERIFY(!reportStartupFailure(error));
    }
    QVERIFY(failed);
    QCOMPARE(s.site.messages.size(), std::size_t(1));
    const QString text = s.site.messages[0].text;
    QVERIFY2(text.contains(QStringLiteral("Tabela ") + table + QStringLiteral(" jest uszkodzona")), qPrintable(text));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Najnowsza dobra kopia zapasowa: 2026-03-05 10:00:00")), qPrintable(text));
    QCOMPARE(checksums(s.site.workDir()), before);

    // The operator says yes: the backup's tables are put in place, the damaged ones kept in a backup.
    OperatorMessages::setAnswerer([](const OperatorMessage&) { return true; });
    // The damaged table is still in place, so this start throws again. This time
    // reportStartupFailure gets a yes, restores, and returns true.
    try {
        createProgram();
        QFAIL("the damaged table opened");
    } catch (const std::exception& error) {
        QVERIFY(reportStartupFailure(error));
    }
    // The third start opens the restored tables, which hold the three users again.
    s.site.program = createProgram();
    QCOMPARE(s.site.program->Form1->Table1().recordCount(), 3);
    // No form exists to ask, so the root is read from the settings.
    const auto entries = talvern::site::backup::listBackups(".", configuredBackupRoot());
    QCOMPARE(entries.size(), std::size_t(2));
    QVERIFY(!entries.front().manifest.checked); // the damaged state, kept, never offered
    // back() is the oldest entry, the daily backup, and it is still the newest one marked checked.
    QCOMPARE(talvern::site::backup::newestGoodBackup(".", configuredBackupRoot())->folder, entries.back().folder);
}

QTEST_MAIN(SiteBackupTest)
#include "SiteBackupTest.moc"
