/*
 * Wraps a POSIX file descriptor for the table engine. The constructor opens an existing regular
 * file and takes the requested lock, and create makes a new file. readAt, writeAt and sync then
 * act on the descriptor at explicit offsets, so no shared file position is involved. Every failure
 * becomes a DbfError carrying an English and a Polish message, built by fail or inUse, with the
 * file shown by its name only. One object owns the descriptor: a move hands it over and leaves -1
 * behind, and close or the destructor releases it.
 */
#include "PosixFile.h"

#include "DbfError.h"
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace talvern::db::engine {
namespace {

// Drops the directory so that messages name only the file: "a/b/t.dbf" gives "t.dbf", and a path
// without '/' is returned as is.
std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// what says in English what could not be done with the file, polishVerb the same in Polish ("zapisać").
[[noreturn]] void fail(const std::string& path, const std::string& what, const std::string& polishVerb, int error) {
    throw DbfError("Table file " + fileName(path) + ": " + what + " (" + std::strerror(error) + ")",
                   "Nie można " + polishVerb + " pliku tabeli " + fileName(path) + " (" + polishSystemError(error) +
                       ").");
}

DbfError inUse(const std::string& path) {
    return DbfError("Table " + fileName(path) + " is in use by another program (it is locked)",
                    "Tabela " + fileName(path) + " jest używana przez inny program (jest zablokowana).");
}

void takeLocks(int fd, const std::string& path, PosixFile::Lock lock) {
    if (lock == PosixFile::Lock::None) {
        return;
    }
    bool exclusive = lock == PosixFile::Lock::Exclusive;
    int rc;
    do {
        // LOCK_NB makes flock fail with EWOULDBLOCK instead of waiting, and that failure becomes
        // the in-use error; EINTR only repeats the call.
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            throw inUse(path);
        }
        fail(path, "cannot be locked", "zablokować", errno);
    }
    // l_start 0 with l_len 0 covers the whole file from its start, however far it grows, matching
    // the whole-file flock.
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    do {
        // F_OFD_SETLK ties the record lock to this open file description rather than to the
        // process, like the flock taken above; a conflicting holder shows as EAGAIN or EACCES.
        rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            throw inUse(path);
        }
        // Some file systems refuse record locks; the flock above still keeps two of us apart.
        if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP) {
            fail(path, "cannot be locked", "zablokować", errno);
        }
    }
}

} // namespace

PosixFile::PosixFile(const std::string& path, Access access, Lock lock) : m_path(path) {
    // O_CLOEXEC keeps the descriptor, and with it the flock, from passing into programs started by
    // exec.
    int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    do {
        m_fd = ::open(path.c_str(), flags);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        int error = errno;
        // A missing file gets its own message instead of the generic one with the system text.
        if (error == ENOENT) {
            throw DbfError("Table file " + fileName(path) + " does not exist",
                           "Plik tabeli " + fileName(path) + " nie istnieje.");
        }
        fail(path, "cannot be opened", "otworzyć", error);
    }
    struct stat st {};
    // Directories and devices are refused; if fstat itself fails, the check is skipped and opening
    // goes on.
    if (::fstat(m_fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw DbfError("Table file " + fileName(path) + " is not a regular file",
                       "Plik tabeli " + fileName(path) + " nie jest zwykłym plikiem.");
    }
    // A constructor that throws never runs its destructor, so the descriptor is closed here by
    // hand before the lock error is passed on.
    try {
        takeLocks(m_fd, path, lock);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

PosixFile PosixFile::create(const std::string& path) {
    PosixFile file;
    file.m_path = path;
    do {
        // O_EXCL makes creation fail when the path exists, so an existing file is never truncated;
        // no lock is taken on the new file.
        file.m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (file.m_fd < 0 && errno == EINTR);
    if (file.m_fd < 0) {
        fail(path, "cannot be created", "utworzyć", errno);
    }
    return file;
}

PosixFile::~PosixFile() {
    close();
}

PosixFile::PosixFile(PosixFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first so it is not leaked, and the self-check stops
        // a self-move from closing the descriptor it is about to keep.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

std::uint64_t PosixFile::size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        fail(m_path, "cannot be examined", "sprawdzić", errno);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// Loops because pread may return fewer bytes than asked. A zero return means end of file, so
// asking for 100 bytes 50 bytes before the end returns 50.
std::size_t PosixFile::readAt(std::uint64_t offset, void* data, std::size_t length) const {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(m_path, "cannot be read", "odczytać", errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void PosixFile::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        // Unlike readAt there is no end-of-file case: a short write just continues at the new
        // position until all length bytes are written or an error throws.
        ssize_t n = ::pwrite(m_fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(m_path, "cannot be written", "zapisać", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void PosixFile::sync() {
    int rc;
    do {
        // fdatasync flushes the data and the metadata needed to read it back, such as a grown file
        // size.
        rc = ::fdatasync(m_fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        fail(m_path, "cannot be written to disk", "zapisać na dysk", errno);
    }
}

// Calling it again does nothing, since m_fd is then -1; the destructor relies on this after an
// explicit close.
void PosixFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace talvern::db::engine
