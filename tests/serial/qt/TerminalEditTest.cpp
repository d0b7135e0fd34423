// The component's terminal on a real QPlainTextEdit: what is shown of received bytes, and what
// typing sends, for each TerminalUsage and TerminalEcho.

#include "TerminalEdit.h"
#include "SerialTestSupport.h"
#include "TspComm.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace talvern::serial;
using namespace talvern::serial::testing;
using namespace std::chrono_literals;

// Registers TTerminalUsage with Qt's meta-type system so it can be a QTest data column, read back
// by QFETCH.
Q_DECLARE_METATYPE(TTerminalUsage)

namespace {

// Sees the key presses that reach the edit, its own typing and the terminal's typed bytes.
class KeyRecorder : public QObject {
public:
    QStringList keys;
    // Records the text of every key press on the object it watches. It returns false so the press
    // still reaches the edit.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->text();
        return false;
    }
};

// What was inserted into the document, one entry per change.
QStringList insertsOf(QPlainTextEdit& edit, const std::function<void()>& action) {
    QStringList inserts;
    // contentsChange gives the position and how many characters were added. The lambda selects
    // that range and records its text, so a pure removal records an empty string.
    auto connection =
        QObject::connect(edit.document(), &QTextDocument::contentsChange, [&](int position, int, int added) {
            QTextCursor c(edit.document());
            c.setPosition(position);
            c.setPosition(position + added, QTextCursor::KeepAnchor);
            inserts << c.selectedText();
        });
    action();
    // Disconnects before returning, since the lambda holds references to the local list and the
    // edit.
    QObject::disconnect(connection);
    return inserts;
}

} // namespace

class TerminalEditTest : public QObject {
    Q_OBJECT

private slots:
    void receivedBytes_data();
    void receivedBytes();
    void typing_data();
    void typing();
    void receivedTextIsNotSentBack();
    void goesAwayWithTheEdit();
    void outlivesItsComponent_data();
    void outlivesItsComponent();
    void goesBeforeItsComponent();
};

void TerminalEditTest::receivedBytes_data() {
    QTest::addColumn<TTerminalUsage>("usage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("typedKeys");
    QTest::addColumn<QString>("text"); // the edit held "xyz" with "y" selected
    using enum TTerminalUsage;
    // A zero byte is never shown. It only ends one insert and starts the next, so "A\0BC" arrives
    // as "A" then "BC", replacing the selected "y".
    QTest::newRow("runs split at zero") << tuReceive << QByteArray("A\0BC", 4) << QStringList{"A", "BC"}
                                        << QStringList{} << "xABCz";
    QTest::newRow("leading zero") << tuBoth << QByteArray("\0BC", 3) << QStringList{"BC"} << QStringList{} << "xBCz";
    // Only this row expects a key press. A received single byte reaches the edit as a typed key,
    // while the longer runs in the other rows arrive with no key events.
    QTest::newRow("one byte typed") << tuReceive << QByteArray("Q") << QStringList{"Q"} << QStringList{"Q"} << "xQz";
    QTest::newRow("latin-1") << tuReceive << QByteArray("\xB3\xF3", 2) << QStringList{QString::fromLatin1("\xB3\xF3")}
                             << QStringList{} << QString::fromLatin1("x\xB3\xF3z");
    // With usage tuSend or tuNone received bytes are dropped, and the text and its selection stay
    // as they were.
    QTest::newRow("send only shows nothing") << tuSend << QByteArray("AB") << QStringList{} << QStringList{} << "xyz";
    QTest::newRow("none shows nothing") << tuNone << QByteArray("Q") << QStringList{} << QStringList{} << "xyz";
}

void TerminalEditTest::receivedBytes() {
    QFETCH(TTerminalUsage, usage);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, inserts);
    QFETCH(QStringList, typedKeys);
    QFETCH(QString, text);
    TspComm rs;
    rs.SetTerminalUsage(usage);
    QPlainTextEdit edit("xyz");
    QTextCursor caret = edit.textCursor();
    caret.setPosition(1);
    caret.setPosition(2, QTextCursor::KeepAnchor);
    edit.setTextCursor(caret);
    TerminalEdit terminal(&edit, &rs);
    KeyRecorder keys;
    edit.installEventFilter(&keys); // installed last: sees the keys first
    // Constructing a TerminalEdit registers it as the component's terminal.
    QCOMPARE(rs.Terminal(), &terminal);
    const QStringList got = insertsOf(edit, [&] {
        // Feeds received bytes straight to the component; no port is opened in this test.
        rs.DoAfterReceive(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size()));
    });
    // Replacing the selection removes "y" first (an empty insert); only the inserted texts count.
    QStringList nonEmpty;
    for (const auto& s : got)
        if (!s.isEmpty())
            nonEmpty << s;
    QCOMPARE(nonEmpty, inserts);
    QCOMPARE(keys.keys, typedKeys);
    QCOMPARE(edit.toPlainText(), text);
}

void TerminalEditTest::typing_data() {
    QTest::addColumn<TTerminalUsage>("usage");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    using enum TTerminalUsage;
    // Return goes out as a lone CR. Without echo nothing typed appears in the edit; with echo the
    // text and a newline do.
    QTest::newRow("send without echo") << tuSend << false << "ab\r"
                                       << "";
    QTest::newRow("send with echo") << tuSend << true << "ab\r"
                                    << "ab\n";
    QTest::newRow("both without echo") << tuBoth << false << "ab\r"
                                       << "";
    QTest::newRow("both with echo") << tuBoth << true << "ab\r"
                                    << "ab\n";
    // For usage tuReceive and tuNone, typing sends nothing and the edit behaves as a plain editor,
    // whatever the echo setting.
    QTest::newRow("receive only") << tuReceive << true << ""
                                  << "ab\n";
    QTest::newRow("none") << tuNone << false << ""
                          << "ab\n";
}

void TerminalEditTest::typing() {
    QFETCH(TTerminalUsage, usage);
    QFETCH(bool, echo);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    TempMap map;
    PtyPair pty;
    // Maps port number 2 to the pseudo-terminal, so activating port 2 opens it and the test can
    // read what was sent.
    map.map().setEntry(2, pty.path());
    TspComm rs;
    rs.SetPortMap(map.map());
    rs.SetComPortNo(2);
    rs.SetTerminalUsage(usage);
    rs.SetTerminalEcho(echo);
    rs.SetActive(true);
    QPlainTextEdit edit;
    TerminalEdit terminal(&edit, &rs);
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier); // no text: moves the caret, sends nothing
    // Moves the caret back to the end, so Return follows "ab".
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Return);
    // Asks for one byte more than expected within the timeout, so an extra byte sent would show in
    // the comparison. For rows that expect nothing, it waits for a single byte.
    const auto got = pty.read(static_cast<size_t>(sent.size()) + 1, 300ms);
    QCOMPARE(QString::fromStdString(got), sent);
    QCOMPARE(edit.toPlainText(), shown);
    rs.SetActive(false);
}

void TerminalEditTest::receivedTextIsNotSentBack() {
    TempMap map;
    PtyPair pty;
    map.map().setEntry(2, pty.path());
    TspComm rs;
    rs.SetPortMap(map.map());
    rs.SetComPortNo(2);
    rs.SetTerminalUsage(TTerminalUsage::tuBoth);
    rs.SetTerminalEcho(true);
    rs.SetActive(true);
    QPlainTextEdit edit;
    TerminalEdit terminal(&edit, &rs);
    rs.DoAfterReceive(reinterpret_cast<const uint8_t*>("Q"), 1);
    rs.DoAfterReceive(reinterpret_cast<const uint8_t*>("RS"), 2);
    QCOMPARE(edit.toPlainText(), QString("QRS"));
    // Received text is shown even with echo on, but nothing of it may come out on the port.
    QCOMPARE(QString::fromStdString(pty.read(1, 200ms)), QString());
    rs.SetActive(false);
}

void TerminalEditTest::goesAwayWithTheEdit() {
    TspComm rs;
    rs.SetTerminalUsage(TTerminalUsage::tuReceive);
    auto* edit = new QPlainTextEdit;
    TerminalEdit terminal(edit, &rs);
    // Deleting the edit alone unregisters the terminal, though the TerminalEdit object still lives
    // until the end of the test.
    delete edit;
    QCOMPARE(rs.Terminal(), nullptr);
    rs.DoAfterReceive(reinterpret_cast<const uint8_t*>("Q"), 1); // nothing to show it in, no crash
    {
        QPlainTextEdit other;
        // A new terminal can register once the old one is gone.
        TerminalEdit second(&other, &rs);
        QCOMPARE(rs.Terminal(), &second);
    }
    QCOMPARE(rs.Terminal(), nullptr); // released with the terminal
}

void TerminalEditTest::outlivesItsComponent_data() {
    QTest::addColumn<TTerminalUsage>("usage");
    QTest::addColumn<bool>("echo");
    using enum TTerminalUsage;
    QTest::newRow("send") << tuSend << false;
    QTest::newRow("both with echo") << tuBoth << true;
}

// The component is destroyed first: the edit is a plain edit from then on, typing only types.
void TerminalEditTest::outlivesItsComponent() {
    QFETCH(TTerminalUsage, usage);
    QFETCH(bool, echo);
    TempMap map;
    PtyPair pty;
    map.map().setEntry(2, pty.path());
    auto* rs = new TspComm;
    rs->SetPortMap(map.map());
    rs->SetComPortNo(2);
    rs->SetTerminalUsage(usage);
    rs->SetTerminalEcho(echo);
    rs->SetActive(true);
    QPlainTextEdit edit;
    TerminalEdit terminal(&edit, rs);
    QTest::keyClicks(&edit, "a");
    // While the component lives, a typed key reaches the port.
    QCOMPARE(QString::fromStdString(pty.read(1)), QString("a"));
    delete rs;
    QTest::keyClicks(&edit, "bc");
    // With echo, "a" was already shown and "bc" is then typed as into any edit, giving "abc".
    // Without echo, "a" was sent but never shown, leaving "bc".
    QCOMPARE(edit.toPlainText(), QString(echo ? "abc" : "bc"));
    // Once the component is deleted, typing sends nothing.
    QCOMPARE(QString::fromStdString(pty.read(1, 100ms)), QString());
}

// The terminal is destroyed first: the component shows nothing afterwards and goes on working.
void TerminalEditTest::goesBeforeItsComponent() {
    TspComm rs;
    rs.SetTerminalUsage(TTerminalUsage::tuBoth);
    QPlainTextEdit edit;
    auto* terminal = new TerminalEdit(&edit, &rs);
    // Deleting the terminal first unregisters it, while the edit stays.
    delete terminal;
    QCOMPARE(rs.Terminal(), nullptr);
    // Received bytes are no longer shown anywhere.
    rs.DoAfterReceive(reinterpret_cast<const uint8_t*>("QR"), 2);
    QTest::keyClicks(&edit, "x");
    QCOMPARE(edit.toPlainText(), QString("x"));
}

QTEST_MAIN(TerminalEditTest)
#include "TerminalEditTest.moc"
