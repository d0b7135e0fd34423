/*
 * Converts table text between a code page and UTF-8 through iconv. The constructor opens one
 * converter each way, closing the first if the second cannot be opened. It then runs each byte
 * 0x80–0xFF once through the to-UTF-8 converter, keeping the result as a string and packed into a
 * fixed-size Utf8Char, and records the longest packed length. When m_singleByte is set, toUtf8
 * uses that table and does not call iconv. fromUtf8 always calls iconv and throws DbfError, with
 * an English and a Polish message, on text it cannot convert. Text that is all ASCII is returned
 * unchanged in both directions.
 */
#include "CodePage.h"

#include "DbfError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace talvern::db::engine {
namespace {

// iconv_open reports failure as (iconv_t)-1, which is turned into a DbfError naming both charsets,
// so a returned descriptor is always open.
iconv_t openConverter(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw DbfError("Text conversion from " + from + " to " + to + " is not available");
    }
    return cd;
}

// Empty input counts as ASCII, so both conversions return an empty string for it.
bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// The length comes from the lead byte alone: 0xF0 and above gives four, 0xE0 three, 0xC0 two,
// anything else one. For example, C5 82 gives two bytes. substr clips at the end of the view, so a
// cut-off sequence returns only what is there.
std::string firstCharacter(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    std::size_t len = 1;
    auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead >= 0xF0) {
        len = 4;
    } else if (lead >= 0xE0) {
        len = 3;
    } else if (lead >= 0xC0) {
        len = 2;
    }
    return std::string(utf8.substr(0, len));
}

} // namespace

CodePage::CodePage(std::string charset)
    : m_charset(std::move(charset)), m_toUtf8(openConverter("UTF-8", m_charset)), m_fromUtf8(nullptr) {
    try {
        m_fromUtf8 = openConverter(m_charset, "UTF-8");
    } catch (...) {
        iconv_close(static_cast<iconv_t>(m_toUtf8));
        throw;
    }
    // Every code page a table can name is single-byte: learn its upper half from iconv once.
    m_singleByte = true;
    auto cd = static_cast<iconv_t>(m_toUtf8);
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        // Resetting the shift state before each byte keeps one byte's failure from carrying into
        // the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            m_highBytes[b - 0x80] = "\xEF\xBF\xBD"; // unassigned in this code page
        } else {
            m_highBytes[b - 0x80].assign(out, static_cast<std::size_t>(outPtr - out));
        }
        const std::string& utf8 = m_highBytes[b - 0x80];
        Utf8Char& packed = m_highChars[static_cast<std::size_t>(b - 0x80)];
        // copy stops at sizeof packed.bytes, and length is clamped the same way, so it never
        // counts more bytes than were copied.
        utf8.copy(packed.bytes, sizeof packed.bytes);
        packed.length = static_cast<std::uint8_t>(std::min(utf8.size(), sizeof packed.bytes));
        m_longestHigh = std::max<std::size_t>(m_longestHigh, packed.length);
    }
}

CodePage::~CodePage() {
    iconv_close(static_cast<iconv_t>(m_toUtf8));
    iconv_close(static_cast<iconv_t>(m_fromUtf8));
}

std::string CodePage::toUtf8(std::string_view bytes) const {
    if (isAscii(bytes)) {
        return std::string(bytes);
    }
    if (m_singleByte) {
        // Written into room for the longest characters, then copied at its own length: every name and text
        // field of a table with Polish letters comes through here, and most fit the stack.
        const std::size_t room = bytes.size() * m_longestHigh + sizeof(Utf8Char::bytes);
        char small[512];
        std::string large;
        // Output that may not fit in 512 bytes goes into a heap string sized to room instead.
        char* const from = room <= sizeof small ? small : (large.resize(room), large.data());
        char* to = from;
        for (const unsigned char c : bytes) {
            if (c < 0x80) {
                *to++ = static_cast<char>(c);
            } else {
                const Utf8Char& utf8 = m_highChars[c - 0x80];
                std::memcpy(to, utf8.bytes, sizeof utf8.bytes);
                to += utf8.length;
            }
        }
        if (from == small) {
            return std::string(small, static_cast<std::size_t>(to - small));
        }
        large.resize(static_cast<std::size_t>(to - from));
        return large;
    }
    auto cd = static_cast<iconv_t>(m_toUtf8);
    // The converter is kept between calls, so its state is reset before each conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(bytes.size() * 2);
    char buffer[256];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // iconv stops with E2BIG once the 256-byte buffer fills. What it wrote is appended, and
        // the next pass resumes where `in` was left.
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An unassigned byte of the code page: show the replacement character and go on.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string CodePage::fromUtf8(std::string_view text) const {
    if (isAscii(text)) {
        return std::string(text);
    }
    auto cd = static_cast<iconv_t>(m_fromUtf8);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(text.size());
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A failing lead byte of 0xC0 or above is reported as a character the code page cannot
            // hold, quoting it through firstCharacter. Any other failure, such as a stray
            // continuation byte, is reported as invalid UTF-8.
            if (errno == EILSEQ && static_cast<unsigned char>(*in) >= 0xC0) {
                const std::string character = firstCharacter(std::string_view(in, inLeft));
                throw DbfError("The character \"" + character + "\" cannot be stored in a " + m_charset + " table",
                               "Znaku „" + character + "” nie można zapisać w tabeli o stronie kodowej " + m_charset +
                                   ".");
            }
            throw DbfError("The text is not valid UTF-8",
                           "Tekst zawiera nieprawidłowe znaki (niepoprawny zapis UTF-8).");
        }
    }
    return out;
}

// Maps a language driver byte to an iconv charset name. 0x03 and 0x57 both give WINDOWS-1252, and
// any byte not listed gives WINDOWS-1250.
std::string CodePage::charsetForLanguageDriver(std::uint8_t driver) {
    switch (driver) {
    case 0x01:
        return "CP437";
    case 0x02:
        return "CP850";
    case 0x03:
        return "WINDOWS-1252";
    case 0x57:
        return "WINDOWS-1252";
    case 0x64:
        return "CP852";
    case 0x65:
        return "CP866";
    case 0x66:
        return "CP865";
    case 0x67:
        return "CP861";
    case 0x6A:
        return "CP737";
    case 0x6B:
        return "CP857";
    case 0x7D:
        return "WINDOWS-1255";
    case 0x7E:
        return "WINDOWS-1256";
    case 0xC9:
        return "WINDOWS-1251";
    case 0xCA:
        return "WINDOWS-1254";
    case 0xCB:
        return "WINDOWS-1253";
    case 0xCC:
        return "WINDOWS-1257";
    default:
        return "WINDOWS-1250";
    }
}

} // namespace talvern::db::engine
