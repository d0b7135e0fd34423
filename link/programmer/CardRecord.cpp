/*
 * Maps write outcomes to journal result codes and appends card rows to the site's journal. A
 * failed append is reported to the operator rather than passed to the caller.
 */
#include "programmer/CardRecord.h"

#include "programmer/CardWindows.h"

#include "CardJournal.h"
#include "DbfError.h"

namespace talvern::link {

const char* journalResult(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::Verified:
        return site::journal::JournalResult::kVerified;
    case WriteOutcome::Unverified:
        return site::journal::JournalResult::kUnverified;
    case WriteOutcome::NotVerified:
        return site::journal::JournalResult::kNotVerified;
    case WriteOutcome::CutShort:
        // CutShort falls through to the return after the switch, which also covers any value no
        // case names.
        break;
    }
    return site::journal::JournalResult::kCutShort;
}

void tellJournalNotWritten(CardWindows& windows, const std::exception& error) {
    QString reason = QString::fromUtf8(error.what());
    // A storage error with operator text gives that text in place of what().
    if (const auto* storage = dynamic_cast<const db::engine::DbfError*>(&error);
        storage && storage->hasOperatorText()) {
        reason = QString::fromStdString(storage->operatorText());
    }
    // The reason goes in place of %1, after a line break.
    windows.messages.show(QStringLiteral("Dziennik kart (karty.dbf) nie został zapisany:\n%1").arg(reason),
                          QStringLiteral("Dziennik kart"));
}

void recordCard(CardWindows& windows, site::journal::CardJournalRow row) {
    if (windows.journal == nullptr) {
        return;
    }
    // Without an administratorMode function the row is recorded as administrator; with one, its
    // answer decides.
    const bool administrator = !windows.administratorMode || windows.administratorMode();
    row.mode = administrator ? site::journal::JournalMode::kAdministrator : site::journal::JournalMode::kUser;
    // An append error is caught here, so the card already written stands and the caller goes on.
    try {
        windows.journal->append(row);
    } catch (const std::exception& error) {
        tellJournalNotWritten(windows, error);
    }
}

} // namespace talvern::link
