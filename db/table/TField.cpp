/*
 * Reads and writes fields of a TTable's current record. FieldCodec, using the file's code page,
 * turns fixed-width fields in the record buffer to and from text, integers and booleans. Memo
 * texts are held per field as UTF-8 until post stores them. Setters need Edit or Insert, and each
 * real change raises a RecordChanged notice carrying the field's index.
 */
#include "TTable.h"

#include "FieldCodec.h"

namespace talvern::db {

using db::engine::FieldCodec::isMemoType;

// Field access on the current record: the buffer holds it as stored or as being changed.

std::string_view TTable::rawField(int index) const {
    // The index is not checked here; it must lie within the table's field list.
    const auto& f = def(index);
    return std::string_view(m_buffer).substr(f.offset, f.length);
}

std::string TTable::memoText(int index) {
    auto pending = m_memos.find(index);
    if (pending != m_memos.end()) {
        // A memo set during the change takes precedence over the stored one, even when it was set
        // to empty.
        return pending->second;
    }
    // A record being appended, or an empty table, has no memo block to read yet.
    if (m_state == State::Insert || isEmpty()) {
        return {};
    }
    return m_file->text(index, m_buffer);
}

void TTable::requireChange(const char* what) const {
    requireOpen();
    if (m_state != State::Edit && m_state != State::Insert) {
        throw DbfError("Table " + tableName() + " is not being edited: " + what + " needs edit or append first");
    }
}

void TTable::setRaw(int index, const std::string& bytes) {
    const auto& f = def(index);
    // Writing back the bytes already there sends no RecordChanged notice.
    if (std::string_view(m_buffer).substr(f.offset, f.length) == bytes) {
        return;
    }
    m_buffer.replace(f.offset, f.length, bytes);
    notify(TableEvent::RecordChanged, index);
}

void TTable::setMemo(int index, std::string text) {
    // Setting a memo to its current text adds no pending entry and sends no notice.
    if (memoText(index) == text) {
        return;
    }
    m_file->codePage().fromUtf8(text); // refuses characters the table cannot hold now, not at post
    m_memos[index] = std::move(text);
    notify(TableEvent::RecordChanged, index);
}

const std::string& TField::name() const {
    return m_table->def(m_index).name;
}

char TField::type() const {
    return m_table->def(m_index).type;
}

int TField::width() const {
    return m_table->def(m_index).length;
}

std::string TField::asString() const {
    m_table->requireOpen();
    if (isMemoType(type())) {
        return m_table->memoText(m_index);
    }
    return db::engine::FieldCodec::toText(m_table->def(m_index), m_table->rawField(m_index),
                                          m_table->m_file->codePage());
}

std::int64_t TField::asInteger() const {
    m_table->requireOpen();
    // Memo fields hold text only; asking one for a number or a logical value throws DbfError with
    // an English and a Polish message.
    if (isMemoType(type())) {
        throw DbfError("Field " + name() + " is a note and holds no number",
                       "Pole " + name() + " jest notatką i nie zawiera liczby.");
    }
    return db::engine::FieldCodec::toInteger(m_table->def(m_index), m_table->rawField(m_index),
                                             m_table->m_file->codePage());
}

bool TField::asBoolean() const {
    m_table->requireOpen();
    if (isMemoType(type())) {
        throw DbfError("Field " + name() + " is a note and holds no logical value",
                       "Pole " + name() + " jest notatką i nie zawiera wartości logicznej.");
    }
    return db::engine::FieldCodec::toBoolean(m_table->def(m_index), m_table->rawField(m_index),
                                             m_table->m_file->codePage());
}

bool TField::isNull() const {
    m_table->requireOpen();
    if (isMemoType(type())) {
        return m_table->memoText(m_index).empty();
    }
    return db::engine::FieldCodec::isNull(m_table->def(m_index), m_table->rawField(m_index));
}

void TField::setAsString(std::string_view text) {
    m_table->requireChange("setting a field");
    // Only 'M' takes text as a memo; 'B' and 'G' are refused below.
    if (type() == 'M') {
        m_table->setMemo(m_index, std::string(text));
        return;
    }
    if (type() == 'B' || type() == 'G') {
        throw DbfError("Field " + name() + " holds binary data and cannot be set as text",
                       "Pole " + name() + " zawiera dane binarne i nie można w nim zapisać tekstu.");
    }
    m_table->setRaw(m_index,
                    db::engine::FieldCodec::fromText(m_table->def(m_index), text, m_table->m_file->codePage()));
}

void TField::setAsInteger(std::int64_t value) {
    m_table->requireChange("setting a field");
    if (type() == 'M') {
        // A memo field takes the number's decimal text: 42 becomes "42".
        m_table->setMemo(m_index, std::to_string(value));
        return;
    }
    m_table->setRaw(m_index, db::engine::FieldCodec::fromInteger(m_table->def(m_index), value));
}

void TField::setAsBoolean(bool value) {
    m_table->requireChange("setting a field");
    if (type() == 'C') {
        // A character field stores the word "True" or "False" through the text path.
        setAsString(value ? "True" : "False");
        return;
    }
    m_table->setRaw(m_index, db::engine::FieldCodec::fromBoolean(m_table->def(m_index), value));
}

void TField::clear() {
    m_table->requireChange("clearing a field");
    // Memo types are cleared with an empty pending text; other types get the codec's blank bytes
    // for the field.
    if (isMemoType(type())) {
        m_table->setMemo(m_index, {});
        return;
    }
    m_table->setRaw(m_index, db::engine::FieldCodec::blank(m_table->def(m_index)));
}

} // namespace talvern::db
