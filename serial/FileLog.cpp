/*
 * Appends timestamped one-line entries to one log file and moves it to a ".1" file when the next
 * entry would pass the size limit. WriteLine formats each entry before it takes the lock. Under
 * m_mutex it then opens the file on first use, rotates it if needed, and writes and flushes the
 * entry. m_size tracks the file's length, so no stat is needed per line. A failed write is
 * reported once per streak of failures, after the lock is released.
 */
#include "FileLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace talvern::serial {

FileLog::FileLog(std::string path, uint64_t maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes) {}

FileLog::~FileLog() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

std::string FileLog::FormatEntry(int level, const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char head[64];
    std::snprintf(head, sizeof head, "%s.%03d [%d] ", stamp, static_cast<int>(millis), level);
    // A line break inside a message would start a line without timestamp: keep one entry one line.
    std::string line = head;
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

bool FileLog::OpenLocked(int* error) {
    if (m_file != nullptr)
        return true;
    // The file opens for appending with close-on-exec. m_size starts from the file's current
    // length, so a file left by an earlier run counts toward the limit.
    m_file = std::fopen(m_path.c_str(), "ae");
    if (m_file == nullptr) {
        *error = errno;
        return false;
    }
    struct stat st {};
    m_size = ::fstat(fileno(m_file), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

void FileLog::RotateLocked() {
    std::fclose(m_file);
    m_file = nullptr;
    const std::string old = m_path + ".1";
    // Any earlier .1 file is replaced, and the next OpenLocked creates a fresh file at m_path.
    std::rename(m_path.c_str(), old.c_str());
    m_size = 0;
}

void FileLog::WriteLine(int level, const std::string& text) {
    const std::string line = FormatEntry(level, text);
    int error = 0;
    std::string failure;
    {
        std::lock_guard lock(m_mutex);
        // The m_size > 0 test keeps a line larger than the whole limit from rotating an empty
        // file; that line is written anyway. With a limit of 1000, 980 bytes logged and a 30-byte
        // line, 1010 > 1000, so the file rotates first.
        if (OpenLocked(&error) && m_size > 0 && m_size + line.size() > m_maxBytes)
            RotateLocked();
        if (OpenLocked(&error)) {
            const size_t written = std::fwrite(line.data(), 1, line.size(), m_file);
            if (written == line.size() && std::fflush(m_file) == 0) {
                m_size += written;
                // A success ends the failure streak, so the next failure is reported again.
                m_failing = false;
                return;
            }
            error = errno;
            m_size += written;
        }
        if (m_failing)
            return; // told once per failure streak, not once per line
        m_failing = true;
        failure = "Cannot write the log file " + m_path + ": " + std::strerror(error);
    }
    // Called after the lock is released, so the report never runs while m_mutex is held.
    ReportFatalError(1, static_cast<uint32_t>(error), failure);
}

} // namespace talvern::serial
