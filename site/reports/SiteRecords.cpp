/*
 * Reads the groups, readers and users straight from the tables' record bytes rather than through
 * the table cursor, so a report never moves what the user sees. forEachRecord walks the live
 * records run by run and numbers them. readGroups and readReaders decode each record into a plain
 * struct, and forEachUser lends one reused UserRow whose view of the bytes lasts only for the
 * visit. A missing field is found as -1 and reads as empty text or false.
 */
#include "SiteRecords.h"

namespace talvern::site::reports {
namespace {

// Blanks and NUL bytes both count as padding here.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
        s.remove_suffix(1);
    }
    return s;
}

// Also cuts leading blanks, for numbers stored right-aligned: "   12" gives "12".
std::string_view trimBoth(std::string_view s) {
    s = trimRight(s);
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    return s;
}

// Live records of a table in order, raw; the view is valid during the visit only.
template <typename Visit> void forEachRecord(db::TTable& table, Visit visit) {
    db::engine::DbfTable* file = table.file();
    if (!file) {
        return;
    }
    const std::size_t length = file->recordLength();
    int recNo = 0;
    // recordsFrom hands back a run of whole records starting at physical; the loop moves on by as
    // many records as that run held.
    for (std::uint32_t physical = 0; physical < file->recordCount();) {
        const std::string_view run = file->recordsFrom(physical);
        const auto inRun = static_cast<std::uint32_t>(run.size() / length);
        for (std::uint32_t i = 0; i < inRun; ++i) {
            const std::string_view record = run.substr(static_cast<std::size_t>(i) * length, length);
            // Deleted records take no number, so recNo counts live records only: with record 2
            // deleted, physical records 1 and 3 get 1 and 2.
            if (!db::engine::DbfTable::isDeleted(record)) {
                visit(++recNo, record);
            }
        }
        physical += inRun;
    }
}

bool logicalTrue(const db::engine::FieldDef& def, std::string_view record) {
    const char c = record[def.offset];
    // Only T, t, Y and y are true; F, a blank or '?' read as false.
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

} // namespace

std::vector<GroupRecord> readGroups(db::TTable& groups) {
    std::vector<GroupRecord> out;
    db::engine::DbfTable* file = groups.file();
    if (!file) {
        return out;
    }
    const int id = file->findField("ID_grupy");
    const int name = file->findField("NAME");
    std::array<int, kReaderCount + 1> access{};
    for (int n = 1; n <= kReaderCount; ++n) {
        // Access fields p1 to p96 are looked up once per table, not once per record; a missing one
        // stays -1, and its access stays false.
        access[static_cast<std::size_t>(n)] = file->findField("p" + std::to_string(n));
    }
    forEachRecord(groups, [&](int, std::string_view record) {
        GroupRecord group;
        group.id = id >= 0 ? std::string(trimBoth(file->text(id, record))) : std::string();
        group.name = name >= 0 ? std::string(trimRight(file->text(name, record))) : std::string();
        for (int n = 1; n <= kReaderCount; ++n) {
            const int field = access[static_cast<std::size_t>(n)];
            if (field >= 0) {
                const db::engine::FieldDef& def = file->fields()[static_cast<std::size_t>(field)];
                // A logical field is judged by its letter; a field of any other type counts as
                // true only when its text is exactly "True".
                group.access[static_cast<std::size_t>(n)] =
                    def.type == 'L' ? logicalTrue(def, record) : file->text(field, record) == "True";
            }
        }
        out.push_back(std::move(group));
    });
    return out;
}

std::vector<ReaderRecord> readReaders(db::TTable& readers) {
    std::vector<ReaderRecord> out;
    db::engine::DbfTable* file = readers.file();
    if (!file) {
        return out;
    }
    const int number = file->findField("ID_CZYT");
    const int name = file->findField("NAME");
    forEachRecord(readers, [&](int, std::string_view record) {
        ReaderRecord reader;
        try {
            // stoll throws on empty or non-numeric text, which is caught below; a text such as
            // "12x" still gives 12.
            reader.number = number >= 0 ? std::stoll(std::string(trimBoth(file->text(number, record)))) : 0;
        } catch (const std::exception&) {
            reader.number = 0; // a reader without a number governs no access field
        }
        reader.name = name >= 0 ? std::string(trimRight(file->text(name, record))) : std::string();
        out.push_back(std::move(reader));
    });
    return out;
}

std::unordered_map<std::string, const GroupRecord*> firstGroupByName(const std::vector<GroupRecord>& groups) {
    std::unordered_map<std::string, const GroupRecord*> first;
    for (const GroupRecord& group : groups) {
        // emplace keeps the first group of a name and ignores later namesakes. The pointers point
        // into groups, which must outlive the map and must not grow meanwhile.
        first.emplace(group.name, &group);
    }
    return first;
}

std::string readerName(const std::vector<ReaderRecord>& readers, int number) {
    std::string name = "Lack in system";
    for (const ReaderRecord& reader : readers) {
        // There is no break, so a later reader of the same number overwrites the name and the last
        // one wins.
        if (reader.number == number) {
            name = reader.name;
        }
    }
    return name;
}

std::string UserRow::text(int field) const {
    return field >= 0 ? std::string(trimRight(m_file->text(field, m_record))) : std::string();
}

std::string_view UserRow::raw(int field) const {
    if (field < 0) {
        return {};
    }
    const db::engine::FieldDef& def = m_file->fields()[static_cast<std::size_t>(field)];
    // The bytes are left undecoded, so they compare only with text already in the table's code
    // page.
    return trimRight(m_record.substr(def.offset, def.length));
}

void forEachUser(db::TTable& users, const std::function<void(const UserRow&)>& visit) {
    // One row object serves every record; its view points into the file's bytes only while visit
    // runs.
    UserRow row;
    row.m_file = users.file();
    forEachRecord(users, [&](int recNo, std::string_view record) {
        row.m_recNo = recNo;
        row.m_record = record;
        visit(row);
    });
}

UserColumnFields userColumnFields(db::TTable& users) {
    return {users.findField("NUMBER"), users.findField("SURNAME"), users.findField("NAME"), users.findField("GROUP")};
}

std::vector<std::string> userColumns(const UserColumnFields& fields, const UserRow& row) {
    std::vector<std::string> out;
    out.reserve(fields.size());
    for (int field : fields) {
        out.push_back(row.text(field));
    }
    // fields always has four entries, so out[0], the NUMBER text, exists.
    out[0] = std::string(trimBoth(out[0])); // numbers stand right-aligned in the file
    return out;
}

std::vector<std::string> userColumnTitles() {
    return {"ID", "Imię", "Nazwisko", "Grupa"};
}

} // namespace talvern::site::reports
