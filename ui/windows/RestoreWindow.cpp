/*
 * Shows the backups that Actions lists and turns the operator's clicks into calls on Actions. The
 * constructor builds the widgets, connects the buttons and calls reload. reload fetches the folder
 * and the entries afresh and rebuilds the table so that row n shows m_entries[n]; restoreSelected
 * relies on that when it maps the current row back to an entry. Both actions that change the
 * backups are followed by reload.
 */
#include "RestoreWindow.h"

#include "OperatorMessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace talvern::ui {

RestoreWindow::RestoreWindow(Actions actions, QWidget* parent) : QDialog(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("RestoreWindow"));
    setWindowTitle(QStringLiteral("Kopie zapasowe"));
    setAccessibleName(QStringLiteral("Kopie zapasowe"));
    setModal(true);
    resize(560, 380);

    auto* layout = new QVBoxLayout(this);
    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("LabelFolderKopii"));
    m_folder->setWordWrap(true);
    layout->addWidget(m_folder);

    // Three columns (date, reason, user count). Only column 1 stretches, so the reason takes
    // whatever width the 150-pixel date column leaves.
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("ListaKopii"));
    m_list->setAccessibleName(QStringLiteral("Lista kopii zapasowych"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Powód"), QStringLiteral("Osoby")});
    // Whole-row, single selection and no editing, so currentRow always names exactly one entry or
    // none.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->setVisible(false);
    m_list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->setColumnWidth(0, 150);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_restore = new QPushButton(QStringLiteral("Odtwórz"), this);
    m_restore->setObjectName(QStringLiteral("ButtonOdtworz"));
    m_restore->setAccessibleName(QStringLiteral("Odtwórz wybraną kopię"));
    auto* now = new QPushButton(QStringLiteral("Wykonaj kopię"), this);
    now->setObjectName(QStringLiteral("ButtonWykonajKopie"));
    now->setAccessibleName(QStringLiteral("Wykonaj kopię teraz"));
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setObjectName(QStringLiteral("ButtonZamknijKopie"));
    close->setAccessibleName(QStringLiteral("Zamknij"));
    buttons->addWidget(m_restore);
    buttons->addWidget(now);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The restore runs inside OperatorMessages::runHandler, like the backup below.
    connect(m_restore, &QPushButton::clicked, this,
            [this] { OperatorMessages::runHandler([this] { restoreSelected(); }); });
    connect(now, &QPushButton::clicked, this, [this] {
        OperatorMessages::runHandler([this] { m_actions.backupNow(); });
        // Called after the handler returns, so a backup just taken is in the list at once.
        reload();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Keeps "Odtwórz" usable only while a row is selected.
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(!m_list->selectedItems().isEmpty()); });
    reload();
}

void RestoreWindow::reload() {
    // Both the folder and the entries are read again on every reload, so a changed backup folder
    // shows here too.
    m_folder->setText(QStringLiteral("Folder kopii: %1").arg(m_actions.folder()));
    m_entries = m_actions.list();
    // clearContents drops the old items and setRowCount sizes the table to the new entries, in the
    // order list() returned them.
    m_list->clearContents();
    m_list->setRowCount(static_cast<int>(m_entries.size()));
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const site::backup::BackupManifest& manifest = m_entries[static_cast<std::size_t>(row)].manifest;
        QString reason = QString::fromStdString(manifest.reason);
        // For example, a manifest with reason "automatyczna" and checked false shows as
        // "automatyczna (nie przeszła sprawdzenia)".
        if (!manifest.checked)
            reason += QStringLiteral(" (nie przeszła sprawdzenia)");
        m_list->setItem(row, 0,
                        new QTableWidgetItem(QString::fromStdString(site::backup::localTimeText(manifest.taken))));
        m_list->setItem(row, 1, new QTableWidgetItem(reason));
        m_list->setItem(row, 2, new QTableWidgetItem(QString::number(manifest.users)));
    }
    // The first row is preselected, so "Odtwórz" has a target without a click.
    if (m_list->rowCount() > 0)
        m_list->selectRow(0);
    // With no entries the button stays disabled, since there is nothing to restore.
    m_restore->setEnabled(m_list->rowCount() > 0);
}

void RestoreWindow::restoreSelected() {
    const int row = m_list->currentRow();
    // Ends on no current row (-1) or on a row past the entries.
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    // A copy, so the entry stays whole while the question is open and after reload replaces
    // m_entries.
    const site::backup::BackupEntry entry = m_entries[static_cast<std::size_t>(row)];
    const QString date = QString::fromStdString(site::backup::localTimeText(entry.manifest.taken));
    // The question names the date, the reason and the user count. Declining ends here without a
    // call to restore.
    if (!OperatorMessages::ask(QStringLiteral("Odtworzyć tabele z kopii z %1 (%2, osób: %3)?\n"
                                              "Obecny stan tabel zostanie najpierw zapisany w nowej kopii.")
                                   .arg(date, QString::fromStdString(entry.manifest.reason))
                                   .arg(entry.manifest.users),
                               QStringLiteral("Odtworzenie kopii")))
        return;
    m_actions.restore(entry);
    // Re-reads the list, which now includes the copy of the earlier state made by the restore.
    reload();
}

} // namespace talvern::ui
