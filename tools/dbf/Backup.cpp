// backup, restore and backups: the site's backups from a terminal, for a site whose program will not start.
#include "Commands.h"

#include "BackupError.h"
#include "BackupFiles.h"
#include "BackupManifest.h"
#include "BackupPlace.h"
#include "SiteBackup.h"
#include "SiteIdentity.h"
#include "SiteRestore.h"

#include <filesystem>
#include <iostream>

namespace talvern::dbftool {

namespace {

// An empty backupRoot means no --to folder was given, and the site's default root is used instead.
std::string rootFor(const std::string& siteDir, const std::string& backupRoot) {
    return backupRoot.empty() ? talvern::site::backup::defaultBackupRoot(siteDir) : backupRoot;
}

} // namespace

// The root is created only when it is the default one; a chosen folder that does not exist is not
// made. The new backup folder is printed on success, and any failure from takeBackup reaches main
// as an exception.
int backupSite(const std::string& siteDir, const std::string& backupRoot, std::ostream& out) {
    talvern::site::backup::BackupRequest request;
    request.siteDir = siteDir;
    request.root = rootFor(siteDir, backupRoot);
    request.createRoot = backupRoot.empty();
    request.reason = talvern::site::backup::reason::kTool;
    const talvern::site::backup::BackupEntry entry = talvern::site::backup::takeBackup(request);
    out << entry.folder << "\n";
    return 0;
}

int restoreSite(const std::string& backupFolder, const std::string& siteDir, std::ostream& out) {
    talvern::site::backup::RestoreRequest request;
    request.siteDir = siteDir;
    request.backupFolder = backupFolder;
    // The state before goes where the site's backups beside the one restored are: the site's own kopie/,
    // or the chosen folder that holds the site's folder of backups; else to the site's own kopie/.
    const std::filesystem::path normal = std::filesystem::path(backupFolder).lexically_normal();
    // The normalized path loses its last part when it ends with a separator, so the parent is
    // always the folder holding the backup. Example: for F/NAME/one/, normal has no filename, its
    // parent_path is F/NAME/one, and this gives F/NAME.
    const std::filesystem::path parent = (normal.has_filename() ? normal : normal.parent_path()).parent_path();
    const auto site = talvern::site::backup::readSiteIdentity(siteDir);
    std::string root = talvern::site::backup::defaultBackupRoot(siteDir);
    // When the folder above the backup is named as the site's identity, its own parent is taken as
    // the shared root. In the F/NAME/one example with identity NAME, root becomes F. Without an
    // identity the default root is kept.
    if (!parent.empty() && site && parent.filename() == *site && parent.has_parent_path())
        root = parent.parent_path().string();
    request.root = root;
    // As with backups, only the site's own root may be created.
    request.createRoot = talvern::site::backup::isOwnBackupRoot(siteDir, root);
    // restoreBackup returns the entry of the backup it made of the site before restoring, and that
    // folder is printed.
    const talvern::site::backup::BackupEntry before = talvern::site::backup::restoreBackup(request);
    out << "restored " << backupFolder << "\nthe state before: " << before.folder << "\n";
    return 0;
}

int listSiteBackups(const std::string& siteDir, const std::string& backupRoot, std::ostream& out) {
    const std::string root = rootFor(siteDir, backupRoot);
    for (const talvern::site::backup::BackupEntry& entry : talvern::site::backup::listBackups(siteDir, root))
        out << entry.folder << "\t" << talvern::site::backup::localTimeText(entry.manifest.taken) << "\t"
            << entry.manifest.users << "\t" << (entry.manifest.checked ? "checked" : "NOT checked") << "\t"
            << entry.manifest.reason << "\n";
    // Folders that listBackups left out as incomplete are listed after the complete ones, so the
    // operator can see them.
    for (const std::string& folder : talvern::site::backup::incompleteBackups(siteDir, root))
        out << folder << "\tincomplete, skipped\n";
    return 0;
}

// Called by importCsv after the first pass. A folder that is not a site gets no backup and no
// message, and any failure of the backup itself only prints a warning to stderr, so the import
// goes on either way.
void backupBeforeImport(const std::string& tablePath, std::ostream&) {
    const std::filesystem::path folder = std::filesystem::path(tablePath).parent_path();
    // A bare file name has an empty parent, which means the current directory.
    const std::string siteDir = folder.empty() ? std::string(".") : folder.string();
    try {
        talvern::site::backup::siteFiles(siteDir);
    } catch (const talvern::site::backup::BackupError&) {
        return; // not a site's table
    }
    try {
        talvern::site::backup::BackupRequest request;
        request.siteDir = siteDir;
        request.root = talvern::site::backup::defaultBackupRoot(siteDir);
        request.createRoot = true;
        request.reason = talvern::site::backup::reason::kCsvImport;
        request.tablesHeld = true; // the table imported into is held; a program would hold the others
        const talvern::site::backup::BackupEntry entry = talvern::site::backup::takeBackup(request);
        std::cerr << "talvern-dbf: backup before the import: " << entry.folder << "\n";
    } catch (const std::exception& e) {
        std::cerr << "talvern-dbf: warning: no backup before the import: " << e.what() << "\n";
    }
}

} // namespace talvern::dbftool
