// The Groups page against real tables: reader boxes, adding and removing groups with the sweep over
// users, full and no access, and the reader hints.

#include "GroupsPage.h"
#include "DBCheckBox.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DbfTable.h"
#include "Pages.h"
#include "Site.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace talvern::ui;

using namespace talvern;
using talvern::test::Site;

namespace {

// Looks up a child by object name and by type T together, so a right name with the wrong T also
// fails. A miss ends the whole run through qFatal instead of returning null, so every caller can
// dereference the result directly.
template <typename T = QWidget> T* control(QWidget& page, const QString& name) {
    T* found = page.findChild<T*>(name);
    if (!found) {
        qFatal("no control %s", qPrintable(name));
    }
    return found;
}

// Presses the left mouse button on the named push button; the lookup goes through control, so a
// wrong name aborts the run rather than clicking nothing.
void click(QWidget& page, const char* button) {
    QTest::mouseClick(control<QPushButton>(page, QString::fromLatin1(button)), Qt::LeftButton);
}

// Builds a list of one value repeated; zero or a negative count gives an empty list. Tests use it
// to compare all 96 access fields in one QCOMPARE.
QStringList repeated(const QString& value, int times) {
    QStringList list;
    for (int i = 0; i < times; ++i) {
        list << value;
    }
    return list;
}

// Collects P1 to P96 of the stored record at the 0-based index, in reader order, so element 0 is
// reader 1 and element 89 is reader 90. A key absent from the record comes back as an empty string
// from QJsonValue::toString.
QStringList accessStored(const Site& site, int record) {
    QStringList values;
    const QJsonObject stored = site.storedRecords("grupa.dbf")[record].toObject();
    for (int reader = 1; reader <= 96; ++reader) {
        values << stored.value(QStringLiteral("P%1").arg(reader)).toString();
    }
    return values;
}

} // namespace

// Each slot builds its own Site, so no test sees another test's tables or messages.
class GroupsPageTest : public QObject {
    Q_OBJECT

private slots:
    void readerBoxesStandInEightColumnsOfTwelve_data();
    void readerBoxesStandInEightColumnsOfTwelve();
    void firstGroupInAnEmptyTable();
    void newNumberIsOnePastTheLargest();
    void removingAGroupMarksExactlyItsUsers();
    void removingTheLastGroupLeavesUsersWithoutGroupUnmarked();
    void renamingAGroupDoesNotRenameItsUsers();
    void fullThenNoAccessIsStoredWithoutConfirm();
    void fullAccessOnAnEmptyTableChangesNothing();
    void fullAccessStopsAtTheFirstMissingField();
    void toggledBoxesAreStoredOnTheGroupThatWasCurrent();
    void hintsNameTheReadersUntilTheNextConfirm();
};

// The rows place box n in column (n-1)/12 and row (n-1)%12. For example, 12 is the foot of column
// 0, 13 the head of column 1, and 85 and 96 the head and foot of column 7. The tops and the column
// steps are not uniform, so each row gives its own exact place.
void GroupsPageTest::readerBoxesStandInEightColumnsOfTwelve_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QRect>("place");
    QTest::newRow("1") << 1 << QRect(10, 15, 40, 19);
    QTest::newRow("12") << 12 << QRect(10, 231, 40, 19);
    QTest::newRow("13") << 13 << QRect(59, 15, 40, 19);
    QTest::newRow("25") << 25 << QRect(108, 12, 40, 20);
    QTest::newRow("40") << 40 << QRect(155, 71, 40, 20);
    QTest::newRow("85") << 85 << QRect(352, 15, 40, 20);
    QTest::newRow("96") << 96 << QRect(352, 229, 40, 19);
}

// Only the top-left corner and the width are compared, so the heights of 19 and 20 in the data
// rows are never checked.
void GroupsPageTest::readerBoxesStandInEightColumnsOfTwelve() {
    QFETCH(int, number);
    QFETCH(QRect, place);
    Site site;
    GroupsPage page(site.groups, site.users, site.readers);
    DBCheckBox* box = page.readerBox(number);
    QCOMPARE(box->objectName(), QStringLiteral("DBCheckBox%1").arg(number));
    QCOMPARE(box->parentWidget()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(box->text(), QString::number(number));
    QCOMPARE(box->geometry().topLeft(), place.topLeft());
    QCOMPARE(box->width(), 40);
}

// SpeedButton5 enters editing and Button1 adds a group. On an empty table the first group must get
// number 1, the name "Group 1" and all 96 access fields stored as False. Its boxes must show fully
// unchecked, not partially checked.
void GroupsPageTest::firstGroupInAnEmptyTable() {
    Site site;
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    click(page, "Button1");
    const QJsonArray stored = site.storedRecords("grupa.dbf");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0]["ID_GRUPY"].toString(), QStringLiteral("1"));
    QCOMPARE(stored[0]["NAME"].toString(), QStringLiteral("Group 1"));
    QCOMPARE(accessStored(site, 0), repeated("False", 96));
    QCOMPARE(control<DBEdit>(page, "DBEdit6")->text(), QStringLiteral("Group 1"));
    for (int reader = 1; reader <= 96; ++reader) {
        QCOMPARE(page.readerBox(reader)->checkState(), Qt::Unchecked);
    }
}

// With numbers 1, 2 and 7 the new group gets 8, one past the largest. The gap 3 to 6 is left
// unused, unlike the lowest-free rule on the Readers page. The name follows the number, and the
// grid moves to the appended row, index 3.
void GroupsPageTest::newNumberIsOnePastTheLargest() {
    Site site;
    site.addGroup(1, "A");
    site.addGroup(2, "B");
    site.addGroup(7, "C");
    site.groups.first();
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    click(page, "Button1");
    QCOMPARE(site.storedColumn("grupa.dbf", "ID_GRUPY"), (QStringList{"1", "2", "7", "8"}));
    QCOMPARE(site.storedColumn("grupa.dbf", "NAME").last(), QStringLiteral("Group 8"));
    QCOMPARE(control<DBGrid>(page, "DBGrid2")->currentIndex().row(), 3);
}

void GroupsPageTest::removingAGroupMarksExactlyItsUsers() {
    Site site;
    site.addGroup(1, "Office");
    site.addGroup(2, "Store");
    site.addUser(1, "a", "", "Office");
    site.addUser(2, "b", "", "Store");
    site.addUser(3, "c", "", "");
    site.addUser(4, "d", "", "Ghost");
    site.addUser(5, "e", "", "store"); // letter case counts
    site.addUser(6, "f", "", "Office");
    site.addUser(7, "g", "", "Store");
    site.users.first(); // group tracking puts the groups cursor on "Office"
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    // Confirms the removal below will take "Office", the group the users cursor led to.
    QCOMPARE(site.groups.fieldByName("NAME").asString(), std::string("Office"));
    click(page, "Button10");
    const QString lack = QString::fromLatin1(db::kLackOfAssignment);
    QCOMPARE(site.storedColumn("grupa.dbf", "NAME"), QStringList{"Store"});
    // After "Office" goes, every user whose group is not exactly a remaining group name is marked.
    // That includes the empty name, the unknown "Ghost" and the lower-case "store". Only users 2
    // and 7 keep "Store".
    QCOMPARE(site.storedColumn("osoby.dbf", "GROUP"), (QStringList{lack, "Store", lack, lack, lack, lack, "Store"}));
    // The users cursor ends on the last user, whose group the groups cursor follows.
    QCOMPARE(site.users.recNo(), 7);
    QCOMPARE(site.groups.fieldByName("NAME").asString(), std::string("Store"));
    // The sweep over users raises no operator message.
    QVERIFY(site.messages.isEmpty());
}

void GroupsPageTest::removingTheLastGroupLeavesUsersWithoutGroupUnmarked() {
    Site site;
    site.addGroup(1, "Office");
    site.addUser(1, "a", "", "Office");
    site.addUser(2, "b", "", "");
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    click(page, "Button10");
    const QString lack = QString::fromLatin1(db::kLackOfAssignment);
    // With no group left, the user that named "Office" is marked but the user with an empty group
    // keeps the empty string. This differs from the case above, where an empty group was marked
    // while a group still remained.
    QCOMPARE(site.storedColumn("osoby.dbf", "GROUP"), (QStringList{lack, ""}));
    // Remove on the empty table removes nothing and marks nobody new.
    click(page, "Button10");
    QCOMPARE(site.storedColumn("osoby.dbf", "GROUP"), (QStringList{lack, ""}));
}

void GroupsPageTest::renamingAGroupDoesNotRenameItsUsers() {
    Site site;
    site.addGroup(1, "Office");
    site.addGroup(2, "Store");
    site.addUser(1, "a", "", "Office");
    site.users.first();
    GroupsPage page(site.groups, site.users, site.readers);
    // The page is shown and exposed so the name edit can take focus and receive the typed keys.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    click(page, "SpeedButton5");
    auto* name = control<DBEdit>(page, "DBEdit6");
    name->setFocus();
    // Selecting everything first makes the typed text replace the old name instead of being added
    // to it.
    name->selectAll();
    QTest::keyClicks(name, "Front office");
    // SpeedButton6 stores the edited name. The stored user still says "Office", which from now on
    // matches no group.
    click(page, "SpeedButton6");
    QCOMPARE(site.storedColumn("grupa.dbf", "NAME"), (QStringList{"Front office", "Store"}));
    QCOMPARE(site.storedColumn("osoby.dbf", "GROUP"), QStringList{"Office"});
    // The user now names no group: the next removal marks them.
    site.groups.last();
    click(page, "SpeedButton5");
    click(page, "Button10");
    QCOMPARE(site.storedColumn("osoby.dbf", "GROUP"), QStringList{QString::fromLatin1(db::kLackOfAssignment)});
}

void GroupsPageTest::fullThenNoAccessIsStoredWithoutConfirm() {
    Site site;
    // The list after the name gives the readers the group starts with access to: 3 and 50 for
    // "Office" and 1 for "Store".
    site.addGroup(1, "Office", {3, 50});
    site.addGroup(2, "Store", {1});
    site.groups.first();
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    // Button13 gives full access and Button14 no access. Each is stored at once on the current
    // group, with no Confirm press, and the table is back in Browse afterwards.
    click(page, "Button13");
    QCOMPARE(accessStored(site, 0), repeated("True", 96));
    QCOMPARE(page.readerBox(96)->checkState(), Qt::Checked);
    click(page, "Button14");
    QCOMPARE(accessStored(site, 0), repeated("False", 96));
    QCOMPARE(page.readerBox(3)->checkState(), Qt::Unchecked);
    // Only the current record is rewritten: record 1 still holds True for reader 1.
    QCOMPARE(accessStored(site, 1)[0], QStringLiteral("True")); // the other group is untouched
    QCOMPARE(site.groups.state(), db::TTable::State::Browse);
}

// With no group to act on, neither access button may append a record, leave the table editing or
// raise a message.
void GroupsPageTest::fullAccessOnAnEmptyTableChangesNothing() {
    Site site;
    GroupsPage page(site.groups, site.users, site.readers);
    click(page, "SpeedButton5");
    click(page, "Button13");
    click(page, "Button14");
    QVERIFY(site.storedRecords("grupa.dbf").isEmpty());
    QCOMPARE(site.groups.recordCount(), 0);
    QCOMPARE(site.groups.state(), db::TTable::State::Browse);
    QVERIFY(site.messages.isEmpty());
}

void GroupsPageTest::fullAccessStopsAtTheFirstMissingField() {
    // A groups table with only p1 to p50.
    QTemporaryDir dir;
    // Field names here are lower case, "p1" to "p50", and the number field is "ID_grupy". The name
    // lookups therefore have to work for these spellings.
    std::vector<db::engine::FieldSpec> fields{{"ID_grupy", 'N', 6}, {"NAME", 'C', 30}, {"NOTES", 'M', 10}};
    for (int reader = 1; reader <= 50; ++reader) {
        fields.push_back({"p" + std::to_string(reader), 'L', 1});
    }
    const std::string path = dir.filePath("grupa.dbf").toStdString();
    db::engine::DbfTable::create(path, db::engine::TableFormat::DBase3Memo, fields);
    db::TTable groups("Table3");
    db::TTable users("Table1");
    db::TTable readers("Table2");
    groups.open(path);
    groups.append();
    groups.fieldByName("NAME").setAsString("Office");
    // The single record is posted with no access field set, so every p field starts null.
    groups.post();
    QList<OperatorMessage> messages;
    // The recorder captures the local list by reference, so it is cleared below before the list
    // goes out of scope.
    OperatorMessages::setRecorder([&](const OperatorMessage& message) { messages << message; });
    {
        GroupsPage page(groups, users, readers);
        click(page, "SpeedButton5");
        click(page, "Button13");
        QCOMPARE(messages.size(), 1);
        // Setting the fields in order reaches the missing field for reader 51. The test expects
        // exactly one message, and its text must contain "53".
        QVERIFY2(messages[0].text.contains("53"), qPrintable(messages[0].text));
        // The fields set before the error stay set in the change under way; nothing is stored.
        QCOMPARE(groups.state(), db::TTable::State::Edit);
        QCOMPARE(page.readerBox(50)->checkState(), Qt::Checked);
        // Box 51 has no field behind it and shows partially checked, while box 50 shows the value
        // set before the error.
        QCOMPARE(page.readerBox(51)->checkState(), Qt::PartiallyChecked);
    }
    OperatorMessages::clearRecorder();
    // Cancelling the pending change drops everything set during it, so p50 reads null again.
    groups.cancel();
    QCOMPARE(groups.fieldByName("p50").isNull(), true);
}

void GroupsPageTest::toggledBoxesAreStoredOnTheGroupThatWasCurrent() {
    Site site;
    site.addGroup(1, "Office");
    site.addGroup(2, "Store");
    site.groups.first();
    GroupsPage page(site.groups, site.users, site.readers);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Read-only until Edit.
    QTest::mouseClick(page.readerBox(7), Qt::LeftButton);
    QCOMPARE(page.readerBox(7)->checkState(), Qt::Unchecked);
    click(page, "SpeedButton5");
    QTest::mouseClick(page.readerBox(7), Qt::LeftButton);
    QTest::mouseClick(page.readerBox(90), Qt::LeftButton);
    QCOMPARE(page.readerBox(7)->checkState(), Qt::Checked);
    auto* grid = control<DBGrid>(page, "DBGrid2");
    // visualRect gives viewport coordinates, so the click lands on the centre of row 1's first
    // cell and selects the second group.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(site.groups.recNo(), 2);
    // Moving to the other group stores the toggled boxes on the group that was current. Office's
    // list then holds exactly True at index 6 (reader 7) and index 89 (reader 90), while the boxes
    // now show Store.
    QCOMPARE(page.readerBox(7)->checkState(), Qt::Unchecked);
    const QStringList office = accessStored(site, 0);
    QCOMPARE(office[6], QStringLiteral("True"));
    QCOMPARE(office[89], QStringLiteral("True"));
    QCOMPARE(office.count("True"), 2);
    QCOMPARE(accessStored(site, 1).count("True"), 0);
}

void GroupsPageTest::hintsNameTheReadersUntilTheNextConfirm() {
    Site site;
    site.addReader(3, "Gate");
    site.addReader(50, "Store room");
    site.addReader(120, "Out of range");
    // createTablePages builds the three pages wired to each other. The keep array takes ownership,
    // so all three are deleted when the test ends.
    TablePages pages = createTablePages(site.users, site.readers, site.groups);
    std::unique_ptr<QWidget> keep[] = {std::unique_ptr<QWidget>(pages.users), std::unique_ptr<QWidget>(pages.groups),
                                       std::unique_ptr<QWidget>(pages.readers)};
    GroupsPage& page = *pages.groups;
    page.RefreshReaderHints();
    QCOMPARE(page.readerBox(3)->toolTip(), QStringLiteral("Gate"));
    QCOMPARE(page.readerBox(50)->toolTip(), QStringLiteral("Store room"));
    // Reader 120 has no box among 1 to 96, so it sets no hint. Every box without a reader reads
    // "Lack in system".
    for (int reader = 1; reader <= 96; ++reader) {
        if (reader != 3 && reader != 50) {
            QCOMPARE(page.readerBox(reader)->toolTip(), QStringLiteral("Lack in system"));
        }
    }
    // Refreshing the hints leaves the readers cursor on the first record.
    QCOMPARE(site.readers.recNo(), 1);

    // Removing reader 50 changes no hint until the Readers page's Confirm.
    click(*pages.readers, "SpeedButton1");
    // Readers are stored in the order 3, 50, 120, so record 2 is reader 50.
    site.readers.moveTo(2);
    click(*pages.readers, "Button8");
    QCOMPARE(page.readerBox(50)->toolTip(), QStringLiteral("Store room"));
    // SpeedButton2 is the Readers page's Confirm; only after it does box 50 lose its name.
    click(*pages.readers, "SpeedButton2");
    QCOMPARE(page.readerBox(50)->toolTip(), QStringLiteral("Lack in system"));
    QCOMPARE(page.readerBox(3)->toolTip(), QStringLiteral("Gate"));
    QVERIFY(site.messages.isEmpty());
}

QTEST_MAIN(GroupsPageTest)
#include "GroupsPageTest.moc"
