// The Readers page against real tables: adding readers with the lowest free number, removing them,
// the modes, the relay-time list, and the page in user mode.

#include "ReadersPage.h"
#include "DBComboBox.h"
#include "DBGrid.h"
#include "DBMemo.h"
#include "Site.h"
#include "SystemColours.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace talvern::ui;

using namespace talvern;
using talvern::test::control;
using talvern::test::Site;

namespace {

// control here is the shared helper from talvern::test, which takes the page and the name.
void click(QWidget& page, const char* button) {
    QTest::mouseClick(control<QPushButton>(page, button), Qt::LeftButton);
}

} // namespace

// Each slot builds its own Site and page.
class ReadersPageTest : public QObject {
    Q_OBJECT

private slots:
    void addGivesTheLowestFreeNumber_data();
    void addGivesTheLowestFreeNumber();
    void allNumbersTakenGivesTheMessageAndNoChange();
    void removedNumberIsGivenAgain();
    void modesAndConfirm();
    void relayTimeListHoldsTheOfferedTimes();
    void configurationCardBoxIsLaidOut();
    void userModeLeavesThePageShowingOnly();
};

// The expected number is the lowest one from 1 upward that is absent, whatever the order. For
// example, {1, 2, 4} gives 3, {2} gives 1 and {3, 1, 2} gives 4. The last row fills 95 down to 1
// and expects 96, the top of the range.
void ReadersPageTest::addGivesTheLowestFreeNumber_data() {
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty table") << QList<int>{} << 1;
    QTest::newRow("1 2 4") << QList<int>{1, 2, 4} << 3;
    QTest::newRow("only 2") << QList<int>{2} << 1;
    QTest::newRow("out of order") << QList<int>{3, 1, 2} << 4;
    QList<int> upTo95;
    for (int n = 95; n >= 1; --n) {
        upTo95 << n;
    }
    QTest::newRow("all but 96") << upTo95 << 96;
}

void ReadersPageTest::addGivesTheLowestFreeNumber() {
    QFETCH(QList<int>, present);
    QFETCH(int, expected);
    Site site;
    for (int number : present) {
        // Readers are added with TIME 5, so the TIME of 2 expected below comes from the page, not
        // from the other records.
        site.addReader(number, "Reader " + std::to_string(number), 5);
    }
    ReadersPage page(site.readers);
    click(page, "SpeedButton1");
    click(page, "Button6");
    const QJsonArray stored = site.storedRecords("sprzet.dbf");
    QCOMPARE(stored.size(), present.size() + 1);
    const QJsonObject added = stored.last().toObject();
    QCOMPARE(added["ID_CZYT"].toString(), QString::number(expected));
    QCOMPARE(added["NAME"].toString(), QStringLiteral("Reader %1").arg(expected));
    QCOMPARE(added["TIME"].toString(), QStringLiteral("2"));
    QCOMPARE(added["PROX"].toString(), QStringLiteral("False"));
    QCOMPARE(added["EMULACJA"].toString(), QStringLiteral("False"));
    QCOMPARE(added["MIEJSCE"].toString(), QString());
    // The cursor stays on the new record, which is appended last, so its record number equals the
    // new count.
    QCOMPARE(site.readers.recNo(), present.size() + 1);
    // DBCheckBox97 is the check box stored in EMULACJA, as modesAndConfirm shows, and it reads
    // unchecked on the new reader.
    QCOMPARE(control<QCheckBox>(page, "DBCheckBox97")->checkState(), Qt::Unchecked);
    QVERIFY(site.messages.isEmpty());
}

// With all of 1 to 96 taken, Add must raise exactly one error message, store nothing and leave the
// table in Browse.
void ReadersPageTest::allNumbersTakenGivesTheMessageAndNoChange() {
    Site site;
    for (int number = 1; number <= 96; ++number) {
        site.addReader(number, "R" + std::to_string(number));
    }
    site.readers.first();
    ReadersPage page(site.readers);
    click(page, "SpeedButton1");
    click(page, "Button6");
    QCOMPARE(site.messages.size(), 1);
    QCOMPARE(site.messages[0].text, QStringLiteral("Maksymalny numer czytnika to 96."));
    QCOMPARE(site.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(site.storedRecords("sprzet.dbf").size(), 96);
    QCOMPARE(site.readers.state(), db::TTable::State::Browse);
    // The search ended on the last reader it found.
    QCOMPARE(site.readers.fieldByName("ID_CZYT").asInteger(), 96);
}

void ReadersPageTest::removedNumberIsGivenAgain() {
    Site site;
    for (int number = 1; number <= 4; ++number) {
        site.addReader(number, "R" + std::to_string(number));
    }
    ReadersPage page(site.readers);
    click(page, "SpeedButton1");
    // Record 2 holds number 2. Removing it frees that number, and the next Add reuses it as a
    // record appended at the end.
    site.readers.moveTo(2);
    click(page, "Button8");
    QCOMPARE(site.storedColumn("sprzet.dbf", "ID_CZYT"), (QStringList{"1", "3", "4"}));
    click(page, "Button6");
    QCOMPARE(site.storedColumn("sprzet.dbf", "ID_CZYT"), (QStringList{"1", "3", "4", "2"}));
    // Past the last reader nothing is removed.
    site.readers.last();
    // next past the last record leaves the cursor beyond the end, where Button8 finds no record to
    // remove.
    site.readers.next();
    click(page, "Button8");
    QCOMPARE(site.storedRecords("sprzet.dbf").size(), 4);
}

void ReadersPageTest::modesAndConfirm() {
    Site site;
    site.addReader(1, "Gate");
    site.addReader(2, "Door");
    ReadersPage page(site.readers);
    int refreshed = 0;
    // The callback counts calls and moves the readers to the first record. This lets the test see
    // both that Confirm calls it and that the grid follows the move.
    page.setRefreshReaderHints([&] {
        ++refreshed;
        site.readers.first();
    });
    using namespace SystemColours;
    auto* name = control<QLineEdit>(page, "DBEdit3");
    auto* time = control<DBComboBox>(page, "DBComboBox1");
    auto* note = control<DBMemo>(page, "DBMemo3");
    auto* option = control<QCheckBox>(page, "DBCheckBox97");
    QVERIFY(name->isReadOnly() && time->isReadOnly() && note->isReadOnly());
    QVERIFY(control<QLineEdit>(page, "DBEdit4")->isReadOnly());
    // DBEdit4 is read-only in every mode and keeps the activeBorder colour. The editable fields
    // show inactiveBorder until SpeedButton1.
    QCOMPARE(background(*control(page, "DBEdit4")), activeBorder());
    QCOMPARE(background(*name), inactiveBorder());
    // isVisibleTo works against the page even though the page is never shown here.
    QVERIFY(!control(page, "DBCheckBox98")->isVisibleTo(&page));
    // Outside editing the check box ignores clicks.
    option->click();
    QCOMPARE(option->checkState(), Qt::Unchecked);

    click(page, "SpeedButton1");
    QVERIFY(control(page, "Button6")->isEnabled() && control(page, "Button8")->isEnabled());
    QVERIFY(!name->isReadOnly() && !time->isReadOnly() && !note->isReadOnly());
    QVERIFY(control<QLineEdit>(page, "DBEdit4")->isReadOnly());
    QCOMPARE(background(*time), window());
    site.readers.moveTo(2);
    // The option is set on record 2 only, so the stored column expected after Confirm is False
    // then True.
    option->click();
    QCOMPARE(option->checkState(), Qt::Checked);

    click(page, "SpeedButton2");
    QCOMPARE(refreshed, 1);
    QCOMPARE(site.storedColumn("sprzet.dbf", "EMULACJA"), (QStringList{"False", "True"}));
    QVERIFY(name->isReadOnly() && time->isReadOnly() && note->isReadOnly());
    QVERIFY(!control(page, "Button6")->isEnabled());
    // The hint refresh leaves the readers on the first one, and the grid shows it.
    QCOMPARE(control<DBGrid>(page, "DBGrid3")->currentIndex().row(), 0);
    // A second SpeedButton2, with no edit under way, still calls the refresh.
    click(page, "SpeedButton2");
    QCOMPARE(refreshed, 2);
}

void ReadersPageTest::relayTimeListHoldsTheOfferedTimes() {
    Site site;
    ReadersPage page(site.readers);
    auto* time = control<QComboBox>(page, "DBComboBox1");
    QStringList offered;
    for (int i = 0; i < time->count(); ++i) {
        offered << time->itemText(i);
    }
    // The list must hold exactly these 26 entries in this order: every second from 1 to 10, then
    // steps of 5, 10 and 20 up to 200.
    QCOMPARE(offered,
             (QStringList{"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",   "9",   "10",  "15",  "20",  "25",
                          "30", "40", "50", "60", "70", "80", "90", "100", "120", "140", "160", "180", "200"}));
}

void ReadersPageTest::configurationCardBoxIsLaidOut() {
    Site site;
    ReadersPage page(site.readers);
    // The page is shown so the geometry and visibility checks see the laid-out widgets.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.configurationCardBox()->geometry(), QRect(296, 256, 361, 193));
    QCOMPARE(page.configurationCardBox()->title(), QStringLiteral("Options"));
    // With the existing-reader option checked, the old-code label and box are expected hidden.
    QVERIFY(page.existingReaderOption()->isChecked());
    QVERIFY(!page.oldCodeLabel()->isVisible());
    QVERIFY(!page.oldCodeBox()->isVisible());
    QCOMPARE(page.saveToCardButton()->text(), QStringLiteral("Save to card"));
    QCOMPARE(page.clearMemoryBox()->text(), QStringLiteral("Clear memory of lost cards"));
    QCOMPARE(page.newReaderOption()->text(), QStringLiteral("New reader"));
    QCOMPARE(page.changeCodeOption()->text(), QStringLiteral("Change system code"));
    QCOMPARE(control<QGroupBox>(page, "GroupBox3")->title(), QStringLiteral("Reader parameters  "));
}

void ReadersPageTest::userModeLeavesThePageShowingOnly() {
    Site site;
    site.addReader(1, "Gate");
    site.addReader(2, "Door");
    site.readers.first();
    ReadersPage page(site.readers);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The restrictions of user mode, by control name, as the main window applies them.
    for (const char* name :
         {"GroupBox1", "GroupBox3", "SpeedButton1", "SpeedButton2", "Button6", "Button8", "Button12"}) {
        // Disabling these controls copies user mode, so the clicks and typing below must not
        // change anything.
        control(page, name)->setEnabled(false);
    }
    click(page, "SpeedButton1");
    click(page, "Button6");
    click(page, "Button8");
    auto* name = control<QLineEdit>(page, "DBEdit3");
    QTest::keyClicks(name, "x");
    QTest::keyClicks(control(page, "DBMemo3"), "x");
    // Neither the name nor the memo changed in the stored file, and the table never left Browse.
    QCOMPARE(site.storedColumn("sprzet.dbf", "NAME"), (QStringList{"Gate", "Door"}));
    QCOMPARE(site.storedColumn("sprzet.dbf", "MIEJSCE"), (QStringList{"", ""}));
    QCOMPARE(site.readers.state(), db::TTable::State::Browse);
    // The readers can still be looked through.
    auto* grid = control<DBGrid>(page, "DBGrid3");
    QVERIFY(grid->isEnabled());
    // The grid stays enabled. Clicking row 1 moves the cursor to record 2, and the name edit
    // follows it to "Door".
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(site.readers.recNo(), 2);
    QCOMPARE(name->text(), QStringLiteral("Door"));
}

QTEST_MAIN(ReadersPageTest)
#include "ReadersPageTest.moc"
