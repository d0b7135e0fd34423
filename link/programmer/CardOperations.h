#pragma once
// All card operations of the program, built once by the main window over its link, its windows and
// its tables, and attached to the pages' controls by their object names.

#include "programmer/CardWindows.h"
#include "programmer/CardWriter.h"
#include "programmer/ReaderCardOperation.h"
#include "programmer/UserCardOperations.h"

#include <QObject>

class QAbstractButton;
class QCheckBox;
class QWidget;

namespace talvern::site {
class Site;
}

namespace talvern::link {

// The Users page's card controls.
struct UsersCardControls {
    QAbstractButton* program = nullptr;  // "Program" (`Button4`)
    QAbstractButton* read = nullptr;     // "Read" (`Button2`)
    QAbstractButton* withdraw = nullptr; // "Delete withdrawal " (`Button3`)
    QAbstractButton* lostCard = nullptr; // "Zgubiona karta"; a page without it has no such button
    QCheckBox* duplicate = nullptr;      // " Duplicate card" (`CBox2`)
};

class CardOperations {
public:
    // The open site's users (`Table1`) and readers (`Table2`) are the tables the buttons work on.
    CardOperations(ProgrammerLink& link, CardWindows windows, site::Site& site);
    ~CardOperations();

    // Connects the Users page's card controls, and Timer1 to the read exchange. Throws
    // std::logic_error naming a control that is missing.
    void attachUsersPage(const UsersCardControls& controls);
    // Connects the Readers page's card controls and its "Save to card" (`Button12`). Throws
    // std::logic_error naming a control that is missing.
    void attachReadersPage(const ReaderCardControls& controls, QAbstractButton* saveToCard);

    // True while a card is written: every card operation refuses to start meanwhile, so a second
    // press does nothing.
    bool busy() const { return m_writer.busy(); }
    // "Program" for the current user (the list of cards to rewrite puts the cursor on each in turn);
    // nothing while a card is written. whenOver runs once a write that was started is over.
    void programCurrentUser(const std::function<void()>& whenOver = {});
    // The program is closing: a card write under way is cut short and recorded as such.
    void cutShort() { m_writer.cutShort(); }

    CardWindows& windows() { return m_windows; }
    CardWriter& writer() { return m_writer; }
    UserCardOperations& users() { return m_users; }
    ReaderCardOperation& readers() { return m_readers; }

private:
    // Connects a control's click to an operation, which does not start while a card is written; an
    // error it raises ends it and is shown.
    void onClick(QAbstractButton* button, std::function<void()> operation);

    CardWindows m_windows;
    CardWriter m_writer;
    UserCardOperations m_users;
    ReaderCardOperation m_readers;
    QObject m_connections; // context of the signal connections: they end with the operations
};

} // namespace talvern::link
