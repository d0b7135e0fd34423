/*
 * Keeps one pending record rewrite in a side file so that it can be finished after a kill. begin
 * writes the encoded entry over the start of the file, the caller then writes the record, and done
 * wipes the magic so that readPending no longer sees the entry. close removes the file only when
 * no entry is left pending. On the next open, readPending returns a surviving entry, and fits
 * tells whether the record still matches its old or new bytes.
 */
#include "RecordJournal.h"

#include "DbfError.h"
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace talvern::db::engine {
namespace {

// Layout: magic (8) | offset (8) | length (4) | crc32 of offset, length and both images (4) | before | after.
constexpr char kMagic[8] = {'T', 'L', 'V', 'J', 'R', 'N', '0', '1'};
constexpr std::size_t kHeadBytes = 24;
// Largest image accepted: readPending refuses a length above it, and it stops reading once the
// file holds more than a full entry of this size.
constexpr std::size_t kMaxRecordBytes = 65535;

// Little-endian: v = 0x0102 with bytes = 2 stores 02 01, and getLe reverses it.
void putLe(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

std::uint64_t getLe(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

std::uint32_t checksum(const unsigned char* fields, const std::string& before, const std::string& after) {
    // The 12 bytes at fields are the offset and the length, so a cut head or a cut image changes
    // the sum.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, fields, 12);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(before.data()), static_cast<uInt>(before.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(after.data()), static_cast<uInt>(after.size()));
    return static_cast<std::uint32_t>(crc);
}

std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// what says in English what could not be done with the file, polishVerb the same in Polish ("zapisać").
[[noreturn]] void fail(const std::string& path, const char* what, const char* polishVerb, int error) {
    throw DbfError("Journal file " + fileName(path) + ": " + what + " (" + std::strerror(error) + ")",
                   std::string("Nie można ") + polishVerb + " pliku dziennika zapisów " + fileName(path) + " (" +
                       polishSystemError(error) + ").");
}

void writeAll(int fd, const std::string& path, const char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        // Writes from file offset 0 onward, not at the descriptor position, so each entry replaces
        // the previous one from the start. Longer leftovers past it are ignored, because
        // readPending uses only the stored length.
        ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, "cannot be written", "zapisać", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

bool RecordJournal::spansPages(std::uint64_t offset, std::size_t length) {
    // True when the first and last byte fall in different 4096-byte pages. Offset 4090 with length
    // 10 ends at 4099, in pages 0 and 1, so it spans; offset 4096 with length 4096 stays in page
    // 1. A zero length never spans.
    return length > 0 && offset / kPageBytes != (offset + length - 1) / kPageBytes;
}

std::string RecordJournal::pathFor(const std::string& tablePath) {
    return tablePath + "-journal";
}

std::string RecordJournal::encode(const Entry& entry) {
    std::string bytes(kHeadBytes, '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(head, kMagic, sizeof kMagic);
    putLe(head + 8, entry.offset, 8);
    // Only the size of after is stored; before is taken to have the same length when readPending
    // splits the images.
    putLe(head + 16, entry.after.size(), 4);
    putLe(head + 20, checksum(head + 8, entry.before, entry.after), 4);
    bytes += entry.before;
    bytes += entry.after;
    return bytes;
}

std::optional<RecordJournal::Entry> RecordJournal::readPending(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A journal that cannot be opened, for example because it does not exist, means nothing is
        // pending.
        return std::nullopt;
    }
    std::string bytes;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read error other than EINTR ends reading like end of file, and the size cap stops an
        // oversized file from being read whole.
        if (n <= 0 || bytes.size() > kHeadBytes + 2 * kMaxRecordBytes) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The magic check also rejects an entry marked done, since done zeroes these 8 bytes.
    if (bytes.size() < kHeadBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t length = static_cast<std::size_t>(getLe(head + 16, 4));
    // A zero or oversized length, or too few bytes for both images, means the entry was cut short.
    // It is dropped, just like a checksum mismatch.
    if (length == 0 || length > kMaxRecordBytes || bytes.size() < kHeadBytes + 2 * length) {
        return std::nullopt;
    }
    Entry entry;
    entry.offset = getLe(head + 8, 8);
    entry.before = bytes.substr(kHeadBytes, length);
    entry.after = bytes.substr(kHeadBytes + length, length);
    if (checksum(head + 8, entry.before, entry.after) != getLe(head + 20, 4)) {
        return std::nullopt;
    }
    return entry;
}

bool RecordJournal::fits(const Entry& entry, const std::string& current) {
    // A record of another length cannot be this entry's record.
    if (current.size() != entry.after.size()) {
        return false;
    }
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Each byte is checked on its own, because a kill between pages leaves a mix. With old
        // bytes "AB" and new bytes "XY", the current "XB" fits but "ZB" does not.
        if (current[i] != entry.before[i] && current[i] != entry.after[i]) {
            return false;
        }
    }
    return true;
}

RecordJournal::RecordJournal(std::string tablePath) : m_path(pathFor(tablePath)) {}

RecordJournal::~RecordJournal() {
    close();
}

void RecordJournal::begin(const Entry& entry) {
    if (m_fd < 0) {
        do {
            // Opened without O_TRUNC on first use and then kept open for later entries, so an
            // older file is overwritten by the entry rather than emptied.
            m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            fail(m_path, "cannot be created", "utworzyć", errno);
        }
    }
    const std::string bytes = encode(entry);
    // Set before writing, so that if the write throws, close keeps the file and the checksum on
    // the next open decides what it holds.
    m_open = true;
    writeAll(m_fd, m_path, bytes.data(), bytes.size());
}

void RecordJournal::done() {
    if (m_fd >= 0) {
        // Only the magic is zeroed; the rest of the entry stays, but readPending ignores it
        // without the magic.
        const char cleared[sizeof kMagic] = {};
        writeAll(m_fd, m_path, cleared, sizeof cleared);
        m_open = false;
    }
}

void RecordJournal::close() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // The journal is deleted only when no entry is pending; unlink errors are ignored, since
        // close cannot throw.
        if (!m_open) {
            ::unlink(m_path.c_str());
        }
    }
}

} // namespace talvern::db::engine
