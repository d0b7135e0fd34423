#pragma once
// The Users page's card buttons: "Program" (`Button4`, with the duplicate option `CBox2`), "Read"
// (`Button2`, finished by the ticks of `Timer1`) and "Delete withdrawal " (`Button3`). They work on
// the current user of the users table and, for "Program", on the group record that group tracking
// keeps under the groups cursor.

#include "programmer/SiteCardProgrammer.h"

#include "card/AccessBlocks.h"

#include "CardJournalRow.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;

namespace talvern::db {
class TTable;
}

namespace talvern::site {
class Site;
}

namespace talvern::link {

class CardWriter;
class ProgrammerLink;
struct CardWindows;

class UserCardOperations {
public:
    // The site's users table is the one the buttons work on; the site plans and records the cards.
    UserCardOperations(ProgrammerLink& link, CardWriter& writer, CardWindows& windows, site::Site& site);

    // The " Duplicate card" check box; without one no duplicate is made.
    void setDuplicateOption(QCheckBox* CBox2);

    void Button4Click(); // "Program"
    // "Program" for whatever user is current: the card of that user is written, and once it counts
    // as made the duplicate counter is stored and the next user becomes current. whenOver runs after
    // that, when a write was started.
    void programCurrentUser(const std::function<void()>& whenOver = {});
    void Button3Click(); // "Delete withdrawal "
    void Button2Click(); // "Read"
    void Timer1Timer();
    // "Zgubiona karta": records in the card journal that the current user's card (NUMBER, INDEX) is
    // lost, and ticks the duplicate option so that the next "Program" gives the replacement the next
    // INDEX.
    void lostCardClick();

    // From this INDEX on "Program" reminds the operator that a user number has only 15 duplicates.
    static constexpr int kFewDuplicatesLeft = 13;

    int readTicks() const { return m_readTicks; }
    // True during the pause after "Read"'s first command.
    bool readStarting() const { return m_readPause.isActive(); }

private:
    // A journal row about the current user's card.
    site::journal::CardJournalRow rowForCurrentUser(const char* kind, std::int64_t index);
    // The rest of "Read" after the pause that follows its first command.
    void afterReadPause();
    void evaluateCardAnswer();
    void finishRead();

    ProgrammerLink& m_link;
    CardWriter& m_writer;
    CardWindows& m_windows;
    site::Site& m_site;
    db::TTable& m_users;
    SiteCardProgrammer m_programmer;
    QPointer<QCheckBox> m_duplicate;
    QTimer m_readPause; // the pause after the first read-card command
    int m_readTicks = 0;
};

} // namespace talvern::link
