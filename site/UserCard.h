#pragma once
// A user card as the site plans it, and what the site needs of whatever writes it.

#include "CardJournalRow.h"
#include "CardStanding.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace talvern::site {

// The current user's card: the identity it carries, the readers it opens and the journal row that
// records it (its result still to come).
struct UserCardPlan {
    std::int64_t number = 0;
    std::uint32_t index = 0;                 // the duplicate index the card carries
    bool duplicate = false;                  // a duplicate was asked for
    bool raised = false;                     // ... and its index is one more than the user's stored INDEX
    bool atHighestIndex = false;             // a duplicate asked for at the highest index: the card keeps it
    std::optional<cards::ReaderSet> readers; // nothing: the user's group opens no reader, a no-access card
    journal::CardJournalRow row;
};

// What writes a user card for the site: the programmer's link in the program, a fake in tests.
class CardProgrammer {
public:
    // Called once for every attempt, before the operator hears of it, with the journal's RESULT value.
    using Attempt = std::function<void(const char* result)>;
    // Called once when the write is over: whether the card counts as made.
    using Done = std::function<void(bool counts)>;

    virtual ~CardProgrammer() = default;
    // Starts writing the card (now or later); false, with nothing started, when it cannot be written now.
    virtual bool writeUserCard(const UserCardPlan& plan, long systemCode, Attempt attempt, Done done) = 0;
};

} // namespace talvern::site
