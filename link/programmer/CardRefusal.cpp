#include "programmer/CardRefusal.h"

#include "OperatorMessages.h"

namespace talvern::link {

void showNotConnected() {
    ui::OperatorMessages::show(QStringLiteral("Sprawdź połączenie "), QStringLiteral("Brak połączenia"));
}

void showRefusal(const link::card::CardRangeError& error) {
    using Kind = link::card::CardRangeError::Kind;
    const bool identity =
        error.kind() == Kind::UserNumber || error.kind() == Kind::DuplicateIndex || error.kind() == Kind::SystemCode;
    ui::OperatorMessages::show(QString::fromUtf8(error.what()),
                           identity ? QStringLiteral("Przekroczenie zakresu") : QStringLiteral("Error"));
}

} // namespace talvern::link
