/*
 * Finds a site's table files and supplies the file steps a backup and a restore build on: copying
 * with the data forced to disk, replacing a file atomically, syncing folders, reading a small file
 * and naming backup folders by local time. siteFiles walks siteTables to list what to copy, and
 * SiteLocks holds shared flock locks on that same list while it lives. Every failing file step
 * goes through throwFileError, so callers always get one BackupError with English and Polish text.
 */
#include "BackupFiles.h"

#include "BackupError.h"
#include "FileNames.h"
#include "RecordJournal.h"
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvern::site::backup {

namespace fs = std::filesystem;

const std::vector<SiteTable>& siteTables() {
    static const std::vector<SiteTable> tables = {
        {"osoby.dbf", true}, {"sprzet.dbf", true}, {"grupa.dbf", true}, {"karty.dbf", false}};
    return tables;
}

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file descriptor closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::vector<SiteFile> siteFiles(const std::string& siteDir) {
    std::vector<SiteFile> files;
    for (const SiteTable& table : siteTables()) {
        // The table is found whatever its letter case in the site, while its name in the backup
        // stays the standard one from siteTables; the memo and journal names below derive from
        // that standard name, so a backup's names are lower case.
        const std::string found = db::engine::findIgnoringCase(siteDir + "/" + table.name);
        if (!isFile(found)) {
            if (table.required)
                throw BackupError("The site has no table " + table.name,
                                  "W folderze obiektu brak tabeli " + table.name + ".");
            // A missing card journal only means no cards were logged yet, so it is left out
            // instead of failing.
            continue;
        }
        files.push_back({found, table.name});
        const std::string memo = db::engine::findIgnoringCase(db::engine::memoPath(found));
        if (isFile(memo))
            files.push_back({memo, db::engine::memoPath(table.name)});
        const std::string journal = db::engine::RecordJournal::pathFor(found);
        if (isFile(journal))
            files.push_back({journal, db::engine::RecordJournal::pathFor(table.name)});
    }
    return files;
}

std::string backupFolderName(TimePoint time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    // Fixed-width fields from year down to second make these names sort as text in the order they
    // were taken.
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

bool isBackupFolderName(const std::string& name) {
    static const std::string shape = "dddd-dd-dd_dd-dd-dd";
    if (name.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == 'd' ? !digit : name[i] != shape[i])
            return false;
    }
    if (name.size() == shape.size())
        return true;
    // After the 19-character stamp only a dash and at least one digit may follow: a name ending in
    // "-2" passes, one ending in "-" or "-x" fails.
    if (name[shape.size()] != '-' || name.size() == shape.size() + 1)
        return false;
    return name.find_first_not_of("0123456789", shape.size() + 1) == std::string::npos;
}

bool readSmallFile(const std::string& path, std::string& text) {
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return false;
    // The size from fstat bounds the read: a file that grows meanwhile is read only up to that
    // size, and one that shrinks stops at end of file with the text cut to what was read.
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(in.fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return true;
}

void throwFileError(const std::string& doing, const std::string& polishDoing, const std::string& path, int err) {
    throw BackupError("Cannot " + doing + " " + path + ": " + std::strerror(err),
                      "Nie można " + polishDoing + " " + path + ": " + db::engine::polishSystemError(err) + ".");
}

void copyFileSynced(const std::string& from, const std::string& to) {
    copyFile(from, to);
    syncFile(to);
}

void syncFile(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0 || ::fdatasync(file.fd) != 0)
        throwFileError("write", "zapisać pliku", path, errno);
}

void startWriteBack(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // Offset 0 and length 0 cover the whole file; SYNC_FILE_RANGE_WRITE starts the write-out
    // without waiting, and a failure is ignored since syncFile does the waiting and reports
    // errors.
    if (file.fd >= 0)
        (void)::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

SiteLocks::SiteLocks(const std::string& siteDir) {
    for (const SiteFile& file : siteFiles(siteDir)) {
        const int fd = ::open(file.source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The descriptor is kept before flock so the cleanup below also closes the one whose lock
        // failed; a shared non-blocking lock fails at once while another process holds an
        // exclusive one.
        m_fds.push_back(fd);
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            const std::string name = db::engine::baseName(file.source);
            // A throwing constructor runs no destructor, so the descriptors already held are
            // closed here by hand.
            for (int held : m_fds)
                ::close(held);
            throw BackupError("Table " + name + " is in use by another program (it is locked); close TALVERN first",
                              "Tabela " + name + " jest otwarta w innym programie.");
        }
    }
}

SiteLocks::~SiteLocks() {
    for (int fd : m_fds)
        ::close(fd);
}

void copyFile(const std::string& from, const std::string& to) {
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throwFileError("read", "odczytać pliku", from, errno);
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        throwFileError("create", "utworzyć pliku", to, errno);
    // The kernel copies within itself where the file system lets it; a plain read and write loop otherwise.
    bool copied = false;
    for (;;) {
        // Copies up to 1 GiB per call from the current offsets; a return of 0 means the source is
        // exhausted.
        const ssize_t moved = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
        if (moved > 0)
            continue;
        if (moved == 0) {
            copied = true;
            break;
        }
        if (errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between these two files; any other error is a
        // real failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throwFileError("copy", "skopiować pliku", from, errno);
        // The loop below starts again at the beginning.
        if (::lseek(in.fd, 0, SEEK_SET) != 0 || ::lseek(out.fd, 0, SEEK_SET) != 0 || ::ftruncate(out.fd, 0) != 0)
            throwFileError("copy", "skopiować pliku", from, errno);
        break;
    }
    std::string buffer(copied ? 0 : 1 << 20, '\0');
    while (!copied) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("read", "odczytać pliku", from, errno);
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throwFileError("write", "zapisać pliku", to, errno);
            }
            done += put;
        }
    }
    // The descriptor is taken out of the guard so its destructor does not close it twice, and
    // close is checked because a deferred write error may surface only there.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        throwFileError("write", "zapisać pliku", to, errno);
}

void syncFolder(const std::string& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        throwFileError("open the folder", "otworzyć folderu", folder, errno);
    // A file system that cannot sync a folder reports EINVAL; that is taken as nothing to do, not
    // a failure.
    if (::fsync(dir.fd) != 0 && errno != EINVAL)
        throwFileError("write the folder", "zapisać folderu", folder, errno);
}

void writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    {
        // A temporary left by an interrupted earlier run is unlinked just above, since O_EXCL
        // would otherwise refuse to create it.
        Fd out{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (out.fd < 0)
            throwFileError("create", "utworzyć pliku", temporary, errno);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(out.fd, text.data() + done, text.size() - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                const int err = errno;
                ::unlink(temporary.c_str());
                throwFileError("write", "zapisać pliku", temporary, err);
            }
            done += static_cast<std::size_t>(put);
        }
        // The data reaches the disk before the rename, so after a crash the name never points at a
        // partly written file.
        if (::fdatasync(out.fd) != 0) {
            const int err = errno;
            ::unlink(temporary.c_str());
            throwFileError("write", "zapisać pliku", temporary, err);
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        throwFileError("write", "zapisać pliku", path, err);
    }
    // Syncing the parent folder makes the rename itself survive a crash.
    syncFolder(fs::path(path).parent_path().string());
}

void removeFolder(const std::string& folder) {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing; whatever it cannot remove stays.
    fs::remove_all(folder, ignored);
}

} // namespace talvern::site::backup
