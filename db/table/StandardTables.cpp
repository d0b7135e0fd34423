/*
 * Names the three tables of a site, gives their field layouts, and checks or prepares a working
 * directory. holdsStandardTables only looks: it counts which of the three files exist, in any
 * letter case. ensureStandardTables runs that check first and creates all three only when none
 * exists. A directory holding some but not all of the tables ends in a DbfError and is left
 * unchanged.
 */
#include "StandardTables.h"

#include "DbfError.h"
#include "DbfTable.h"
#include "FileNames.h"

#include <unistd.h>

namespace talvern::db {

std::string standardFileName(StandardTable table) {
    switch (table) {
    case StandardTable::Users:
        return "osoby.dbf";
    case StandardTable::Readers:
        return "sprzet.dbf";
    case StandardTable::Groups:
        return "grupa.dbf";
    }
    return {};
}

std::vector<db::engine::FieldSpec> standardFields(StandardTable table) {
    switch (table) {
    case StandardTable::Users:
        return {{"NUMBER", 'N', 6}, {"SURNAME", 'C', 30}, {"NAME", 'C', 30},
                {"GROUP", 'C', 30}, {"INDEX", 'N', 2},    {"INFO", 'M', 10}};
    case StandardTable::Readers:
        return {{"ID_CZYT", 'N', 3}, {"NAME", 'C', 30},    {"TIME", 'N', 3},
                {"PROX", 'L', 1},    {"EMULACJA", 'L', 1}, {"MIEJSCE", 'M', 10}};
    case StandardTable::Groups: {
        std::vector<db::engine::FieldSpec> fields{{"ID_grupy", 'N', 6}, {"NAME", 'C', 30}, {"NOTES", 'M', 10}};
        // Groups carry 96 logical fields, p1 to p96, after the three named ones: 99 fields in all.
        for (int n = 1; n <= 96; ++n) {
            fields.push_back({"p" + std::to_string(n), 'L', 1});
        }
        return fields;
    }
    }
    return {};
}

bool holdsStandardTables(const std::string& directory) {
    const StandardTable all[] = {StandardTable::Users, StandardTable::Readers, StandardTable::Groups};
    // A slash is added unless the directory is empty or already ends in one; an empty directory
    // leaves bare file names.
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    std::string missing;
    int present = 0;
    for (auto table : all) {
        if (::access(db::engine::findIgnoringCase(dir + standardFileName(table)).c_str(), F_OK) == 0) {
            ++present;
        } else {
            // Missing names are joined with commas for the message, e.g. "osoby.dbf, grupa.dbf".
            missing += (missing.empty() ? "" : ", ") + standardFileName(table);
        }
    }
    if (present == 3) {
        return true;
    }
    if (present > 0) {
        throw db::engine::DbfError(
            "Tables missing in the working directory: " + missing +
                ". The other tables are there, so this looks like the wrong folder; nothing was "
                "created.",
            "W folderze roboczym brakuje tabel: " + missing +
                ". Pozostałe tabele są na miejscu, więc program uruchomiono chyba w niewłaściwym "
                "folderze; niczego nie utworzono.");
    }
    return false;
}

bool ensureStandardTables(const std::string& directory) {
    if (holdsStandardTables(directory)) {
        return false;
    }
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (auto table : {StandardTable::Users, StandardTable::Readers, StandardTable::Groups}) {
        // The tables are created under the lower-case standard names; this is reached only when
        // none of the three exists in any letter case.
        db::engine::DbfTable::create(dir + standardFileName(table), db::engine::TableFormat::DBase3Memo,
                                     standardFields(table));
    }
    return true;
}

} // namespace talvern::db
