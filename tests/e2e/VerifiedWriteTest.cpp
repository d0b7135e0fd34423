// Cards read back after they are written, and the card journal, on the real main window offscreen
// with the real serial component on a pseudo-terminal and the simulated programmer.
#include "E2eSite.h"

#include "CardAccessHex.h"
#include "CardJournal.h"
#include "SiteJournal.h"
#include "TForm4.h"
#include "card/AccessBlocks.h"
#include "card/CardWrite.h"
#include "card/ConfigCard.h"
#include "programmer/CardWriter.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <thread>

using namespace talvern;
using talvern::e2e::Site;
using talvern::site::journal::CardJournalRow;
namespace Kind = talvern::site::journal::JournalKind;
namespace Result = talvern::site::journal::JournalResult;

namespace {

// Reader numbers start at 1 and bit r-1 is set, so access({1, 24, 96}) sets bits 0, 23 and 95
// before they are packed into the card's access blocks.
link::card::AccessBlocks access(std::initializer_list<int> readers) {
    link::card::ReaderAccess bits;
    for (int r : readers) {
        bits.set(static_cast<std::size_t>(r - 1));
    }
    return link::card::accessBlocks(bits);
}

// Titles are kept in the order the messages came, so comparing the list checks how many boxes were
// shown and their order as well as their titles.
QStringList titles(const std::vector<OperatorMessage>& messages) {
    QStringList out;
    for (const auto& m : messages) {
        out << m.title;
    }
    return out;
}

// A journal row as a card of a user is expected to leave it (the time is checked apart).
CardJournalRow userRow(const char* kind, int number, int index, const std::string& surname, const std::string& group,
                       std::vector<int> readers, const char* result,
                       const char* mode = talvern::site::journal::JournalMode::kAdministrator) {
    // The system code is fixed at 70000 for every row built here. Option, reader and reader
    // settings stay default, and the written time stays empty to match what journalRows leaves
    // once a time has passed its shape check.
    CardJournalRow row;
    row.kind = kind;
    row.number = number;
    row.index = index;
    row.sysCode = 70000;
    row.surname = surname;
    row.group = group;
    row.access = talvern::site::journal::CardAccessHex::fromReaders(readers);
    row.result = result;
    row.mode = mode;
    return row;
}

// The journal's rows with their times checked for shape and then left out of the comparison.
std::vector<CardJournalRow> journalRows(TForm1& form) {
    std::vector<CardJournalRow> rows;
    auto& j = form.cardJournal();
    for (std::uint32_t i = 0; i < j.rowCount(); ++i) {
        CardJournalRow row = j.row(i);
        // A good time has 19 characters with '-' at index 4 and ':' at index 13, as in the shape
        // YYYY-MM-DD hh:mm:ss. A bad one is kept with a prefix so the comparison fails and shows
        // it. A good one is cleared so it equals userRow's empty time.
        if (row.written.size() != 19 || row.written[4] != '-' || row.written[13] != ':') {
            row.written = "bad time: " + row.written;
        } else {
            row.written.clear();
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

class VerifiedWriteTest : public QObject {
    Q_OBJECT

private slots:
    void goodCardIsVerifiedAndRecorded() {
        // Duplicate is left unchecked here, so the card carries the stored index 2 unchanged, and
        // after the write the table moves on to user 301.
        Site site(70000, true);
        site.addGroups({{"Staff", {1, 24, 96}}});
        site.addUsers({{300, "Nowak", "Staff", 2}, {301, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        // The journal exists only once a first row has been written, so this check must come
        // before any card button is clicked.
        QVERIFY(!form.cardJournal().exists()); // a site starts without one
        form.Table1().first();
        site.click("Button4");
        QVERIFY(site.messages.empty());
        QCOMPARE(site.simulator->card(), link::card::cardImage({300, 70000, 2}, access({1, 24, 96})));
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 301);
        // The read-card command follows the six blocks.
        const auto frames = site.simulator->frames();
        // Eight frames: the connect frame from site.connect(), the six block writes, and the
        // read-card frame of the read-back.
        QCOMPARE(frames.size(), std::size_t(8));
        QCOMPARE(frames.back().bytes, link::card::readCardFrame());
        const std::vector<CardJournalRow> expected{
            userRow(Kind::kUserCard, 300, 2, "Nowak", "Staff", {1, 24, 96}, Result::kVerified)};
        QCOMPARE(journalRows(form), expected);
    }

    void droppedBlockIsWrittenAgainAndThenCounts() {
        Site site(70000, true);
        site.addGroups({{"Staff", {5}}});
        site.addUsers({{42, "Nowak", "Staff", 3}, {43, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        form.Table1().first();
        // Block 2's next write is lost once, so the first read-back differs from the planned image
        // and the second attempt writes it again.
        site.simulator->dropNextWriteOf(2);
        int asked = 0;
        // Answering yes only when the text matches and one row is already on disk makes the test
        // depend on the journal row being written before the question is asked.
        OperatorMessages::setAnswerer([&](const OperatorMessage& m) {
            ++asked;
            // The operator is told before the journal row could be missing: it is on the disk already.
            return m.text.contains(QStringLiteral("płasko")) && form.cardJournal().rowCount() == 1;
        });
        // With the duplicate box checked, stored index 3 becomes 4. The card image, the saved
        // INDEX and both journal rows show 4.
        site.control<QCheckBox>("CBox2")->setChecked(true);
        site.click("Button4");
        QCOMPARE(asked, 1);
        QCOMPARE(titles(site.messages), QStringList{link::notVerifiedTitle()});
        QCOMPARE(site.simulator->card(), link::card::cardImage({42, 70000, 4}, access({5})));
        QVERIFY(form.Table1().locate("NUMBER", "42", false));
        QCOMPARE(form.Table1().fieldByName("INDEX").asInteger(), 4);
        const std::vector<CardJournalRow> expected{
            userRow(Kind::kDuplicate, 42, 4, "Nowak", "Staff", {5}, Result::kNotVerified),
            userRow(Kind::kDuplicate, 42, 4, "Nowak", "Staff", {5}, Result::kVerified)};
        QCOMPARE(journalRows(form), expected);
    }

    void noCardIsNeverCounted() {
        QFETCH(bool, tryAgain);
        Site site(70000, true);
        site.addGroups({{"Staff", {5}}});
        site.addUsers({{42, "Nowak", "Staff", 3}, {43, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        form.Table1().first();
        // With no card on the programmer, every read-back fails.
        site.simulator->removeCard();
        OperatorMessages::setAnswerer([&](const OperatorMessage&) { return tryAgain; });
        site.control<QCheckBox>("CBox2")->setChecked(true);
        site.click("Button4");
        // Asked after every failed attempt but the last; told at the end when every attempt failed.
        const int attempts = tryAgain ? link::CardWriter::kMaxAttempts : 1;
        QStringList expectedTitles;
        for (int a = 0; a < attempts; ++a) {
            expectedTitles << link::notVerifiedTitle();
        }
        QCOMPARE(titles(site.messages), expectedTitles);
        if (tryAgain) {
            QCOMPARE(site.messages.back().text, link::notVerifiedText());
        }
        // No raised INDEX, no move to the next user.
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 42);
        QCOMPARE(form.Table1().fieldByName("INDEX").asInteger(), 3);
        // Each failed attempt records the planned index 4, even though the saved INDEX stays 3.
        std::vector<CardJournalRow> expected(
            static_cast<std::size_t>(attempts),
            userRow(Kind::kDuplicate, 42, 4, "Nowak", "Staff", {5}, Result::kNotVerified));
        QCOMPARE(journalRows(form), expected);
    }
    void noCardIsNeverCounted_data() {
        QTest::addColumn<bool>("tryAgain");
        QTest::newRow("operator cancels") << false;
        QTest::newRow("operator tries until the last attempt") << true;
    }

    // Verification off: the write as it always was, the card journal still kept.
    void verificationOffWritesAsAlways() {
        // The default-constructed site leaves verification off, which the checkbox check below
        // confirms before anything is written.
        Site site; // the settings turn it off
        site.addGroups({{"Staff", {1}}});
        site.addUsers({{300, "Nowak", "Staff"}, {301, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(!site.control<QCheckBox>("CheckBoxVerify")->isChecked());
        QVERIFY(site.connect());
        form.Table1().first();
        site.simulator->removeCard(); // unseen without the read-back: the card counts as written
        site.click("Button4");
        QVERIFY(site.messages.empty());
        // Seven frames: the connect frame and the six block writes, with no read-card frame after
        // them.
        QCOMPARE(site.simulator->frames().size(), std::size_t(7));
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 301);
        const std::vector<CardJournalRow> expected{
            userRow(Kind::kUserCard, 300, 0, "Nowak", "Staff", {1}, Result::kUnverified)};
        QCOMPARE(journalRows(form), expected);
    }

    // A write cut short by a pulled cable is recorded as such, before the operator is told.
    void cutShortWriteIsRecorded() {
        Site site(70000, true);
        site.addGroups({{"Staff", {2}}});
        site.addUsers({{42, "Nowak", "Staff", 1}, {43, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        form.Table1().first();
        // Four frames are the connect frame and the first three blocks, so the line goes down in
        // the middle of the six block writes.
        std::thread pull([&] {
            site.simulator->waitForFrames(4, std::chrono::seconds(5));
            site.simulator->hangUp();
        });
        std::uint32_t rowsWhenTold = 0;
        // The recorder still adds to site.messages, so the title check below works. It also notes
        // how many journal rows exist at the moment the operator is told.
        OperatorMessages::setRecorder([&](const OperatorMessage& m) {
            site.messages.push_back(m);
            rowsWhenTold = form.cardJournal().rowCount();
        });
        site.click("Button4");
        // Joined only after the click, which returns once the write is over, so the hang-up is
        // certain to have happened before the checks.
        pull.join();
        QCOMPARE(titles(site.messages), QStringList{link::incompleteWriteTitle()});
        // One row when told means the cut-short row was on disk before the message was shown.
        QCOMPARE(rowsWhenTold, 1u);
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 42);
        const std::vector<CardJournalRow> expected{
            userRow(Kind::kUserCard, 42, 1, "Nowak", "Staff", {2}, Result::kCutShort)};
        QCOMPARE(journalRows(form), expected);
    }

    // Closing the program while a card is written cuts the write short there: no more blocks reach
    // the programmer, the journal records the card as cut short, the duplicate is not counted and
    // no box holds the closing up.
    void closingDuringAWriteCutsItShort() {
        Site site(70000, true);
        site.addGroups({{"Staff", {2}}});
        site.addUsers({{42, "Nowak", "Staff", 1}, {43, "Kowal", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        form.Table1().first();
        site.control<QCheckBox>("CBox2")->setChecked(true);
        // Frames are cleared so that the count polled below holds only the block writes of this
        // card.
        site.simulator->clearFrames();
        // The write is started without waiting for it to finish, which is why the frame count is
        // polled and busy() is still true afterwards.
        site.press("Button4");
        // Three block writes have reached the programmer, so the close lands in the middle of the
        // write.
        QTRY_COMPARE_WITH_TIMEOUT(site.simulator->frames().size(), std::size_t(3), 5000);
        QVERIFY(form.cardOperations().busy());
        QVERIFY(form.close());
        QVERIFY(!form.cardOperations().busy());
        // No fourth block arrives within 400 ms of the close.
        QVERIFY(!site.simulator->waitForFrames(4, std::chrono::milliseconds(400)));
        QVERIFY(site.messages.empty());
        QVERIFY(!form.Form3()->isVisible());
        const std::vector<CardJournalRow> expected{
            userRow(Kind::kDuplicate, 42, 2, "Nowak", "Staff", {2}, Result::kCutShort)};
        QCOMPARE(journalRows(form), expected);
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 42);
        QCOMPARE(form.Table1().fieldByName("INDEX").asInteger(), 1);
    }

    void settingsCheckBoxTurnsVerificationOn() {
        Site site;
        site.addUsers({{300, "Nowak", "Lack of assignment!"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        // Clicking the settings box turns verification on at once. The eight frames below include
        // the read-back.
        site.click("CheckBoxVerify");
        QVERIFY(form.verifiesCardWrites());
        form.Table1().first();
        site.click("Button4");
        QCOMPARE(site.simulator->frames().size(), std::size_t(8));
        QCOMPARE(journalRows(form).back().result, std::string(Result::kVerified));
        // User mode cannot change it.
        Site user;
        // A second site started in user mode, where the same box is disabled.
        TForm1& userForm = user.start(QStringLiteral("5"));
        QVERIFY(!user.control<QCheckBox>("CheckBoxVerify")->isEnabled());
        QVERIFY(userForm.isUserMode());
    }

    // Every kind of card leaves its row, with the operator mode.
    void everyKindIsRecorded() {
        Site site(70000, true);
        site.addGroups({{"Staff", {9, 10}}});
        site.addUsers({{7, "Nowak", "Lack of assignment!", 1}, {8, "Kowal", "Staff", 2}});
        // Reader 9 is added so the configuration card below has a reader to be written for.
        site.addReaders({{9, 5, true, false}});
        TForm1& form = site.start(QStringLiteral("5")); // user mode
        QVERIFY(site.connect());
        form.Table1().first();
        // User 7's group gets a no-access card, so its row has no readers, as the withdrawal row
        // does.
        site.click("Button4"); // no-access card for user 7
        site.click("Button3"); // withdrawal of user 8, now current
        const char* user = talvern::site::journal::JournalMode::kUser;
        std::vector<CardJournalRow> expected{
            userRow(Kind::kNoAccess, 7, 1, "Nowak", "Lack of assignment!", {}, Result::kVerified, user),
            userRow(Kind::kWithdrawal, 8, 2, "Kowal", "Staff", {}, Result::kVerified, user)};
        QCOMPARE(journalRows(form), expected);
        QVERIFY(site.messages.empty());

        Site admin(70000, true);
        admin.addReaders({{9, 5, true, false}});
        TForm1& adminForm = admin.start();
        QVERIFY(admin.connect());
        // RadioButton1 picks the option whose text goes into the row. CheckBox1 is the one that
        // leads to the last part of the reader settings text.
        admin.control<QRadioButton>("RadioButton1")->click();
        admin.control<QCheckBox>("CheckBox1")->setChecked(true);
        admin.click("Button12");
        QVERIFY(admin.messages.empty());
        CardJournalRow configuration;
        configuration.kind = Kind::kConfiguration;
        configuration.option =
            admin.control<QRadioButton>("RadioButton1")->text().remove(QLatin1Char('&')).toStdString();
        configuration.sysCode = 70000;
        configuration.reader = 9;
        configuration.readerSettings = "kod 70000, czas 5 s, PROX, zerowanie";
        configuration.result = Result::kVerified;
        configuration.mode = talvern::site::journal::JournalMode::kAdministrator;
        QCOMPARE(journalRows(adminForm), std::vector<CardJournalRow>{configuration});
        QCOMPARE(QString::fromStdString(configuration.option), QStringLiteral("Z aktualnym kodem systemowym"));
    }

    void lostCardLeadsToAVerifiedDuplicate() {
        Site site(70000, true);
        site.addGroups({{"Staff", {3}}});
        site.addUsers({{42, "Nowak", "Staff", 3}, {43, "Kowal", "Staff"}});
        TForm1& form = site.start(QStringLiteral("5"));
        QVERIFY(site.connect());
        form.Table1().first();
        // Before the report, no lost card is out for user 42.
        QVERIFY(!talvern::site::cards::lostCardOut(form.cardJournal(), 42));
        site.click("ButtonLost");
        QCOMPARE(titles(site.messages), QStringList{QStringLiteral("Zgubiona karta")});
        // Reporting the loss also checks the duplicate box, so the next write raises the index
        // from 3 to 4.
        QVERIFY(site.control<QCheckBox>("CBox2")->isChecked());
        QVERIFY(talvern::site::cards::lostCardOut(form.cardJournal(), 42));
        QTRY_VERIFY(form.lostCardLabel()->text().startsWith(QStringLiteral("Zgubiona karta (duplikat 3) zgłoszona ")));
        CardJournalRow lost = userRow(Kind::kLost, 42, 3, "Nowak", "Staff", {}, Result::kReported,
                                      talvern::site::journal::JournalMode::kUser);
        // A lost row carries no access text at all, rather than the text of an empty reader list.
        lost.access.clear();
        QCOMPARE(journalRows(form), std::vector<CardJournalRow>{lost});

        site.click("Button4");
        QCOMPARE(site.simulator->card(), link::card::cardImage({42, 70000, 4}, access({3})));
        QVERIFY(!talvern::site::cards::lostCardOut(form.cardJournal(), 42));
        form.Table1().first();
        // The label is built from the first 10 characters of the replacing row's time, so its date
        // part is read from the journal rather than fixed in the test.
        const std::string written = form.cardJournal().row(form.cardJournal().rowCount() - 1).written;
        QTRY_COMPARE(form.lostCardLabel()->text(),
                     QStringLiteral("Zgubiona karta (duplikat 3) zastąpiona duplikatem 4, %1")
                         .arg(QString::fromStdString(written.substr(0, 10))));
        // Read back: the replacement is the holder's current duplicate.
        site.click("Button2");
        QTRY_VERIFY_WITH_TIMEOUT(form.Form4()->isVisible(), 5000);
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 42);
        QCOMPARE(form.Table1().fieldByName("INDEX").asInteger(), 4);
        QCOMPARE(form.Form4()->Label1()->text().trimmed(), QStringLiteral("4"));
    }

    void warnsFromIndexThirteen() {
        QFETCH(int, stored);
        QFETCH(bool, warned);
        Site site(70000, true);
        site.addUsers({{42, "Nowak", "Lack of assignment!", stored}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        form.Table1().first();
        site.control<QCheckBox>("CBox2")->setChecked(true);
        site.click("Button4");
        // The box appears once the new index reaches 13. Worked: stored 11 writes 12 with no box,
        // stored 12 writes 13 with a box.
        QCOMPARE(titles(site.messages).contains(QStringLiteral("Duplikaty")), warned);
        if (warned) {
            QVERIFY(site.messages.front().text.contains(QStringLiteral("15 duplikatów")));
        }
        // Only the first block of the image is compared. It holds the identity and so the raised
        // index, stored + 1.
        QCOMPARE(site.simulator->card()->at(0),
                 link::card::cardImage({42, 70000, std::uint32_t(stored + 1)}, link::card::noAccessBlocks())[0]);
    }
    void warnsFromIndexThirteen_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("warned");
        QTest::newRow("11 -> 12") << 11 << false;
        QTest::newRow("12 -> 13") << 12 << true;
        // 15 is the highest index that identityBytes accepts.
        QTest::newRow("14 -> 15") << 14 << true;
    }
};

QTEST_MAIN(VerifiedWriteTest)
#include "VerifiedWriteTest.moc"
