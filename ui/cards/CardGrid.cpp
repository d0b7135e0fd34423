/*
 * Builds the read-only table view used by the card windows: it sets the model, selects rows one at
 * a time, uses a fixed row height with no row headers, and applies the given column widths. The
 * columns listed as repeated share one CardCellDelegate. The delegate is parented to the grid, so
 * it is deleted with it.
 */
#include "CardGrid.h"

#include "CardCellDelegate.h"

#include <QHeaderView>
#include <QTableView>

namespace talvern::ui {

QTableView* makeCardGrid(QWidget* parent, const QString& objectName, const QString& accessibleName,
                         QAbstractItemModel* model, std::initializer_list<int> widths,
                         std::initializer_list<int> repeatedColumns) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height is the font's line height plus 6 pixels. A 16-pixel font, for example, gives
    // 22-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setAccessibleName(QStringLiteral("Tytuły kolumn"));
    grid->horizontalHeader()->setStretchLastSection(true);
    int column = 0;
    // Widths are applied to columns 0, 1, 2… in order. Columns beyond the list keep their default
    // width, and the last column stretches to fill the view.
    for (const int width : widths)
        grid->setColumnWidth(column++, width);
    // No delegate is created when no column is listed, so such grids use the view's standard
    // delegate.
    if (repeatedColumns.size() > 0) {
        auto* delegate = new CardCellDelegate(grid);
        for (const int repeated : repeatedColumns)
            grid->setItemDelegateForColumn(repeated, delegate);
    }
    return grid;
}

} // namespace talvern::ui
