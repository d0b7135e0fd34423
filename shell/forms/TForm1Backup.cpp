// The main window's backups: the daily one at the unlock, the ones before changes of many values, the
// backups' window and the restore, and the Settings page's backup folder.

#include "TForm1.h"

#include "BackupError.h"
#include "BackupPlace.h"
#include "CardJournal.h"
#include "OperatorMessages.h"
#include "RestoreWindow.h"
#include "SettingsError.h"
#include "SettingsPage.h"
#include "SettingsStore.h"
#include "SiteBackup.h"
#include "SiteDefaults.h"
#include "SiteRestore.h"
#include "ui_TForm1Menu.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <ctime>

namespace talvern::shell {

// The windows, controls and messages this file wires together.
using namespace talvern::ui;

namespace {

const QString kBackupTitle = QStringLiteral("Kopia zapasowa");

// Turns the site's UTF-8 strings into QString, for messages and paths.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

// The choice between the settings value "kopie" and the site's own kopie/ folder is made by the
// site.
std::string TForm1::backupRoot() const {
    return m_site->backupRoot();
}

// Returns true only when the site's backup finished; any std::exception becomes a message to the
// operator and false.
bool TForm1::takeBackup(const char* reason) {
    try {
        m_site->takeBackup(reason);
        return true;
    } catch (const std::exception& error) {
        // A backup never stops the work: the operator is told, and the change goes ahead.
        const auto* storage = dynamic_cast<const db::engine::DbfError*>(&error);
        const QString why = storage ? text(storage->operatorText()) : QString::fromUtf8(error.what());
        OperatorMessages::show(QStringLiteral("Nie udało się wykonać kopii zapasowej tabel.\n%1\n"
                                              "Praca trwa dalej bez tej kopii; sprawdź folder kopii "
                                              "zapasowych (Ustawienia).")
                                   .arg(why),
                               kBackupTitle);
        return false;
    }
}

// takeBackup's result is not needed here, since a failure has already been shown to the operator.
void TForm1::dailyBackupIfDue() {
    if (m_site->dailyBackupDue())
        takeBackup(talvern::site::backup::reason::kDaily);
}

// Not caught here: an error thrown by the site's restore reaches the caller (the standard error
// display), and no success message is shown.
void TForm1::restoreBackup(const talvern::site::backup::BackupEntry& entry) {
    // The pages, grids and group tracking follow the tables the site opens again (see followSite).
    const talvern::site::backup::BackupEntry before = m_site->restoreBackup(entry);
    OperatorMessages::show(
        QStringLiteral("Tabele odtworzono z kopii z %1.\nStan sprzed odtworzenia zapisano w kopii z %2.")
            .arg(text(talvern::site::backup::localTimeText(entry.manifest.taken)),
                 text(talvern::site::backup::localTimeText(before.manifest.taken))),
        QStringLiteral("Kopie zapasowe"));
}

void TForm1::KopieZapasowe1Click() {
    RestoreWindow::Actions actions;
    actions.list = [this] { return m_site->backups(); };
    actions.folder = [this] { return QFile::decodeName(m_site->siteBackupFolder().c_str()); };
    // Returns true only when restoreBackup came back without throwing.
    actions.restore = [this](const talvern::site::backup::BackupEntry& entry) {
        restoreBackup(entry);
        return true;
    };
    actions.backupNow = [this] {
        if (takeBackup(talvern::site::backup::reason::kOperator))
            OperatorMessages::show(QStringLiteral("Kopia zapasowa - zapisano."), QStringLiteral("Kopie zapasowe"));
    };
    RestoreWindow window(std::move(actions), this);
    // Points at the window on the stack only while exec runs, so restoreWindow() gives nullptr at
    // any other time.
    m_restoreWindow = &window;
    window.exec();
    m_restoreWindow = nullptr;
}

void TForm1::ButtonKopieWybierzClick() {
    // The dialog starts in the folder typed in the entry; cancelling returns an empty string and
    // leaves the entry as it was.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Folder kopii zapasowych"), m_settingsPage->EditKopie()->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty())
        m_settingsPage->EditKopie()->setText(chosen);
}

void TForm1::ButtonKopieZapiszClick() {
    QString folder = m_settingsPage->EditKopie()->text().trimmed();
    // An empty entry is stored as it is and means the site's own backup folder.
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        // A folder that is not there is refused before anything is written to the settings.
        if (!info.isDir()) {
            OperatorMessages::show(
                QStringLiteral("Folder %1 nie istnieje. Podłącz dysk lub wybierz inny folder.").arg(folder),
                QStringLiteral("Konfiguracja"));
            return;
        }
        folder = info.absoluteFilePath();
    }
    // If the settings key cannot be opened, SettingsError is thrown before any state changes.
    auto key = settings::SettingsStore(settings::SettingsStore::defaultFile()).openKey(defaults::kSettingsKey, false);
    if (!key)
        throw settings::SettingsError::failedToSet("kopie");
    // The settings get the text as UTF-8, while the site gets it in the file system's encoding.
    key->writeString("kopie", folder.toStdString());
    m_backupFolder = folder;
    m_site->setBackupFolder(QFile::encodeName(folder).toStdString());
    // The entry shows the trimmed, absolute path that was stored.
    m_settingsPage->EditKopie()->setText(folder);
    OperatorMessages::show(QStringLiteral("Folder kopii zapasowych - zapisano."), QStringLiteral("Konfiguracja"));
}

} // namespace talvern::shell
