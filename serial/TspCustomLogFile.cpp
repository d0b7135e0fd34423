/*
 * Implements the log base: printf formatting into strings of any length, the user list whose
 * entries are told when the log is destroyed, and a fatal-error path that throws unless the
 * handler clears it.
 */
#include "TspCustomLogFile.h"

#include "SerialError.h"

#include <algorithm>
#include <cstdio>

namespace talvern::serial {

std::string FormatText(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // The first pass consumes a copy, so args is still unread for the second pass. For example, a
    // 600-character result gives needed = 600, which does not fit in 512, so the string gets 601
    // bytes and is cut back to 600.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A formatting error yields an empty string.
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

TspCustomLogFile::~TspCustomLogFile() {
    // A user may detach others while being told: the walk goes over a copy.
    const auto users = std::move(m_users.list);
    // A moved-from vector has no guaranteed contents, so the list is cleared; RemoveUser calls
    // made during the callbacks then find nothing.
    m_users.list.clear();
    for (TspLogUser* user : users)
        user->LogDestroyed(this);
}

void TspCustomLogFile::AddUser(TspLogUser* user) {
    // Null and repeated users are ignored.
    if (user != nullptr && std::find(m_users.list.begin(), m_users.list.end(), user) == m_users.list.end())
        m_users.list.push_back(user);
}

void TspCustomLogFile::RemoveUser(TspLogUser* user) {
    std::erase(m_users.list, user);
}

void TspCustomLogFile::WriteFormat(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatV(level, format, args);
    va_end(args);
}

void TspCustomLogFile::WriteFormatV(int level, const char* format, va_list args) {
    const std::string text = FormatText(format, args);
    // A format that fails also lands here.
    if (text.empty())
        WriteEmpty();
    else
        WriteLine(level, text);
}

void TspCustomLogFile::ReportFatalError(uint32_t ErrorCode, uint32_t Detail, const std::string& ErrorMsg) {
    bool raise = true;
    if (OnFatalError)
        OnFatalError(this, ErrorCode, Detail, ErrorMsg, raise);
    if (raise)
        throw SerialError(ErrorMsg, ErrorCode, Detail);
}

} // namespace talvern::serial
