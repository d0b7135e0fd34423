#pragma once
// The programmer's link as the site's card programmer: the site plans a user's card and records it,
// the card writer writes it.

#include "UserCard.h"

namespace talvern::link {

class CardWriter;
struct CardWindows;

class SiteCardProgrammer : public site::CardProgrammer {
public:
    SiteCardProgrammer(CardWriter& writer, CardWindows& windows) : m_writer(writer), m_windows(windows) {}
    // Throws link::card::CardRangeError, before anything is sent, when the identity does not fit the card.
    bool writeUserCard(const site::UserCardPlan& plan, long systemCode, Attempt attempt, Done done) override;

private:
    CardWriter& m_writer;
    CardWindows& m_windows;
};

} // namespace talvern::link
