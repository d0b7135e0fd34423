// The main window's side of the card journal: the "Karty" menu with "Historia kart" and "Karty do
// przeprogramowania", the card information window's account of the card read, the Users page's line
// about a lost card, and the Groups page's warning when a stored change takes readers away from a
// group whose cards still open them. What the journal says is the site's to answer.

#include "TForm1.h"

#include "CardHistoryWindow.h"
#include "CardJournal.h"
#include "CardStanding.h"
#include "CardsToRewriteWindow.h"
#include "OperatorMessages.h"
#include "SiteJournal.h"
#include "TForm4.h"
#include "UsersPage.h"
#include "programmer/CardOperations.h"
#include "ui_TForm1Menu.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <tuple>

namespace talvern::shell {

// The windows, controls and messages this file wires together.
using namespace talvern::ui;

namespace {
const QString kRewriteTitle = QStringLiteral("Karty do przeprogramowania");

template <class Window> void bringForward(Window* window) {
    window->reload();
    window->show();
    window->raise();
    window->activateWindow();
}

// What the Users page's line says of a holder's newest lost card ("" when none); true when the holder
// still waits for a new card.
std::pair<QString, bool> lostCardText(const site::cards::HolderCards& holder) {
    if (holder.lostCardOut())
        return {QStringLiteral("Zgubiona karta (duplikat %1) zgłoszona %2")
                    .arg(holder.lost->report.index)
                    .arg(QString::fromStdString(holder.lost->report.written)),
                true};
    if (!holder.lost)
        return {QString(), false};
    // The lost card still opens what it opened: readers decide from the card alone, so the line stays,
    // saying which card took its place and when.
    const site::cards::IssuedCard& replacement = *holder.lost->replacement;
    return {QStringLiteral("Zgubiona karta (duplikat %1) zastąpiona duplikatem %2, %3")
                .arg(holder.lost->report.index)
                .arg(replacement.index)
                .arg(QString::fromStdString(replacement.written.substr(0, 10))),
            false};
}

QString groupWarning(const std::vector<site::GroupReadersTaken>& taken) {
    QStringList lines;
    for (const site::GroupReadersTaken& group : taken) {
        // A lost card still opens what it opened, but it is not in hand to be written again.
        QString lost;
        if (group.still.lost > 0)
            lost = QStringLiteral(" (w tym zgubione, których nie można przeprogramować: %1)").arg(group.still.lost);
        lines << QStringLiteral("Grupa „%1”: odebrane czytniki %2; karty, które nadal je otwierają: %3%4.")
                     .arg(QString::fromStdString(group.group),
                          QString::fromStdString(site::cards::readerList(group.taken)),
                          QString::number(group.still.cards), lost);
    }
    lines << QStringLiteral("Przeprogramuj je: Karty → Karty do przeprogramowania.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

struct TForm1::CardViews {
    CardHistoryWindow* history = nullptr;
    CardsToRewriteWindow* rewrite = nullptr;
    UsersPage* users = nullptr;
    QTimer* lostCardDue = nullptr; // the lost-card line follows the cursor once it settles
    db::Subscription usersWatch;
    db::Subscription groupsWatch;
    bool groupsCheckDue = false;
};

void TForm1::CardViewsDeleter::operator()(CardViews* views) const {
    delete views->history;
    delete views->rewrite;
    delete views;
}

void TForm1::openCardViews() {
    m_cardViews.reset(new CardViews);
}

CardHistoryWindow* TForm1::cardHistoryWindow() const {
    return m_cardViews->history;
}

CardsToRewriteWindow* TForm1::cardsToRewriteWindow() const {
    return m_cardViews->rewrite;
}

QLabel* TForm1::lostCardLabel() const {
    return m_cardViews->users != nullptr ? m_cardViews->users->lostCardLine() : nullptr;
}

void TForm1::connectCardMenu() {
    connect(m_menu->HistoriaKart1, &QAction::triggered, this,
            [this] { OperatorMessages::runHandler([this] { HistoriaKart1Click(); }); });
    connect(m_menu->KartyDoPrzeprogramowania1, &QAction::triggered, this,
            [this] { OperatorMessages::runHandler([this] { KartyDoPrzeprogramowania1Click(); }); });
}

void TForm1::HistoriaKart1Click() {
    if (m_cardViews->history == nullptr)
        m_cardViews->history = new CardHistoryWindow(m_site->journalRows(), this);
    bringForward(m_cardViews->history);
}

void TForm1::KartyDoPrzeprogramowania1Click() {
    if (m_cardViews->rewrite == nullptr)
        m_cardViews->rewrite = new CardsToRewriteWindow(
            m_site->journalRows(), Table1(), Table3(), [this](long number) { programUser(number); }, this);
    bringForward(m_cardViews->rewrite);
}

void TForm1::programUser(long number) {
    // While a card is written the cursor stays on its user: nothing starts, as with a second press.
    if (cardOperations().busy())
        return;
    if (!Table1().locate("NUMBER", std::to_string(number), false)) {
        OperatorMessages::show(QStringLiteral("Nie ma już użytkownika o numerze %1.").arg(number), kRewriteTitle);
        return;
    }
    // The list shows the card once its write is over and recorded.
    cardOperations().programCurrentUser([this] {
        if (m_cardViews->rewrite != nullptr)
            m_cardViews->rewrite->reload();
    });
}

void TForm1::showCardStanding(const QString& duplicate) {
    if (m_form4 == nullptr || Table1().isEmpty())
        return;
    const long number = static_cast<long>(Table1().fieldByName("NUMBER").asInteger());
    const int tableIndex = static_cast<int>(Table1().fieldByName("INDEX").asInteger());
    m_form4->showCardStanding(m_site->standingOfReadCard(number, duplicate.toInt(), m_systemCode), tableIndex);
}

void TForm1::showLostCardLine() {
    QString text;
    bool waiting = false;
    try {
        db::TTable& users = Table1();
        if (!users.isEmpty() && users.state() != db::TTable::State::Insert)
            std::tie(text, waiting) =
                lostCardText(m_site->holderCards(static_cast<long>(users.fieldByName("NUMBER").asInteger())));
    } catch (const std::exception&) {
        // Said here rather than in a box at every step through the users; "Historia kart" shows the
        // journal's error itself.
        text = QStringLiteral("Dziennika kart nie można odczytać.");
        waiting = true;
    }
    m_cardViews->users->showLostCard(text, waiting);
}

void TForm1::lostCardLineDue() {
    if (m_cardViews && m_cardViews->lostCardDue != nullptr)
        m_cardViews->lostCardDue->start();
}

void TForm1::warnOfGroupReadersTaken() {
    m_cardViews->groupsCheckDue = false;
    const std::vector<site::GroupReadersTaken> taken = m_site->groupChangesSinceLastLook();
    if (!taken.empty())
        OperatorMessages::show(groupWarning(taken), kRewriteTitle);
}

void TForm1::installCardViews(UsersPage* usersPage) {
    CardViews& views = *m_cardViews;
    views.users = usersPage;

    // The card read: what the journal knows of it, beside what the table says of its holder.
    cardOperations().windows().showCardInfo =
        [this, show = cardOperations().windows().showCardInfo](const QString& duplicate) {
            show(duplicate);
            showCardStanding(duplicate);
        };

    views.lostCardDue = new QTimer(usersPage);
    views.lostCardDue->setSingleShot(true);
    views.lostCardDue->setInterval(0);
    connect(views.lostCardDue, &QTimer::timeout, usersPage, [this] { showLostCardLine(); });
    views.usersWatch = Table1().subscribe([this](const db::TableChange& change) {
        if (change.event != db::TableEvent::StateChanged)
            lostCardLineDue();
    });
    views.lostCardDue->start();

    // The groups as stored now; a stored change is compared with them once the change is through.
    m_site->groupChangesSinceLastLook();
    views.groupsWatch = Table3().subscribe([this](const db::TableChange&) {
        if (m_cardViews->groupsCheckDue || !m_site->groupsStoredSinceLastLook())
            return;
        m_cardViews->groupsCheckDue = true;
        // Not inside the table's own notification: the post that stored the change is still under way.
        QTimer::singleShot(0, this, [this] { OperatorMessages::runHandler([this] { warnOfGroupReadersTaken(); }); });
    });
}

} // namespace talvern::shell
