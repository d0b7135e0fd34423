/*
 * Finds the first live record whose field equals a wanted value and moves the cursor there.
 * locate() first stores or drops any change under way. It then turns the wanted value, once, into
 * the form each field kind compares most cheaply: file bytes for case-sensitive text, a trimmed
 * and optionally folded string otherwise, and a number plus its plain digits for numeric fields.
 * It then walks the file in the runs recordsFrom returns, skips the physical indexes listed in
 * m_deleted, and counts live records so that a match yields the recNo that goTo() takes.
 */
#include "TTable.h"

#include "FieldCodec.h"
#include "TextFold.h"

#include <charconv>
#include <cmath>

namespace talvern::db {

namespace {

// Accepts surrounding blanks and a leading '+', which from_chars alone rejects. It succeeds only
// when all the remaining text is consumed and is not empty, so " 12 " gives 12 while "12a" and ""
// fail.
bool parseNumber(std::string_view s, double& out) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Spaces and NULs both pad field bytes, so both count as trailing blanks.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

bool TTable::locate(std::string_view fieldName, std::string_view value, bool ignoreCase) {
    requireOpen();
    TField target = fieldByName(fieldName);
    // The walk reads stored bytes from the file, so a change under way is settled before reading
    // rather than missed.
    storeOrDrop();
    const db::engine::FieldDef& f = def(target.index());
    const int count = recordCount();

    // Each kind compares in the cheapest form: text fields as file bytes when letter case counts.
    std::string wantBytes;
    std::string wantFolded;
    double wantNumber = 0;
    bool numeric = f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == '+' || f.type == 'O';
    bool wantNumberValid = numeric && parseNumber(value, wantNumber);
    if (f.type == 'C' && !ignoreCase) {
        try {
            wantBytes = m_file->codePage().fromUtf8(value);
        } catch (const DbfError&) {
            return false; // a text the table cannot even hold is in no record
        }
        wantBytes = std::string(trimRight(wantBytes));
    } else {
        wantFolded = ignoreCase ? foldCase(trimRight(value)) : std::string(trimRight(value));
    }
    // A blank wanted value for a numeric field is not refused here. It falls to the text
    // comparison in the loop and matches records whose field text reads empty.
    if (numeric && !wantNumberValid && !trimRight(value).empty()) {
        return false;
    }

    // Whole numbers are usually written as plain digits: compare those as text and parse only the rest.
    std::string wantDigits;
    // Only a whole number below 1e15 in a field without decimals gets digits, so the cast is
    // exact. For example, 42.0 gives "42", while 42.5 gives none and every record is parsed.
    if (wantNumberValid && f.decimals == 0 && wantNumber == std::floor(wantNumber) && std::fabs(wantNumber) < 1e15) {
        wantDigits = std::to_string(static_cast<long long>(wantNumber));
    }
    // Walks the file's records in window-sized runs, skipping deleted ones, without a call per record.
    int found = 0;
    int rec = 0;
    const std::uint32_t physicalCount = m_file->recordCount();
    const std::size_t length = m_file->recordLength();
    std::size_t nextDeleted = 0;
    std::uint32_t physical = 0;
    // The rec < count test ends the walk once every live record has been seen, without reading the
    // rest of the file.
    while (physical < physicalCount && found == 0 && rec < count) {
        const std::string_view run = m_file->recordsFrom(physical);
        for (std::size_t at = 0; at < run.size() && found == 0; at += length, ++physical) {
            // m_deleted is ascending, so a single index advancing alongside physical recognises
            // deleted records without a search.
            if (nextDeleted < m_deleted.size() && m_deleted[nextDeleted] == physical) {
                ++nextDeleted;
                continue;
            }
            ++rec;
            const std::string_view record = run.substr(at, length);
            std::string_view raw = record.substr(f.offset, f.length);
            bool match;
            if (f.type == 'C' && !ignoreCase) {
                // The wanted bytes, then nothing but blanks (spaces, or NULs from some writers).
                match = raw.size() >= wantBytes.size() && raw.compare(0, wantBytes.size(), wantBytes) == 0 &&
                        trimRight(raw.substr(wantBytes.size())).empty();
            } else if (numeric && wantNumberValid) {
                std::string_view digits = trimRight(raw);
                while (!digits.empty() && digits.front() == ' ') {
                    digits.remove_prefix(1);
                }
                // Digits in canonical form (no point, '+' or exponent, no leading zero) that
                // differ from wantDigits cannot be the same number. For example, "43" is rejected
                // against "42" without parsing, whereas "042" or "-07" fall through to parsing.
                if (!wantDigits.empty() && (f.type == 'N' || f.type == 'F') && digits == wantDigits) {
                    match = true;
                } else if (!wantDigits.empty() && (f.type == 'N' || f.type == 'F') && !digits.empty() &&
                           digits.find_first_of(".+eE") == std::string_view::npos &&
                           !(digits.size() > 1 && (digits[0] == '0' || (digits[0] == '-' && digits[1] == '0')))) {
                    match = false; // plain digits that differ from the wanted number's digits
                } else {
                    double have;
                    // Decimals, exponents, leading zeros and the other numeric kinds are decoded
                    // to text by FieldCodec and compared as parsed numbers.
                    std::string text = db::engine::FieldCodec::toText(f, raw, m_file->codePage());
                    match = parseNumber(text, have) && have == wantNumber;
                }
            } else {
                // Case-insensitive text, logicals, dates and blank wanted numbers compare the
                // field's text as the table reads it, trimmed and folded on request.
                std::string text = m_file->text(target.index(), record);
                match = (ignoreCase ? foldCase(trimRight(text)) : std::string(trimRight(text))) == wantFolded;
            }
            if (match) {
                found = rec;
            }
        }
    }
    // With no match, the cursor stays where storeOrDrop left it and no listener is told.
    if (found == 0) {
        return false;
    }
    // The cursor now stands on a record, so the end-of-table flag is cleared and listeners hear a
    // move.
    goTo(found);
    m_eof = false;
    notify(TableEvent::RecordMoved);
    return true;
}

} // namespace talvern::db
