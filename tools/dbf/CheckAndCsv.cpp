/*
 * The check, export and import commands of talvern-dbf, each taking a table path and writing its
 * messages to the given stream. checkTable prints the engine's report and turns damage, problems
 * or an unreadable table into exit code 1. exportCsv writes a header of field names and then the
 * text of every record not marked deleted. importCsv reads the CSV twice: a first pass fills and
 * cancels each record to prove every value fits, then the site is backed up and a second pass
 * appends and posts the records for real.
 */
#include "Commands.h"

#include "Csv.h"
#include "DbfError.h"
#include "DbfTable.h"
#include "FileNames.h"
#include "TTable.h"
#include "TableCheck.h"

#include <fstream>
#include <stdexcept>

namespace talvern::dbftool {

// Notes are printed but never fail the check; only damage, problems or a DbfError while checking
// give 1.
int checkTable(const std::string& path, std::ostream& out) {
    db::engine::CheckReport report;
    try {
        report = db::engine::checkTable(path);
    } catch (const db::engine::DbfError& e) {
        out << "error: " << e.what() << "\n";
        return 1;
    }
    for (const auto& note : report.notes) {
        out << "note: " << note << "\n";
    }
    for (const auto& damage : report.damage) {
        out << "damage: " << damage << "\n";
    }
    for (const auto& problem : report.problems) {
        out << "problem: " << problem << "\n";
    }
    // Damage is reported ahead of problems as the reason for the exit code, with the repair
    // command and the path its copy will take.
    if (!report.damage.empty()) {
        out << "damaged: the program refuses this table and writes nothing to it; talvern-dbf repair " << path
            << " writes a repaired copy, " << db::engine::repairedCopyPath(path) << "\n";
        return 1;
    }
    if (!report.problems.empty()) {
        return 1;
    }
    out << "ok\n";
    return 0;
}

// Deleted records are skipped, and each value goes out as the table's own text for that field, so
// export and import use the same spelling.
int exportCsv(const std::string& path, std::ostream& out) {
    db::engine::DbfTable table(path, db::engine::DbfTable::Mode::ReadOnly);
    std::vector<std::string> row;
    for (const auto& f : table.fields()) {
        row.push_back(f.name);
    }
    writeCsvRow(out, row);
    for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
        std::string rec(table.record(r));
        if (db::engine::DbfTable::isDeleted(rec)) {
            continue;
        }
        row.clear();
        for (std::size_t i = 0; i < table.fields().size(); ++i) {
            row.push_back(table.text(static_cast<int>(i), rec));
        }
        writeCsvRow(out, row);
    }
    return 0;
}

namespace {

struct CsvInput {
    std::ifstream stream;
    std::vector<std::string> header;
};

// A missing file and a file with no header row both throw. The header is the list of field names
// that the import maps to columns.
void openCsv(const std::string& csvPath, CsvInput& input) {
    input.stream.open(csvPath, std::ios::binary);
    if (!input.stream) {
        throw std::runtime_error("The CSV file " + csvPath + " cannot be read");
    }
    auto header = readCsvRow(input.stream);
    if (!header) {
        throw std::runtime_error("The CSV file " + csvPath + " is empty: it needs a header row of field names");
    }
    input.header = *header;
    // Without this the first name would carry three extra bytes and match no field.
    if (!input.header.empty() && input.header[0].rfind("\xEF\xBB\xBF", 0) == 0) {
        input.header[0].erase(0, 3); // a byte-order mark some spreadsheets put first
    }
}

// Puts one CSV row into the record being appended; throws naming the line on a value the table refuses.
void fillRecord(db::TTable& table, const std::vector<int>& columns, const std::vector<std::string>& row,
                std::size_t line) {
    // A short or long row is refused rather than padded, so every value lands in the field its
    // header named.
    if (row.size() != columns.size()) {
        throw std::runtime_error("CSV line " + std::to_string(line) + " has " + std::to_string(row.size()) +
                                 " values; the header has " + std::to_string(columns.size()));
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        try {
            table.field(columns[c]).setAsString(row[c]);
        } catch (const db::engine::DbfError& e) {
            throw std::runtime_error("CSV line " + std::to_string(line) + ": " + e.what());
        }
    }
}

} // namespace

// Unknown header names throw before anything is appended. Because the first pass checks every
// line, a bad value or row length stops the import with the table unchanged; only a failure during
// the second pass can leave part of the CSV appended.
int importCsv(const std::string& csvPath, const std::string& path, std::ostream& out) {
    db::TTable table;
    table.open(path);
    std::vector<int> columns;
    {
        CsvInput input;
        openCsv(csvPath, input);
        for (const auto& name : input.header) {
            int index = table.findField(name);
            if (index < 0) {
                throw std::runtime_error("Table " + table.tableName() + " has no field " + name + " (CSV header)");
            }
            columns.push_back(index);
        }
        // First pass: every value must fit, so that a bad line leaves the table untouched.
        table.disableControls();
        std::size_t line = 1;
        while (auto row = readCsvRow(input.stream)) {
            ++line;
            table.append();
            try {
                fillRecord(table, columns, *row, line);
            } catch (...) {
                // The appended record is dropped before rethrowing, so no half-filled record stays
                // in the table.
                table.cancel();
                throw;
            }
            // A record that fitted is cancelled too: this pass only tests values and never posts.
            table.cancel();
        }
    }
    // Every line fits: the site is backed up before the first record is added.
    backupBeforeImport(path, out);
    // The CSV is opened again from the start, and the column map built from the first header is
    // reused.
    CsvInput input;
    openCsv(csvPath, input);
    std::size_t line = 1, added = 0;
    while (auto row = readCsvRow(input.stream)) {
        ++line;
        table.append();
        fillRecord(table, columns, *row, line);
        table.post();
        ++added;
    }
    table.close();
    out << "appended " << added << " record(s) to " << path << "\n";
    return 0;
}

} // namespace talvern::dbftool
