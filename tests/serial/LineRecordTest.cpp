// The line record built by the property setters, its byte layout, the event mask, and what the
// record becomes in termios.

#include "LineSettings.h"
#include "TspComm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace talvern::serial;

namespace {

// set applies setters to a fresh component; the other fields are the record values expected
// afterwards.
struct RecordCase {
    const char* name;
    std::function<void(TspComm&)> set;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
    uint32_t flags;
};

class LineRecordCases : public ::testing::TestWithParam<RecordCase> {};

// Every case also checks the fields no setter here touches: length 28, both flow limits 2048, XON
// 0x11 and XOFF 0x13.
TEST_P(LineRecordCases, SettersBuildTheRecord) {
    const RecordCase& c = GetParam();
    TspComm rs;
    c.set(rs);
    const TDCB& record = rs.LineRecord();
    EXPECT_EQ(record.DCBlength, 28u);
    EXPECT_EQ(record.ByteSize, c.byteSize);
    EXPECT_EQ(record.Parity, c.parity);
    EXPECT_EQ(record.StopBits, c.stopBits);
    // Prints the flags in hex on failure, matching the table.
    EXPECT_EQ(record.Flags, c.flags) << std::hex << record.Flags;
    EXPECT_EQ(record.XonLim, 2048);
    EXPECT_EQ(record.XoffLim, 2048);
    EXPECT_EQ(record.XonChar, 0x11);
    EXPECT_EQ(record.XoffChar, 0x13);
}

// Flags start at 0x2015; spNone gives 0x1011 and spXonXoff 0x1311. Byte sizes 3 and 9 are stored
// as 8, while 4 and 7 are kept. Parity codes: none 0, odd 1, even 2; two stop bits store 2.
const RecordCase recordCases[] = {
    {"Defaults", [](TspComm&) {}, 8, 0, 0, 0x2015},
    {"ProgramSettings", [](TspComm& rs) { rs.SetStreamProtocol(TStreamProtocol::spNone); }, 8, 0, 0, 0x1011},
    {"XonXoff", [](TspComm& rs) { rs.SetStreamProtocol(TStreamProtocol::spXonXoff); }, 8, 0, 0, 0x1311},
    {"ByteSize3Stores8", [](TspComm& rs) { rs.SetByteSize(3); }, 8, 0, 0, 0x2015},
    {"ByteSize9Stores8", [](TspComm& rs) { rs.SetByteSize(9); }, 8, 0, 0, 0x2015},
    {"ByteSize4Kept", [](TspComm& rs) { rs.SetByteSize(4); }, 4, 0, 0, 0x2015},
    {"ByteSize7Kept", [](TspComm& rs) { rs.SetByteSize(7); }, 7, 0, 0, 0x2015},
    {"ParityEvenSetsCheckBit", [](TspComm& rs) { rs.SetParity(TParity::pEven); }, 8, 2, 0, 0x2017},
    {"ParityNoneClearsCheckBit",
     [](TspComm& rs) {
         // pSpace sets the 0x2 bit; pNone clears it again, back to 0x2015.
         rs.SetParity(TParity::pSpace);
         rs.SetParity(TParity::pNone);
     },
     8, 0, 0, 0x2015},
    {"ParityKeptThroughProtocolChange",
     [](TspComm& rs) {
         // The protocol rebuild keeps the 0x2 parity bit: 0x1011 | 0x2 = 0x1013.
         rs.SetParity(TParity::pOdd);
         rs.SetStreamProtocol(TStreamProtocol::spNone);
     },
     8, 1, 0, 0x1013},
    {"TwoStopBits", [](TspComm& rs) { rs.SetStopBits(TStopBits::sbTwo); }, 8, 0, 2, 0x2015},
    {"RS485OverHardware", [](TspComm& rs) { rs.SetRS485Mode(true); }, 8, 0, 0, 0x3011},
    {"RS485OffAgain",
     [](TspComm& rs) {
         // Switching RS485 off restores the default flags 0x2015.
         rs.SetRS485Mode(true);
         rs.SetRS485Mode(false);
     },
     8, 0, 0, 0x2015},
};

INSTANTIATE_TEST_SUITE_P(Setters, LineRecordCases, ::testing::ValuesIn(recordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With every bit set beforehand, bits in 0x4CEA survive and the builder's own bits are replaced:
// 0x4CEA | 0x1011 = 0x5CFB, and bits above 0xFFFF are cleared.
TEST(LineRecord, KeptBitsSurviveAndOwnBitsAreReplaced) {
    TDCB record = DefaultLineRecord();
    record.Flags = 0xFFFFFFFF;
    BuildLineRecord(record, TStreamProtocol::spNone, false);
    EXPECT_EQ(record.Flags, 0x4CEAu | 0x1011u);
}

// Compares raw bytes, so the expected table is in little-endian order: 19200 = 0x4B00 is stored 00
// 4B, and 2048 = 0x0800 is stored 00 08. The fields add up to 4+4+4+2+2+2+3+5+2 = 28.
TEST(LineRecord, StoredBytesOfTheProgramSettings) {
    TspComm rs;
    rs.SetStreamProtocol(TStreamProtocol::spNone);
    uint8_t bytes[28];
    std::memcpy(bytes, &rs.LineRecord(), sizeof bytes);
    const uint8_t expected[28] = {
        28,   0,    0, 0,    // length
        0x00, 0x4B, 0, 0,    // 19200
        0x11, 0x10, 0, 0,    // flags 0x1011
        0,    0,             // reserved
        0x00, 0x08,          // XON limit 2048
        0x00, 0x08,          // XOFF limit 2048
        8,    0,    0,       // byte size, parity, stop bits
        0x11, 0x13, 0, 0, 0, // XON, XOFF, error, EOF, event char
        0,    0,             // reserved
    };
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

// Input trace states, RS485 mode and emulation, with the event mask expected.
struct MaskCase {
    const char* name;
    TTraceStates states;
    bool rs485;
    bool emulation;
    uint32_t mask;
};

class EventMaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(EventMaskCases, FromTraceStates) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(EventMaskFor(c.states, c.rs485, c.emulation), c.mask);
}

// 0x0001 is in every mask, even for no states. Emulated RS485 adds 0x0004 (0x0005); driver RS485
// adds nothing.
const MaskCase maskCases[] = {
    {"EmptyStillWatchesReceive", {}, false, false, 0x0001},
    {"RxCharAlone", {TTraceState::tsRxChar}, false, false, 0x0001},
    {"ModemLines",
     {TTraceState::tsCTS, TTraceState::tsDSR, TTraceState::tsRLSD, TTraceState::tsRing},
     false,
     false,
     0x0139},
    {"Everything",
     {TTraceState::tsRxFlag, TTraceState::tsTxEmpty, TTraceState::tsBreak, TTraceState::tsErr, TTraceState::tsRx80Full,
      TTraceState::tsEvent1, TTraceState::tsEvent2},
     false,
     false,
     0x1CC7},
    {"EmulatedRS485AddsTransmitEmpty", {}, true, true, 0x0005},
    {"DriverRS485NeedsNoTransmitEmpty", {}, true, false, 0x0001},
};

INSTANTIATE_TEST_SUITE_P(Masks, EventMaskCases, ::testing::ValuesIn(maskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The component returns the states it was given, the empty set included.
TEST(EventMask, ComponentKeepsTheMaskOfItsTraceStates) {
    TspComm rs;
    rs.SetTraceStates({});
    EXPECT_EQ(rs.TraceStates(), TTraceStates{});
    rs.SetTraceStates({TTraceState::tsCTS});
    EXPECT_TRUE(rs.TraceStates().contains(TTraceState::tsCTS));
}

// cflagSet and iflagSet must all be on; cflagClear and iflagClear must all be off.
struct TermiosCase {
    const char* name;
    std::function<void(TDCB&)> set;
    tcflag_t cflagSet;
    tcflag_t cflagClear;
    tcflag_t iflagSet;
    tcflag_t iflagClear;
};

class TermiosCases : public ::testing::TestWithParam<TermiosCase> {};

// Each case also expects raw mode (no canonical input, echo, signals or output processing) and an
// output speed of 19200.
TEST_P(TermiosCases, RecordMapsOntoTermios) {
    const TermiosCase& c = GetParam();
    TDCB record = DefaultLineRecord();
    record.BaudRate = 19200;
    c.set(record);
    termios tio{};
    EXPECT_TRUE(LineRecordToTermios(record, tio));
    EXPECT_EQ(tio.c_cflag & c.cflagSet, c.cflagSet);
    EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u);
    EXPECT_EQ(tio.c_iflag & c.iflagSet, c.iflagSet);
    EXPECT_EQ(tio.c_iflag & c.iflagClear, 0u);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// Parity 2 maps to PARENB without PARODD; INPCK follows the ParityCheck flag. Mark (3) sets PARODD
// and CMSPAR; space (4) sets CMSPAR alone. For FiveBits, clearing CS8 & ~CS5 proves the size field
// holds exactly CS5. RS485 over hardware sets neither CRTSCTS nor IXON/IXOFF.
const TermiosCase termiosCases[] = {
    {"Plain8N1", [](TDCB&) {}, CS8 | CLOCAL | CREAD, PARENB | CSTOPB | CRTSCTS, 0, INPCK | IXON | IXOFF},
    {"SevenEvenChecked",
     [](TDCB& r) {
         r.ByteSize = 7;
         r.Parity = 2;
         r.Flags |= dcb::ParityCheck;
     },
     CS7 | PARENB, PARODD | CMSPAR, INPCK, 0},
    {"Odd", [](TDCB& r) { r.Parity = 1; }, PARENB | PARODD, CMSPAR, 0, INPCK},
    {"Mark", [](TDCB& r) { r.Parity = 3; }, PARENB | PARODD | CMSPAR, 0, 0, 0},
    {"Space", [](TDCB& r) { r.Parity = 4; }, PARENB | CMSPAR, PARODD, 0, 0},
    {"TwoStopBits", [](TDCB& r) { r.StopBits = 2; }, CSTOPB, 0, 0, 0},
    {"FiveBits", [](TDCB& r) { r.ByteSize = 5; }, CS5, CS8 & ~CS5, 0, 0},
    {"Hardware", [](TDCB& r) { BuildLineRecord(r, TStreamProtocol::spHardware, false); }, CRTSCTS, 0, 0, IXON},
    {"XonXoff", [](TDCB& r) { BuildLineRecord(r, TStreamProtocol::spXonXoff, false); }, 0, CRTSCTS, IXON | IXOFF, 0},
    {"RS485IsNoFlowControl", [](TDCB& r) { BuildLineRecord(r, TStreamProtocol::spHardware, true); }, 0, CRTSCTS, 0,
     IXON | IXOFF},
};

INSTANTIATE_TEST_SUITE_P(Termios, TermiosCases, ::testing::ValuesIn(termiosCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unlisted rate makes the conversion return false and leaves the speed already in tio.
TEST(Termios, UnknownBaudRateKeepsTheSpeed) {
    TDCB record = DefaultLineRecord();
    record.BaudRate = 12345;
    termios tio{};
    cfsetospeed(&tio, B9600);
    EXPECT_FALSE(LineRecordToTermios(record, tio));
    EXPECT_EQ(cfgetospeed(&tio), B9600);
}

// With spNone, DTR and RTS are both set and held on. With spHardware, RTS is left to the flow
// control. With RS485, RTS is toggled instead of set.
TEST(ModemLines, HeldOrToggled) {
    TDCB record = DefaultLineRecord();
    BuildLineRecord(record, TStreamProtocol::spNone, false);
    auto lines = ModemLinesFor(record);
    EXPECT_TRUE(lines.setDtr && lines.dtrOn && lines.setRts && lines.rtsOn && !lines.rtsToggle);
    BuildLineRecord(record, TStreamProtocol::spHardware, false);
    lines = ModemLinesFor(record);
    EXPECT_FALSE(lines.setRts); // RTS belongs to the flow control
    BuildLineRecord(record, TStreamProtocol::spNone, true);
    lines = ModemLinesFor(record);
    EXPECT_TRUE(lines.rtsToggle);
    EXPECT_FALSE(lines.setRts);
}

// Port 12 has no enum value, so it maps to cpCOMxx and the name "COM12"; choosing cpCOMxx keeps
// 12, and cpCOM8 sets 8. A closed port reports no modem signals.
TEST(Properties, PortSelectionAndDefaults) {
    TspComm rs;
    EXPECT_FALSE(rs.Active());
    EXPECT_EQ(rs.BaudRate(), 19200u);
    EXPECT_EQ(rs.ComPort(), TComPort::cpCOM1);
    EXPECT_EQ(rs.TimeoutWrite(), 100u);
    EXPECT_EQ(rs.TimeoutRead(), 0u);
    EXPECT_EQ(rs.BufferInSize(), 8192);
    EXPECT_TRUE(rs.UseMainThread());
    EXPECT_EQ(rs.StreamProtocol(), TStreamProtocol::spHardware);
    EXPECT_EQ(rs.LogPrefix(), "spComm: ");
    rs.SetComPortNo(12);
    EXPECT_EQ(rs.ComPort(), TComPort::cpCOMxx);
    EXPECT_EQ(rs.GetPortName(), "COM12");
    rs.SetComPort(TComPort::cpCOMxx);
    EXPECT_EQ(rs.ComPortNo(), 12);
    rs.SetComPort(TComPort::cpCOM8);
    EXPECT_EQ(rs.ComPortNo(), 8);
    EXPECT_TRUE(rs.ModemSignals().empty()); // closed
}

} // namespace
