/*
 * Turns a failed start-up into a message for the operator, and for a damaged-table error offers to
 * restore the newest good backup. configuredBackupRoot reads the settings value first and falls
 * back to kopie in the working directory. reportStartupFailure uses that root both to search for
 * the backup and to restore from it. It returns true only after restoreBackup returns without
 * throwing.
 */
#include "DamagedStart.h"

#include "BackupManifest.h"
#include "OperatorMessages.h"
#include "Program.h"
#include "SettingsStore.h"
#include "SiteBackup.h"
#include "SiteDefaults.h"
#include "SiteRestore.h"
#include "TableDamage.h"

#include <QDir>
#include <QFile>

#include <string>

namespace talvern::shell {

// The windows, controls and messages this file wires together.
using namespace talvern::ui;

std::string configuredBackupRoot() {
    try {
        auto key =
            settings::SettingsStore(settings::SettingsStore::defaultFile()).openKey(defaults::kSettingsKey, false);
        if (key) {
            const std::string chosen = key->readString("kopie");
            if (!chosen.empty())
                return chosen;
        }
    } catch (const std::exception&) {
        // A settings file that cannot be read names no folder: the site's own is looked in.
    }
    // The fallback is an absolute path built from the working directory at the time of the call,
    // then encoded to the file system's byte form.
    return QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("kopie"))).toStdString();
}

bool reportStartupFailure(const std::exception& error) {
    const QString told = startupErrorText(error);
    // Any error that is not a damaged table ends here with its text, and no backup is looked for.
    if (!dynamic_cast<const db::engine::DamagedTableError*>(&error)) {
        OperatorMessages::showError(told);
        return false;
    }
    const std::string root = configuredBackupRoot();
    // The site is the working directory; found holds no value when the search returns no backup.
    const auto found = site::backup::newestGoodBackup(".", root);
    if (!found) {
        OperatorMessages::showError(told + QStringLiteral("\n\nW folderze kopii zapasowych %1 nie ma kopii, którą "
                                                          "można odtworzyć.")
                                               .arg(QFile::decodeName(root.c_str())));
        return false;
    }
    const site::backup::BackupEntry* good = &*found;
    const QString offer =
        told + QStringLiteral("\n\nNajnowsza dobra kopia zapasowa: %1 (%2, osób: %3).\n"
                              "Czy odtworzyć z niej tabele? Obecne tabele, również uszkodzona, zostaną najpierw "
                              "zapisane w nowej kopii.")
                   .arg(QString::fromStdString(site::backup::localTimeText(good->manifest.taken)),
                        QString::fromStdString(good->manifest.reason))
                   .arg(good->manifest.users);
    // If the operator says no, the function returns false and nothing is changed.
    if (!OperatorMessages::ask(offer, QStringLiteral("Uszkodzona tabela")))
        return false;
    try {
        site::backup::RestoreRequest request;
        request.siteDir.assign(1, '.'); // (assigning "." here trips a false -Wrestrict in g++ 12)
        request.backupFolder = good->folder;
        request.root = root;
        // The site's own folder exists (it holds the backup); a chosen one is never made here.
        request.createRoot = false;
        site::backup::restoreBackup(request);
    } catch (const std::exception& failed) {
        // A failed restore is shown to the operator and returns false, so the start-up is not
        // tried again.
        OperatorMessages::showError(failed);
        return false;
    }
    return true;
}

} // namespace talvern::shell
