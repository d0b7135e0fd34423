/*
 * Makes a sound copy of a damaged table beside it and leaves the original untouched, opened
 * read-only under a shared lock. deriveHeader rebuilds the header lengths from the field list
 * itself. The memo file is copied byte for byte, or created empty when memo fields have none. The
 * records are streamed in 512 KiB chunks; bad deletion flags and bad memo pointers are mended
 * through inspectRecord, and the count is set to the records actually written. Both copies are
 * written to ".new" files, renamed into place (memo first) and then reopened as a DbfTable to
 * prove them; until then PendingFiles removes every file made.
 */
#include "TableRepair.h"

#include "DbfError.h"
#include "DbfTable.h"
#include "FieldCodec.h"
#include "FileNames.h"
#include "LittleEndian.h"
#include "MemoFile.h"
#include "PosixFile.h"
#include "RecordFaults.h"
#include "TableHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace talvern::db::engine {
namespace {

using littleEndian::get16;
using littleEndian::get32;
using littleEndian::put16;
using littleEndian::put32;

// 0x0D ends the field list; 0x1A is the end-of-file mark after the records.
constexpr char kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr std::size_t kChunkBytes = 512 * 1024;
constexpr std::size_t kListedRecords = 50; // record-level changes listed one by one; the rest are counted

// The cast to unsigned char keeps a high byte such as 0xE9 from showing as a sign-extended value.
std::string shownByte(char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
    return text;
}

// Any failure of access counts as absent, not only a missing file.
bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The header as it should be: the field list read up to its terminator, whatever the stated header length
// says, and the lengths derived from it. Throws when no field list can be read.
struct DerivedHeader {
    std::string bytes; // the header for the copy, its lengths and count still to be set by the caller
    TableFormat format = TableFormat::DBase3;
    // The stated values serve only the report and the end-mark rule; the derived lengths below are
    // what the copy gets.
    std::uint16_t statedHeaderLength = 0;
    std::uint16_t statedRecordLength = 0;
    std::uint32_t statedCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
};

// Unlike TableHeader::parse, the stated header and record lengths are not trusted: the field list
// is read up to its terminator, and the widths are added up from it.
DerivedHeader deriveHeader(const std::string& head, const std::string& name) {
    auto cannot = [&](const std::string& why) { return DbfError("Table " + name + " cannot be repaired: " + why); };
    if (head.size() < TableHeader::kPrefixLength) {
        throw cannot("the file is shorter than a table header");
    }
    DerivedHeader d;
    const auto format = formatFromVersion(static_cast<std::uint8_t>(head[0]));
    if (!format) {
        throw cannot("its version byte " + shownByte(head[0]) + " is not one of a dBASE table");
    }
    if (head[15] != 0) {
        throw cannot("it is encrypted");
    }
    d.format = *format;
    d.statedCount = get32(head, 4);
    d.statedHeaderLength = get16(head, 8);
    d.statedRecordLength = get16(head, 10);
    const bool level7 = isLevel7(d.format);
    const std::size_t start = level7 ? 68 : 32;
    const std::size_t descLength = level7 ? 48 : 32;
    const std::size_t widthAt = level7 ? 33 : 16;

    // The terminator stands right after the last descriptor, at a descriptor boundary.
    std::size_t pos = start;
    std::size_t recordLength = 1;
    while (pos < head.size() && head[pos] != kTerminator) {
        // A descriptor past the bytes read, or past what a 16-bit header length can state, means
        // no terminator was found.
        if (pos + descLength > head.size() || pos + descLength > 0xFFFF) {
            throw cannot("the end of its field list cannot be found");
        }
        recordLength += static_cast<unsigned char>(head[pos + widthAt]);
        pos += descLength;
    }
    // The loop ran off the bytes read without meeting 0x0D.
    if (pos >= head.size()) {
        throw cannot("the end of its field list cannot be found");
    }
    const std::size_t fieldsEnd = pos + 1;
    // Example: a dBASE III list ending at byte 129 keeps a stated length of 161 when bytes 129-160
    // are zeros; a stated 97, or 161 with other bytes there, becomes 129.
    std::size_t headerLength = fieldsEnd;
    if (d.statedHeaderLength > fieldsEnd && d.statedHeaderLength <= head.size() &&
        TableHeader::isHeaderTail(std::string_view(head).substr(fieldsEnd, d.statedHeaderLength - fieldsEnd),
                                  d.format)) {
        headerLength = d.statedHeaderLength; // padding or level 7 field properties after the list: kept
    }
    // Each width is one byte, so many fields can add up past a 16-bit record length.
    if (recordLength > 0xFFFF) {
        throw cannot("its fields are wider than a record can be");
    }
    d.headerLength = static_cast<std::uint16_t>(headerLength);
    d.recordLength = static_cast<std::uint16_t>(recordLength);
    // fieldsEnd never exceeds head.size(), so this substring holds the whole derived header.
    d.bytes = head.substr(0, headerLength);
    put16(d.bytes, 8, d.headerLength);
    put16(d.bytes, 10, d.recordLength);
    // The loop checked only positions and widths; parse also checks names and types, and its
    // refusal is rewrapped as "cannot be repaired".
    try {
        TableHeader::parse(d.bytes, name); // every descriptor must make sense
    } catch (const DbfError& e) {
        throw cannot(std::string("its field list cannot be read (") + e.what() + ")");
    }
    return d;
}

// Removes the copy's files unless it was finished.
struct PendingFiles {
    std::vector<std::string> paths;
    bool kept = false;
    ~PendingFiles() {
        if (!kept) {
            for (const auto& p : paths) {
                ::unlink(p.c_str());
            }
        }
    }
};

// rename replaces the target in one step within a file system; errno gives the reason on failure.
void renameInto(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw DbfError("The repaired copy " + baseName(to) + " cannot be written (" + std::strerror(errno) + ")");
    }
}

} // namespace

RepairReport repairTable(const std::string& path) {
    const std::string original = findIgnoringCase(path);
    const std::string name = baseName(original);
    const PosixFile source(original, PosixFile::Access::ReadOnly, PosixFile::Lock::Shared);
    const std::uint64_t size = source.size();

    // Large enough for any header a 16-bit length can state, or the whole file when it is shorter;
    // resized to what was actually read.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 0x10000 + 68)), '\0');
    head.resize(source.readAt(0, head.data(), head.size()));
    DerivedHeader header = deriveHeader(head, name);
    // Parsed again only for its FieldDefs; deriveHeader has already shown that it parses.
    const TableHeader fields = TableHeader::parse(header.bytes, name);

    RepairReport report;
    report.copyPath = repairedCopyPath(original);
    // An earlier copy is never overwritten.
    if (exists(report.copyPath)) {
        throw DbfError("The repaired copy " + baseName(report.copyPath) +
                       " exists already; move it away (or remove it) and repair again");
    }
    auto& actions = report.actions;
    if (header.headerLength != header.statedHeaderLength) {
        actions.push_back("Header length set to " + std::to_string(header.headerLength) +
                          ", where the field list ends (the header said " + std::to_string(header.statedHeaderLength) +
                          ")");
    }
    if (header.recordLength != header.statedRecordLength) {
        actions.push_back("Record length set to " + std::to_string(header.recordLength) +
                          ", what the fields add up to (the header said " + std::to_string(header.statedRecordLength) +
                          ")");
    }

    // The memo file: read from the original, copied as it is; a missing one becomes an empty one.
    const std::vector<std::size_t> memoFields = memoFieldPositions(fields.fields);
    // A memo file is needed when the format has one, or when memo fields stand in a format without
    // one.
    const bool needsMemo = hasMemoFile(header.format) || !memoFields.empty();
    // Only DBase3Memo uses the dBASE III style; every other case, level 7 memo included, uses the
    // dBASE IV style.
    const auto style = header.format == TableFormat::DBase3Memo ? MemoFile::Style::DBase3 : MemoFile::Style::DBase4;
    const std::string memoOriginal = findIgnoringCase(memoPath(original));
    std::optional<MemoFile> memo;
    if (needsMemo && exists(memoOriginal)) {
        memo.emplace(memoOriginal, PosixFile::Access::ReadOnly, PosixFile::Lock::Shared, style);
    } else if (!memoFields.empty()) {
        actions.push_back("The memo file " + baseName(memoOriginal) +
                          " was missing: the copy has an empty one, and every note pointer was emptied");
    }
    // memoCopyPath stays empty unless a memo file is copied or must be created, and the later
    // steps test that emptiness.
    if (needsMemo && (memo || !memoFields.empty())) {
        report.memoCopyPath = memoPath(report.copyPath);
        if (exists(report.memoCopyPath)) {
            throw DbfError("The repaired copy's memo file " + baseName(report.memoCopyPath) +
                           " exists already; move it away (or remove it) and repair again");
        }
    }

    PendingFiles pending;
    const std::string tableTemp = report.copyPath + ".new";
    const std::string memoTemp = report.memoCopyPath + ".new";
    ::unlink(tableTemp.c_str());
    // Leftovers of an interrupted earlier run are unlinked before the temporaries are made.
    pending.paths.push_back(tableTemp);
    if (!report.memoCopyPath.empty()) {
        ::unlink(memoTemp.c_str());
        pending.paths.push_back(memoTemp);
        if (memo) {
            // The memo file is copied unchanged until readAt returns 0; bad pointers are mended in
            // the records, not in the memo file.
            PosixFile from(memoOriginal, PosixFile::Access::ReadOnly, PosixFile::Lock::Shared);
            PosixFile to = PosixFile::create(memoTemp);
            std::string chunk(kChunkBytes, '\0');
            for (std::uint64_t at = 0;;) {
                const std::size_t got = from.readAt(at, chunk.data(), chunk.size());
                if (got == 0) {
                    break;
                }
                to.writeAt(at, chunk.data(), got);
                at += got;
            }
            to.sync();
        } else {
            // The copy's base name up to its last dot.
            std::string stem = baseName(report.copyPath);
            stem = stem.substr(0, stem.rfind('.'));
            MemoFile::create(memoTemp, style, stem);
        }
    }

    // The records: every whole one after the header, each mended where it disagrees with the rest.
    PosixFile to = PosixFile::create(tableTemp);
    const std::size_t length = header.recordLength;
    // Example: a file of 1000 bytes with a 129-byte header and 10-byte records gives 871 data
    // bytes: 87 whole records and 1 byte left over.
    const std::uint64_t dataBytes = size > header.headerLength ? size - header.headerLength : 0;
    std::uint64_t whole = dataBytes / length;
    std::uint64_t rest = dataBytes % length;
    std::uint64_t unlisted = 0;
    std::vector<std::string> recordActions; // told after the file-wide ones
    // Record-level changes past the first 50 are only counted.
    auto record = [&](const std::string& action) {
        if (recordActions.size() < kListedRecords) {
            recordActions.push_back(action);
        } else {
            ++unlisted;
        }
    };
    std::string chunk;
    std::uint64_t written = 0;
    bool endMarkPastCount = false;
    for (std::uint64_t first = 0; first < whole && !endMarkPastCount;) {
        // kChunkBytes / length records per read (52428 for 10-byte records), at least one.
        const std::uint64_t count =
            std::min<std::uint64_t>(whole - first, std::max<std::size_t>(1, kChunkBytes / length));
        chunk.resize(static_cast<std::size_t>(count * length));
        chunk.resize(source.readAt(header.headerLength + first * length, chunk.data(), chunk.size()));
        // A short read leaves fewer whole records than asked for; a partial record at its end is
        // ignored.
        const std::uint64_t got = chunk.size() / length;
        if (got == 0) {
            break;
        }
        for (std::uint64_t i = 0; i < got; ++i) {
            const std::uint64_t index = first + i;
            char* rec = &chunk[static_cast<std::size_t>(i * length)];
            // An end mark counts only at or past the stated count; a 0x1A flag among counted
            // records is mended as an unknown flag instead.
            if (index >= header.statedCount && rec[0] == kEndOfFile) {
                // The data ends here; what follows the mark (padding, leftovers) is not records.
                endMarkPastCount = true;
                // Cut before the mark, so neither it nor what follows is written.
                chunk.resize(static_cast<std::size_t>(i * length));
                break;
            }
            const std::string number = std::to_string(index + 1);
            const RecordFaults faults =
                inspectRecord(fields.fields, memoFields, std::string_view(rec, length), memo ? &*memo : nullptr);
            if (faults.badFlag) {
                record("Record " + number + " started with " + shownByte(rec[0]) +
                       " instead of ' ' or '*': kept, marked deleted");
                // The record is kept but marked deleted.
                rec[0] = '*';
            }
            for (const MemoFault& fault : faults.memos) {
                const FieldDef& field = fields.fields[fault.field];
                // The codec's pointer for block 0, an empty note, replaces the bad one.
                const std::string blank = FieldCodec::memoPointer(field, 0);
                std::memcpy(rec + field.offset, blank.data(), blank.size());
                if (!memo) {
                    continue; // told once, with the missing memo file
                }
                record("Record " + number + ", field " + field.name + ": " +
                       (fault.unreadable ? std::string("the note's pointer was not a block number")
                                         : "the note's pointer (block " + std::to_string(fault.block) +
                                               ") lay past the end of the memo file") +
                       "; emptied");
            }
        }
        // The write position comes from the records written so far, so the records stay contiguous
        // in the copy.
        to.writeAt(header.headerLength + written * length, chunk.data(), chunk.size());
        written += chunk.size() / length;
        first += got;
        // Fewer records than asked for: the file shrank while being read.
        if (got < count) {
            break; // the file shrank while being read
        }
    }
    if (endMarkPastCount) {
        // Example: 871 data bytes with the mark after record 87 give 871 - 870 = 1 byte left out.
        actions.push_back("The data ends with an end-of-file mark after record " + std::to_string(written) + "; the " +
                          std::to_string(dataBytes - written * length) + " bytes from there on were left out");
    } else if (rest > 1 || (rest == 1 && [&] {
                   char last = 0;
                   source.readAt(size - 1, &last, 1);
                   return last != kEndOfFile;
               }())) {
        actions.push_back("The last " + std::to_string(rest) + " bytes, a record cut off, were dropped");
    }
    // The count must fit the header's 32-bit field; more than 0xFFFFFFFE whole records are
    // refused.
    if (written > 0xFFFFFFFEull) {
        throw DbfError("Table " + name + " cannot be repaired: it holds more records than a table can count");
    }
    report.records = static_cast<std::uint32_t>(written);
    if (written != header.statedCount) {
        actions.push_back("Record count set to " + std::to_string(written) +
                          ", the whole records the file holds (the header said " + std::to_string(header.statedCount) +
                          ")");
    }
    // Record-level changes follow the file-wide ones.
    actions.insert(actions.end(), recordActions.begin(), recordActions.end());
    if (unlisted > 0) {
        actions.push_back(std::to_string(unlisted) + " more change(s) of that kind in later records");
    }
    // The header, with the real count, is written only after the records.
    put32(header.bytes, 4, report.records);
    to.writeAt(0, header.bytes.data(), header.bytes.size());
    const char endMark = kEndOfFile;
    // Every copy ends with an end-of-file mark right after its last record.
    to.writeAt(header.headerLength + written * length, &endMark, 1);
    // Synced before the rename, so the name never points at unwritten data.
    to.sync();
    to.close();

    // Into place (memo file first, as the table without it would not open), then proved sound.
    if (!report.memoCopyPath.empty()) {
        // Each renamed file joins pending, so a failed check below removes the finished copies as
        // well.
        renameInto(memoTemp, report.memoCopyPath);
        pending.paths.push_back(report.memoCopyPath);
    }
    renameInto(tableTemp, report.copyPath);
    pending.paths.push_back(report.copyPath);
    try {
        // Opening the copy runs the same checks as opening any table; a throw means the copy is
        // still damaged.
        DbfTable check(report.copyPath, DbfTable::Mode::ReadOnly);
    } catch (const DbfError& e) {
        throw DbfError("Table " + name + " could not be repaired; the copy is still damaged (" + e.what() + ")");
    }
    // Only now do the copies survive the return.
    pending.kept = true;
    return report;
}

} // namespace talvern::db::engine
