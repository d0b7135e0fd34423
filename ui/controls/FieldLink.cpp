/*
 * Keeps a widget in step with one field of a table's current record. bind gives the widget a
 * TableWatcher and connects its signals to the widget's show callback. text, boolean and width
 * read the field through the table and fall back to empty values when there is no record or no
 * such field. Each change calls edit() on the table and then sets the field. setText and
 * setBoolean pass the table's error to the operator through runHandler, while beginChange and
 * trySetText only report failure by their result.
 */
#include "FieldLink.h"

#include "OperatorMessages.h"
#include "TableWatcher.h"

namespace talvern::ui {

void FieldLink::bind(QObject* owner, db::TTable& table, const QString& fieldName, std::function<void()> show) {
    // Binding again deletes the earlier watcher, so its connections go with it and the old table
    // stops calling show.
    delete m_watcher;
    m_table = &table;
    m_fieldName = fieldName;
    m_watcher = new TableWatcher(table, owner);
    // The position of the field is looked up again on each recordChanged, not kept from the time
    // of binding.
    const std::string name = fieldName.toStdString();
    QObject::connect(m_watcher, &TableWatcher::recordMoved, owner, show);
    QObject::connect(m_watcher, &TableWatcher::dataSetChanged, owner, show);
    QObject::connect(m_watcher, &TableWatcher::stateChanged, owner, show);
    QObject::connect(m_watcher, &TableWatcher::recordChanged, owner, [this, name, show](int field) {
        // A change of another field of the record does not concern this widget.
        if (field < 0 || field == m_table->findField(name)) {
            show();
        }
    });
    // The first show runs now, so the widget displays the current value without waiting for a
    // table event.
    show();
}

bool FieldLink::hasRecord() const {
    // An empty table under insert still has a record to show: the one held in the edit buffer.
    return m_table && m_table->isOpen() && (!m_table->isEmpty() || m_table->state() == db::TTable::State::Insert);
}

QString FieldLink::text() const {
    if (!hasRecord()) {
        return {};
    }
    try {
        return QString::fromStdString(m_table->fieldByName(m_fieldName.toStdString()).asString());
    } catch (const std::exception&) {
        // A table without this field shows nothing; the operator hears of it when the field is changed.
        return {};
    }
}

std::optional<bool> FieldLink::boolean() const {
    if (!hasRecord()) {
        return std::nullopt;
    }
    try {
        db::TField field = m_table->fieldByName(m_fieldName.toStdString());
        // A null field gives no value rather than false.
        if (field.isNull()) {
            return std::nullopt;
        }
        return field.asBoolean();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int FieldLink::width() const {
    if (!m_table || !m_table->isOpen()) {
        return 0;
    }
    const int index = m_table->findField(m_fieldName.toStdString());
    // A field the table lacks also gives width 0.
    return index < 0 ? 0 : m_table->field(index).width();
}

bool FieldLink::change(const std::function<void(db::TField&)>& set) const {
    if (!m_table) {
        return false;
    }
    // runHandler catches any std::exception from edit, fieldByName or set, shows it, and turns it
    // into false.
    return OperatorMessages::runHandler([&] {
        m_table->edit();
        db::TField field = m_table->fieldByName(m_fieldName.toStdString());
        set(field);
    });
}

bool FieldLink::setText(const QString& value) const {
    // The value is converted once; the lambda uses it by reference, which holds because change
    // runs it before returning.
    const std::string utf8 = value.toStdString();
    return change([&](db::TField& field) { field.setAsString(utf8); });
}

bool FieldLink::beginChange() const {
    if (!m_table) {
        return false;
    }
    try {
        m_table->edit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FieldLink::trySetText(const QString& value) const {
    if (!m_table) {
        return false;
    }
    try {
        m_table->edit();
        m_table->fieldByName(m_fieldName.toStdString()).setAsString(value.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FieldLink::setBoolean(bool value) const {
    return change([&](db::TField& field) { field.setAsBoolean(value); });
}

} // namespace talvern::ui
