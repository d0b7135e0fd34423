/*
 * Shows one report table in a top-level window of its own. A ReportModel takes the table, and a
 * QTableView over it sorts when a column title is clicked. A label gives the row count, three
 * buttons save or print the grid through GridExport, and a fourth closes the window. The window
 * deletes itself on close and, as a child of the given parent, is also deleted with it.
 */
#include "ReportWindow.h"

#include "GridExport.h"
#include "OperatorMessages.h"
#include "ReportModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace talvern::ui {

ReportWindow::ReportWindow(site::reports::ReportTable table, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(new ReportModel(std::move(table), this)), m_grid(new QTableView(this)) {
    // Deleted on close, so each report window frees its model and table on its own, however many
    // are open.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(m_model->title());
    resize(720, 480);

    m_grid->setObjectName(QStringLiteral("ReportGrid"));
    m_grid->setAccessibleName(m_model->title());
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the same height, the font's line height plus 6 pixels: a 17-pixel line gives
    // 23.
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setAccessibleName(QStringLiteral("Tytuły kolumn"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // No column is marked as sorted before sorting is turned on, because turning it on sorts at
    // once by the marked column.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    // Every column but the last gets a width, the first 90 and the rest 170, while the last
    // stretches. With four columns the widths are 90, 170, 170, then what remains.
    for (int column = 0; column + 1 < m_model->columnCount(); ++column) {
        m_grid->setColumnWidth(column, column == 0 ? 90 : 170);
    }

    auto* count = new QLabel(QStringLiteral("Wierszy: %1").arg(m_model->rowCount()), this);
    count->setObjectName(QStringLiteral("ReportRowCount"));
    count->setAccessibleName(count->text());
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(text);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* csv = button(QStringLiteral("Zapisz CSV..."), "ReportSaveCsv");
    QPushButton* pdf = button(QStringLiteral("Zapisz PDF..."), "ReportSavePdf");
    QPushButton* print = button(QStringLiteral("Drukuj..."), "ReportPrint");
    QPushButton* close = button(QStringLiteral("Zamknij"), "ReportClose");
    // Each click builds a fresh exporter over this window's model and title; the connections use
    // this window as context, so they end with it.
    auto exporter = [this] { return GridExport(this, *m_model, m_model->title()); };
    connect(csv, &QPushButton::clicked, this,
            [exporter] { OperatorMessages::runHandler([&] { exporter().saveCsv(); }); });
    connect(pdf, &QPushButton::clicked, this,
            [exporter] { OperatorMessages::runHandler([&] { exporter().savePdf(); }); });
    connect(print, &QPushButton::clicked, this,
            [exporter] { OperatorMessages::runHandler([&] { exporter().print(); }); });
    // With WA_DeleteOnClose set above, closing through this button also deletes the window.
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count, 1);
    for (QPushButton* b : {csv, pdf, print, close}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
}

} // namespace talvern::ui
