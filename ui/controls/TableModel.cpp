/*
 * Serves a grid view with cells read from the table on demand. The constructor turns each chosen
 * field name into a position and counts the rows. After that, the watcher's signals call follow,
 * which resets the model when the row count changes and otherwise repaints, or recordChanged,
 * which repaints the cursor's row. text reads one cell by record number, taking the edit buffer
 * for a row under insert. data, searching and marking all build on text. m_fieldIndexes, m_numeric
 * and m_rows are the state every accessor reads.
 */
#include "TableModel.h"

#include "TableWatcher.h"

#include <QColor>

namespace talvern::ui {

TableModel::TableModel(db::TTable& table, QStringList fieldNames, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_fieldNames(std::move(fieldNames)), m_titles(m_fieldNames),
      m_watcher(new TableWatcher(table, this)) {
    resolveFields();
    m_rows = countRows();
    // Only dataSetChanged repaints when the row count stays the same; a move or a state change
    // matters only when rows are added or removed.
    connect(m_watcher, &TableWatcher::dataSetChanged, this, [this] { follow(true); });
    connect(m_watcher, &TableWatcher::stateChanged, this, [this] { follow(false); });
    connect(m_watcher, &TableWatcher::recordMoved, this, [this] { follow(false); });
    connect(m_watcher, &TableWatcher::recordChanged, this, &TableModel::recordChanged);
}

void TableModel::resolveFields() {
    m_fieldIndexes.clear();
    m_numeric.clear();
    for (const QString& name : m_fieldNames) {
        // A closed table or a missing field gives -1, and that column then shows empty.
        const int index = m_table.isOpen() ? m_table.findField(name.toStdString()) : -1;
        m_fieldIndexes.push_back(index);
        // A missing field counts as character type, so its column stays left-aligned.
        const char type = index >= 0 ? m_table.field(index).type() : 'C';
        m_numeric.push_back(type == 'N' || type == 'F' || type == 'I' || type == '+' || type == 'O');
    }
}

int TableModel::countRows() const {
    if (!m_table.isOpen()) {
        return 0;
    }
    // For example, 10 records during an append give 11 rows; the last row is the new record.
    return m_table.recordCount() + (m_table.state() == db::TTable::State::Insert ? 1 : 0);
}

void TableModel::follow(bool wholeTable) {
    const int rows = countRows();
    if (rows != m_rows || wholeTable) {
        if (rows != m_rows) {
            // A changed count cannot be mapped onto the old rows, so the model is reset, and
            // positions are resolved before the view reads again.
            beginResetModel();
            resolveFields();
            m_rows = rows;
            endResetModel();
        } else if (m_rows > 0) {
            resolveFields();
            // Same number of rows: the view repaints what it shows and keeps its place and selection.
            emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        }
    }
}

void TableModel::recordChanged(int field) {
    // Record numbers start at 1, so record 5 is row 4; a cursor past the rows changes nothing
    // shown.
    const int row = m_table.recNo() - 1;
    if (row < 0 || row >= m_rows) {
        return;
    }
    for (int column = 0; column < columnCount(); ++column) {
        // The first column that shows the changed field, or any column when the field is -1,
        // repaints the whole row once.
        if (field < 0 || m_fieldIndexes[static_cast<std::size_t>(column)] == field) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            return;
        }
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fieldNames.size());
}

QString TableModel::text(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount() || !m_table.isOpen()) {
        return {};
    }
    const int field = m_fieldIndexes[static_cast<std::size_t>(column)];
    if (field < 0) {
        return {};
    }
    try {
        // The appended record is not stored yet, so its row is read from the field buffer: with 10
        // records, recNo 11 maps to row 10.
        if (m_table.state() == db::TTable::State::Insert && row + 1 == m_table.recNo()) {
            return QString::fromStdString(m_table.field(field).asString());
        }
        // valueAt reads a stored record by its number without moving the cursor.
        return QString::fromStdString(m_table.valueAt(row + 1, field));
    } catch (const std::exception&) {
        // A record the table cannot read shows empty; the table reports the damage when it is visited.
        return {};
    }
}

int TableModel::firstRowWith(int column, const QString& value) const {
    // This is a linear scan that reads each row through text, so a table that cannot be read
    // counts as "".
    for (int row = 0; row < m_rows; ++row) {
        if (text(row, column) == value) {
            return row;
        }
    }
    return -1;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return text(index.row(), index.column());
    }
    // Only marked rows get a background; every other row keeps the view's own colour.
    if (role == Qt::BackgroundRole && isMarked(index.row())) {
        return markColour();
    }
    // m_numeric runs parallel to the columns, so checkIndex has already kept this index in range.
    if (role == Qt::TextAlignmentRole && m_numeric[static_cast<std::size_t>(index.column())]) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

void TableModel::setRowMarker(std::function<bool(int row)> marker) {
    m_marker = std::move(marker);
    refreshMarks();
}

void TableModel::refreshMarks() {
    if (m_rows > 0) {
        // Naming only BackgroundRole tells the view that the texts themselves are unchanged.
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::BackgroundRole});
    }
}

bool TableModel::isMarked(int row) const {
    if (!m_marker || row < 0 || row >= m_rows) {
        return false;
    }
    try {
        // The marker receives model rows, which start at 0.
        return m_marker(row);
    } catch (const std::exception&) {
        return false; // a record the table cannot read is not marked; the table reports it when visited
    }
}

QColor TableModel::markColour() {
    return QColor(255, 236, 139);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < m_titles.size() ? QVariant(m_titles[section]) : QVariant();
    }
    // Vertical header sections show record numbers, which start at 1.
    return section + 1;
}

bool TableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // Only horizontal titles in Edit or Display role are stored.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size() ||
        (role != Qt::EditRole && role != Qt::DisplayRole)) {
        return false;
    }
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace talvern::ui
