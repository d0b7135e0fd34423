// The serial component's stored port setup in the program's settings file: saved as a "hex:"
// value, loaded back into a second component, other keys of the file kept.

#include "SerialConfigStore.h"
#include "SerialError.h"
#include "TspComm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace talvern::shell;

using namespace talvern;
using namespace talvern::serial;
namespace fs = std::filesystem;

namespace {

class LogCapture : public TspCustomLogFile {
public:
    // Keeps every logged line and ignores the level, so the whole log can be compared.
    void WriteLine(int, const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class SerialConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed and
        // then kept as the folder.
        std::string pattern = (fs::temp_directory_path() / "serial-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // XDG_CONFIG_HOME is pointed at the temporary folder so that defaultFile resolves inside
        // it. The old value is kept so TearDown can put it back.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldXdg = old;
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        fs::create_directories(m_folder / "talvern");
        // The file starts with an unrelated Port value, so saving can be shown to keep what was
        // already there.
        std::ofstream(m_folder / "talvern" / "settings.reg", std::ios::binary)
            << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n\"Port\"=dword:00000002\r\n";
    }
    void TearDown() override {
        if (m_oldXdg)
            ::setenv("XDG_CONFIG_HOME", m_oldXdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_folder);
    }
    std::string fileText() const {
        std::ifstream in(settings::SettingsStore::defaultFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_folder;
    std::optional<std::string> m_oldXdg;
};

TEST_F(SerialConfigStoreTest, SaveThenLoadThroughTheSettingsFile) {
    ASSERT_EQ(settings::SettingsStore::defaultFile(), m_folder / "talvern" / "settings.reg");
    // Both components use this one store, so what one saves the other loads from the same file.
    settings::SerialConfigStore store(settings::SettingsStore(settings::SettingsStore::defaultFile()));

    TspComm saving;
    saving.SetConfigStore(&store);
    saving.SetComPortNo(3);
    saving.SetBaudRate(19200);
    saving.SetParity(TParity::pEven);
    saving.SetByteSize(7);
    saving.SetTimeoutRead(40);
    saving.SetTimeoutWrite(250);
    saving.SaveConfig("HKEY_CURRENT_USER", "Software\\Talvern\\Serial", "PortSetup");

    const std::string text = fileText();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Talvern\\Serial]"), std::string::npos) << text;
    // The port setup is stored as one binary value under the given key, next to the untouched
    // Port.
    EXPECT_NE(text.find("\"PortSetup\"=hex:03,1c,00,00,00,00,4b,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Port\"=dword:00000002"), std::string::npos) << text; // other keys kept

    TspComm loading;
    LogCapture log;
    loading.SetLog(&log);
    loading.SetConfigStore(&store);
    loading.LoadConfig("HKEY_CURRENT_USER", "Software\\Talvern\\Serial", "PortSetup");
    EXPECT_EQ(loading.ComPortNo(), 3);
    EXPECT_EQ(loading.BaudRate(), 19200u);
    EXPECT_EQ(loading.Parity(), TParity::pEven);
    EXPECT_EQ(loading.ByteSize(), 7);
    EXPECT_EQ(loading.TimeoutRead(), 40u);
    EXPECT_EQ(loading.TimeoutWrite(), 250u);
    // The whole TDCB line record compares byte for byte, not only the fields read through getters.
    EXPECT_EQ(std::memcmp(&saving.LineRecord(), &loading.LineRecord(), sizeof(TDCB)), 0);
    // Loading logs exactly one line.
    EXPECT_EQ(log.lines, std::vector<std::string>{"spComm: Configuration was loaded"});
}

TEST_F(SerialConfigStoreTest, AMissingValueChangesNothingAndAnotherRootIsAnError) {
    settings::SerialConfigStore store(settings::SettingsStore(settings::SettingsStore::defaultFile()));
    TspComm comm;
    comm.SetConfigStore(&store);
    comm.SetBaudRate(4800);
    // HKCU is taken as HKEY_CURRENT_USER, since the call creates that section. With no PortSetup
    // value stored, the rate set before stays 4800.
    comm.LoadConfig("HKCU", "Software\\Talvern\\Serial", "PortSetup");
    EXPECT_EQ(comm.BaudRate(), 4800u);
    // Opening creates the key, as the registry would.
    EXPECT_NE(fileText().find("[HKEY_CURRENT_USER\\Software\\Talvern\\Serial]"), std::string::npos);

    // HKEY_LOCAL_MACHINE is refused with SerialError on save and on load alike.
    EXPECT_THROW(comm.SaveConfig("HKEY_LOCAL_MACHINE", "Software\\Talvern", "PortSetup"), SerialError);
    EXPECT_THROW(comm.LoadConfig("HKEY_LOCAL_MACHINE", "Software\\Talvern", "PortSetup"), SerialError);
}

} // namespace
