// The log lines, the notify list and the terminal output of the component.

#include "SerialTestSupport.h"
#include "TspComm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace talvern::serial;
using namespace talvern::serial::testing;
using namespace std::chrono_literals;

namespace {

// Stores each line as the level, a space and the text, so one string compares both; WriteLine(2,
// "x") stores "2 x".
class RecordingLog : public TspCustomLogFile {
public:
    void WriteLine(int level, const std::string& text) override { lines.push_back(std::to_string(level) + " " + text); }
    std::vector<std::string> lines;
};

// Keeps the codes in arrival order and ignores which component sent them, so duplicates and order
// both show in one vector.
class RecordingReceiver : public TspNotifyReceiver {
public:
    void SerialNotify(TspBaseIO*, int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Prefixes each call with "char:" or "text:" so a test can tell whether output took the one-byte
// path or the run path; detachedFrom records each component that let go, once per call.
class RecordingTerminal : public TspTerminalControl {
public:
    void TypeChar(uint8_t ch) override { out.push_back("char:" + std::string(1, static_cast<char>(ch))); }
    void InsertText(const std::string& bytes) override { out.push_back("text:" + bytes); }
    void TerminalDetached(TspBaseIO* component) override { detachedFrom.push_back(component); }
    std::vector<std::string> out;
    std::vector<TspBaseIO*> detachedFrom;
};

// Only real transfers are logged: an empty string and a send after closing add no line and no
// bytes. SendData alone adds a second line once the write succeeds.
TEST(Attachments, LogLinesOfAnOpenSendAndClose) {
    TempMap map;
    PtyPair pty;
    map.map().setEntry(2, pty.path());
    RecordingLog log;
    TspComm rs;
    rs.SetPortMap(map.map());
    rs.SetComPortNo(2);
    rs.SetLog(&log);
    rs.SetActive(true);
    rs.SendString(""); // nothing at all
    rs.SendString("AB");
    rs.SendChar(0x0A);
    rs.SendData("xyz", 3);
    rs.SetActive(false);
    rs.SendString("closed"); // nothing at all
    // The char line shows the byte in hex with an "h", so 0x0A appears as "Ah" after a doubled
    // space.
    const std::vector<std::string> expected = {
        "0 spComm: The port COM2 is opened succesfully",
        "2 spComm: Try to send string AB ...",
        "2 spComm: Try to send char  Ah ...",
        "2 spComm: Try to send the data with 3 length ...",
        "2 spComm: ... the data transmittion is OK!",
        "0 spComm: The port is closed succesfully",
    };
    EXPECT_EQ(log.lines, expected);
    // The three sends arrive in call order: 2 + 1 + 3 = 6 bytes.
    EXPECT_EQ(pty.read(6), "AB\nxyz");
}

// A comm error is logged at level 1 with both numbers in decimal, as "8:0" for 0x0008 and 0. A
// fatal error is logged at level 0 with its two codes and message.
TEST(Attachments, FatalAndCommErrorLines) {
    RecordingLog log;
    TspComm rs;
    rs.SetLog(&log);
    rs.ReportCommError(0x0008, 0, 0);
    // The handler clears raise before the report is made; the log line is still expected.
    rs.OnFatalError = [](TspBaseIO*, uint32_t, uint32_t, const std::string&, bool& raise) { raise = false; };
    rs.ReportFatalError(1, 2, "boom", false);
    const std::vector<std::string> expected = {"1 spComm: Communication Error 8:0",
                                               "0 spComm: Fatal Error: 1, 2, boom"};
    EXPECT_EQ(log.lines, expected);
}

// Codes seen here: 2 after an open, 1 after a close, 3 after a port change.
TEST(Attachments, NotifyListTellsOpenCloseAndChangeOnce) {
    TempMap map;
    PtyPair pty;
    map.map().setEntry(1, pty.path());
    RecordingReceiver receiver;
    TspComm rs;
    rs.SetPortMap(map.map());
    rs.AddNotify(&receiver);
    rs.AddNotify(&receiver); // the same receiver twice is one entry
    rs.SetActive(true);
    rs.SetComPortNo(1); // close, reopen, changed
    rs.SetActive(false);
    rs.RemoveNotify(&receiver);
    rs.SetActive(true);
    // Trace: open gives 2; the port change while active closes (1), reopens (2) and reports the
    // change (3); the close gives 1; after removal the reopen reports nothing. A doubled entry
    // would have repeated every code.
    EXPECT_EQ(receiver.codes, (std::vector<int>{2, 1, 2, 3, 1}));
}

// bytes may hold zeros, so the cases build it with an explicit length.
struct TerminalCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> shown;
};

class TerminalOutputCases : public ::testing::TestWithParam<TerminalCase> {};

// Zero bytes split the input and are dropped; each run between them goes to InsertText. Only an
// input of one byte goes to TypeChar: the one-byte run "A" in "A\0BC" still arrives as text.
TEST_P(TerminalOutputCases, SplitsAtZeroBytes) {
    TspComm rs;
    RecordingTerminal terminal;
    rs.SetTerminal(&terminal);
    rs.SetTerminalUsage(TTerminalUsage::tuReceive);
    const auto& c = GetParam();
    rs.TerminalOutput(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(terminal.out, c.shown);
    // Clears the component's pointer before the terminal, declared later and so destroyed first,
    // goes.
    rs.SetTerminal(nullptr);
}

// Each case name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Terminal, TerminalOutputCases,
                         ::testing::Values(TerminalCase{"Runs", std::string("A\0BC", 4), {"text:A", "text:BC"}},
                                           TerminalCase{"LeadingZero", std::string("\0BC", 3), {"text:BC"}},
                                           TerminalCase{"SingleByte", "Q", {"char:Q"}},
                                           TerminalCase{"OnlyZeros", std::string("\0\0", 2), {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the terminal control, received bytes reach it only when TerminalUsage makes it an
// output window; typed characters are the control's business.
TEST(Attachments, ReceivedBytesReachAnyTerminalOnlyForReceiveAndBoth) {
    // One case per usage, with what the terminal should then show.
    struct Case {
        TTerminalUsage usage;
        std::vector<std::string> shown;
    };
    using enum TTerminalUsage;
    for (const Case& c :
         {Case{tuNone, {}}, Case{tuSend, {}}, Case{tuReceive, {"text:AB"}}, Case{tuBoth, {"text:AB"}}}) {
        // One loop covers four usages, so a failure prints which usage it was.
        SCOPED_TRACE(static_cast<int>(c.usage));
        TspComm rs;
        RecordingTerminal terminal;
        rs.SetTerminal(&terminal);
        rs.SetTerminalUsage(c.usage);
        // Two bytes with no zero, so for tuReceive and tuBoth they arrive as one "text:AB" run;
        // tuNone and tuSend show nothing.
        rs.DoAfterReceive(reinterpret_cast<const uint8_t*>("AB"), 2);
        EXPECT_EQ(terminal.out, c.shown);
    }
}

// Replacing a terminal tells the old one once; destroying the component tells the current one, and
// the replaced one hears nothing more.
TEST(Attachments, ATerminalIsToldWhenTheComponentLetsGo) {
    RecordingTerminal first, second;
    auto rs = std::make_unique<TspComm>();
    rs->SetTerminal(&first);
    rs->SetTerminal(&second); // the first is replaced
    EXPECT_EQ(first.detachedFrom, std::vector<TspBaseIO*>{rs.get()});
    // Kept because rs.get() is null after the reset.
    TspBaseIO* const component = rs.get();
    rs.reset(); // the component goes first
    EXPECT_EQ(second.detachedFrom, std::vector<TspBaseIO*>{component});
    EXPECT_EQ(first.detachedFrom.size(), 1u);
}

// Each attachment either outlives the component or goes first; the survivor must not reach the
// one that is gone (AddressSanitizer tells a read of freed memory).
enum class GoesFirst { Component, Attachment };

// Each case destroys either the component or its attachment first.
class AttachmentLifetime : public ::testing::TestWithParam<GoesFirst> {};

// One log serves both the component and its processor. Whichever side goes first, the survivor's
// later calls must not touch the freed objects; bytes already sent still reach the pty.
TEST_P(AttachmentLifetime, LogOfTheComponentAndOfItsProcessor) {
    TempMap map;
    PtyPair pty;
    map.map().setEntry(1, pty.path());
    auto rs = std::make_unique<TspComm>();
    auto log = std::make_unique<RecordingLog>();
    auto processor = std::make_unique<TspCustomDataProcessor>();
    rs->SetPortMap(map.map());
    rs->SetLog(log.get());
    processor->SetLog(log.get());
    rs->SetDataProcessor(processor.get());
    rs->SetActive(true);
    if (GetParam() == GoesFirst::Component) {
        rs.reset(); // closes and logs on its way out
        EXPECT_EQ(processor->IO(), nullptr);
        processor->SendString("x"); // no component: nothing happens
        processor->SendData("x", 1);
        processor.reset();
        // Searched rather than compared whole, because the open and other lines come before it.
        EXPECT_NE(std::find(log->lines.begin(), log->lines.end(), "0 spComm: The port is closed succesfully"),
                  log->lines.end());
        log.reset();
    } else {
        // Destroying the log clears the log pointer in both the component and the processor.
        log.reset();
        EXPECT_EQ(rs->Log(), nullptr);
        EXPECT_EQ(processor->Log(), nullptr);
        processor.reset();
        EXPECT_EQ(rs->DataProcessor(), nullptr);
        rs->SendString("AB"); // would log, and would reach the processor
        rs->SetActive(false);
        rs->NotifyClients(3);
        rs.reset();
        // The send still writes its bytes even with no log and no processor.
        EXPECT_EQ(pty.read(2), "AB");
    }
}

// Component first: the terminal is told once. Terminal first: the component's pointer is cleared
// and a later receive, with tuBoth, must not reach it.
TEST_P(AttachmentLifetime, Terminal) {
    auto rs = std::make_unique<TspComm>();
    auto terminal = std::make_unique<RecordingTerminal>();
    rs->SetTerminal(terminal.get());
    rs->SetTerminalUsage(TTerminalUsage::tuBoth);
    if (GetParam() == GoesFirst::Component) {
        rs.reset();
        EXPECT_EQ(terminal->detachedFrom.size(), 1u);
    } else {
        terminal.reset(); // makes the component let go of it
        EXPECT_EQ(rs->Terminal(), nullptr);
        rs->DoAfterReceive(reinterpret_cast<const uint8_t*>("AB"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Attachments, AttachmentLifetime,
                         ::testing::Values(GoesFirst::Component, GoesFirst::Attachment), [](const auto& info) {
                             return std::string(info.param == GoesFirst::Component ? "ComponentFirst"
                                                                                   : "AttachmentFirst");
                         });

} // namespace
