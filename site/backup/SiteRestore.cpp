/*
 * Restores a site's tables from one of its backups in two steps. stageRestore checks the backup's
 * manifest, site and tables, backs up the present state (with the backup being restored spared
 * from rotation) and copies each table, memo file and journal into the site folder under a
 * prefixed temporary name. StagedRestore::commit writes a marker that lists the temporary/target
 * pairs and the journals to delete, renames the copies and then removes the marker.
 * finishInterruptedRestore replays a marker left behind, or deletes stray temporaries when there
 * is none.
 */
#include "SiteRestore.h"

#include "BackupError.h"
#include "BackupFiles.h"
#include "BackupPlace.h"
#include "FileNames.h"
#include "RecordJournal.h"
#include "SiteBackup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvern::site::backup {

namespace {

// Lists the swaps of a restore in progress: "temporary<TAB>target" a line.
constexpr const char* kMarkerName = ".odtwarzanie-kopii";
// removeTemporaries deletes every file in the site folder whose name starts with this prefix.
constexpr const char* kTemporaryPrefix = ".odtwarzana-";

// lstat counts a symbolic link as present even when its target is not.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void removeTemporaries(const std::string& siteDir) {
    std::error_code error;
    // Iteration stops at the first error; a site folder that cannot be read is simply left as it
    // is.
    for (std::filesystem::directory_iterator it(siteDir, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind(kTemporaryPrefix, 0) == 0)
            ::unlink(it->path().c_str());
}

void doMoves(const std::string& siteDir, const std::vector<std::pair<std::string, std::string>>& moves,
             const std::vector<std::string>& staleJournals) {
    for (const auto& [temporary, target] : moves) {
        // A temporary that is already gone has been renamed, so replaying a marker skips the moves
        // done before an interruption. A throw here leaves the marker for the next replay.
        if (exists(temporary) && ::rename(temporary.c_str(), target.c_str()) != 0)
            throwFileError("replace", "zastąpić pliku", target, errno);
    }
    // Unlink failures are ignored.
    for (const std::string& journal : staleJournals)
        ::unlink(journal.c_str());
    syncFolder(siteDir);
}

// A backup folder shared by several sites holds backups of each; restoring another site's would put its
// people, groups and readers in place of this site's.
void refuseAnotherSitesBackup(const BackupManifest& manifest, const RestoreRequest& request) {
    if (belongsToSite(manifest, request.backupFolder, request.siteDir))
        return;
    // An unnamed manifest that belongsToSite did not accept gets its own message.
    if (manifest.site.empty())
        throw BackupError("The backup " + request.backupFolder +
                              " does not say which site it belongs to, and it is not in the site's own kopie folder",
                          "Kopia zapasowa " + request.backupFolder +
                              " nie mówi, do którego obiektu należy (jest starsza niż oznaczanie kopii), a nie leży "
                              "w folderze kopie tego obiektu. Program jej nie odtworzy; jej pliki można skopiować "
                              "ręcznie przy zamkniętym programie.");
    throw BackupError("The backup " + request.backupFolder + " belongs to another site (" + manifest.site + ")",
                      "Kopia zapasowa " + request.backupFolder + " należy do innego obiektu (" + manifest.site +
                          "). Nie można jej odtworzyć w tym obiekcie.");
}

} // namespace

StagedRestore::StagedRestore(StagedRestore&& other) noexcept
    : m_siteDir(std::move(other.m_siteDir)), m_before(std::move(other.m_before)), m_moves(std::move(other.m_moves)),
      m_staleJournals(std::move(other.m_staleJournals)), m_done(other.m_done) {
    // The moved-from object no longer owns the temporaries, so its destructor must not delete
    // them.
    other.m_done = true;
}

StagedRestore::~StagedRestore() {
    // Only an uncommitted restore deletes its copies; once commit has begun, they belong to the
    // marker.
    if (!m_done)
        for (const auto& move : m_moves)
            ::unlink(move.first.c_str());
}

void StagedRestore::commit() {
    std::string marker;
    for (const auto& [temporary, target] : m_moves)
        marker += temporary + "\t" + target + "\n";
    // A "-" in the first field marks a journal to delete, which finishInterruptedRestore reads
    // back the same way.
    for (const std::string& journal : m_staleJournals)
        marker += "-\t" + journal + "\n";
    // The marker is on the disk before any rename. m_done is set before doMoves, so a throw in the
    // middle keeps the copies that the marker still names.
    writeFileAtomically(m_siteDir + "/" + kMarkerName, marker);
    m_done = true;
    doMoves(m_siteDir, m_moves, m_staleJournals);
    ::unlink((m_siteDir + "/" + kMarkerName).c_str());
    syncFolder(m_siteDir);
}

StagedRestore stageRestore(const RestoreRequest& request) {
    std::string text;
    if (!readSmallFile(request.backupFolder + "/" + kManifestName, text) || !parseManifest(text))
        throw BackupError("The backup " + request.backupFolder + " is incomplete (it has no manifest)",
                          "Kopia zapasowa " + request.backupFolder + " jest niepełna.");
    refuseAnotherSitesBackup(*parseManifest(text), request);
    // Every check happens before anything in the site changes.
    const std::vector<std::string> faults = checkBackupFolder(request.backupFolder);
    if (!faults.empty())
        throw BackupError("The backup " + request.backupFolder + " fails its check: " + faults.front(),
                          "Kopia zapasowa " + request.backupFolder + " nie przeszła sprawdzenia (" + faults.front() +
                              ").");

    StagedRestore staged;
    staged.m_siteDir = request.siteDir;
    BackupRequest before;
    before.siteDir = request.siteDir;
    before.root = request.root;
    before.createRoot = request.createRoot;
    // The reason names the time of the backup being restored.
    before.reason = std::string(reason::kBeforeRestore) + " z " + localTimeText(parseManifest(text)->taken);
    before.clock = request.clock;
    before.tablesHeld = true; // held by the caller or by the locks below
    before.keepUnchecked = true;
    before.spared = request.backupFolder; // the rotation must not take the backup away before it is copied
    std::unique_ptr<SiteLocks> locks;
    if (!request.tablesHeld)
        locks = std::make_unique<SiteLocks>(request.siteDir);
    // If this throws, the site is unchanged and no temporaries have been made yet.
    staged.m_before = takeBackup(before);

    // Copies left by an earlier staging that was never committed are cleared first.
    removeTemporaries(request.siteDir);
    for (const SiteTable& table : siteTables()) {
        const std::string from = request.backupFolder + "/" + table.name;
        if (!exists(from))
            continue;
        // Looking up the target ignoring case keeps the existing file's spelling of its name.
        const std::string target = db::engine::findIgnoringCase(request.siteDir + "/" + table.name);
        // The card journal records cards that are out there whatever the tables say: going back to an
        // older backup must not forget the cards written since. It is taken from the backup only by a
        // site that has lost its own.
        if (!table.required && exists(target))
            continue;
        std::vector<std::pair<std::string, std::string>> pairs = {{from, target}};
        if (exists(db::engine::memoPath(from)))
            pairs.push_back({db::engine::memoPath(from), db::engine::findIgnoringCase(db::engine::memoPath(target))});
        const std::string backupJournal = db::engine::RecordJournal::pathFor(from);
        const std::string siteJournal = db::engine::RecordJournal::pathFor(target);
        // Without a journal in the backup, the site's journal belongs to the old tables and is
        // deleted at commit.
        if (exists(backupJournal))
            pairs.push_back({backupJournal, siteJournal});
        else
            staged.m_staleJournals.push_back(siteJournal);
        for (const auto& [source, destination] : pairs) {
            // The temporary is the destination's file name with the prefix, such as
            // ".odtwarzana-osoby.dbf".
            const std::string temporary =
                request.siteDir + "/" + kTemporaryPrefix + std::filesystem::path(destination).filename().string();
            // If a copy fails, the destructor of staged deletes the temporaries already made.
            copyFileSynced(source, temporary);
            staged.m_moves.push_back({temporary, destination});
        }
    }
    // The temporaries' directory entries reach the disk before commit can rename them.
    syncFolder(request.siteDir);
    return staged;
}

BackupEntry restoreBackup(const RestoreRequest& request) {
    // This must run first: staging calls removeTemporaries, which would delete copies that a
    // leftover marker still needs.
    finishInterruptedRestore(request.siteDir);
    RestoreRequest held = request;
    std::unique_ptr<SiteLocks> locks;
    if (!request.tablesHeld) {
        locks = std::make_unique<SiteLocks>(request.siteDir);
        // stageRestore and its backup of the present state then take no locks of their own.
        held.tablesHeld = true;
    }
    StagedRestore staged = stageRestore(held);
    staged.commit();
    return staged.before();
}

bool finishInterruptedRestore(const std::string& siteDir) {
    std::string text;
    const std::string marker = siteDir + "/" + kMarkerName;
    // Without a marker, no commit was under way, so any staged copies are discarded.
    if (!readSmallFile(marker, text)) {
        removeTemporaries(siteDir);
        return false;
    }
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> stale;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        // Lines without a tab are skipped.
        if (tab == std::string::npos)
            continue;
        if (line.compare(0, tab, "-") == 0)
            stale.push_back(line.substr(tab + 1));
        else
            moves.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    // If this throws, the marker stays, so the next call tries the swap again.
    doMoves(siteDir, moves, stale);
    ::unlink(marker.c_str());
    syncFolder(siteDir);
    removeTemporaries(siteDir);
    return true;
}

} // namespace talvern::site::backup
