// Start-up of the real program in a temporary site: the settings key, the port, the errors of the
// start-up steps and what they skip, the tables, the timers and the secondary windows.

#include "ShellFixture.h"

#include "Gauge.h"
#include "SettingsPage.h"
#include "TForm3.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace talvern::ui;

using namespace talvern;
using talvern::test::Site;

// Each test slot builds its own Site and starts the program through it; the slot ending in _data
// supplies the rows, and QTest runs the slot of the same name once per row.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartCreatesTheKey();
    void portNumberApplied_data();
    void portNumberApplied();
    void startupErrors_data();
    void startupErrors();
    void brokenSettingsFileIsShownAndLeftUntouched();
    void settingsFilesKeepThePasswordRule_data();
    void settingsFilesKeepThePasswordRule();
    void tablesThatCannotBeOpenedEndStartup_data();
    void tablesThatCannotBeOpenedEndStartup();
    void secondaryWindowsStartHidden();
};

// Nothing is written before start-up, so the key checked below is the one the program creates on a
// first start, and every value read afterwards comes from that new key.
void StartupTest::firstStartCreatesTheKey() {
    Site site;
    TForm1& form = site.start();
    // The ternary keeps messages[0] from being read when the list is empty, so a failing run shows
    // the first message the program raised.
    QVERIFY2(site.messages.empty(), qPrintable(site.messages.empty() ? "" : site.messages[0].text));
    // The new key is written as REGEDIT4 text with CRLF line ends and a closing blank line: Port
    // as dword 1, sys_nr and sys_nr2 as "1", admin "9" and admin2 "5".
    QCOMPARE(site.settingsBytes(), QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n"
                                              "\"Port\"=dword:00000001\r\n\"sys_nr\"=\"1\"\r\n\"sys_nr2\"=\"1\"\r\n"
                                              "\"admin\"=\"9\"\r\n\"admin2\"=\"5\"\r\n\r\n"));
    // Masking out the owner and user read and write bits leaves any group, other or execute bit;
    // the comparison with an empty set therefore requires that none of them is set.
    QCOMPARE(QFile(site.settingsFile()).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QCOMPARE(form.portNumber(), 1);
    // The label carries a trailing space ("COM1 "), and the next check pins the ComPort of rs() to
    // cpCOM1 while Active() stays false.
    QCOMPARE(form.portLabel(), QStringLiteral("COM1 "));
    QCOMPARE(form.rs().ComPort(), serial::TComPort::cpCOM1);
    QVERIFY(!form.rs().Active());
    QCOMPARE(form.systemCode(), 1);
    // The system code from sys_nr is both the number returned by systemCode() and the text of
    // Edit1 on the settings page; sys_nr2 becomes the old-code text.
    QCOMPARE(form.settingsPage()->Edit1()->text(), QStringLiteral("1"));
    QCOMPARE(form.oldSystemCodeText(), QStringLiteral("1"));
    // admin feeds the administrator password and admin2 the user password.
    QCOMPARE(form.adminPassword(), QStringLiteral("9"));
    QCOMPARE(form.userPassword(), QStringLiteral("5"));

    // The empty tables of a new site, open, with the serial port set up as the programmer needs it.
    for (const char* table : {"osoby.dbf", "sprzet.dbf", "grupa.dbf"})
        QVERIFY2(QFile::exists(site.workDir() + "/" + table), table);
    // The three table files from the loop above must exist and also be open once start-up returns.
    QVERIFY(form.Table1().isOpen() && form.Table2().isOpen() && form.Table3().isOpen());
    QCOMPARE(form.rs().BaudRate(), 19200u);
    QCOMPARE(form.rs().ByteSize(), 8);
    QCOMPARE(form.rs().BufferInSize(), 8192);
    QCOMPARE(form.rs().BufferOutSize(), 8192);
    QCOMPARE(form.rs().TimeoutRead(), 0u);
    QCOMPARE(form.rs().TimeoutWrite(), 100u);
    QVERIFY(form.rs().UseMainThread());
    // Timer3 runs from start-up at 50 ms, while Timer1 is only given its 100 ms interval and stays
    // stopped.
    QVERIFY(form.Timer3()->isActive());
    QCOMPARE(form.Timer3()->interval(), 50);
    QVERIFY(!form.Timer1()->isActive());
    QCOMPARE(form.Timer1()->interval(), 100);
    // Even a freshly created key with known passwords leaves the window locked.
    QVERIFY(form.isLocked());
}

// Each row gives the dword text for Port, the portNumber() it must yield, the label and the
// ComPort value; 1 to 4 select COM1 to COM4, while 7, 0 and ffffffff (read back as -1) keep the
// number, leave the label empty and leave ComPort at cpCOM1.
void StartupTest::portNumberApplied_data() {
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("comPort");
    QTest::newRow("1") << QByteArray("00000001") << 1 << "COM1 " << int(serial::TComPort::cpCOM1);
    QTest::newRow("2") << QByteArray("00000002") << 2 << "COM2 " << int(serial::TComPort::cpCOM2);
    QTest::newRow("3") << QByteArray("00000003") << 3 << "COM3 " << int(serial::TComPort::cpCOM3);
    QTest::newRow("4") << QByteArray("00000004") << 4 << "COM4 " << int(serial::TComPort::cpCOM4);
    QTest::newRow("7 leaves COM1") << QByteArray("00000007") << 7 << "" << int(serial::TComPort::cpCOM1);
    QTest::newRow("0 leaves COM1") << QByteArray("00000000") << 0 << "" << int(serial::TComPort::cpCOM1);
    QTest::newRow("-1 leaves COM1") << QByteArray("ffffffff") << -1 << "" << int(serial::TComPort::cpCOM1);
}

void StartupTest::portNumberApplied() {
    QFETCH(QByteArray, port);
    QFETCH(int, number);
    QFETCH(QString, label);
    QFETCH(int, comPort);
    Site site;
    // writeKey puts these lines under the key header; startupErrors checks the resulting bytes
    // exactly.
    site.writeKey("\"Port\"=dword:" + port +
                  "\r\n\"sys_nr\"=\"12\"\r\n\"sys_nr2\"=\"11\"\r\n\"admin\"=\"a\"\r\n"
                  "\"admin2\"=\"b\"\r\n");
    TForm1& form = site.start();
    // No port value, including the out-of-range ones, raises a message.
    QVERIFY(site.messages.empty());
    QCOMPARE(form.portNumber(), number);
    QCOMPARE(form.portLabel(), label);
    QCOMPARE(int(form.rs().ComPort()), comPort);
    QVERIFY(!form.rs().Active());
    // sys_nr and sys_nr2 are read on their own, so 12 and 11 come through whatever the port row
    // holds.
    QCOMPARE(form.systemCode(), 12);
    QCOMPARE(form.oldSystemCodeText(), QStringLiteral("11"));
}

// Each row gives the key lines, the single expected message (empty for none) and what start-up
// leaves behind, so the rows encode where each failure stops the sequence.
void StartupTest::startupErrors_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("admin");     // administrator password after start-up
    QTest::addColumn<int>("systemCode");    // system code after start-up
    QTest::addColumn<QString>("oldCode");   // old-code entry after start-up
    QTest::addColumn<QString>("portLabel"); // whether the port was applied

    // rest supplies sys_nr2 and both passwords to the rows that vary only Port and sys_nr.
    const QByteArray rest = "\"sys_nr2\"=\"3\"\r\n\"admin\"=\"adm\"\r\n\"admin2\"=\"usr\"\r\n";
    // The passwords come before the conversion of the code, the old code and the port after it.
    QTest::newRow("sys_nr letters") << "\"Port\"=dword:00000002\r\n\"sys_nr\"=\"abc\"\r\n" + rest
                                    << "'abc' is not a valid integer value"
                                    << "adm" << 0 << ""
                                    << "";
    QTest::newRow("sys_nr empty") << "\"Port\"=dword:00000002\r\n\"sys_nr\"=\"\"\r\n" + rest
                                  << "'' is not a valid integer value"
                                  << "adm" << 0 << ""
                                  << "";
    // A missing sys_nr is reported exactly like an empty one, quoting ''.
    QTest::newRow("sys_nr missing") << "\"Port\"=dword:00000002\r\n" + rest << "'' is not a valid integer value"
                                    << "adm" << 0 << ""
                                    << "";
    // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits; the row expects it to be
    // rejected instead.
    QTest::newRow("sys_nr beyond 32 bits") << "\"Port\"=dword:00000002\r\n\"sys_nr\"=\"4294967297\"\r\n" + rest
                                           << "'4294967297' is not a valid integer value"
                                           << "adm" << 0 << ""
                                           << "";
    QTest::newRow("Port missing") << "\"sys_nr\"=\"5\"\r\n" + rest << "Failed to get data for 'Port'"
                                  << "" << 0 << ""
                                  << "";
    QTest::newRow("Port as text") << "\"Port\"=\"1\"\r\n\"sys_nr\"=\"5\"\r\n" + rest << "Invalid data type for 'Port'"
                                  << "" << 0 << ""
                                  << "";
    // A hex(4) value with only two bytes counts as a failed read, not as a wrong type.
    QTest::newRow("Port of two bytes") << "\"Port\"=hex(4):01,00\r\n\"sys_nr\"=\"5\"\r\n" + rest
                                       << "Failed to get data for 'Port'"
                                       << "" << 0 << ""
                                       << "";
    QTest::newRow("sys_nr as number") << "\"Port\"=dword:00000002\r\n\"sys_nr\"=dword:00000005\r\n" + rest
                                      << "Invalid data type for 'sys_nr'"
                                      << "" << 0 << ""
                                      << "";
    // A missing admin raises no message: the password stays empty and the later steps still run,
    // giving code 5, old code "3" and "COM2 ".
    QTest::newRow("admin missing") << QByteArray("\"Port\"=dword:00000002\r\n\"sys_nr\"=\"5\"\r\n\"sys_nr2\"=\"3\"\r\n"
                                                 "\"admin2\"=\"usr\"\r\n")
                                   << ""
                                   << "" << 5 << "3"
                                   << "COM2 ";
    QTest::newRow("sys_nr2 missing") << QByteArray(
                                            "\"Port\"=dword:00000002\r\n\"sys_nr\"=\"5\"\r\n\"admin\"=\"adm\"\r\n")
                                     << ""
                                     << "adm" << 5 << ""
                                     << "COM2 ";
}

void StartupTest::startupErrors() {
    QFETCH(QByteArray, values);
    QFETCH(QString, message);
    QFETCH(QString, admin);
    QFETCH(int, systemCode);
    QFETCH(QString, oldCode);
    QFETCH(QString, portLabel);
    Site site;
    site.writeKey(values);
    TForm1& form = site.start();
    if (message.isEmpty()) {
        QVERIFY(site.messages.empty());
    } else {
        // Exactly one message is allowed, so the first failure ends the remaining steps instead of
        // each one being reported.
        QCOMPARE(site.messages.size(), std::size_t(1));
        QCOMPARE(site.messages[0].text, message);
    }
    QCOMPARE(form.adminPassword(), admin);
    QCOMPARE(form.systemCode(), systemCode);
    QCOMPARE(form.oldSystemCodeText(), oldCode);
    QCOMPARE(form.portLabel(), portLabel);
    // The captions come first, so they stand whatever failed later; and the window opens locked.
    QCOMPARE(form.Zakladka()->tabText(3), QStringLiteral("Ustawienia"));
    QVERIFY(form.isLocked());
    // The file must be byte for byte the header plus the row's lines and a final CRLF, so an
    // existing key is only read, never rewritten, even when its values are rejected.
    QCOMPARE(site.settingsBytes(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n" + values + "\r\n");
}

void StartupTest::brokenSettingsFileIsShownAndLeftUntouched() {
    Site site;
    const QByteArray broken = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n\"Port\"=dword:1\r\n"
                              "\"admin\"=\"unterminated\r\n";
    site.writeSettings(broken);
    TForm1& form = site.start();
    QCOMPARE(site.messages.size(), std::size_t(1));
    const QString text = site.messages[0].text;
    QCOMPARE(site.messages[0].title, QStringLiteral("Uwaga!"));
    // The text must begin with the file path and the line number and must also carry the locked
    // notice.
    QVERIFY2(text.startsWith(QStringLiteral("Nie można odczytać ustawień z pliku ") + site.settingsFile() +
                             QStringLiteral(", wiersz 5: ")) &&
                 text.contains(QStringLiteral("\nProgram pozostaje zablokowany")),
             qPrintable(text));
    QCOMPARE(site.settingsBytes(), broken);
    QVERIFY(form.isLocked());
    // The port is not applied when the file cannot be read.
    QCOMPARE(form.portLabel(), QString());
    // A later write does not replace the broken file either.
    form.setPortNumber(2);
    // The save of port 2 runs through OperatorMessages::runHandler, whose result must be false
    // here, and the broken bytes must still be in the file afterwards.
    QVERIFY(!OperatorMessages::runHandler([&] { form.SavePortSetting(); }));
    QCOMPARE(site.settingsBytes(), broken);
}

namespace {

// The bytes of a registry export as today's registry editor writes it: UTF-16LE after a byte-order mark.
QByteArray unicodeExport(const QString& text) {
    // Each QChar is written as its UTF-16 code unit, low byte first: 'A' (0x0041) becomes 41 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The same values as ansiKey under the newer header, with %1 taking the administrator password;
// the rows wrap it in unicodeExport.
QString version5Key(const QString& admin) {
    return QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n"
                          "\"Port\"=dword:00000002\r\n\"sys_nr\"=\"12\"\r\n\"sys_nr2\"=\"12\"\r\n\"admin\"=\"%1\"\r\n"
                          "\"admin2\"=\"usr\"\r\n\r\n")
        .arg(admin);
}

// admin is joined in as raw bytes, so a row can choose exactly what appears between the quotes.
QByteArray ansiKey(const QByteArray& admin) {
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n\"Port\"=dword:00000002\r\n\"sys_nr\"=\"12\"\r\n"
           "\"sys_nr2\"=\"12\"\r\n\"admin\"=\"" +
           admin + "\"\r\n\"admin2\"=\"usr\"\r\n\r\n";
}

} // namespace

void StartupTest::settingsFilesKeepThePasswordRule_data() {
    // How the settings file is laid down, what it holds, whether the passwords can be read from it,
    // what the file holds once the administrator password is changed from "adm" to "new" on the
    // Settings page, the box that change gives (when nothing could be loaded: how the start-up box
    // begins; %1 is the file), and the password that opens the next start.
    QTest::addColumn<QString>("layout"); // "file", "link" (to a file in another folder), "read-only",
                                         // "no folder" (a plain file where the folder should be)
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QByteArray>("afterChange");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("opensNext");
    // saved is the box expected when the change is written; unread is the opening of the start-up
    // box, followed by the line that failed.
    const QString saved = QStringLiteral("Haslo administratora - zapisano.");
    const QString unread = QStringLiteral("Nie można odczytać ustawień z pliku %1, wiersz ");
    QTest::newRow("a garbage line") << "file" << QByteArray("\x01\x02 not a settings file at all\r\n") << false
                                    << QByteArray() << unread + "1: " << QString();
    QTest::newRow("an unterminated value")
        << "file" << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n\"admin\"=\"9\r\n") << false
        << QByteArray() << unread + "4: " << QString();
    QTest::newRow("the key's header only") << "file" << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Soft") << false
                                           << QByteArray() << unread + "3: " << QString();
    // settings is empty here because the layout replaces the folder with a plain file; the whole
    // box text is known, so it is given in full.
    QTest::newRow("a settings folder that cannot be made")
        << "no folder" << QByteArray() << false << QByteArray()
        << "Nie można zapisać ustawień w pliku %1: część ścieżki nie jest folderem.\nProgram pozostaje zablokowany: "
           "pozwól na zapis tego pliku i uruchom program ponownie."
        << QString();
    // After the change the file must still be a UTF-16 export, with only the password altered.
    QTest::newRow("a UTF-16 export") << "file" << unicodeExport(version5Key("adm")) << true
                                     << unicodeExport(version5Key("new")) << saved << "new";
    QTest::newRow("a symbolic link") << "link" << ansiKey("adm") << true << ansiKey("new") << saved << "new";
    // For a read-only file the bytes stay ansiKey("adm"), and "adm" is still what opens the next
    // start.
    QTest::newRow("a read-only file") << "read-only" << ansiKey("adm") << true << ansiKey("adm")
                                      << "Nie można zapisać ustawień w pliku %1: plik jest tylko do odczytu."
                                      << "adm";
}

void StartupTest::settingsFilesKeepThePasswordRule() {
    // The lock never accepts a password that was not loaded: with nothing read, no entry opens the
    // program (the empty one above all) and the box says why and which file. A file that can be read
    // opens with its own password only, and a change keeps the file's form and place or, when the
    // file cannot be written, keeps the old password in the file and in the program.
    QFETCH(QString, layout);
    QFETCH(QByteArray, settings);
    QFETCH(bool, loaded);
    QFETCH(QByteArray, afterChange);
    QFETCH(QString, message);
    QFETCH(QString, opensNext);
    Site site;
    // The file path is put in for %1 so the box can be compared exactly, or as a prefix when
    // nothing was loaded.
    message.replace(QStringLiteral("%1"), site.settingsFile());
    // elsewhere holds the target of the link; the directory and its contents are removed when the
    // test returns.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/shared.reg");
    if (layout == "link") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
        // writeSettings is called first so the settings folder exists; the file is then replaced
        // by a link to target, which holds the row's bytes.
        site.writeSettings(QByteArray());
        QVERIFY(QFile::remove(site.settingsFile()));
        QVERIFY(QFile::link(target, site.settingsFile()));
    } else if (layout == "no folder") {
        // The folder is emptied and removed, and an empty plain file is created at its path, so
        // nothing can be made or written under it.
        site.writeSettings(QByteArray());
        const QString folder = QFileInfo(site.settingsFile()).path();
        QVERIFY(QFile::remove(site.settingsFile()) && QDir().rmdir(folder));
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        site.writeSettings(settings);
        if (layout == "read-only")
            QVERIFY(QFile::setPermissions(site.settingsFile(), QFile::ReadOwner | QFile::ReadGroup));
    }

    // For each refused entry: clear the messages, type it into Edit5, press BitBtn1; the form must
    // stay locked with exactly one warning, naming the settings file when nothing was loaded, or
    // else the exact wrong-password text.
    auto tryPasswords = [&](TForm1& form, const QStringList& refused) {
        auto* entry = form.findChild<QLineEdit*>(QStringLiteral("Edit5"));
        for (const QString& typed : refused) {
            site.messages.clear();
            entry->setText(typed);
            form.BitBtn1Click();
            QVERIFY2(form.isLocked(), qPrintable(typed));
            QCOMPARE(site.messages.size(), std::size_t(1));
            QCOMPARE(site.messages[0].title, QStringLiteral("Uwaga!"));
            if (!loaded)
                QVERIFY2(site.messages[0].text.contains(site.settingsFile()), qPrintable(site.messages[0].text));
            else
                QCOMPARE(site.messages[0].text, QStringLiteral("Niepoprawne haslo."));
        }
    };

    TForm1& form = site.start();
    QVERIFY(form.isLocked());
    if (!loaded) {
        // The start-up said so first, in Polish, naming the file.
        QCOMPARE(site.messages.size(), std::size_t(1));
        QCOMPARE(site.messages[0].title, QStringLiteral("Uwaga!"));
        QVERIFY2(site.messages[0].text.startsWith(message), qPrintable(site.messages[0].text));
        QVERIFY2(site.messages[0].text.contains(QStringLiteral("\nProgram pozostaje zablokowany: ")),
                 qPrintable(site.messages[0].text));
        // Neither the empty entry, nor the first-start defaults "9" and "5", nor any other word
        // may open a program that loaded no settings.
        tryPasswords(form, {QString(), QStringLiteral("9"), QStringLiteral("5"), QStringLiteral("wrong")});
        // Refused entries and the failed start leave the file's bytes as they were.
        QCOMPARE(site.settingsBytes(), settings);
        return;
    }
    QVERIFY2(site.messages.empty(), qPrintable(site.messages.empty() ? "" : site.messages[0].text));
    // "usr " is the user password with a trailing space, and "new" is refused until the change;
    // only the loaded administrator password may open.
    tryPasswords(form, {QString(), QStringLiteral("9"), QStringLiteral("usr "), QStringLiteral("new")});
    QCOMPARE(site.settingsBytes(), settings);

    site.messages.clear();
    form.findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("adm"));
    form.BitBtn1Click();
    QVERIFY(!form.isLocked());
    QCOMPARE(form.systemCode(), 12);
    // The system code confirmed as it stands writes no byte differently, whatever the file's form.
    form.settingsPage()->Button5()->click();
    QCOMPARE(site.settingsBytes(), settings);
    site.messages.clear();
    // Edit6 takes the new administrator password and Button15 applies it; the box, the password in
    // memory and the file bytes must then match the row.
    form.settingsPage()->Edit6()->setText(QStringLiteral("new"));
    form.settingsPage()->Button15()->click();
    QCOMPARE(site.messages.size(), std::size_t(1));
    QCOMPARE(site.messages[0].text, message);
    QCOMPARE(form.adminPassword(), opensNext);
    QCOMPARE(site.settingsBytes(), afterChange);
    // The link must still point at the same target, and the target's folder must hold only
    // shared.reg, hidden files included, so the change went through the link in place.
    if (layout == "link") {
        QVERIFY(QFileInfo(site.settingsFile()).isSymLink());
        QCOMPARE(QFileInfo(site.settingsFile()).symLinkTarget(), target);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shared.reg"});
    }
    // The user bits are masked out because they depend on who runs the test; the owner and group
    // bits must stay exactly as set.
    if (layout == "read-only")
        QCOMPARE(QFile::permissions(site.settingsFile()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::ReadGroup);

    // The next start opens with what the file holds, and with nothing else.
    site.program.reset();
    site.messages.clear();
    TForm1& next = site.start();
    // The refused set is the empty entry and whichever of "adm" and "new" the file does not hold.
    tryPasswords(next, {QString(), opensNext == "adm" ? QStringLiteral("new") : QStringLiteral("adm")});
    next.findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(opensNext);
    next.BitBtn1Click();
    QVERIFY(!next.isLocked());
}

// A name ending in '!' marks a table that is copied and then damaged; mentioned is the name the
// start-up error must contain, here sprzet.dbf for the half set.
void StartupTest::tablesThatCannotBeOpenedEndStartup_data() {
    QTest::addColumn<QStringList>("present"); // table files put in place before start-up
    QTest::addColumn<QString>("mentioned");   // what the error must name
    QTest::newRow("half set") << QStringList{"osoby.dbf"} << "sprzet.dbf";
    QTest::newRow("damaged users table") << QStringList{"osoby.dbf!", "sprzet.dbf", "grupa.dbf"} << "osoby.dbf";
}

void StartupTest::tablesThatCannotBeOpenedEndStartup() {
    QFETCH(QStringList, present);
    QFETCH(QString, mentioned);
    // Good tables come from a first start in another folder.
    QTemporaryDir source;
    {
        // The first site lives only inside this block; its .dbf and .dbt files are copied out
        // before it ends.
        Site first;
        first.start();
        for (const char* name : {"osoby", "sprzet", "grupa"})
            for (const char* ext : {".dbf", ".dbt"})
                QFile::copy(first.workDir() + "/" + name + ext, source.path() + "/" + name + ext);
    }
    Site site;
    for (QString name : present) {
        const bool damage = name.endsWith(u'!');
        name.remove(u'!');
        // The destination is a relative path, so the copies land in the process's current
        // directory; each .dbf brings its .dbt along.
        QFile::copy(source.path() + "/" + name, name);
        QFile::copy(source.path() + "/" + QString(name).replace(".dbf", ".dbt"), QString(name).replace(".dbf", ".dbt"));
        if (damage) {
            QFile file(name);
            // Opening ReadWrite does not truncate, so only the first bytes are overwritten and the
            // rest of the table stays.
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("\x03\xff\xff\xff garbage");
        }
    }
    // Start-up must throw a std::exception; returning normally fails the test.
    try {
        site.start();
        QFAIL("the program started");
    } catch (const std::exception& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(mentioned), error.what());
    }
    // Start-up ended before the settings were touched.
    QVERIFY(!QFile::exists(site.settingsFile()));
}

// Form2, Form3 and Form4 must all be hidden after start-up, Form1 must hold the same Form2 object
// as the program, and Form3's bar2 must start at 0 of 0–100, showing "0%".
void StartupTest::secondaryWindowsStartHidden() {
    Site site;
    site.start();
    QVERIFY(!site.program->Form2->isVisible());
    QVERIFY(!site.program->Form3->isVisible());
    QVERIFY(!site.program->Form4->isVisible());
    QCOMPARE(site.program->Form1->Form2(), site.program->Form2.get());
    QCOMPARE(site.program->Form3->bar2()->minimum(), 0);
    QCOMPARE(site.program->Form3->bar2()->maximum(), 100);
    QCOMPARE(site.program->Form3->bar2()->value(), 0);
    QCOMPARE(site.program->Form3->bar2()->text(), QStringLiteral("0%"));
    // The title has two spaces between "Read/write" and "card", and the two window sizes are
    // compared exactly.
    QCOMPARE(site.program->Form3->windowTitle(), QStringLiteral("Read/write  card"));
    QCOMPARE(site.program->Form3->size(), QSize(407, 72));
    QCOMPARE(site.program->Form2->size(), QSize(299, 122));
}

// QTEST_MAIN provides main, which runs every private slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
