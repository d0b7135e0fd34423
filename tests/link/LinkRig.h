/*
 * Gives the programmer-link tests a whole environment built in the constructor, in this order: the
 * simulated programmer is started on COM1 through a port-map file in a temporary folder, the real
 * serial component is pointed at it, the link's window callbacks are wired to plain fields, and
 * the card operations are attached to hand-built widget pages. Tests fill the site's tables with
 * addGroup, addUser and addReader, call connect(), then click the buttons. Afterwards they read
 * the recorded fields and messages. Each card button waits on the event loop until the write or
 * the read's first pause is over, unless waitAfterClick is false. The destructor removes the
 * message recorder and closes the port before the members go.
 */
#pragma once
// A site on disk and a programmer on the line, for the programmer-link tests: the three standard
// tables in a temporary folder, the real serial component with COM1 pointing at the simulated
// programmer through a COM-port map of the test's own, and sinks that record what the main window
// would show.

#include "ComPortMap.h"
#include "GroupTracking.h"
#include "OperatorMessages.h"
#include "PtySimulator.h"
#include "Site.h"
#include "StandardTables.h"
#include "TTable.h"
#include "TspComm.h"
#include "programmer/CardOperations.h"
#include "programmer/ProgrammerLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace talvern::ui;

namespace talvern::testing {

struct UserRow {
    // Index defaults to 0 and the info text to empty, so a row given only a number, surname and
    // group is stored with INDEX 0.
    UserRow(int n, std::string s, std::string g, int i = 0, std::string note = {})
        : number(n), surname(std::move(s)), group(std::move(g)), index(i), info(std::move(note)) {}
    int number;
    std::string surname;
    std::string group;
    int index;
    std::string info;
};

// number goes to column ID_czyt and time to TIME. prox and emulation default to false.
struct ReaderRow {
    int number;
    int time;
    bool prox = false;
    bool emulation = false;
};

class LinkRig {
public:
    LinkRig() {
        // The map file lives in the temporary folder, so each rig has its own COM-port map and
        // removes it along with the folder.
        const std::string dir = m_folder.path().toStdString();

        const std::string mapFile = dir + "/comports";
        progsim::SimulatorOptions options;
        options.comPort = 1;
        options.comPortMapFile = mapFile;
        simulator = std::make_unique<progsim::PtySimulator>(options);
        // COM3 gets an entry whose device path does not exist in the folder.
        serial::ComPortMap(mapFile).setEntry(3, dir + "/no-such-device");
        rs.SetPortMap(serial::ComPortMap(mapFile));
        // Calls from the serial component are posted to the application object with a queued
        // connection. They therefore run only when the test's event loop runs, for example inside
        // QTest::qWait.
        rs.SetMainThreadDispatcher(
            [](std::function<void()> call) { QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection); });
        rs.SetBaudRate(19200);
        rs.SetTimeoutWrite(100);

        timer1.setInterval(100);
        timer3.setInterval(50);
        link::LinkWindow window;
        // Each window callback only stores into a field of the rig, so tests read the status,
        // trace and port state directly.
        window.setStatusText = [this](const QString& text) { status = text; };
        window.appendTrace = [this](const QString& text) { trace += text; };
        window.clearTrace = [this] { trace.clear(); };
        window.portLabel = [this] { return portLabel; };
        window.setPort = [this](int number, const QString& label) {
            portNumber = number;
            portLabel = label;
        };
        // The current port number is appended on every save, so the vector also shows how many
        // saves happened.
        window.savePortSetting = [this] { savedPorts.push_back(portNumber); };
        window.animationTimer = &timer3;
        link = std::make_unique<link::ProgrammerLink>(rs, window);

        link::CardWindows windows;
        windows.systemCode = [this] { return systemCode; };
        // The default system code is always 1, separate from systemCode, which tests can change.
        windows.defaultSystemCode = [] { return std::int64_t(1); };
        windows.showTransfer = [this] { transferShown = true; };
        windows.hideTransfer = [this] { transferShown = false; };
        // The current value answers gauge(), while the history lets a test check every step, for
        // example 20, 30, 40, 50, 100, 0 for a six-block write.
        windows.setGauge = [this](int value) {
            gauge = value;
            gauges.push_back(value);
        };
        windows.gauge = [this] { return gauge; };
        windows.showCardInfo = [this](const QString& duplicate) {
            cardInfo = duplicate;
            ++cardInfoShown;
        };
        windows.readTimer = &timer1;
        // The pauses are noted and not waited: the programmer's pacing is the simulator's business here.
        windows.pause = [this](std::chrono::milliseconds pause) {
            pauses.push_back(int(pause.count()));
            if (onPause) {
                // onPause gets the number of pauses noted so far, counting from 1, so a test can
                // act at, for example, the third pause.
                onPause(pauses.size());
            }
            return std::chrono::milliseconds(0);
        };
        // The window's messages as the program shows them, which the recorder below takes.
        windows.messages.show = [](const QString& text, const QString& title) { OperatorMessages::show(text, title); };
        windows.messages.ask = [](const QString& text, const QString& title, const QString& yes, const QString& no) {
            return OperatorMessages::ask(text, title, yes, no);
        };
        windows.messages.showError = [](const std::exception& error) { OperatorMessages::showError(error); };
        // buildPages must run before the attach calls, because the widget pointers are null until
        // it does.
        operations = std::make_unique<link::CardOperations>(*link, windows, site);
        buildPages();
        operations->attachUsersPage({Button4, Button2, Button3, nullptr, CBox2});
        link::ReaderCardControls readerControls;
        readerControls.RadioButton1 = RadioButton1;
        readerControls.RadioButton2 = RadioButton2;
        readerControls.RadioButton3 = RadioButton3;
        readerControls.Label17 = Label17;
        readerControls.Edit2 = Edit2;
        readerControls.CheckBox1 = CheckBox1;
        operations->attachReadersPage(readerControls, Button12);
        // A card write, and a read's first pause, run on the event loop: the card buttons return once
        // they are over, so that a test reads what they did right after the click.
        for (QPushButton* button : {Button4, Button2, Button3, Button12}) {
            // Connected after the attach calls. If those connect their own clicked handlers, Qt
            // runs them first in connection order and this wait comes after them.
            QObject::connect(button, &QPushButton::clicked, button, [this] {
                if (waitAfterClick) {
                    waitForCardOperation();
                }
            });
        }
        // The lambda captures this, so the destructor must clear it before messages is destroyed.
        OperatorMessages::setRecorder([this](const OperatorMessage& m) { messages.push_back(m); });
    }

    ~LinkRig() {
        // Runs before any member is destroyed, so no later message reaches the messages vector of
        // a rig that is gone.
        OperatorMessages::clearRecorder();
        rs.SetActive(false);
    }

    void addGroup(const std::string& name, std::initializer_list<int> readerNumbers) {
        // Each reader number r sets column P<r>. For example, {1, 24} sets P1 and P24, and any
        // column not named stays at its default.
        groups.append();
        groups.fieldByName("NAME").setAsString(name);
        for (int r : readerNumbers) {
            groups.fieldByName("P" + std::to_string(r)).setAsBoolean(true);
        }
        groups.post();
    }

    void addUser(const UserRow& row) {
        users.append();
        users.fieldByName("NUMBER").setAsInteger(row.number);
        users.fieldByName("SURNAME").setAsString(row.surname);
        users.fieldByName("GROUP").setAsString(row.group);
        users.fieldByName("INDEX").setAsInteger(row.index);
        users.fieldByName("INFO").setAsString(row.info);
        users.post();
    }

    void addReader(const ReaderRow& row) {
        readers.append();
        readers.fieldByName("ID_czyt").setAsInteger(row.number);
        readers.fieldByName("TIME").setAsInteger(row.time);
        readers.fieldByName("PROX").setAsBoolean(row.prox);
        readers.fieldByName("EMULACJA").setAsBoolean(row.emulation);
        readers.post();
    }

    // Runs the event loop until no card write and no read's first pause is under way (10 s at most).
    bool waitForCardOperation() {
        QElapsedTimer waited;
        waited.start();
        // qWait(1) lets queued calls and timers run between checks. After 10 s the loop gives up,
        // and the return value reports only whether a write is still busy.
        while ((operations->busy() || operations->users().readStarting()) && waited.elapsed() < 10000) {
            QTest::qWait(1);
        }
        return !operations->busy();
    }

    // Connects on COM1 and waits for the programmer to have seen the connect frame.
    bool connect() {
        link->ConnectLink();
        // Both must hold: the link says it is connected, and within 2 s the simulator has received
        // at least one frame.
        return link->connected() && simulator->waitForFrames(1, std::chrono::seconds(2));
    }

    // Declared first because site is built from its path. Members are constructed in declaration
    // order, and the folder is destroyed last.
    QTemporaryDir m_folder;
    // The site the card operations work on, in the temporary folder, with its three tables.
    site::Site site{m_folder.path().toStdString()};
    // References into the site's tables, valid as long as site lives. They are bound right after
    // site in declaration order.
    db::TTable& users = site.users();
    db::TTable& readers = site.readers();
    db::TTable& groups = site.groups();
    std::unique_ptr<progsim::PtySimulator> simulator;
    serial::TspComm rs;
    QTimer timer1;
    QTimer timer3;
    std::unique_ptr<link::ProgrammerLink> link;
    std::unique_ptr<link::CardOperations> operations;

    QWidget usersPage;
    QCheckBox* CBox2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QWidget readersPage;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button12 = nullptr;

    // Returned by the systemCode callback on each call, so a test can change it between card
    // operations.
    std::int64_t systemCode = 70000;
    QString status;
    QString trace;
    // The label has a trailing space. setPort replaces it along with portNumber.
    QString portLabel = QStringLiteral("COM1 ");
    int portNumber = 1;
    std::vector<int> savedPorts;
    bool transferShown = false;
    int gauge = 0;
    std::vector<int> gauges;
    QString cardInfo;
    int cardInfoShown = 0;
    std::vector<int> pauses;
    std::function<void(std::size_t)> onPause;
    // When false, a click returns as soon as the handlers have run, and the test must call
    // waitForCardOperation or poll by itself.
    bool waitAfterClick = true;
    std::vector<OperatorMessage> messages;

private:
    template <typename T> T* add(QWidget& page, const char* name, const QString& text = {}) {
        // Each widget is parented to its page, so the page owns and deletes it. setText is called
        // only for buttons and labels, because only they take text this way.
        auto* w = new T(&page);
        w->setObjectName(QString::fromLatin1(name));
        if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>) {
            w->setText(text);
        }
        return w;
    }

    void buildPages() {
        CBox2 = add<QCheckBox>(usersPage, "CBox2", QStringLiteral(" Duplicate card"));
        Button4 = add<QPushButton>(usersPage, "Button4", QStringLiteral("Program"));
        Button2 = add<QPushButton>(usersPage, "Button2", QStringLiteral("Read"));
        Button3 = add<QPushButton>(usersPage, "Button3", QStringLiteral("Delete withdrawal "));
        RadioButton3 = add<QRadioButton>(readersPage, "RadioButton3", QStringLiteral("New reader"));
        RadioButton1 = add<QRadioButton>(readersPage, "RadioButton1", QStringLiteral("Existing reader"));
        RadioButton2 = add<QRadioButton>(readersPage, "RadioButton2", QStringLiteral("Change system code"));
        // RadioButton1 starts checked while Label17 and Edit2 start hidden.
        RadioButton1->setChecked(true);
        Label17 = add<QLabel>(readersPage, "Label17", QStringLiteral("Old code"));
        Edit2 = add<QLineEdit>(readersPage, "Edit2");
        Label17->hide();
        Edit2->hide();
        CheckBox1 = add<QCheckBox>(readersPage, "CheckBox1", QStringLiteral("Clear memory of lost cards"));
        Button12 = add<QPushButton>(readersPage, "Button12", QStringLiteral("Save to card"));
    }
};

} // namespace talvern::testing
