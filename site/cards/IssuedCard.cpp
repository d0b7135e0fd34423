/*
 * Decides from a journal row's kind, result and number whether it is a card in a holder's hand,
 * and turns kind codes, result codes and reader sets into the Polish text the windows show.
 */
#include "IssuedCard.h"

namespace talvern::site::cards {

// Configuration cards and lost reports are never holder cards, nor is a write that failed the
// read-back or was cut short; number 0 rules out a row of any kind.
bool isHolderCard(std::string_view kind, std::string_view result, long number) {
    const bool holderKind =
        kind == kind::kUserCard || kind == kind::kDuplicate || kind == kind::kNoAccess || kind == kind::kWithdrawal;
    const bool written = result == result::kVerified || result == result::kUnverified;
    return holderKind && written && number != 0;
}

bool IssuedCard::isHolderCard() const {
    return site::cards::isHolderCard(kind, result, number);
}

std::string kindText(const std::string& code) {
    if (code == kind::kUserCard)
        return "karta użytkownika";
    if (code == kind::kDuplicate)
        return "duplikat";
    if (code == kind::kNoAccess)
        return "karta bez dostępu";
    if (code == kind::kWithdrawal)
        return "usunięcie uprawnień";
    if (code == kind::kConfiguration)
        return "karta konfiguracyjna";
    if (code == kind::kLost)
        return "zgubiona karta";
    // A code not listed here is shown as it stands.
    return code;
}

std::string resultText(const std::string& code) {
    if (code == result::kVerified)
        return "zapisana i sprawdzona";
    if (code == result::kUnverified)
        return "zapisana bez sprawdzenia";
    if (code == result::kNotVerified)
        return "niepotwierdzona";
    if (code == result::kCutShort)
        return "przerwana";
    if (code == result::kReported)
        return "zgłoszona";
    return code;
}

std::string readerList(const ReaderSet& readers) {
    std::string text;
    // Bits go in ascending order and print as reader numbers from 1: bits 0 and 4 set give "1, 5".
    for (std::size_t bit = 0; bit < readers.size(); ++bit) {
        if (!readers.test(bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(bit + 1);
    }
    return text.empty() ? "—" : text;
}

} // namespace talvern::site::cards
