/*
 * Builds the operator's text for a CardRangeError from its kind and the refused value, and keeps
 * both so callers can tell which field was refused.
 */
#include "card/CardErrors.h"

#include <string>

namespace talvern::link::card {

namespace {
// Each kind names its field and the largest value the card holds, and puts the value in as decimal
// text. Every text ends with the same note that the card was not written. NoReader leaves the
// value out.
std::string message(CardRangeError::Kind kind, std::int64_t value) {
    const std::string v = std::to_string(value);
    const std::string notWritten = " Karta nie została zapisana.";
    switch (kind) {
    case CardRangeError::Kind::UserNumber:
        return "Numer użytkownika " + v + " nie mieści się na karcie (największy możliwy to 65535)." + notWritten;
    case CardRangeError::Kind::SystemCode:
        return "Kod systemowy " + v + " nie mieści się na karcie (największy możliwy to 1048575)." + notWritten;
    case CardRangeError::Kind::DuplicateIndex:
        return "Licznik duplikatów " + v + " nie mieści się na karcie (największy możliwy to 15)." + notWritten;
    case CardRangeError::Kind::NoReader:
        return "Brak wybranego czytnika." + notWritten;
    case CardRangeError::Kind::ReaderNumber:
        return "Numer czytnika " + v + " jest spoza zakresu 1..96." + notWritten;
    case CardRangeError::Kind::RelayTime:
        return "Czas otwarcia " + v + " s nie mieści się na karcie (zakres 0..255)." + notWritten;
    }
    // Reached only when kind holds a value that no case names; the text is then just the closing
    // note.
    return notWritten;
}
} // namespace

// The text is built as the base class's argument, so what() holds it from construction on.
CardRangeError::CardRangeError(Kind kind, std::int64_t value)
    : std::runtime_error(message(kind, value)), m_kind(kind), m_value(value) {}

} // namespace talvern::link::card
