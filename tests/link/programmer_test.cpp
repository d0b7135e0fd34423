// The programmer link and the card operations against real parts: the serial component on a
// pseudo-terminal with the simulated programmer on the other end, and real tables on disk.
#include "LinkRig.h"

#include "card/AccessBlocks.h"
#include "card/CardKey.h"
#include "card/CardWrite.h"
#include "card/ConfigCard.h"
#include "programmer/CardWriter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace talvern;
using link::card::Bytes;
using talvern::testing::LinkRig;

namespace {

// Gives the card image the simulator should hold after a complete write, built from the same
// identity and access blocks, so a whole card can be compared at once against simulator->card().
link::card::CardImage expectedCard(link::card::CardIdentity id, const link::card::AccessBlocks& blocks) {
    return link::card::cardImage(id, blocks);
}

// Turns 1-based reader numbers into access blocks: reader r sets bit r-1, so {1, 24} sets bits 0
// and 23 before accessBlocks encodes them.
link::card::AccessBlocks access(std::initializer_list<int> readers) {
    link::card::ReaderAccess bits;
    for (int r : readers) {
        bits.set(static_cast<std::size_t>(r - 1));
    }
    return link::card::accessBlocks(bits);
}

// Keeps only the raw bytes of each frame the simulator received, in arrival order, so a whole
// exchange can be compared with a plain vector of expected frames.
std::vector<Bytes> frameBytes(const progsim::PtySimulator& simulator) {
    std::vector<Bytes> out;
    for (const auto& f : simulator.frames()) {
        out.push_back(f.bytes);
    }
    return out;
}

// Joins each message as "text | title", the form used in the data tables, so one string comparison
// checks both the text and the title.
QStringList texts(const std::vector<OperatorMessage>& messages) {
    QStringList out;
    for (const auto& m : messages) {
        out << m.text + QStringLiteral(" | ") + m.title;
    }
    return out;
}

} // namespace

// Every test slot builds its own LinkRig, so no port, table, message or simulator state carries
// over from one test to the next.
class ProgrammerTest : public QObject {
    Q_OBJECT

private slots:
    // A frame sent while the link is down is still written to the trace, but the simulator gets
    // nothing: waitForFrames(1, 200 ms) must return false.
    void sendWhileDisconnectedOnlyTraces() {
        LinkRig rig;
        rig.link->SendFrame(link::card::connectFrame());
        QCOMPARE(rig.trace, QStringLiteral(" 5A 03 07 5E"));
        QVERIFY(!rig.simulator->waitForFrames(1, std::chrono::milliseconds(200)));
    }

    // Each Timer3Timer tick appends the next of the five animation patterns to the status. The
    // second round shows that the sixth tick starts again at pattern 0, and every pattern is 24
    // characters wide.
    void connectAnimateDisconnect() {
        LinkRig rig;
        QVERIFY(rig.connect());
        QCOMPARE(frameBytes(*rig.simulator), std::vector<Bytes>{link::card::connectFrame()});
        QCOMPARE(rig.status, QStringLiteral("Connect: COM1 "));
        QVERIFY(rig.timer3.isActive());
        const auto& patterns = link::ProgrammerLink::animationPatterns();
        for (int round = 0; round < 2; ++round) {
            for (int step = 0; step < 5; ++step) {
                rig.link->Timer3Timer();
                QCOMPARE(rig.status, QStringLiteral("Connect: COM1 ") + patterns[std::size_t(step)]);
                QCOMPARE(patterns[std::size_t(step)].size(), 24);
            }
        }
        rig.link->DisconnectLink();
        // The disconnect frame comes second, right after the connect frame sent by rig.connect().
        QVERIFY(rig.simulator->waitForFrames(2, std::chrono::seconds(2)));
        QCOMPARE(rig.simulator->frames().back().bytes, link::card::disconnectFrame());
        QCOMPARE(rig.status, QStringLiteral("Disconnect..."));
        QVERIFY(!rig.timer3.isActive());
        QVERIFY(!rig.rs.Active());
        // After disconnecting, timer3 is stopped and the port is closed, so a stray tick leaves
        // the "Disconnect..." status untouched.
        rig.link->Timer3Timer();
        QCOMPARE(rig.status, QStringLiteral("Disconnect..."));

        // Disconnecting again sends nothing.
        rig.link->DisconnectLink();
        // A second disconnect would have made a third frame; none arrives within 200 ms.
        QVERIFY(!rig.simulator->waitForFrames(3, std::chrono::milliseconds(200)));
    }

    // ConnectLink reports a port that cannot be opened by throwing, and the test matches only the
    // start of what().
    void connectFailureLeavesTheLinkDown() {
        LinkRig rig;
        rig.link->SelectPort(3); // mapped to a device that does not exist
        bool raised = false;
        try {
            rig.link->ConnectLink();
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what()).startsWith(QStringLiteral("Device \"COM3\" Open Error !!!"));
        }
        QVERIFY(raised);
        QVERIFY(!rig.link->connected());
        QCOMPARE(rig.status, QStringLiteral("Disconnect..."));
        // The connect frame never reaches the trace when the open fails, and the status stays at
        // disconnected.
        QVERIFY(!rig.trace.contains(QStringLiteral("5A 03 07 5E")));
    }

    // Choosing a port while connected first sends the disconnect frame and closes the port, then
    // records the new port number, its label and the saved port list.
    void choosingAnotherPortDisconnectsFirst() {
        LinkRig rig;
        QVERIFY(rig.connect());
        rig.link->SelectPort(2);
        QVERIFY(rig.simulator->waitForFrames(2, std::chrono::seconds(2)));
        QCOMPARE(rig.simulator->frames().back().bytes, link::card::disconnectFrame());
        QVERIFY(!rig.link->connected());
        QVERIFY(!rig.rs.Active());
        QCOMPARE(rig.rs.ComPortNo(), 2);
        QCOMPARE(rig.portLabel, QStringLiteral("COM2 "));
        // The saved list holds just the newly chosen port, not the old one.
        QCOMPARE(rig.savedPorts, std::vector<int>{2});
    }

    // User 300 belongs to Staff, which grants readers 1 and 24, and has index 2. The card must
    // carry those values and not the Other group's reader 5.
    void programWritesTheUsersCard() {
        LinkRig rig;
        rig.addGroup("Other", {5});
        rig.addGroup("Staff", {1, 24});
        rig.addUser({300, "Nowak", "Staff", 2});
        rig.addUser({301, "Kowal", "Other", 0});
        // Moving the users cursor to the first user also brings the groups table to that user's
        // group, as the next check shows.
        rig.users.first();
        QCOMPARE(rig.groups.fieldByName("NAME").asString(), std::string("Staff"));
        QVERIFY(rig.connect());
        rig.timer1.start();
        rig.Button4->click();
        QVERIFY(rig.messages.empty());
        // Seven frames: the connect frame plus the six frames of the card write.
        QVERIFY(rig.simulator->waitForFrames(7, std::chrono::seconds(2)));
        // The identity is user 300, code 70000 and the index 2 stored in the user record,
        // unchanged because the duplicate option is off.
        QCOMPARE(rig.simulator->card(), expectedCard({300, 70000, 2}, access({1, 24})));
        // The gauge rises by 10 for each of the first five frames, jumps to 100 when the write
        // completes, then resets to 0.
        QCOMPARE(rig.gauges, (std::vector<int>{10, 20, 30, 40, 50, 100, 0}));
        // One pause follows each of the six frames: two of 150 ms, then four of 200 ms.
        QCOMPARE(rig.pauses, (std::vector<int>{150, 150, 200, 200, 200, 200}));
        QVERIFY(!rig.transferShown);
        QVERIFY(!rig.timer1.isActive());
        // 6 × 14 × 3 = 252: six frames of 14 bytes each, every byte traced as a space and two hex
        // digits, as in " 5A".
        QCOMPARE(rig.trace.size(), 6 * 14 * 3);                     // the link trace holds exactly the six frames
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 301); // on to the next user
    }

    // Each row gives the user's group and index and the duplicate option, then the expected card
    // index (-1 when no card is written), whether no-access blocks are expected, the INDEX and
    // INFO stored afterwards, and the start of the single message, if any.
    void programCases_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<int>("cardIndex"); // -1: no card written
        QTest::addColumn<bool>("noAccess");
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<QString>("storedInfo");
        QTest::addColumn<QString>("message");
        // With duplicate on, index 3 becomes 4 on the card and in the table, and INFO is cleared.
        QTest::newRow("duplicate") << "Staff" << 3 << true << 4 << false << 4 << ""
                                   << "";
        // At index 15 the duplicate does not advance: the card and the table keep 15, and the
        // operator gets one range message.
        QTest::newRow("duplicate at 15") << "Staff" << 15 << true << 15 << false << 15 << ""
                                         << "Index 16!  | Przekroczenie zakresu";
        // Without duplicate, the index and the note are kept as they were.
        QTest::newRow("no duplicate") << "Staff" << 3 << false << 3 << false << 3 << "note"
                                      << "";
        // A group that does not match any row, whether this text or "Gone", makes a card with
        // no-access blocks rather than refusing the write.
        QTest::newRow("lack of assignment") << "Lack of assignment!" << 0 << false << 0 << true << 0 << "note"
                                            << "";
        QTest::newRow("group that does not exist") << "Gone" << 0 << false << 0 << true << 0 << "note"
                                                   << "";
        // An index already at 16 is refused before any frame: nothing is written, the table keeps
        // 16 and the note, and one message names the counter.
        QTest::newRow("index that does not fit") << "Staff" << 16 << true << -1 << false << 16 << "note"
                                                 << "Licznik duplikatów 16";
    }

    void programCases() {
        QFETCH(QString, group);
        QFETCH(int, index);
        QFETCH(bool, duplicate);
        QFETCH(int, cardIndex);
        QFETCH(bool, noAccess);
        QFETCH(int, storedIndex);
        QFETCH(QString, storedInfo);
        QFETCH(QString, message);
        LinkRig rig;
        rig.addGroup("Staff", {1, 24});
        // User 42 comes before user 43, so the cursor landing on 43 shows that a completed write
        // advanced to the next user.
        rig.addUser({42, "Nowak", group.toStdString(), index, "note"});
        rig.addUser({43, "Kowal", "Staff", 0});
        rig.users.first();
        rig.CBox2->setChecked(duplicate);
        QVERIFY(rig.connect());
        rig.Button4->click();
        if (message.isEmpty()) {
            QVERIFY(rig.messages.empty());
        } else {
            QCOMPARE(rig.messages.size(), 1u);
            QVERIFY2(texts(rig.messages).front().startsWith(message), qPrintable(texts(rig.messages).front()));
        }
        // When nothing is written, no second frame arrives within 300 ms and the simulator still
        // holds a default CardImage.
        if (cardIndex < 0) {
            QVERIFY(!rig.simulator->waitForFrames(2, std::chrono::milliseconds(300)));
            QCOMPARE(rig.simulator->card(), link::card::CardImage{});
            QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 42); // the cursor stays
        } else {
            QVERIFY(rig.simulator->waitForFrames(7, std::chrono::seconds(2)));
            QCOMPARE(rig.simulator->card(), expectedCard({42, 70000, std::uint32_t(cardIndex)},
                                                         noAccess ? link::card::noAccessBlocks() : access({1, 24})));
            QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 43);
        }
        // The cursor may have moved to 43, so user 42 is found again before its stored INDEX and
        // INFO are checked.
        QVERIFY(rig.users.locate("NUMBER", "42", false));
        QCOMPARE(rig.users.fieldByName("INDEX").asInteger(), storedIndex);
        QCOMPARE(QString::fromStdString(rig.users.fieldByName("INFO").asString()), storedInfo);
        // The write reads the duplicate checkbox but must not change it.
        QVERIFY(rig.CBox2->isChecked() == duplicate); // the option keeps its state
    }

    // User number 70000 is refused both by programming (Button4) and by delete withdrawal
    // (Button3): one range message each, with no frame sent and no card written.
    void userNumberThatDoesNotFitIsRefused() {
        LinkRig rig;
        rig.addUser({70000, "Nowak", "", 0});
        QVERIFY(rig.connect());
        rig.Button4->click();
        rig.Button3->click();
        QCOMPARE(rig.messages.size(), 2u);
        for (const auto& m : rig.messages) {
            QVERIFY(m.text.startsWith(QStringLiteral("Numer użytkownika 70000 nie mieści się na karcie")));
            QCOMPARE(m.title, QStringLiteral("Przekroczenie zakresu"));
        }
        QVERIFY(!rig.simulator->waitForFrames(2, std::chrono::milliseconds(300)));
        QCOMPARE(rig.simulator->card(), link::card::CardImage{});
    }

    // Without a connection, Program, Read and Save to card give the same message, while Delete
    // withdrawal gives a differently worded one. An empty trace shows that nothing was sent.
    void guardsWhenNotConnected() {
        LinkRig rig;
        rig.addUser({1, "Nowak", "", 0});
        rig.addReader({1, 5});
        rig.Button4->click();
        rig.Button2->click();
        rig.Button12->click();
        rig.Button3->click();
        QCOMPARE(texts(rig.messages), (QStringList{QStringLiteral("Sprawdź połączenie  | Brak połączenia"),
                                                   QStringLiteral("Sprawdź połączenie  | Brak połączenia"),
                                                   QStringLiteral("Sprawdź połączenie  | Brak połączenia"),
                                                   QStringLiteral("Błąd komunikacji | Brak łączności ")}));
        QVERIFY(rig.trace.isEmpty());
        QVERIFY(!rig.transferShown);
    }

    // Delete withdrawal writes the user's number and stored index 3 with no-access blocks. Unlike
    // programming, it leaves the cursor, INDEX and INFO as they were.
    void deleteWithdrawalWritesTheNoAccessCard() {
        LinkRig rig;
        rig.addGroup("Staff", {1, 24});
        rig.addUser({7, "Nowak", "Staff", 3, "note"});
        rig.addUser({8, "Kowal", "Staff", 0});
        rig.users.first();
        rig.CBox2->setChecked(true); // not read by this operation
        QVERIFY(rig.connect());
        rig.Button3->click();
        QVERIFY(rig.simulator->waitForFrames(7, std::chrono::seconds(2)));
        QCOMPARE(rig.simulator->card(), expectedCard({7, 70000, 3}, link::card::noAccessBlocks()));
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 7); // the cursor does not move
        QCOMPARE(rig.users.fieldByName("INDEX").asInteger(), 3);
        QCOMPARE(rig.users.fieldByName("INFO").asString(), std::string("note"));
    }

    // "Zgubiona karta" with the journal's place taken by a folder: the operator hears that the journal
    // was not written, and nothing says the loss was recorded or ticks the duplicate.
    void lostCardTheJournalCannotTakeIsNotCalledRecorded() {
        // A folder named karty.dbf sits where the journal file belongs, so recording the lost card
        // cannot write the journal.
        LinkRig rig;
        rig.addUser({7, "Nowak", "", 3});
        rig.users.first();
        QVERIFY(QDir(rig.m_folder.path()).mkdir(QStringLiteral("karty.dbf")));
        rig.operations->users().lostCardClick();
        QCOMPARE(rig.messages.size(), std::size_t(1));
        QVERIFY2(rig.messages[0].text.startsWith(QStringLiteral("Dziennik kart (karty.dbf) nie został zapisany")),
                 qPrintable(rig.messages[0].text));
        // The duplicate box stays unticked while the loss is unrecorded.
        QVERIFY(!rig.CBox2->isChecked());

        // With the journal back the loss is recorded and told.
        QVERIFY(QDir(rig.m_folder.path()).rmdir(QStringLiteral("karty.dbf")));
        rig.operations->users().lostCardClick();
        QCOMPARE(rig.messages.size(), std::size_t(2));
        QVERIFY(rig.messages[1].text.startsWith(QStringLiteral("Zgubiona karta użytkownika 7 (indeks 3)")));
        QVERIFY(rig.CBox2->isChecked());
        // Once the journal can be written, the holder's card record for user 7 marks the lost
        // card.
        QVERIFY(rig.site.holderCards(7).lostCardOut());
    }

    // User number 0 is skipped by both Delete withdrawal and Program: no message, no frame and no
    // gauge step.
    void deleteWithdrawalForUserZeroWritesNothing() {
        LinkRig rig;
        rig.addUser({0, "Nobody", "", 0});
        QVERIFY(rig.connect());
        rig.Button3->click();
        rig.Button4->click();
        QVERIFY(rig.messages.empty());
        QVERIFY(!rig.simulator->waitForFrames(2, std::chrono::milliseconds(300)));
        QVERIFY(rig.gauges.empty());
    }

    // cardInfo "2" for the user row is the card's own index 2, not the index 5 stored for user 42
    // in the table.
    void readCases_data() {
        QTest::addColumn<int>("placed"); // 0 blank, 1 user 42 dup 2, 2 other system, 3 configuration, 4 unknown user,
                                         // 5 no card
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cardInfo"); // empty: the window is not shown
        QTest::newRow("user") << 1 << ""
                              << "2";
        // A card with code 4464 instead of 70000 gets the "other system" message, the same one
        // used when no card is found.
        QTest::newRow("other system") << 2 << "Brak karty lub karta pochodzi z innego systemu. | Wynik wyszukiwania"
                                      << "";
        // A card for user number 0 is reported as a configuration card.
        QTest::newRow("configuration") << 3 << "Karta konfiguracyjna. | Wynik wyszukiwania"
                                       << "";
        // User 99 is not in the table: no message, no card window, and the cursor stays on the
        // first user, 41.
        QTest::newRow("unknown user") << 4 << ""
                                      << "";
        QTest::newRow("blank card") << 0 << ""
                                    << "";
        QTest::newRow("no card") << 5 << ""
                                 << "";
    }

    void readCases() {
        QFETCH(int, placed);
        QFETCH(QString, message);
        QFETCH(QString, cardInfo);
        LinkRig rig;
        rig.addUser({41, "Kowal", "", 0});
        rig.addUser({42, "Nowak", "", 5});
        rig.addUser({43, "Lis", "", 0});
        rig.users.first();
        // Indexed by placed from 1 to 4. Entry 0 is never read, because placed 0 and 5 take their
        // own branches.
        const link::card::CardIdentity cards[] = {{}, {42, 70000, 2}, {42, 4464, 2}, {0, 70000, 0}, {99, 70000, 0}};
        if (placed == 0) {
            rig.simulator->placeBlankCard();
        } else if (placed == 5) {
            rig.simulator->removeCard();
        } else {
            rig.simulator->placeCard(link::card::cardImage(cards[placed], link::card::noAccessBlocks()));
        }
        QVERIFY(rig.connect());
        rig.Button2->click();
        // Reading shows the transfer window, makes one 250 ms pause and then leaves timer1 to poll
        // for the answer.
        QVERIFY(rig.transferShown);
        QCOMPARE(rig.pauses, std::vector<int>{250});
        QVERIFY(rig.timer1.isActive());
        // timer1 stops once the answer is handled; QTRY polls for up to 3000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.timer1.isActive(), 3000);
        // Whatever the card answered, nothing is left in the receive buffer afterwards.
        QCOMPARE(rig.link->receiveBuffer().size(), 0u);
        // Three ticks add 10 each, then 100 on completion and 0 on reset.
        QCOMPARE(rig.gauges, (std::vector<int>{10, 20, 30, 100, 0})); // each tick adds 10
        QVERIFY(!rig.transferShown);
        QCOMPARE(texts(rig.messages), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(rig.cardInfoShown, cardInfo.isEmpty() ? 0 : 1);
        QCOMPARE(rig.cardInfo, cardInfo);
        // The cursor moves to user 42 only when the card window is shown; otherwise it stays on
        // 41.
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), cardInfo.isEmpty() ? 41 : 42);
        // Both read commands reached the programmer.
        const auto frames = frameBytes(*rig.simulator);
        // One read command goes out when the button is pressed and a second one is sent later, so
        // the simulator sees the connect frame plus two reads.
        QCOMPARE(frames, (std::vector<Bytes>{link::card::connectFrame(), link::card::readCardFrame(),
                                             link::card::readCardFrame()}));
    }

    // The card code written depends on the option: 70000 for an existing reader, 1 for a new one,
    // and the entered old code when the code is changed.
    void saveToCard_data() {
        QTest::addColumn<int>("option"); // 1 existing, 2 change code, 3 new
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<int>("cardCode"); // -1: nothing written
        QTest::addColumn<QString>("message");
        QTest::newRow("existing reader") << 1 << "" << 70000 << "";
        QTest::newRow("new reader") << 3 << "" << 1 << "";
        QTest::newRow("change system code") << 2 << "4464" << 4464 << "";
        // An empty old code and 2000000 both give the system password error, while "12a" fails
        // integer conversion and gets that error text with the TALVERN title.
        QTest::newRow("old code empty") << 2 << "" << -1 << "Nieprawidłowe hasło systemowe. | Error";
        QTest::newRow("old code not a number") << 2 << "12a" << -1 << "'12a' is not a valid integer value | TALVERN";
        QTest::newRow("old code does not fit") << 2 << "2000000" << -1 << "Nieprawidłowe hasło systemowe. | Error";
    }

    void saveToCard() {
        QFETCH(int, option);
        QFETCH(QString, oldCode);
        QFETCH(int, cardCode);
        QFETCH(QString, message);
        LinkRig rig;
        // Reader 25 with time 5 and flags true, false.
        rig.addReader({25, 5, true, false});
        QVERIFY(rig.connect());
        (option == 1 ? rig.RadioButton1 : option == 2 ? rig.RadioButton2 : rig.RadioButton3)->click();
        QCOMPARE(rig.Edit2->isVisibleTo(&rig.readersPage), option == 2);
        QCOMPARE(rig.Label17->isVisibleTo(&rig.readersPage), option == 2);
        rig.Edit2->setText(oldCode);
        // The ticked CheckBox1 shows up as the third flag, true, in the expected configuration
        // blocks.
        rig.CheckBox1->setChecked(true);
        rig.Button12->click();
        QCOMPARE(texts(rig.messages), message.isEmpty() ? QStringList() : QStringList{message});
        if (cardCode < 0) {
            QVERIFY(!rig.simulator->waitForFrames(2, std::chrono::milliseconds(300)));
            QCOMPARE(rig.simulator->card(), link::card::CardImage{});
            return;
        }
        QVERIFY(rig.simulator->waitForFrames(7, std::chrono::seconds(2)));
        // A configuration card has user 0 and index 0, and its code comes from the row. The blocks
        // take 70000, reader 25 and time 5 in every row.
        QCOMPARE(rig.simulator->card(),
                 expectedCard({0, std::uint32_t(cardCode), 0},
                              link::card::configurationBlocks(70000, 25, 5, {true, false, true})));
    }

    // The old-code box follows the options: it is shown for option 2 and hidden for 1 and 3, and
    // hiding it does not clear its text.
    void oldCodeEntryFollowsTheOptions() {
        LinkRig rig;
        rig.Edit2->setText(QStringLiteral("123"));
        rig.RadioButton2->click();
        QVERIFY(rig.Edit2->isVisibleTo(&rig.readersPage));
        rig.RadioButton3->click();
        QVERIFY(!rig.Edit2->isVisibleTo(&rig.readersPage));
        QVERIFY(!rig.Label17->isVisibleTo(&rig.readersPage));
        rig.RadioButton2->click();
        rig.RadioButton1->click();
        QVERIFY(!rig.Edit2->isVisibleTo(&rig.readersPage));
        QCOMPARE(rig.Edit2->text(), QStringLiteral("123")); // the box keeps its text
    }

    void saveToCardRefusesReadersThatDoNotFit_data() {
        QTest::addColumn<int>("reader"); // 0: no reader at all
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reader") << 0 << 5 << "Brak wybranego czytnika.";
        QTest::newRow("reader 97") << 97 << 5 << "Numer czytnika 97 jest spoza zakresu 1..96.";
        QTest::newRow("relay time 300") << 5 << 300 << "Czas otwarcia 300 s nie mieści się na karcie";
    }

    // With no reader selected, reader 97 (outside 1..96), or a relay time of 300 s, Save to card
    // gives one Error message and sends no frame, and the gauge never moves.
    void saveToCardRefusesReadersThatDoNotFit() {
        QFETCH(int, reader);
        QFETCH(int, time);
        QFETCH(QString, message);
        LinkRig rig;
        if (reader != 0) {
            rig.addReader({reader, time});
        }
        QVERIFY(rig.connect());
        rig.Button12->click();
        QCOMPARE(rig.messages.size(), 1u);
        QVERIFY2(rig.messages.front().text.startsWith(message), qPrintable(rig.messages.front().text));
        QCOMPARE(rig.messages.front().title, QStringLiteral("Error"));
        QVERIFY(!rig.simulator->waitForFrames(2, std::chrono::milliseconds(300)));
        QVERIFY(rig.gauges.empty());
    }

    void linkLostDuringAWriteIsReported() {
        LinkRig rig;
        rig.addUser({42, "Nowak", "", 0});
        rig.addUser({43, "Kowal", "", 0});
        rig.users.first();
        rig.CBox2->setChecked(true);
        QVERIFY(rig.connect());
        // The cable is pulled during the third pause; the component notices on its watcher thread.
        rig.onPause = [&](std::size_t count) {
            if (count == 3) {
                rig.simulator->hangUp();
                for (int i = 0; i < 200 && rig.link->connected(); ++i) {
                    QThread::msleep(10);
                }
            }
        };
        rig.Button4->click();
        // The operator gets exactly one incomplete-write message.
        QCOMPARE(texts(rig.messages), QStringList{link::incompleteWriteText() + " | " + link::incompleteWriteTitle()});
        QVERIFY(!rig.link->connected());
        QVERIFY(!rig.transferShown);
        QCOMPARE(rig.gauges.back(), 0);
        // The write stops soon after the third pause; it does not run through all six.
        QVERIFY(rig.pauses.size() <= 4u);
        // The duplicate is not counted and the user stays current, ready for another try.
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 42);
        QCOMPARE(rig.users.fieldByName("INDEX").asInteger(), 0);
    }

    // While a card is written every card button does nothing: the write goes on as it was, and
    // nothing else reaches the programmer, the tables or the operator.
    void cardButtonsDoNothingWhileACardIsWritten_data() {
        // Object names, looked up on the users page and then on the readers page.
        QTest::addColumn<QString>("button");
        QTest::newRow("Program again") << "Button4";
        QTest::newRow("Read") << "Button2";
        QTest::newRow("Delete withdrawal") << "Button3";
        QTest::newRow("Save to card") << "Button12";
    }

    void cardButtonsDoNothingWhileACardIsWritten() {
        QFETCH(QString, button);
        LinkRig rig;
        rig.addGroup("Staff", {1, 24});
        rig.addUser({42, "Nowak", "Staff", 0});
        rig.addUser({43, "Kowal", "Staff", 0});
        rig.addReader({1, 5});
        rig.users.first();
        QVERIFY(rig.connect());
        // Button3 and Button4 are on the users page, Button12 on the readers page, so the second
        // lookup is the fallback.
        auto* second = rig.usersPage.findChild<QAbstractButton*>(button);
        if (second == nullptr) {
            second = rig.readersPage.findChild<QAbstractButton*>(button);
        }
        QVERIFY(second != nullptr);
        // The second press comes from the event loop while the write is half done.
        rig.onPause = [&](std::size_t count) {
            if (count == 3) {
                // Posted with singleShot so the click arrives from the event loop between write
                // steps, not inside the pause callback.
                QTimer::singleShot(0, second, [second] { second->click(); });
            }
        };
        // The click returns while the write is still running, and the test waits for it with
        // waitForCardOperation instead.
        rig.waitAfterClick = false;
        rig.Button4->click();
        QVERIFY(rig.operations->busy());
        QVERIFY(rig.waitForCardOperation());
        QVERIFY(rig.simulator->waitForFrames(7, std::chrono::seconds(2)));
        // The second press added no frame: none beyond the seventh arrives within 300 ms.
        QVERIFY(!rig.simulator->waitForFrames(8, std::chrono::milliseconds(300)));
        QCOMPARE(rig.simulator->card(), expectedCard({42, 70000, 0}, access({1, 24})));
        // The pauses and gauge steps match an undisturbed write exactly.
        QCOMPARE(rig.pauses, (std::vector<int>{150, 150, 200, 200, 200, 200}));
        QCOMPARE(rig.gauges, (std::vector<int>{10, 20, 30, 40, 50, 100, 0}));
        QVERIFY(rig.messages.empty());
        QVERIFY(!rig.timer1.isActive());
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 43); // moved on once, by the one write
    }

    // The write goes step by step on the event loop and says where it stands; a write cut short
    // (the program closing) records the attempt as such, tells the operator nothing and leaves the
    // user as it was.
    void writeRunsOnTheEventLoopAndCanBeCutShort() {
        LinkRig rig;
        rig.addUser({42, "Nowak", "", 3});
        rig.addUser({43, "Kowal", "", 0});
        rig.users.first();
        rig.CBox2->setChecked(true);
        QVERIFY(rig.connect());
        using State = link::CardWriter::State;
        std::vector<State> states;
        rig.onPause = [&](std::size_t count) {
            // Records the writer's state at each pause; every entry must be Pausing.
            states.push_back(rig.operations->writer().state());
            if (count == 3) {
                // Posted to the event loop, so the cut lands between steps after the third pause.
                QTimer::singleShot(0, rig.Button4, [&rig] { rig.operations->cutShort(); });
            }
        };
        rig.waitAfterClick = false;
        rig.Button4->click();
        // Block 1 went out within the click; the rest follows on the event loop.
        QVERIFY(rig.operations->busy());
        QVERIFY(rig.simulator->waitForFrames(2, std::chrono::seconds(2))); // the connect frame and block 1
        QVERIFY(rig.waitForCardOperation());
        QCOMPARE(states, std::vector<State>(states.size(), State::Pausing));
        // The cut after the third pause stops the write before a sixth pause.
        QVERIFY(rig.pauses.size() >= 3u && rig.pauses.size() < 6u);
        // Fewer than seven frames: the card write never finished.
        QVERIFY(!rig.simulator->waitForFrames(7, std::chrono::milliseconds(300)));
        QVERIFY(rig.messages.empty());
        QVERIFY(!rig.transferShown);
        QCOMPARE(rig.gauges.back(), 0);
        QCOMPARE(rig.users.fieldByName("NUMBER").asInteger(), 42);
        // With duplicate on, a completed write would have raised INDEX from 3, but a cut-short
        // write leaves it at 3.
        QCOMPARE(rig.users.fieldByName("INDEX").asInteger(), 3);

        // The writer on its own: the attempt is recorded before the completion, which comes once;
        // a write asked for while one runs is refused. Here the cut comes within a step.
        std::vector<link::WriteOutcome> recorded;
        std::vector<link::WriteOutcome> completed;
        // Cleared so the second part counts only its own pauses.
        rig.pauses.clear();
        rig.onPause = [&](std::size_t count) {
            if (count == 2) {
                // Called directly inside the pause callback, so the cut happens within a step and
                // the pauses stop at two.
                rig.operations->cutShort();
            }
        };
        // writeCard returns true when it starts a write. The first callback receives the recorded
        // outcome, and the second receives the completion outcome.
        QVERIFY(rig.operations->writer().writeCard(
            70000, 7, 0, link::card::kCardKey, link::card::noAccessBlocks(),
            [&](link::WriteOutcome outcome) { recorded.push_back(outcome); },
            [&](link::WriteOutcome outcome) { completed.push_back(outcome); }));
        // A second write asked for while one runs returns false.
        QVERIFY(!rig.operations->writer().writeCard(70000, 8, 0, link::card::kCardKey, link::card::noAccessBlocks()));
        QVERIFY(rig.waitForCardOperation());
        // Each callback ran once with CutShort.
        QCOMPARE(recorded, std::vector<link::WriteOutcome>{link::WriteOutcome::CutShort});
        QCOMPARE(completed, std::vector<link::WriteOutcome>{link::WriteOutcome::CutShort});
        QCOMPARE(rig.pauses.size(), std::size_t(2));
        QVERIFY(rig.messages.empty());
    }

    void writeFailureIsReported() {
        LinkRig rig;
        rig.addUser({42, "Nowak", "", 0});
        QVERIFY(rig.connect());
        // The line goes during the first pause, and the next frame is sent at once: whether the write
        // fails, or the port's watcher has closed the port first, the write is known to be incomplete.
        rig.onPause = [&](std::size_t count) {
            if (count == 1) {
                // The hang-up during the first pause makes the next frame fail, or find the port
                // already closed; either way the write is reported as incomplete.
                rig.simulator->hangUp();
            }
        };
        rig.Button3->click();
        QCOMPARE(texts(rig.messages), QStringList{link::incompleteWriteText() + " | " + link::incompleteWriteTitle()});
        // At most two pauses, since the write stops at the frame after the hang-up.
        QVERIFY(rig.pauses.size() <= 2u);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc file is included at
// the end.
QTEST_MAIN(ProgrammerTest)
#include "programmer_test.moc"
