/*
 * Shows the two refusals that the card operations share, a link that is down and a value that does
 * not fit, through the CardMessages sink.
 */
#include "programmer/CardRefusal.h"

#include "programmer/CardMessages.h"

namespace talvern::link {

void showNotConnected(const CardMessages& messages) {
    messages.show(QStringLiteral("Sprawdź połączenie "), QStringLiteral("Brak połączenia"));
}

void showRefusal(const CardMessages& messages, const link::card::CardRangeError& error) {
    using Kind = link::card::CardRangeError::Kind;
    // The three identity kinds share one title; NoReader, ReaderNumber and RelayTime get the
    // other.
    const bool identity =
        error.kind() == Kind::UserNumber || error.kind() == Kind::DuplicateIndex || error.kind() == Kind::SystemCode;
    messages.show(QString::fromUtf8(error.what()),
                  identity ? QStringLiteral("Przekroczenie zakresu") : QStringLiteral("Error"));
}

} // namespace talvern::link
