/*
 * Runs the engine's table repair and prints every repair it made, the copy it wrote (and its memo
 * copy when there is one) and the record count, stating that the original file was left as it was.
 */
#include "Commands.h"

#include "TableRepair.h"

namespace talvern::dbftool {

int repairTable(const std::string& path, std::ostream& out) {
    const db::engine::RepairReport report = db::engine::repairTable(path);
    for (const auto& action : report.actions) {
        out << "repaired: " << action << "\n";
    }
    if (report.actions.empty()) {
        out << "nothing needed repair; the copy holds the same records\n";
    }
    out << "wrote " << report.copyPath;
    if (!report.memoCopyPath.empty()) {
        out << " and " << report.memoCopyPath;
    }
    out << " (" << report.records << " records); " << path << " was not changed\n";
    return 0;
}

} // namespace talvern::dbftool
