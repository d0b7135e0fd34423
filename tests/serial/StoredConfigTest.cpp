// Loading a stored port setup on real pseudo-terminals: the stored line values are taken, the
// loading component's own flow control is kept (checked on the device and by the bytes that
// reach the application), and a stored port that cannot be opened undoes the load.

#include "LineSettings.h"
#include "SerialError.h"
#include "SerialTestSupport.h"
#include "TspComm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <termios.h>

using namespace talvern::serial;
using namespace talvern::serial::testing;
using namespace std::chrono_literals;

namespace {

const char* const kRoot = "HKEY_CURRENT_USER";
const char* const kKey = "Software\\Test";
const char* const kValue = "Port";

class MemoryStore : public ConfigStore {
public:
    std::optional<std::vector<uint8_t>> readBinary(const std::string&, const std::string&,
                                                   const std::string& name) override {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void writeBinary(const std::string&, const std::string&, const std::string& name,
                     const std::vector<uint8_t>& bytes) override {
        values[name] = bytes;
    }
    std::map<std::string, std::vector<uint8_t>> values;
};

class LogCapture : public TspCustomLogFile {
public:
    void WriteLine(int, const std::string& text) override { lines.push_back(text); }
    bool has(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), "spComm: " + text) != lines.end();
    }
    std::vector<std::string> lines;
};

// The far side's bytes: XON, "AB", XOFF, "C". A line with XON/XOFF input swallows both controls.
const std::string kFarBytes = "\x11"
                              "AB\x13"
                              "C";

// Two ports, each a pty: COM1 where the loading component starts, COM2 that the stored value
// names. COM3 is mapped to a device that does not exist.
class StoredConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_map.map().setEntry(1, m_first.path());
        m_map.map().setEntry(2, m_second.path());
        m_map.map().setEntry(3, m_map.folder() + "/no-such-device");
        m_rs.SetPortMap(m_map.map());
        m_loop.attach(m_rs, Delivery::Queued);
        m_rs.SetConfigStore(&m_store);
        m_rs.SetLog(&m_log);
        m_rs.OnAfterReceive = [this](TspBaseIO*, const uint8_t* buffer, uint32_t count) {
            m_received.append(reinterpret_cast<const char*>(buffer), count);
        };
    }

    // Stores the setup of a component of another program that used `protocol` on COM<port>.
    void storeSetupOf(TStreamProtocol protocol, uint16_t port, std::optional<uint32_t> craftedFlags = {}) {
        TspComm saver;
        saver.SetPortMap(m_map.map());
        saver.SetComPortNo(port);
        saver.SetStreamProtocol(protocol);
        saver.SetBaudRate(9600);
        saver.SetByteSize(7);
        saver.SetParity(TParity::pEven);
        saver.SetStopBits(TStopBits::sbTwo);
        saver.SetTimeoutWrite(250);
        saver.SetConfigStore(&m_store);
        saver.SaveConfig(kRoot, kKey, kValue);
        if (craftedFlags) {
            std::vector<uint8_t>& value = m_store.values[kValue];
            for (int i = 0; i < 4; ++i)
                value[1 + 8 + i] = static_cast<uint8_t>(*craftedFlags >> (8 * i)); // the flag word
        }
    }

    // What arrives from the far side of `pty` when it sends kFarBytes.
    std::string receivedFrom(const PtyPair& pty) {
        m_received.clear();
        pty.write(kFarBytes);
        m_loop.pumpUntil([&] { return m_received.find('C') != std::string::npos; }, 2s);
        m_loop.pumpFor(20ms); // nothing more comes behind it
        return m_received;
    }

    PtyPair m_first;
    PtyPair m_second;
    TempMap m_map;
    MainLoop m_loop;
    MemoryStore m_store;
    LogCapture m_log;
    TspComm m_rs;
    std::string m_received;
};

struct LoadCase {
    const char* name;
    TStreamProtocol saver;
    std::optional<uint32_t> craftedFlags; // the stored flag word, as a tool might have written it
    TStreamProtocol loader;
    uint32_t protocolBits; // the loader's own constant in the loaded flag word
    tcflag_t inputFlow;    // IXON/IXOFF on the device after the load
    bool hardwareFlow;     // CRTSCTS on the device after the load
    std::string received;  // what the application gets of kFarBytes
};

class LoadKeepsTheLoadersFlowControl : public StoredConfigTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadKeepsTheLoadersFlowControl, OnTheDeviceAndOnTheWire) {
    const LoadCase& c = GetParam();
    storeSetupOf(c.saver, 2, c.craftedFlags);
    m_rs.SetStreamProtocol(c.loader);
    m_rs.SetActive(true);
    m_rs.LoadConfig(kRoot, kKey, kValue);

    EXPECT_TRUE(m_log.has("Configuration was loaded"));
    ASSERT_TRUE(m_rs.Active());
    EXPECT_EQ(m_rs.ComPortNo(), 2);
    EXPECT_EQ(m_rs.StreamProtocol(), c.loader);
    // The stored line values are taken ...
    EXPECT_EQ(m_rs.BaudRate(), 9600u);
    EXPECT_EQ(m_rs.ByteSize(), 7);
    EXPECT_EQ(m_rs.Parity(), TParity::pEven);
    EXPECT_EQ(m_rs.StopBits(), TStopBits::sbTwo);
    EXPECT_EQ(m_rs.TimeoutWrite(), 250u);
    // ... and the flag word is built as the component's own setters build it.
    const uint32_t stored = m_store.values[kValue][9] | m_store.values[kValue][10] << 8;
    EXPECT_EQ(m_rs.LineRecord().Flags, (stored & dcb::KeptMask) | c.protocolBits);

    termios tio{};
    ASSERT_EQ(::tcgetattr(m_second.far(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u); // a pty keeps 8 bits without parity whatever it is told
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.inputFlow);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.hardwareFlow);
    EXPECT_EQ(receivedFrom(m_second), c.received);

    // A later change of an unrelated property leaves the flow control as it is.
    const uint32_t flags = m_rs.LineRecord().Flags;
    m_rs.SetBaudRate(19200);
    EXPECT_EQ(m_rs.LineRecord().Flags, flags);
    m_rs.SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(Load, LoadKeepsTheLoadersFlowControl,
                         ::testing::Values(LoadCase{"XonXoffSavedNoneLoads",
                                                    TStreamProtocol::spXonXoff,
                                                    {},
                                                    TStreamProtocol::spNone,
                                                    dcb::ProtocolNone,
                                                    0,
                                                    false,
                                                    kFarBytes},
                                           LoadCase{"CraftedHardwareAndXonXoffNoneLoads", TStreamProtocol::spNone,
                                                    0x2315u, TStreamProtocol::spNone, dcb::ProtocolNone, 0, false,
                                                    kFarBytes},
                                           LoadCase{"NoneSavedXonXoffLoads",
                                                    TStreamProtocol::spNone,
                                                    {},
                                                    TStreamProtocol::spXonXoff,
                                                    dcb::ProtocolXonXoff,
                                                    IXON | IXOFF,
                                                    false,
                                                    "ABC"},
                                           LoadCase{"NoneSavedHardwareLoads",
                                                    TStreamProtocol::spNone,
                                                    {},
                                                    TStreamProtocol::spHardware,
                                                    dcb::ProtocolHardware,
                                                    0,
                                                    true,
                                                    kFarBytes}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedLoadCase {
    const char* name;
    bool handlerLetsTheOpenErrorPass; // an OnFatalError handler clears RaiseException for it
};

class AStoredPortThatCannotBeOpened : public StoredConfigTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(AStoredPortThatCannotBeOpened, UndoesTheLoadAndReportsTheLoadError) {
    storeSetupOf(TStreamProtocol::spXonXoff, 3);
    std::vector<std::string> fatal;
    m_rs.OnFatalError = [&](TspBaseIO*, uint32_t, uint32_t, const std::string& text, bool& raise) {
        fatal.push_back(text);
        if (GetParam().handlerLetsTheOpenErrorPass && text.starts_with("Device \"COM3\" Open Error"))
            raise = false;
    };
    int closes = 0;
    m_rs.OnClose = [&](TspBaseIO*) { ++closes; };
    m_rs.SetStreamProtocol(TStreamProtocol::spNone);
    m_rs.SetActive(true);
    const TDCB before = m_rs.LineRecord();
    m_log.lines.clear();

    try {
        m_rs.LoadConfig(kRoot, kKey, kValue);
        ADD_FAILURE() << "no error";
    } catch (const SerialError& e) {
        EXPECT_STREQ(e.what(), "Error on load config information from registry");
        EXPECT_EQ(e.errorCode(), 1u);
        EXPECT_EQ(e.detail(), 0u);
    }
    ASSERT_FALSE(fatal.empty());
    EXPECT_EQ(fatal.back(), "Error on load config information from registry");
    EXPECT_FALSE(m_log.has("Configuration was loaded"));

    // Back on the first port with the setup it had, open, and working both ways.
    EXPECT_EQ(m_rs.ComPortNo(), 1);
    ASSERT_TRUE(m_rs.Active());
    EXPECT_EQ(std::memcmp(&m_rs.LineRecord(), &before, sizeof before), 0);
    EXPECT_EQ(m_rs.TimeoutWrite(), 100u);
    EXPECT_EQ(closes, 1); // the first port's close; the stored one never opened
    termios tio{};
    ASSERT_EQ(::tcgetattr(m_first.far(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(receivedFrom(m_first), kFarBytes);
    m_rs.SendString("ok");
    EXPECT_EQ(m_first.read(2), "ok");
    m_rs.SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(Load, AStoredPortThatCannotBeOpened,
                         ::testing::Values(FailedLoadCase{"OpenErrorRaised", false},
                                           FailedLoadCase{"OpenErrorLetPass", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredConfigTest, WhileClosedTheStoredPortIsTakenWithoutOpeningIt) {
    storeSetupOf(TStreamProtocol::spXonXoff, 3);
    m_rs.SetStreamProtocol(TStreamProtocol::spNone);
    m_rs.LoadConfig(kRoot, kKey, kValue);
    EXPECT_TRUE(m_log.has("Configuration was loaded"));
    EXPECT_FALSE(m_rs.Active());
    EXPECT_EQ(m_rs.ComPortNo(), 3);
    EXPECT_EQ(m_rs.BaudRate(), 9600u);
    EXPECT_EQ(m_rs.LineRecord().Flags & ~dcb::KeptMask, dcb::ProtocolNone);
}

} // namespace
