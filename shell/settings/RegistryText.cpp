/*
 * Reads and writes the REGEDIT4 text form of registry keys, so a settings file can be edited
 * without disturbing what it does not change. parse keeps blank and comment lines as they are, in
 * the preamble or in the section they follow. It turns each value line, with its hex continuations
 * joined, into a RegistryValue through Parser, which throws SettingsFileError with the file and
 * line. serialize writes each line's raw text back unless setValue marked it changed, in which
 * case formatValue renders it anew. Key and value names match without regard to ASCII case.
 */
#include "RegistryText.h"

#include "SettingsError.h"

#include <algorithm>
#include <cstdio>

namespace talvern::shell::settings {

namespace {

constexpr const char* kHeader = "REGEDIT4";
constexpr const char* kUnicodeHeader = "Windows Registry Editor Version 5.00";
// Hex lines are wrapped once adding another "xx," would pass this width.
constexpr std::size_t kHexLineWidth = 76;

// Only ASCII letters are folded; every other byte, UTF-8 sequences included, must match exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Strips blanks and tabs only; a line holding nothing else trims to empty.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Blank lines and lines whose first non-blank character is a semicolon are kept as they stand and
// never parsed.
bool isIgnorable(const std::string& line) {
    const std::string t = trim(line);
    return t.empty() || t[0] == ';';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escapes only backslash and double quote, the two escapes readQuoted undoes, so readQuoted reads
// back on one line the text quote wrote.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted string starting at pos (which holds the opening quote); advances pos past the
// closing quote. Only \\ and \" are escapes in REGEDIT4 text.
std::optional<std::string> readQuoted(const std::string& s, std::size_t& pos) {
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash before any other character is kept as an ordinary character: "a\b" reads as
        // a\b.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    // No closing quote before the end of the text means the string is unterminated.
    return std::nullopt;
}

// Parser carries only the file name, so fail can report it together with a line number; it keeps
// nothing between values.
class Parser {
public:
    Parser(const std::string& fileName) : m_file(fileName) {}

    [[noreturn]] void fail(int line, const std::string& reason) const { throw SettingsFileError(m_file, line, reason); }

    std::vector<std::uint8_t> parseHexBytes(const std::string& data, int line) const {
        std::vector<std::uint8_t> bytes;
        std::string compact;
        for (char c : data)
            if (c != ' ' && c != '\t')
                compact += c;
        // A hex value with no bytes, such as hex:, gives an empty vector.
        if (compact.empty())
            return bytes;
        // The compacted data must be pairs of hex digits separated by single commas: "01,ab" gives
        // {0x01, 0xab}, while "01,", "1" or "0102" fails.
        std::size_t pos = 0;
        while (true) {
            if (pos + 2 > compact.size() || hexDigit(compact[pos]) < 0 || hexDigit(compact[pos + 1]) < 0)
                fail(line, "błędne dane szesnastkowe");
            bytes.push_back(static_cast<std::uint8_t>(hexDigit(compact[pos]) * 16 + hexDigit(compact[pos + 1])));
            pos += 2;
            if (pos == compact.size())
                return bytes;
            if (compact[pos] != ',' || pos + 1 == compact.size())
                fail(line, "błędne dane szesnastkowe");
            ++pos;
        }
    }

    RegistryValue parseValue(const std::string& text, int line) const {
        RegistryValue value;
        std::size_t pos = 0;
        // An @ names the key's default value, whose name stays empty; formatValue writes an empty
        // name back as @.
        if (text[0] == '@') {
            pos = 1;
        } else {
            auto name = readQuoted(text, pos);
            if (!name)
                fail(line, "nazwa wartości musi stać w cudzysłowie");
            value.name = *name;
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size() || text[pos] != '=')
            fail(line, "po nazwie wartości brak znaku '='");
        const std::string data = trim(text.substr(pos + 1));
        // A value of - would delete the value on import, and the settings file refuses it.
        if (data == "-")
            fail(line, "usuwanie wartości nie jest dozwolone w pliku ustawień");
        if (!data.empty() && data[0] == '"') {
            std::size_t end = 0;
            auto s = readQuoted(data, end);
            // Nothing but blanks may follow the closing quote.
            if (!s || !trim(data.substr(end)).empty())
                fail(line, "błędna wartość tekstowa");
            value.kind = ValueKind::Text;
            value.text = *s;
            return value;
        }
        if (data.rfind("dword:", 0) == 0) {
            const std::string digits = data.substr(6);
            // One to eight hex digits always fit 32 bits, so stoul stays in range here: dword:ff
            // gives 255.
            if (digits.empty() || digits.size() > 8 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; }))
                fail(line, "wartość dword wymaga od jednej do ośmiu cyfr szesnastkowych");
            value.kind = ValueKind::Integer;
            value.integer = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
            return value;
        }
        std::size_t colon = std::string::npos;
        if (data.rfind("hex:", 0) == 0) {
            // A hexType of -1 marks plain hex:, so formatValue writes hex: again rather than
            // hex(..):.
            value.hexType = -1;
            colon = 3;
        } else if (data.rfind("hex(", 0) == 0) {
            const auto close = data.find("):");
            // A close of 4 means hex(): with no type digits.
            if (close == std::string::npos || close == 4)
                fail(line, "błędny typ wartości hex(..)");
            int type = 0;
            for (std::size_t i = 4; i < close; ++i) {
                const int d = hexDigit(data[i]);
                if (d < 0 || type > 0xfffffff)
                    fail(line, "błędny typ wartości hex(..)");
                type = type * 16 + d;
            }
            value.hexType = type;
            // colon points at the ':' so the bytes start after it: for "hex(7):00", close is 5 and
            // the bytes read are "00".
            colon = close + 1;
        } else {
            fail(line, "nieznany typ wartości (oczekiwano \"tekstu\", dword: lub hex:)");
        }
        value.kind = ValueKind::Binary;
        value.bytes = parseHexBytes(data.substr(colon + 1), line);
        return value;
    }

private:
    std::string m_file;
};

} // namespace

// Compares everything but the name, so setValue can tell a write of the same data from a new one.
bool RegistryValue::sameData(const RegistryValue& other) const {
    return kind == other.kind && text == other.text && integer == other.integer && bytes == other.bytes &&
           hexType == other.hexType;
}

RegistryValue RegistryValue::makeText(std::string name, std::string text) {
    RegistryValue v;
    v.name = std::move(name);
    v.kind = ValueKind::Text;
    v.text = std::move(text);
    return v;
}

RegistryValue RegistryValue::makeInteger(std::string name, std::uint32_t value) {
    RegistryValue v;
    v.name = std::move(name);
    v.kind = ValueKind::Integer;
    v.integer = value;
    return v;
}

RegistryValue RegistryValue::makeBinary(std::string name, std::vector<std::uint8_t> bytes) {
    RegistryValue v;
    v.name = std::move(name);
    v.kind = ValueKind::Binary;
    v.bytes = std::move(bytes);
    return v;
}

// A new document starts with the REGEDIT4 header and a blank line; parse clears this preamble
// before reading.
RegistryDocument::RegistryDocument() : m_preamble{kHeader, ""} {}

namespace {

// The text's lines without their ends, and the line end it uses (CR LF unless every line ends in LF alone).
struct SplitText {
    // Each line has its LF and any CR before it removed; a text ending in a line end adds no empty
    // last line.
    std::vector<std::string> lines;
    std::string eol;
    bool endsWithEol = true;
};

SplitText splitLines(const std::string& text) {
    SplitText split;
    std::size_t start = 0;
    bool sawCr = false, sawLf = false;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size())
                split.lines.push_back(text.substr(start));
            break;
        }
        sawLf = true;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            sawCr = true;
        }
        split.lines.push_back(std::move(line));
        start = end + 1;
    }
    // A text with only LF endings keeps LF; mixed endings, CR LF only or no line ends at all give
    // CR LF.
    split.eol = (sawLf && !sawCr) ? "\n" : "\r\n";
    // An empty text counts as ending in a line end.
    split.endsWithEol = text.empty() || text.back() == '\n';
    return split;
}

} // namespace

RegistryDocument RegistryDocument::parse(const std::string& text, const std::string& fileName) {
    Parser parser(fileName);
    RegistryDocument doc;
    // readHeader fills the preamble from the file itself, so the default one is dropped first.
    doc.m_preamble.clear();
    const SplitText split = splitLines(text);
    const std::vector<std::string>& lines = split.lines;
    doc.m_eol = split.eol;
    doc.m_endsWithEol = split.endsWithEol;

    std::size_t i = doc.readHeader(lines, fileName);
    Section* current = nullptr;
    while (i < lines.size()) {
        const int lineNumber = static_cast<int>(i + 1);
        const std::string& raw = lines[i];
        const std::string t = trim(raw);
        // Ignorable lines keep their place: before the first key they join the preamble, after it
        // the current section.
        if (isIgnorable(raw)) {
            if (current)
                current->lines.push_back({{raw}, std::nullopt, false});
            else
                doc.m_preamble.push_back(raw);
            ++i;
        } else if (t[0] == '[') {
            current = &doc.addSection(t, raw, lineNumber, fileName);
            ++i;
        } else {
            if (!current)
                parser.fail(lineNumber, "wartość przed pierwszym wierszem [klucza]");
            // addValue may consume several lines, so it returns the index of the next unread one.
            i = addValue(*current, lines, i, fileName);
        }
    }
    return doc;
}

std::size_t RegistryDocument::readHeader(const std::vector<std::string>& lines, const std::string& fileName) {
    std::size_t i = 0;
    // Blank lines before the header are kept, but comment lines are not, so a ";x" line before the
    // header fails.
    while (i < lines.size() && trim(lines[i]).empty())
        m_preamble.push_back(lines[i++]);
    if (i == lines.size() || (trim(lines[i]) != kHeader && trim(lines[i]) != kUnicodeHeader))
        Parser(fileName).fail(static_cast<int>(i + 1),
                              std::string("pierwszy wiersz musi brzmieć ") + kHeader + " lub " + kUnicodeHeader);
    // m_unicode records which header was read, and the header line itself is kept verbatim in the
    // preamble for serialize.
    m_unicode = trim(lines[i]) == kUnicodeHeader;
    m_preamble.push_back(lines[i++]);
    return i;
}

RegistryDocument::Section& RegistryDocument::addSection(const std::string& trimmed, const std::string& raw,
                                                        int lineNumber, const std::string& fileName) {
    const Parser parser(fileName);
    // At least one character must stand between the brackets: "[]" fails, and "[a]" gives the path
    // a.
    if (trimmed.back() != ']' || trimmed.size() < 3)
        parser.fail(lineNumber, "wiersz klucza musi kończyć się znakiem ']'");
    const std::string path = trimmed.substr(1, trimmed.size() - 2);
    if (path[0] == '-')
        parser.fail(lineNumber, "usuwanie klucza nie jest dozwolone w pliku ustawień");
    // Keys are compared without ASCII case, so [A] and [a] count as duplicates.
    if (findSection(path))
        parser.fail(lineNumber, "klucz [" + path + "] występuje dwa razy");
    m_sections.push_back({path, raw, {}});
    return m_sections.back();
}

std::size_t RegistryDocument::addValue(Section& section, const std::vector<std::string>& lines, std::size_t i,
                                       const std::string& fileName) {
    const Parser parser(fileName);
    const int lineNumber = static_cast<int>(i + 1);
    // A hexadecimal value may continue over the following lines, each ending in a backslash.
    Line line;
    std::string joined = trim(lines[i]);
    line.raw.push_back(lines[i]);
    ++i;
    while (!joined.empty() && joined.back() == '\\' && joined.find("=hex") != std::string::npos) {
        joined.pop_back();
        if (i == lines.size())
            parser.fail(lineNumber, "wartość ciągnie się poza koniec pliku");
        line.raw.push_back(lines[i]);
        joined += trim(lines[i]);
        ++i;
    }
    // Errors in a joined value are reported at its first line.
    RegistryValue value = parser.parseValue(joined, lineNumber);
    // A later line for the same name replaces the earlier one, as an import would.
    auto same = std::find_if(section.lines.begin(), section.lines.end(),
                             [&](const Line& l) { return l.value && equalsIgnoringCase(l.value->name, value.name); });
    // The earlier line is removed with its raw text, so serialize writes only the later one.
    if (same != section.lines.end())
        section.lines.erase(same);
    line.value = std::move(value);
    section.lines.push_back(std::move(line));
    return i;
}

std::string RegistryDocument::serialize() const {
    std::string out;
    for (const auto& l : m_preamble)
        out += l + m_eol;
    for (const auto& section : m_sections) {
        out += section.header + m_eol;
        for (const auto& line : section.lines) {
            // Unchanged lines are written exactly as read, continuations and spacing included.
            const auto text = line.changed ? formatValue(*line.value) : line.raw;
            for (const auto& l : text)
                out += l + m_eol;
        }
    }
    // A file read without a line end after its last line is written back the same way until a
    // change; changed text always ends with one (an import may skip a last line that has none).
    if (!m_endsWithEol && out.size() >= m_eol.size())
        out.resize(out.size() - m_eol.size());
    return out;
}

RegistryDocument::Section* RegistryDocument::findSection(const std::string& path) {
    for (auto& s : m_sections)
        if (equalsIgnoringCase(s.path, path))
            return &s;
    return nullptr;
}

const RegistryDocument::Section* RegistryDocument::findSection(const std::string& path) const {
    return const_cast<RegistryDocument*>(this)->findSection(path);
}

bool RegistryDocument::hasKey(const std::string& path) const {
    return findSection(path) != nullptr;
}

void RegistryDocument::addKey(const std::string& path) {
    if (findSection(path))
        return;
    // Adding a key changes the file, so the text will end with a line end.
    m_endsWithEol = true;
    // Keep one blank line between keys, as an export has.
    if (m_sections.empty()) {
        if (m_preamble.empty() || !trim(m_preamble.back()).empty())
            m_preamble.push_back("");
    } else {
        auto& last = m_sections.back();
        // A section ends blank when its last line is a non-value line that trims to empty; a
        // comment line does not count.
        const bool endsBlank =
            !last.lines.empty() && !last.lines.back().value && trim(last.lines.back().raw[0]).empty();
        if (!endsBlank)
            last.lines.push_back({{""}, std::nullopt, false});
    }
    // The new key gets its own closing blank line, so setValue puts values before it and a later
    // key finds it already blank.
    m_sections.push_back({path, "[" + path + "]", {{{""}, std::nullopt, false}}});
}

const RegistryValue* RegistryDocument::value(const std::string& path, const std::string& name) const {
    const Section* section = findSection(path);
    if (!section)
        return nullptr;
    for (const auto& line : section->lines)
        if (line.value && equalsIgnoringCase(line.value->name, name))
            return &*line.value;
    return nullptr;
}

// Returns false only when the key is missing, because setValue never creates a key; a new key
// needs addKey first.
bool RegistryDocument::setValue(const std::string& path, const RegistryValue& value) {
    Section* section = findSection(path);
    if (!section)
        return false;
    for (auto& line : section->lines) {
        if (line.value && equalsIgnoringCase(line.value->name, value.name)) {
            // The same value again keeps its line as read, so writing back what was read changes
            // no byte of the file.
            if (line.value->sameData(value))
                return true;
            // The name is kept as spelled in the file, so writing "PORT" over "Port" changes only
            // the data.
            const std::string keptName = line.value->name;
            line.value = value;
            line.value->name = keptName;
            line.changed = true;
            m_endsWithEol = true;
            return true;
        }
    }
    // A new value goes after the key's last value, ahead of the blank line that closes the key.
    auto lastValue =
        std::find_if(section->lines.rbegin(), section->lines.rend(), [](const Line& l) { return l.value.has_value(); });
    // lastValue.base() points just past the last value line; with no values, the new line goes
    // first, ahead of any blank or comment lines.
    auto at = lastValue == section->lines.rend() ? section->lines.begin() : lastValue.base();
    // The raw text stays empty because changed lines are always written through formatValue.
    section->lines.insert(at, Line{{}, value, true});
    m_endsWithEol = true;
    return true;
}

std::vector<std::string> formatValue(const RegistryValue& value) {
    const std::string name = value.name.empty() ? "@" : quote(value.name);
    switch (value.kind) {
    case ValueKind::Text:
        return {name + "=" + quote(value.text)};
    case ValueKind::Integer: {
        char digits[9];
        // A dword is always written as eight lowercase hex digits: 255 becomes dword:000000ff.
        std::snprintf(digits, sizeof digits, "%08x", value.integer);
        return {name + "=dword:" + digits};
    }
    case ValueKind::Binary:
        break;
    }
    std::string first = name + "=";
    if (value.hexType < 0) {
        first += "hex:";
    } else {
        char type[16];
        // The type is written in hex without padding, so a hexType of 7 gives hex(7):.
        std::snprintf(type, sizeof type, "hex(%x):", value.hexType);
        first += type;
    }
    std::vector<std::string> lines{first};
    for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", value.bytes[i]);
        const bool last = i + 1 == value.bytes.size();
        // Wrap like an export does: a trailing backslash, the next line indented by two blanks.
        if (lines.back().size() + 3 > kHexLineWidth && !last) {
            lines.back() += "\\";
            lines.push_back("  ");
        }
        lines.back() += byte;
        if (!last)
            lines.back() += ",";
    }
    return lines;
}

} // namespace talvern::shell::settings
