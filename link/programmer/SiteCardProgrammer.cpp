#include "programmer/SiteCardProgrammer.h"

#include "programmer/CardRecord.h"
#include "programmer/CardWindows.h"
#include "programmer/CardWriter.h"

#include "card/CardKey.h"

namespace talvern::link {

bool SiteCardProgrammer::writeUserCard(const site::UserCardPlan& plan, long systemCode, Attempt attempt, Done done) {
    const card::AccessBlocks blocks = plan.readers ? card::accessBlocks(*plan.readers) : card::noAccessBlocks();
    return m_writer.writeCard(
        systemCode, plan.number, plan.index, card::kCardKey, blocks,
        [this, attempt = std::move(attempt)](WriteOutcome outcome) {
            // A journal that cannot take the row does not stop the card: the operator is told.
            try {
                attempt(journalResult(outcome));
            } catch (const std::exception& error) {
                tellJournalNotWritten(m_windows, error);
            }
        },
        [done = std::move(done)](WriteOutcome outcome) { done(counts(outcome)); });
}

} // namespace talvern::link
