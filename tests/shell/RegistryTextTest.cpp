// The REGEDIT4 text form: what it accepts, what it refuses (and on which line), and that a change
// of one value leaves every other line of a carried-over file exactly as it was.

#include "RegistryText.h"
#include "SettingsError.h"

#include <gtest/gtest.h>

using namespace talvern::shell;

using namespace talvern::shell::settings;

namespace {

// Parses REGEDIT4 and version 5 text into a RegistryDocument, then checks lookups, edits through
// setValue and addKey, and serialize's output against exact expected strings. Most tests parse,
// edit and serialize, so each edit is checked by the text it leaves behind. Key and value names
// are matched without regard to case. Malformed input must throw SettingsFileError, which carries
// the file name given to parse and the 1-based line of the fault.
const std::string kKey = "HKEY_CURRENT_USER\\SoftwareRegQ5";

// Holds a comment line, a hex value continued with a backslash onto an indented line, and a second
// key with a default value and escaped quotes, so a byte-for-byte round trip covers each of these
// forms.
const std::string kWindowsExport = "REGEDIT4\r\n"
                                   "\r\n"
                                   "[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n"
                                   "\"Port\"=dword:00000002\r\n"
                                   "; kept by the site\r\n"
                                   "\"sys_nr\"=\"77\"\r\n"
                                   "\"blob\"=hex:01,02,\\\r\n"
                                   "  03,04\r\n"
                                   "\r\n"
                                   "[HKEY_CURRENT_USER\\Other]\r\n"
                                   "@=\"x \\\"quoted\\\" \\\\ y\"\r\n"
                                   "\r\n";

TEST(RegistryText, ReadsAWindowsExport) {
    const auto doc = RegistryDocument::parse(kWindowsExport, "settings.reg");
    // The lower-case key name still finds the mixed-case key, and "port" finds "Port" below.
    ASSERT_TRUE(doc.hasKey("hkey_current_user\\softwareregq5"));
    EXPECT_EQ(doc.value(kKey, "port")->integer, 2u);
    EXPECT_EQ(doc.value(kKey, "sys_nr")->text, "77");
    // The continuation line is joined, so "01,02,\" and "03,04" give four bytes.
    EXPECT_EQ(doc.value(kKey, "blob")->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(doc.value("HKEY_CURRENT_USER\\Other", "")->text, "x \"quoted\" \\ y");
    // An absent value gives nullptr, not an exception.
    EXPECT_EQ(doc.value(kKey, "admin"), nullptr);
    EXPECT_EQ(doc.serialize(), kWindowsExport);
}

TEST(RegistryText, ChangingOneValueKeepsEveryOtherLine) {
    auto doc = RegistryDocument::parse(kWindowsExport, "settings.reg");
    // "SYS_NR" matches the existing "sys_nr", and the expected text keeps the file's lower-case
    // spelling of the name.
    ASSERT_TRUE(doc.setValue(kKey, RegistryValue::makeText("SYS_NR", "78")));
    ASSERT_TRUE(doc.setValue(kKey, RegistryValue::makeText("admin", "5")));
    std::string expected = kWindowsExport;
    // 13 is the length of "sys_nr"="77" with its quotes, and the 9 below is the length of "
    // 03,04\r\n", so "admin" lands right after the continuation line.
    expected.replace(expected.find("\"sys_nr\"=\"77\""), 13, "\"sys_nr\"=\"78\"");
    // A new value goes after the key's last value, before the blank line that ends the key.
    expected.insert(expected.find("  03,04\r\n") + 9, "\"admin\"=\"5\"\r\n");
    EXPECT_EQ(doc.serialize(), expected);
    // setValue does not create a key: on a missing key it returns false, and only addKey adds one.
    EXPECT_FALSE(doc.setValue("HKEY_CURRENT_USER\\Missing", RegistryValue::makeText("a", "b")));
}

TEST(RegistryText, NewDocumentHasTheExportForm) {
    RegistryDocument doc;
    doc.addKey(kKey);
    doc.setValue(kKey, RegistryValue::makeInteger("Port", 1));
    doc.setValue(kKey, RegistryValue::makeText("sys_nr", "1"));
    // A fresh document gets the REGEDIT4 header and a blank line, each key ends with a blank line,
    // and a dword is written as eight hex digits.
    EXPECT_EQ(doc.serialize(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n\"Port\"=dword:00000001\r\n"
                               "\"sys_nr\"=\"1\"\r\n\r\n");
    doc.addKey("HKEY_CURRENT_USER\\Second");
    // 32 is the length of the blank line that ends the first key plus
    // "[HKEY_CURRENT_USER\Second]", its line end and its own closing blank line.
    EXPECT_EQ(doc.serialize().substr(doc.serialize().size() - 32), "\r\n[HKEY_CURRENT_USER\\Second]\r\n\r\n");
}

TEST(RegistryText, FormatsEveryKindAndReadsItBack) {
    // 49 bytes are enough to force wrapped continuation lines, and i * 7 wraps past 255 (48 * 7 =
    // 336 becomes 80).
    std::vector<std::uint8_t> long_(49);
    for (std::size_t i = 0; i < long_.size(); ++i)
        long_[i] = static_cast<std::uint8_t>(i * 7);
    RegistryValue expand = RegistryValue::makeBinary("e", {'a', 0});
    // hexType 2 is written as "hex(2):", and the bytes 'a' and 0 are written as 61,00.
    expand.hexType = 2;
    const std::vector<RegistryValue> values = {
        RegistryValue::makeText("quote\"and\\slash", "a \"b\" \\c\\"),
        RegistryValue::makeText("empty", ""),
        RegistryValue::makeInteger("negative", 0xFFFFFFFBu),
        RegistryValue::makeBinary("short", {0xAB}),
        RegistryValue::makeBinary("none", {}),
        RegistryValue::makeBinary("long", long_),
        expand,
    };
    RegistryDocument doc;
    doc.addKey(kKey);
    for (const auto& v : values)
        doc.setValue(kKey, v);
    const std::string text = doc.serialize();
    for (const auto& line : std::vector<std::string>{"\"negative\"=dword:fffffffb", "\"short\"=hex:ab",
                                                     "\"none\"=hex:", "\"e\"=hex(2):61,00",
                                                     "\"quote\\\"and\\\\slash\"=\"a \\\"b\\\" \\\\c\\\\\""})
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line;
    // Walks the text one CRLF-ended line at a time, which works because serialize ends the text
    // with a line end.
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        EXPECT_LE(end - start, 80u) << "lines wrap like an export";
        start = end + 2;
    }
    // Reading the output back must restore the kind, text, integer, bytes and hexType of each
    // value.
    const auto back = RegistryDocument::parse(text, "x");
    for (const auto& v : values) {
        const RegistryValue* read = back.value(kKey, v.name);
        ASSERT_NE(read, nullptr) << v.name;
        EXPECT_EQ(read->kind, v.kind);
        EXPECT_EQ(read->text, v.text);
        EXPECT_EQ(read->integer, v.integer);
        EXPECT_EQ(read->bytes, v.bytes);
        EXPECT_EQ(read->hexType, v.hexType);
    }
}

TEST(RegistryText, AcceptsUnixLineEndsAndKeepsThem) {
    // A dword shorter than eight digits is accepted, and LF line ends are kept when the value is
    // rewritten.
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\n\"Port\"=dword:3\n";
    auto doc = RegistryDocument::parse(text, "x");
    EXPECT_EQ(doc.value(kKey, "Port")->integer, 3u);
    doc.setValue(kKey, RegistryValue::makeInteger("Port", 4));
    // The changed dword is padded to eight digits, while the untouched lines keep their LF ends.
    EXPECT_EQ(doc.serialize(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\SoftwareRegQ5]\n\"Port\"=dword:00000004\n");
}

TEST(RegistryText, ReadsAVersion5ExportAndKeepsItsHeader) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n" + ("[" + kKey + "]\r\n") +
                             "\"admin\"=\"Zażółć\"\r\n\"Port\"=dword:00000003\r\n\r\n";
    auto doc = RegistryDocument::parse(text, "x");
    // The version 5 header sets isUnicodeExport, and its UTF-8 text is read as it stands.
    EXPECT_TRUE(doc.isUnicodeExport());
    EXPECT_FALSE(RegistryDocument::parse(kWindowsExport, "x").isUnicodeExport());
    EXPECT_EQ(doc.value(kKey, "admin")->text, "Zażółć");
    doc.setValue(kKey, RegistryValue::makeInteger("Port", 4));
    std::string expected = text;
    // 14 is the length of "dword:00000003", and the version 5 header must survive serialize.
    expected.replace(expected.find("dword:00000003"), 14, "dword:00000004");
    EXPECT_EQ(doc.serialize(), expected);
}

TEST(RegistryText, WritingBackWhatWasReadChangesNothing) {
    // A value set to what it holds keeps its own spelling, and a file without a line end after its
    // last line keeps that too until something changes.
    const std::string text = "REGEDIT4\r\n" + ("[" + kKey + "]\r\n") + "\"Port\"=dword:2\r\n\"admin\"=\"9\"";
    auto doc = RegistryDocument::parse(text, "x");
    // Setting the value it already holds, even under a differently cased name, keeps the short
    // "dword:2" spelling.
    doc.setValue(kKey, RegistryValue::makeInteger("port", 2));
    doc.setValue(kKey, RegistryValue::makeText("ADMIN", "9"));
    EXPECT_EQ(doc.serialize(), text);
    doc.setValue(kKey, RegistryValue::makeText("admin", "5"));
    // Once the last value changes, its line gets a line end.
    EXPECT_EQ(doc.serialize(), "REGEDIT4\r\n" + ("[" + kKey + "]\r\n") + "\"Port\"=dword:2\r\n\"admin\"=\"5\"\r\n");
}

// what names the case and becomes its test name, and line is the 1-based line the error must
// report.
struct Malformed {
    const char* what;
    std::string text;
    int line;
};

class RegistryTextMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(RegistryTextMalformed, NamesTheFileAndTheLine) {
    const auto& c = GetParam();
    try {
        RegistryDocument::parse(c.text, "/somewhere/settings.reg");
        FAIL() << "accepted: " << c.what;
    } catch (const SettingsFileError& e) {
        // Both the line() accessor and the message must give the line, and the message must also
        // name the file.
        EXPECT_EQ(e.line(), c.line) << e.what();
        const std::string text = e.what();
        EXPECT_NE(text.find("/somewhere/settings.reg"), std::string::npos) << text;
        EXPECT_NE(text.find("wiersz " + std::to_string(c.line)), std::string::npos) << text;
    }
}

// K is a key header line that the malformed cases are built from.
const std::string K = "[HKEY_CURRENT_USER\\SoftwareRegQ5]\r\n";

INSTANTIATE_TEST_SUITE_P(Cases, RegistryTextMalformed,
                         testing::Values(Malformed{"empty file", "", 1}, Malformed{"no header", "\r\n" + K, 2},
                                         Malformed{"another header", "Windows Registry Editor Version 4.00\r\n", 1},
                                         Malformed{"value before key", "REGEDIT4\r\n\"a\"=\"b\"\r\n", 2},
                                         Malformed{"unterminated key", "REGEDIT4\r\n[HKEY_CURRENT_USER\r\n", 2},
                                         Malformed{"unquoted name", "REGEDIT4\r\n" + K + "a=\"b\"\r\n", 3},
                                         Malformed{"no equals", "REGEDIT4\r\n" + K + "\"a\" \"b\"\r\n", 3},
                                         Malformed{"unterminated text", "REGEDIT4\r\n" + K + "\"a\"=\"b\r\n", 3},
                                         Malformed{"text then junk", "REGEDIT4\r\n" + K + "\"a\"=\"b\" c\r\n", 3},
                                         Malformed{"dword too long",
                                                   "REGEDIT4\r\n" + K + "\"Port\"=dword:000000001\r\n", 3},
                                         Malformed{"dword not hex", "REGEDIT4\r\n" + K + "\"Port\"=dword:1g\r\n", 3},
                                         Malformed{"dword empty", "REGEDIT4\r\n" + K + "\"Port\"=dword:\r\n", 3},
                                         Malformed{"hex odd", "REGEDIT4\r\n" + K + "\"b\"=hex:1,02\r\n", 3},
                                         Malformed{"hex trailing comma", "REGEDIT4\r\n" + K + "\"b\"=hex:01,\r\n", 3},
                                         Malformed{"hex past end", "REGEDIT4\r\n" + K + "\r\n\"b\"=hex:01,\\\r\n", 4},
                                         Malformed{"bad hex type", "REGEDIT4\r\n" + K + "\"b\"=hex(z):01\r\n", 3},
                                         Malformed{"unknown type", "REGEDIT4\r\n" + K + "\"b\"=qword:01\r\n", 3},
                                         Malformed{"delete value", "REGEDIT4\r\n" + K + "\"b\"=-\r\n", 3},
                                         Malformed{"delete key", "REGEDIT4\r\n[-HKEY_CURRENT_USER\\X]\r\n", 2},
                                         Malformed{"key twice", "REGEDIT4\r\n" + K + "\r\n" + K, 4}),
                         [](const testing::TestParamInfo<Malformed>& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // "empty file" becomes "empty_file".
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
