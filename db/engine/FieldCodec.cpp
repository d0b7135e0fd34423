/*
 * Converts one field's raw record bytes to and from text, whole numbers and logical values,
 * choosing the coding by the field's type letter, and reads and writes the block pointers kept in
 * memo fields. The public functions dispatch on field.type and work through helpers in the unnamed
 * namespace: trimming, big-endian binary codecs for I, +, O and @, day arithmetic on the proleptic
 * Gregorian calendar, strict parsers for typed text, and right-aligned number formatting. Readers
 * test isNull before decoding, so a field with no value reads as "", 0 or false. Every refusal
 * goes through refuse and throws DbfError with an English and a Polish text. The only shared state
 * is kDay1, kFirstMs and kLastMs, which are computed once when the program starts.
 */
#include "FieldCodec.h"

#include "CodePage.h"
#include "DbfError.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace talvern::db::engine::FieldCodec {
namespace {

// Strips blanks and NUL bytes from both ends, because numeric, date and logical fields may be
// padded with either; " 12\0" gives "12".
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
        s.remove_suffix(1);
    }
    return s;
}

// Text ends at the first NUL even if non-blank bytes follow it, and only trailing blanks are cut,
// so leading blanks stay; "ab\0cd  " gives "ab" and "  ab  " gives "  ab".
std::string_view trimRight(std::string_view s) {
    auto nul = s.find('\0');
    if (nul != std::string_view::npos) {
        s = s.substr(0, nul);
    }
    // Most of a wide text field is often blanks: skipped eight at a time, every record read goes through here.
    while (s.size() >= 8 && std::memcmp(s.data() + s.size() - 8, "        ", 8) == 0) {
        s.remove_suffix(8);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// what is the English text for logs and the table tool; operatorText the same refusal in Polish for the
// operator's message box.
[[noreturn]] void refuse(const FieldDef& field, const std::string& what, const std::string& operatorText) {
    throw DbfError("Field " + field.name + ": " + what, operatorText);
}

// A value quoted for a Polish message.
std::string quoted(std::string_view s) {
    return "„" + std::string(s) + "”";
}

std::string englishCharacters(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " character" : " characters");
}

// "1 znak", "3 znaki", "12 znaków", "22 znaki": the Polish noun agrees with the number.
std::string polishCharacters(std::size_t n) {
    // The noun takes "znaki" only when the last digit is 2 to 4 and the last two digits are not 12
    // to 14. So 112 gives "znaków" and 21 gives "znaków" as well, because its last digit is 1.
    const std::size_t lastTwo = n % 100;
    const std::size_t last = n % 10;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    const char* noun = n == 1 ? "znak" : few ? "znaki" : "znaków";
    return std::to_string(n) + " " + noun;
}

// Reads raw[0..7], most significant byte first, and does no bounds check: callers make sure at
// least 8 bytes are there.
std::uint64_t be64(std::string_view raw) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = v << 8 | static_cast<unsigned char>(raw[i]);
    }
    return v;
}

// Writes the low `bytes` bytes of v, most significant first, and drops any higher bits;
// putBe(0x0102, 4) gives 00 00 01 02.
std::string putBe(std::uint64_t v, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

// Level 7 keeps integers big-endian with the sign bit flipped, so that byte order sorts like the numbers.
std::int32_t decodeLong(std::string_view raw) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = v << 8 | static_cast<unsigned char>(raw[i]);
    }
    // Flipping the sign bit maps stored 0x80000001 back to 1 and stored 0x7FFFFFFF to -1, so -1's
    // bytes sort below 1's bytes.
    return static_cast<std::int32_t>(v ^ 0x80000000u);
}

std::string encodeLong(std::int32_t value) {
    return putBe(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4);
}

// Doubles likewise: positive values have the sign bit set, negative ones are stored complemented.
double decodeDouble(std::string_view raw) {
    std::uint64_t v = be64(raw);
    // A set stored sign bit means a positive value, so the bit is cleared; a clear bit means a
    // negative value, so every bit is complemented back. For example, -1.0 (0xBFF0000000000000) is
    // stored as 0x400FFFFFFFFFFFFF and complemented back on reading.
    v = (v & 0x8000000000000000ull) ? (v & 0x7FFFFFFFFFFFFFFFull) : ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

std::string encodeDouble(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    // Every coded value differs from eight zero bytes, even +0.0, which is stored as
    // 0x8000000000000000. All-zero bytes are therefore left to mean "no value", as isNull tests.
    v = (v & 0x8000000000000000ull) ? ~v : (v | 0x8000000000000000ull);
    return putBe(v, 8);
}

// Timestamps are a plain big-endian IEEE double (no sign flip, unlike O: a timestamp is never negative) of
// milliseconds counted so that 0001-01-01 00:00:00 is 86,400,000, one day's worth: that day is day 1.
// All-zero bytes hold no value.
constexpr long long kMsPerDay = 86400000;

// raw must hold at least 8 bytes. A value read without the flip is the stored double exactly.
double decodeTimestamp(std::string_view raw) {
    std::uint64_t v = be64(raw);
    if (v & 0x8000000000000000ull) {
        // No timestamp is negative. A set sign bit is this program's own older writing, which flipped the sign
        // as for O: read it so, and the next write of the field stores it the standard way.
        return decodeDouble(raw);
    }
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

std::string encodeTimestamp(long long ms) {
    const double d = static_cast<double>(ms); // exact: every millisecond up to year 9999 fits 53 bits
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return putBe(v, 8);
}

// Counts years from March, so a leap day is the last day of its year, and splits the years into
// 400-year eras of 146097 days. Tracing the result for 1970-01-01 gives 719468 - 719468 = 0.
long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468; // days since 1970-01-01
}

// This is the inverse of daysFromCivil: the day number 0 goes back to 1970, month 1, day 1. y, m
// and d are set only as outputs.
void civilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The day number of 0001-01-01 is -719162, so kDay1 is -719163. The timestamp day index is the
// 1970-based day number minus kDay1, which makes 0001-01-01 day 1.
const long kDay1 = daysFromCivil(1, 1, 1) - 1; // 1970-based day number of day 0

// The span a timestamp can show: 0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999.
const long long kFirstMs = kMsPerDay;
// Adding one to the day index of the last day gives the count of milliseconds up to the end of
// that day, and subtracting one lands on 23:59:59.999.
const long long kLastMs = (daysFromCivil(9999, 12, 31) - kDay1 + 1) * kMsPerDay - 1;

// YYYY-MM-DD HH:MM:SS.mmm, always with the milliseconds, so that text read out writes back the same bytes.
// "" for a value outside the span (or not a number), which no writer stores.
std::string formatTimestamp(double ms) {
    // The half-millisecond margins match the llround below, so any value that rounds into the span
    // is accepted. NaN and infinities fail isfinite.
    if (!std::isfinite(ms) || ms < static_cast<double>(kFirstMs) - 0.5 || ms > static_cast<double>(kLastMs) + 0.5) {
        return "";
    }
    const long long total = std::llround(ms);
    // total is at least kFirstMs here, so rest is never negative. For example, 86,400,000 +
    // 3,723,004 gives day 1 and rest 3,723,004, shown as 01:02:03.004.
    const long days = static_cast<long>(total / kMsPerDay);
    const long long rest = total % kMsPerDay;
    long y;
    unsigned m, d;
    civilFromDays(days + kDay1, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u %02lld:%02lld:%02lld.%03lld", y, m, d, rest / 3600000,
                  rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
    return buf;
}

bool parseDate(std::string_view s, long& y, unsigned& m, unsigned& d) {
    unsigned yy = 0;
    int n = 0;
    // Accepts the shown form YYYY-MM-DD or the stored form YYYYMMDD. sscanf needs a NUL-terminated
    // copy, and %n must equal the length, so trailing characters are refused. The empty branches
    // only let a match fall through to the checks below.
    if (s.size() == 10 && std::sscanf(std::string(s).c_str(), "%4u-%2u-%2u%n", &yy, &m, &d, &n) == 3 && n == 10) {
    } else if (s.size() == 8 && std::sscanf(std::string(s).c_str(), "%4u%2u%2u%n", &yy, &m, &d, &n) == 3 && n == 8) {
    } else {
        return false;
    }
    y = yy;
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return false;
    }
    long cy;
    unsigned cm, cd;
    // Converting to a day number and back normalises an impossible day such as month 2, day 30 to
    // a day in month 3, so the comparison refuses it. Year 0 passes here; parseTimestamp refuses
    // it.
    civilFromDays(daysFromCivil(y, m, d), cy, cm, cd);
    return cy == y && cm == m && cd == d;
}

// Exactly `count` decimal digits at s[pos...]; their value in out.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, unsigned& out) {
    if (pos + count > s.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

// YYYY-MM-DD, optionally followed (after a blank or a T) by HH:MM, HH:MM:SS or HH:MM:SS.f with one to three
// digits of the second's fraction. The result counts milliseconds as the timestamp field stores them.
bool parseTimestamp(std::string_view s, long long& ms) {
    long y;
    unsigned m, d;
    if (s.size() < 10 || !parseDate(s.substr(0, 10), y, m, d) || y < 1) {
        return false;
    }
    unsigned hh = 0, mm = 0, ss = 0, fraction = 0;
    if (s.size() > 10) {
        // digitsAt checks its own bounds, so reading the hour before the length test is in range.
        // The s.size() < 16 test guards s[13]. After HH:MM, any further text must start with :SS.
        if ((s[10] != ' ' && s[10] != 'T') || !digitsAt(s, 11, 2, hh) || s.size() < 16 || s[13] != ':' ||
            !digitsAt(s, 14, 2, mm)) {
            return false;
        }
        std::size_t pos = 16;
        if (pos < s.size()) {
            if (s[pos] != ':' || !digitsAt(s, pos + 1, 2, ss)) {
                return false;
            }
            pos += 3;
        }
        if (pos < s.size()) {
            // The fraction must run to the end of the text with one to three digits. It is scaled
            // to milliseconds, so ".5" becomes 500 and ".05" becomes 50.
            const std::size_t digits = s.size() - pos - 1;
            if (s[pos] != '.' || digits < 1 || digits > 3 || !digitsAt(s, pos + 1, digits, fraction)) {
                return false;
            }
            for (std::size_t i = digits; i < 3; ++i) {
                fraction *= 10;
            }
        }
        // Hour 24 and second 60 are refused; only the span 00:00:00 to 23:59:59 is accepted.
        if (hh > 23 || mm > 59 || ss > 59) {
            return false;
        }
    }
    const long long day = daysFromCivil(y, m, d) - kDay1;
    // The day index counts as the stored field does, where 0001-01-01 is day 1. Adding the time of
    // day gives the millisecond count.
    ms = day * kMsPerDay + ((hh * 60LL + mm) * 60LL + ss) * 1000LL + fraction;
    return true;
}

// from_chars does not accept a leading '+', so it is dropped first. The text must parse whole
// within int64_t: "", "12a" and values out of range all fail.
bool parseWhole(std::string_view s, std::int64_t& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// A comma is read as the decimal point, so "1,5" gives 1.5. Text that from_chars reads as an
// infinity or NaN is refused by the isfinite test, and overflow is refused by ec.
bool parseDecimal(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    std::string copy(s);
    for (char& c : copy) {
        if (c == ',') {
            c = '.';
        }
    }
    auto [p, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), out);
    return ec == std::errc() && p == copy.data() + copy.size() && !copy.empty() && std::isfinite(out);
}

// Numbers are padded on the left to field.length; for a 6-byte field, "12.50" becomes " 12.50".
// Wider text is refused rather than cut.
std::string rightAligned(const FieldDef& field, const std::string& digits) {
    if (digits.size() > field.length) {
        refuse(field, "the number " + digits + " is wider than the field (" + englishCharacters(field.length) + ")",
               "Liczba " + digits + " nie mieści się w polu " + field.name + " (pole ma " +
                   polishCharacters(field.length) + ").");
    }
    return std::string(field.length - digits.size(), ' ') + digits;
}

std::string formatNumber(const FieldDef& field, double value) {
    char buf[400];
    // Rounds to field.decimals places, so with 2 decimals 3.14159 prints as "3.14".
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(field.decimals), value);
    return rightAligned(field, buf);
}

} // namespace

bool isMemoType(char type) {
    return type == 'M' || type == 'B' || type == 'G';
}

// Binary types are empty only when every byte is zero. A logical field is empty when blank or '?'.
// A memo field is empty when it points to block 0. Any other type is empty when it holds only
// blanks or NULs.
bool isNull(const FieldDef& field, std::string_view raw) {
    switch (field.type) {
    case 'I':
    case '+':
    case 'O':
    case '@':
        for (char c : raw) {
            if (c != '\0') {
                return false;
            }
        }
        return true;
    case 'L':
        return trim(raw).empty() || raw[0] == '?';
    case 'M':
    case 'B':
    case 'G':
        return memoBlock(field, raw) == 0;
    default:
        return trim(raw).empty();
    }
}

// Text fields skip the isNull test, since trimRight already turns blank text into "". Binary types
// need at least 4 or 8 bytes and give "" when shorter.
std::string toText(const FieldDef& field, std::string_view raw, const CodePage& codePage) {
    if (field.type == 'C') {
        return codePage.toUtf8(trimRight(raw)); // the commonest case, and blank text is simply ""
    }
    if (isNull(field, raw)) {
        return "";
    }
    switch (field.type) {
    case 'C':
        return codePage.toUtf8(trimRight(raw));
    case 'N':
    case 'F':
        return std::string(trim(raw));
    case 'L': {
        char c = raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') {
            return "True";
        }
        // A logical byte other than T, t, Y, y, F, f, N or n, and not blank or '?', reads as "".
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') {
            return "False";
        }
        return "";
    }
    case 'D': {
        long y;
        unsigned m, d;
        std::string_view s = trim(raw);
        if (!parseDate(s, y, m, d)) {
            return codePage.toUtf8(s); // shown as found rather than hidden
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u", y, m, d);
        return buf;
    }
    case 'I':
    case '+':
        return raw.size() >= 4 ? std::to_string(decodeLong(raw)) : "";
    case 'O': {
        if (raw.size() < 8) {
            return "";
        }
        char buf[64];
        // to_chars writes the shortest form that reads back to the same double, so the text passed
        // back through fromText stores the same bytes.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, decodeDouble(raw));
        return ec == std::errc() ? std::string(buf, p) : "";
    }
    case '@':
        return raw.size() >= 8 ? formatTimestamp(decodeTimestamp(raw)) : "";
    default:
        return codePage.toUtf8(trimRight(raw));
    }
}

std::string_view textBytes(std::string_view raw) {
    return trimRight(raw);
}

// O values beyond ±9.2e18, just below the int64 limit, are refused. Others round half away from
// zero, so 2.5 gives 3 and -2.5 gives -3.
std::int64_t toInteger(const FieldDef& field, std::string_view raw, const CodePage& codePage) {
    if (isNull(field, raw)) {
        return 0;
    }
    switch (field.type) {
    case 'I':
    case '+':
        return raw.size() >= 4 ? decodeLong(raw) : 0;
    case 'O': {
        double d = raw.size() >= 8 ? decodeDouble(raw) : 0.0;
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
            refuse(field, "the value does not fit a whole number",
                   "Wartość pola " + field.name + " nie mieści się w zakresie liczb całkowitych.");
        }
        return std::llround(d);
    }
    case 'N':
    case 'F':
    case 'C': {
        std::string_view s = trim(raw);
        std::int64_t whole;
        // Whole text is taken exactly before any double rounding. In N and F fields decimal text
        // is rounded, but a C field holding "2.5" is refused.
        if (parseWhole(s, whole)) {
            return whole;
        }
        double d;
        if (field.type != 'C' && parseDecimal(s, d) && std::fabs(d) < 9.2e18) {
            return std::llround(d);
        }
        refuse(field, "\"" + codePage.toUtf8(s) + "\" is not a whole number",
               "Wartość " + quoted(codePage.toUtf8(s)) + " w polu " + field.name + " nie jest liczbą całkowitą.");
    }
    default:
        refuse(field, "does not hold a number", "Pole " + field.name + " nie zawiera liczby.");
    }
}

// A logical field decides on its first byte alone, so blank, '?' or any other byte gives false. In
// a text field only the six listed spellings are accepted, and others such as "Y" are refused.
bool toBoolean(const FieldDef& field, std::string_view raw, const CodePage& codePage) {
    if (field.type == 'L') {
        char c = raw[0];
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    if (field.type == 'C') {
        std::string s = codePage.toUtf8(trim(raw));
        if (s.empty() || s == "False" || s == "F" || s == "false") {
            return false;
        }
        if (s == "True" || s == "T" || s == "true") {
            return true;
        }
        refuse(field, "\"" + s + "\" is not a logical value",
               "Wartość " + quoted(s) + " w polu " + field.name + " nie jest wartością logiczną.");
    }
    refuse(field, "does not hold a logical value", "Pole " + field.name + " nie zawiera wartości logicznej.");
}

// These bytes are exactly what isNull treats as no value: all NULs for binary types and all blanks
// otherwise.
std::string blank(const FieldDef& field) {
    switch (field.type) {
    case 'I':
    case '+':
    case 'O':
    case '@':
        return std::string(field.length, '\0');
    default:
        return std::string(field.length, ' ');
    }
}

std::string fromText(const FieldDef& field, std::string_view text, const CodePage& codePage) {
    // Text for C fields is not trimmed, so blanks the caller typed are kept; all other types are
    // trimmed and stored blank when empty.
    std::string_view t = field.type == 'C' ? text : trim(text);
    if (t.empty()) {
        return blank(field);
    }
    switch (field.type) {
    case 'C': {
        std::string bytes = codePage.fromUtf8(text);
        // The length is counted in code-page bytes after conversion, not in UTF-8 bytes.
        if (bytes.size() > field.length) {
            refuse(field, "the text is longer than the field (" + englishCharacters(field.length) + ")",
                   "Tekst w polu " + field.name + " jest za długi: pole mieści najwyżej " +
                       polishCharacters(field.length) + ".");
        }
        return bytes + std::string(field.length - bytes.size(), ' ');
    }
    case 'N':
    case 'F': {
        std::int64_t whole;
        // Whole-number text goes through fromInteger, which avoids rounding through double. With 0
        // decimals, "3.0" is still accepted because it equals its floor, and it is stored as "3".
        if (parseWhole(t, whole)) {
            return fromInteger(field, whole);
        }
        double d;
        if (!parseDecimal(t, d)) {
            refuse(field, "\"" + std::string(t) + "\" is not a valid number",
                   "Wartość " + quoted(t) + " w polu " + field.name + " nie jest poprawną liczbą.");
        }
        if (field.decimals == 0 && d != std::floor(d)) {
            refuse(field, "\"" + std::string(t) + "\" is not a whole number",
                   "Wartość " + quoted(t) + " w polu " + field.name + " nie jest liczbą całkowitą.");
        }
        return formatNumber(field, d);
    }
    case 'I':
    case '+':
    case 'O': {
        std::int64_t whole;
        if (parseWhole(t, whole)) {
            return fromInteger(field, whole);
        }
        double d;
        if (field.type == 'O') {
            if (parseDecimal(t, d)) {
                return encodeDouble(d);
            }
            refuse(field, "\"" + std::string(t) + "\" is not a valid number",
                   "Wartość " + quoted(t) + " w polu " + field.name + " nie jest poprawną liczbą.");
        }
        refuse(field, "\"" + std::string(t) + "\" is not a whole number",
               "Wartość " + quoted(t) + " w polu " + field.name + " nie jest liczbą całkowitą.");
    }
    case 'L':
        if (t == "True" || t == "true" || t == "T" || t == "t" || t == "Y" || t == "y") {
            // Whatever spelling was given, the stored byte is always "T" or "F".
            return "T";
        }
        if (t == "False" || t == "false" || t == "F" || t == "f" || t == "N" || t == "n") {
            return "F";
        }
        refuse(field, "\"" + std::string(t) + "\" is not a logical value",
               "Wartość " + quoted(t) + " w polu " + field.name + " nie jest wartością logiczną.");
    case 'D': {
        long y;
        unsigned m, d;
        if (!parseDate(t, y, m, d)) {
            refuse(field, "\"" + std::string(t) + "\" is not a date (YYYY-MM-DD)",
                   "Wartość " + quoted(t) + " w polu " + field.name + " nie jest datą (RRRR-MM-DD).");
        }
        char buf[16];
        // Both accepted input forms are written back in the stored YYYYMMDD form.
        std::snprintf(buf, sizeof buf, "%04ld%02u%02u", y, m, d);
        return buf;
    }
    case '@': {
        long long ms;
        if (!parseTimestamp(t, ms)) {
            refuse(field, "\"" + std::string(t) + "\" is not a time stamp (YYYY-MM-DD HH:MM:SS.mmm)",
                   "Wartość " + quoted(t) + " w polu " + field.name +
                       " nie jest datą z godziną (RRRR-MM-DD GG:MM:SS.mmm).");
        }
        return encodeTimestamp(ms);
    }
    default:
        refuse(field, "this kind of field cannot be written",
               "Pola " + field.name + " (typ " + std::string(1, field.type) + ") nie można zapisać.");
    }
}

std::string fromInteger(const FieldDef& field, std::int64_t value) {
    switch (field.type) {
    case 'N':
    case 'F': {
        // With decimals, the value is formatted through double: for 2 decimals, 7 becomes "7.00",
        // right-aligned. Without decimals, to_string gives the exact digits.
        if (field.decimals > 0) {
            return formatNumber(field, static_cast<double>(value));
        }
        return rightAligned(field, std::to_string(value));
    }
    case 'I':
    case '+':
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            refuse(field, "the number " + std::to_string(value) + " does not fit a 32-bit integer",
                   "Liczba " + std::to_string(value) + " wykracza poza zakres pola " + field.name + ".");
        }
        return encodeLong(static_cast<std::int32_t>(value));
    case 'O':
        return encodeDouble(static_cast<double>(value));
    case 'C': {
        std::string s = std::to_string(value);
        if (s.size() > field.length) {
            refuse(field, "the number " + s + " is longer than the field",
                   "Liczba " + s + " nie mieści się w polu " + field.name + " (pole ma " +
                       polishCharacters(field.length) + ").");
        }
        // Unlike numeric fields, a number stored in a text field is left-aligned and padded with
        // trailing blanks.
        return s + std::string(field.length - s.size(), ' ');
    }
    default:
        refuse(field, "cannot hold a number", "Pole " + field.name + " nie może zawierać liczby.");
    }
}

std::string fromBoolean(const FieldDef& field, bool value) {
    if (field.type == 'L') {
        return value ? "T" : "F";
    }
    refuse(field, "is not a logical field", "Pole " + field.name + " nie jest polem logicznym.");
}

// In a 4-byte field whose first byte after trimming is not a digit, the pointer is read as
// little-endian binary; otherwise it is read as decimal text. "   12" gives 12, while "12x" and a
// blank field both give 0.
std::uint32_t memoBlock(const FieldDef& field, std::string_view raw) {
    std::string_view s = trim(raw);
    if (field.length == 4 && raw.size() == 4 && !s.empty() && (s.front() < '0' || s.front() > '9')) {
        // A binary pointer as some writers keep it in 4-byte memo fields.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[3])) << 24;
    }
    std::uint32_t block = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), block);
    if (ec != std::errc() || p != s.data() + s.size()) {
        return 0;
    }
    return block;
}

// Always writes right-aligned decimal digits, even for a field read as binary; for a 10-byte
// field, block 37 becomes eight blanks and then "37". Block 0 gives a blank field, which memoBlock
// reads back as 0.
std::string memoPointer(const FieldDef& field, std::uint32_t block) {
    if (block == 0) {
        return blank(field);
    }
    std::string digits = std::to_string(block);
    if (digits.size() > field.length) {
        refuse(field, "the memo file has grown past what the field can point to",
               "Plik notatek jest zbyt duży: pole " + field.name + " nie może wskazać nowej notatki.");
    }
    return std::string(field.length - digits.size(), ' ') + digits;
}

} // namespace talvern::db::engine::FieldCodec
