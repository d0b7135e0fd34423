/*
 * Reads the site's users and groups tables into plain values: each user becomes a SiteUser, and
 * each group's rights become a ReaderSet with one bit per access field P1..P96 whose value is
 * "True". Field positions are found by name on each call, and a missing NUMBER, SURNAME, NAME or
 * GROUP field throws DbfError naming the table. siteUsers and groupRights walk the records with
 * forEachRecord, while rightsOfGroup and rightsAt read single values by record number from 1.
 * siteUsers, groupRights and rightsOfGroup give an empty result when the table is not open.
 */
#include "SiteRights.h"

#include "StandardTables.h"
#include "TTable.h"

#include <string>

namespace talvern::site::cards {

namespace {

// findField reports an absent field as a negative index; throwing here keeps callers from ever
// indexing a record with -1.
int requiredField(db::TTable& table, const std::string& name) {
    const int index = table.findField(name);
    if (index < 0)
        throw db::DbfError(table.tableName() + ": no field " + name);
    return index;
}

} // namespace

std::vector<SiteUser> siteUsers(db::TTable& users) {
    std::vector<SiteUser> all;
    if (!users.isOpen())
        return all;
    const int number = requiredField(users, "NUMBER");
    const int surname = requiredField(users, "SURNAME");
    const int name = requiredField(users, "NAME");
    const int group = requiredField(users, "GROUP");
    // recordCount is only a capacity hint; one SiteUser is emplaced for each record that
    // forEachRecord hands over.
    all.reserve(static_cast<std::size_t>(users.recordCount()));
    users.forEachRecord([&](int, std::string_view record) {
        SiteUser& user = all.emplace_back();
        user.number = static_cast<long>(users.fieldInteger(record, number));
        user.surname = users.fieldText(record, surname);
        user.name = users.fieldText(record, name);
        user.group = users.fieldText(record, group);
    });
    return all;
}

AccessFields accessFields(db::TTable& groups) {
    AccessFields fields;
    // The card reads the access fields by name (Pn, letter case aside).
    for (int reader = 1; reader <= 96; ++reader)
        fields[static_cast<std::size_t>(reader - 1)] = groups.findField("P" + std::to_string(reader));
    return fields;
}

ReaderSet rightsAt(db::TTable& groups, int recNo, const AccessFields& fields) {
    ReaderSet rights;
    for (std::size_t reader = 0; reader < fields.size(); ++reader) {
        // A field that holds no value counts as no access.
        if (fields[reader] >= 0 && groups.valueAt(recNo, fields[reader]) == "True")
            rights.set(reader);
    }
    return rights;
}

// Looks up the access fields again on every call; to read many groups, call accessFields once and
// pass its result to the three-argument form.
ReaderSet rightsAt(db::TTable& groups, int recNo) {
    return rightsAt(groups, recNo, accessFields(groups));
}

ReaderSet rightsOfGroup(db::TTable& groups, const std::string& group) {
    if (!groups.isOpen() || group.empty() || group == db::kLackOfAssignment)
        return {};
    const int name = requiredField(groups, "NAME");
    // A linear scan by record number; the first exact NAME match returns, so a later group of the
    // same name is never reached.
    for (int recNo = 1; recNo <= groups.recordCount(); ++recNo)
        if (groups.valueAt(recNo, name) == group)
            return rightsAt(groups, recNo);
    return {};
}

GroupRights groupRights(db::TTable& groups) {
    GroupRights rights;
    if (!groups.isOpen())
        return rights;
    const int name = requiredField(groups, "NAME");
    const AccessFields fields = accessFields(groups);
    groups.forEachRecord([&](int, std::string_view record) {
        ReaderSet readers;
        for (std::size_t reader = 0; reader < fields.size(); ++reader) {
            if (fields[reader] >= 0 && groups.fieldText(record, fields[reader]) == "True")
                readers.set(reader);
        }
        // try_emplace keeps the first group of a name and drops later ones. The test matches
        // rightsAt's, but it reads the record's bytes through fieldText instead of valueAt.
        rights.try_emplace(groups.fieldText(record, name), readers);
    });
    return rights;
}

} // namespace talvern::site::cards
