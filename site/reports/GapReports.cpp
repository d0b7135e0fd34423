/*
 * Finds gaps between the users, groups and readers tables, one report class per gap, plus users
 * whose names repeat. Each build reads the stored records through readGroups, readReaders and
 * forEachUser without moving a cursor. It fills a ReportTable whose numeric flags match its column
 * count. Group names are compared as decoded texts with trailing blanks cut on both sides, so a
 * stored "Hala   " matches a GROUP of "Hala".
 */
#include "GapReports.h"

#include "SearchFold.h"
#include "SiteRecords.h"
#include "StandardTables.h"

#include <map>
#include <unordered_set>

namespace talvern::site::reports {

std::string UsersWithoutGroup::caption() const {
    return "Osoby bez grupy";
}

ReportTable UsersWithoutGroup::build(SiteTables& site, int) const {
    const std::vector<GroupRecord> groups = readGroups(site.groups);
    // Every group name, namesakes merged: a GROUP matching any of them counts as having a group.
    std::unordered_set<std::string> names;
    for (const GroupRecord& group : groups) {
        names.insert(group.name);
    }
    ReportTable table;
    table.title = "Osoby bez grupy";
    table.columns = userColumnTitles();
    table.columns.push_back("Powód");
    table.numeric = {true, false, false, false, false};
    const int groupField = site.users.findField("GROUP");
    const UserColumnFields columns = userColumnFields(site.users);
    forEachUser(site.users, [&](const UserRow& row) {
        const std::string group = row.text(groupField);
        std::string reason;
        // The marker is tested first, so a user bearing it is reported as unassigned even when
        // some group bears that name.
        if (group == db::kLackOfAssignment) {
            reason = "Lack of assignment!";
        } else if (group.empty()) {
            reason = "Grupa niewpisana";
        } else if (!names.count(group)) {
            reason = "Nie ma takiej grupy";
        } else {
            return;
        }
        std::vector<std::string> values = userColumns(columns, row);
        values.push_back(reason);
        table.rows.push_back(std::move(values));
    });
    return table;
}

std::string GroupsOpeningNoReader::caption() const {
    return "Grupy bez dostępu do czytników";
}

ReportTable GroupsOpeningNoReader::build(SiteTables& site, int) const {
    ReportTable table;
    table.title = "Grupy bez dostępu do czytników";
    table.columns = {"Numer grupy", "Nazwa grupy"};
    table.numeric = {true, false};
    for (const GroupRecord& group : readGroups(site.groups)) {
        bool any = false;
        // Stops at the first true field; access[0] is never read, since the fields start at p1.
        for (int n = 1; n <= kReaderCount && !any; ++n) {
            any = group.access[static_cast<std::size_t>(n)];
        }
        if (!any) {
            table.rows.push_back({group.id, group.name});
        }
    }
    return table;
}

std::string ReadersNoGroupOpens::caption() const {
    return "Czytniki, których nie otwiera żadna grupa";
}

ReportTable ReadersNoGroupOpens::build(SiteTables& site, int) const {
    const std::vector<GroupRecord> groups = readGroups(site.groups);
    ReportTable table;
    table.title = "Czytniki, których nie otwiera żadna grupa";
    table.columns = {"Numer czytnika", "Nazwa czytnika"};
    table.numeric = {true, false};
    for (const ReaderRecord& reader : readReaders(site.readers)) {
        bool opened = false;
        // A reader numbered outside 1 to 96 governs no field and is always listed. This includes
        // 0, which a number that would not parse becomes.
        if (reader.number >= 1 && reader.number <= kReaderCount) {
            for (const GroupRecord& group : groups) {
                opened = opened || group.access[static_cast<std::size_t>(reader.number)];
            }
        }
        if (!opened) {
            table.rows.push_back({std::to_string(reader.number), reader.name});
        }
    }
    return table;
}

std::string GroupsWithoutUsers::caption() const {
    return "Grupy bez osób";
}

ReportTable GroupsWithoutUsers::build(SiteTables& site, int) const {
    const std::vector<GroupRecord> groups = readGroups(site.groups);
    std::unordered_set<std::string> used;
    const int groupField = site.users.findField("GROUP");
    forEachUser(site.users, [&](const UserRow& row) { used.insert(row.text(groupField)); });
    ReportTable table;
    table.title = "Grupy bez osób";
    table.columns = {"Numer grupy", "Nazwa grupy"};
    table.numeric = {true, false};
    const auto first = firstGroupByName(groups);
    for (const GroupRecord& group : groups) {
        // Users reach only the first group of a name; a later namesake has none of them.
        if (!used.count(group.name) || first.at(group.name) != &group) {
            table.rows.push_back({group.id, group.name});
        }
    }
    return table;
}

std::string PossibleDuplicates::caption() const {
    return "Możliwe duplikaty osób";
}

ReportTable PossibleDuplicates::build(SiteTables& site, int) const {
    // Folded names of every user, then the users of each name borne more than once, in table order.
    std::map<std::string, std::vector<std::vector<std::string>>> byName;
    const int surnameField = site.users.findField("SURNAME");
    const int nameField = site.users.findField("NAME");
    const UserColumnFields columns = userColumnFields(site.users);
    forEachUser(site.users, [&](const UserRow& row) {
        // Case and letter marks are folded away, so variant spellings of one name share a key.
        const std::string surname = db::foldForSearch(row.text(surnameField));
        const std::string name = db::foldForSearch(row.text(nameField));
        if (surname.empty() && name.empty()) {
            return; // a record without names is no one yet
        }
        // The newline keeps surname and name apart in the key, so "Ab"/"c" and "A"/"bc" stay two
        // people.
        byName[surname + '\n' + name].push_back(userColumns(columns, row));
    });
    ReportTable table;
    table.title = "Możliwe duplikaty osób";
    table.columns = {"Osoba"};
    for (const std::string& title : userColumnTitles()) {
        table.columns.push_back(title);
    }
    table.numeric = {true, true, false, false, false};
    int person = 0;
    // The map is ordered by folded key, so persons are numbered in that order, with each person's
    // users in table order. Example: two rows for Kowalski Jan and one for Nowak Anna give person
    // 1 to both Kowalski rows and no row for Nowak.
    for (auto& [key, users] : byName) {
        if (users.size() < 2) {
            continue;
        }
        ++person;
        for (auto& user : users) {
            // The person number goes in front and shifts the four user columns right; the five
            // numeric flags follow that shift.
            user.insert(user.begin(), std::to_string(person));
            table.rows.push_back(std::move(user));
        }
    }
    return table;
}

} // namespace talvern::site::reports
