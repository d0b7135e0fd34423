/*
 * Handles the user-card actions on the current user row: programming a card through the site's
 * plan and the shared writer, writing a withdrawal card with no access, recording a lost card, and
 * reading a card back. Reading is timed. Button2Click sends a first read command and starts a
 * single-shot pause; afterReadPause clears the buffer and starts the window's read timer.
 * Timer1Timer resends the command on the second tick and evaluates the answer on the third. A card
 * write shares the read timer and the receive buffer, so a read steps back while the writer is
 * busy.
 */
#include "programmer/UserCardOperations.h"

#include "programmer/CardFields.h"
#include "programmer/CardRecord.h"
#include "programmer/CardRefusal.h"
#include "programmer/CardWindows.h"
#include "programmer/CardWriter.h"
#include "programmer/ProgrammerLink.h"

#include "CardAccessHex.h"
#include "Site.h"
#include "StandardTables.h"
#include "TTable.h"
#include "card/CardAnswer.h"
#include "card/CardKey.h"

#include <QCheckBox>

#include <algorithm>

namespace talvern::link {

namespace {
const QString kResultTitle = QStringLiteral("Wynik wyszukiwania");
}

UserCardOperations::UserCardOperations(ProgrammerLink& link, CardWriter& writer, CardWindows& windows, site::Site& site)
    : m_link(link), m_writer(writer), m_windows(windows), m_site(site), m_users(site.users()),
      m_programmer(writer, windows) {
    m_readPause.setSingleShot(true);
    m_readPause.setTimerType(Qt::PreciseTimer);
    // Exceptions from afterReadPause are shown to the operator instead of leaving the Qt slot.
    QObject::connect(&m_readPause, &QTimer::timeout, &m_readPause, [this] {
        try {
            afterReadPause();
        } catch (const std::exception& error) {
            m_windows.messages.showError(error);
        }
    });
}

// The checkbox may be null; then programming never asks for a duplicate and a lost card ticks
// nothing.
void UserCardOperations::setDuplicateOption(QCheckBox* CBox2) {
    m_duplicate = CBox2;
}

site::journal::CardJournalRow UserCardOperations::rowForCurrentUser(const char* kind, std::int64_t index) {
    site::journal::CardJournalRow row;
    row.kind = kind;
    row.number = m_users.fieldByName("NUMBER").asInteger();
    row.index = static_cast<int>(index);
    row.sysCode = m_windows.systemCode();
    row.surname = m_users.fieldByName("SURNAME").asString();
    row.name = m_users.fieldByName("NAME").asString();
    row.group = m_users.fieldByName("GROUP").asString();
    return row;
}

void UserCardOperations::Button4Click() {
    programCurrentUser();
}

// whenOver runs only through the site's completion; the early returns and a range refusal end
// without calling it.
void UserCardOperations::programCurrentUser(const std::function<void()>& whenOver) {
    if (!m_link.connected()) {
        showNotConnected(m_windows.messages);
        return;
    }
    if (m_users.isEmpty()) {
        return;
    }
    const std::int64_t number = m_users.fieldByName("NUMBER").asInteger();
    if (number == 0) {
        return;
    }
    try {
        // Every value is checked before the table or the card is touched.
        fitting(number, card::CardRangeError::Kind::UserNumber);
        fitting(m_users.fieldByName("INDEX").asInteger(), card::CardRangeError::Kind::DuplicateIndex);
        const std::int64_t systemCode = m_windows.systemCode();
        fitting(systemCode, card::CardRangeError::Kind::SystemCode);

        const bool duplicate = m_duplicate && m_duplicate->isChecked();
        const site::UserCardPlan plan = m_site.planUserCard(duplicate, card::kMaxDuplicateIndex, systemCode);
        // These messages only inform; programming goes on after they are closed.
        if (plan.atHighestIndex) {
            m_windows.messages.show(QStringLiteral("Index 16! "), QStringLiteral("Przekroczenie zakresu"));
        }
        if (plan.raised && plan.index >= kFewDuplicatesLeft) {
            m_windows.messages.show(QStringLiteral("Ta karta otrzyma indeks %1. Dla jednego numeru użytkownika "
                                                   "istnieje tylko 15 duplikatów.")
                                        .arg(plan.index),
                                    QStringLiteral("Duplikaty"));
        }
        // Without an administratorMode callback the operator is taken to be an administrator.
        const bool administrator = !m_windows.administratorMode || m_windows.administratorMode();
        m_site.programUserCard(plan, m_programmer, static_cast<long>(systemCode), administrator, [whenOver](bool) {
            if (whenOver) {
                whenOver();
            }
        });
    } catch (const card::CardRangeError& error) {
        showRefusal(m_windows.messages, error);
    }
}

void UserCardOperations::Button3Click() {
    if (!m_link.connected()) {
        m_windows.messages.show(QStringLiteral("Błąd komunikacji"), QStringLiteral("Brak łączności "));
        return;
    }
    if (m_users.isEmpty()) {
        return;
    }
    const std::int64_t number = m_users.fieldByName("NUMBER").asInteger();
    // A card with user number 0 is a configuration card; one that carries no reader settings could
    // misconfigure a reader, so none is written.
    if (number == 0) {
        return;
    }
    try {
        const std::int64_t index = m_users.fieldByName("INDEX").asInteger();
        site::journal::CardJournalRow row = rowForCurrentUser(site::journal::JournalKind::kWithdrawal, index);
        // The journal records the hex of a default ReaderAccess alongside the no-access blocks
        // that are written.
        row.access = site::journal::CardAccessHex::fromBits(link::card::ReaderAccess{});
        // No range check precedes this call; writeCard throws CardRangeError itself before
        // anything is sent.
        m_writer.writeCard(m_windows.systemCode(), number, index, link::card::kCardKey, link::card::noAccessBlocks(),
                           [this, row](WriteOutcome outcome) mutable {
                               row.result = journalResult(outcome);
                               recordCard(m_windows, row);
                           });
    } catch (const link::card::CardRangeError& error) {
        showRefusal(m_windows.messages, error);
    }
}

void UserCardOperations::lostCardClick() {
    if (m_users.isEmpty()) {
        return;
    }
    const std::int64_t number = m_users.fieldByName("NUMBER").asInteger();
    if (number == 0) {
        return;
    }
    site::journal::CardJournalRow row;
    try {
        const bool administrator = !m_windows.administratorMode || m_windows.administratorMode();
        // The returned row carries the index shown in the message below.
        row = m_site.recordLostCard(static_cast<long>(m_windows.systemCode()), administrator);
    } catch (const std::exception& error) {
        // Not recorded: the operator is told so, and nothing claims otherwise.
        tellJournalNotWritten(m_windows, error);
        return;
    }
    // A ticked box makes the next programCurrentUser pass duplicate as true to planUserCard.
    if (m_duplicate) {
        m_duplicate->setChecked(true);
    }
    m_windows.messages.show(QStringLiteral("Zgubiona karta użytkownika %1 (indeks %2) została zapisana w dzienniku "
                                           "kart. Zaznaczono duplikat: następne „Programuj” wyda kartę "
                                           "zastępczą z kolejnym indeksem.")
                                .arg(number)
                                .arg(row.index),
                            QStringLiteral("Zgubiona karta"));
}

void UserCardOperations::Button2Click() {
    if (!m_link.connected()) {
        showNotConnected(m_windows.messages);
        return;
    }
    m_windows.showTransfer();
    m_link.SendFrame(link::card::readCardFrame());
    // The programmer's answer to this first command is not evaluated: it comes in during the pause
    // and is cleared after it. Pressing "Read" again restarts the pause.
    m_readPause.start(std::max(m_windows.pause(std::chrono::milliseconds(250)), std::chrono::milliseconds(0)));
}

void UserCardOperations::afterReadPause() {
    if (m_writer.busy()) {
        return; // a card write started meanwhile abandons the read
    }
    // Bytes answering the first command are dropped here, and the tick count restarts from 0 for
    // Timer1Timer.
    m_link.clearReceiveBuffer();
    m_readTicks = 0;
    if (m_windows.readTimer != nullptr) {
        m_windows.readTimer->start();
    }
}

// Each tick adds 10 to the gauge: the first does nothing more, the second clears the buffer and
// resends the read command, the third sets 100, stops the timer and evaluates.
void UserCardOperations::Timer1Timer() {
    ++m_readTicks;
    m_windows.setGauge(m_windows.gauge() + 10);
    if (m_readTicks == 2) {
        m_link.clearReceiveBuffer();
        m_link.SendFrame(link::card::readCardFrame());
    } else if (m_readTicks == 3) {
        m_windows.setGauge(100);
        if (m_windows.readTimer != nullptr) {
            m_windows.readTimer->stop();
        }
        // The read window is closed whether evaluation succeeds or throws; the exception is then
        // passed on.
        try {
            evaluateCardAnswer();
        } catch (...) {
            finishRead();
            throw;
        }
        finishRead();
    }
}

void UserCardOperations::evaluateCardAnswer() {
    const std::int64_t systemCode = m_windows.systemCode();
    const link::card::CardAnswer answer = link::card::evaluateCardAnswer(
        m_link.receiveBuffer(), static_cast<std::uint32_t>(systemCode < 0 ? 0 : systemCode));
    switch (answer.kind) {
    case link::card::CardAnswer::Kind::NoAnswer:
        return;
    case link::card::CardAnswer::Kind::OtherSystem:
        m_windows.messages.show(QStringLiteral("Brak karty lub karta pochodzi z innego systemu."), kResultTitle);
        return;
    case link::card::CardAnswer::Kind::ThisSystem:
        break;
    }
    // A matching user number moves the users table to that row and shows the card's duplicate
    // index; the configuration-card message appears only when no user matches.
    if (m_users.locate("NUMBER", std::to_string(answer.identity.userNumber), false)) {
        m_windows.showCardInfo(QString::number(answer.identity.duplicateIndex));
    } else if (answer.isConfigurationCard()) {
        m_windows.messages.show(QStringLiteral("Karta konfiguracyjna."), kResultTitle);
    }
}

// Leaves the receive buffer empty, the gauge at 0 and the transfer window hidden for whatever runs
// next.
void UserCardOperations::finishRead() {
    m_link.clearReceiveBuffer();
    m_windows.setGauge(0);
    m_windows.hideTransfer();
}

} // namespace talvern::link
