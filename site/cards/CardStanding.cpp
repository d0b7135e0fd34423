#include "CardStanding.h"

#include "StandardTables.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace talvern::site::cards {

namespace {

constexpr long kLargestCardNumber = 65535; // the card carries 16 bits of user number

bool newer(const IssuedCard& a, const IssuedCard& b) {
    return a.row > b.row;
}

// A lost report and the first card after it that replaces it (none while the holder waits), as places in
// the rows walked: the one rule of lostCards, for callers that copy only what they keep.
struct LostRows {
    const IssuedCard* report;
    const IssuedCard* replacement;
};

// The rows by their places, oldest first: callers may hand rows in any order.
std::vector<const IssuedCard*> oldestFirst(const std::vector<IssuedCard>& rows) {
    std::vector<const IssuedCard*> order;
    order.reserve(rows.size());
    for (const IssuedCard& row : rows)
        order.push_back(&row);
    const auto older = [](const IssuedCard* a, const IssuedCard* b) { return a->row < b->row; };
    if (!std::is_sorted(order.begin(), order.end(), older))
        std::stable_sort(order.begin(), order.end(), older);
    return order;
}

std::vector<LostRows> lostRows(const std::vector<IssuedCard>& rows) {
    const std::vector<const IssuedCard*> order = oldestFirst(rows);
    // Walked from the newest row back, so that at each report the holder's first replacement after it
    // is at hand.
    std::unordered_map<long, const IssuedCard*> nextReplacement;
    std::vector<LostRows> found;
    for (auto row = order.rbegin(); row != order.rend(); ++row) {
        const IssuedCard& card = **row;
        if (replacesLostCard(card)) {
            nextReplacement[card.number] = &card;
        } else if (card.isLostReport() && card.number != 0) {
            const auto next = nextReplacement.find(card.number);
            found.push_back({&card, next == nextReplacement.end() ? nullptr : next->second});
        }
    }
    std::reverse(found.begin(), found.end());
    return found;
}

LostCard lostCardOf(const LostRows& rows) {
    LostCard lost{*rows.report, std::nullopt};
    if (rows.replacement != nullptr)
        lost.replacement = *rows.replacement;
    return lost;
}

// A holder's newest card and newest lost report as places in the journal walked.
struct HolderRows {
    const IssuedCard* newest = nullptr;
    std::optional<LostRows> lost;
    bool lostCardOut() const { return lost && lost->replacement == nullptr; }
};

// Holders by NUMBER. Most numbers are those a card carries (1 to 65535), so they are kept in one array by
// number where the numbers seen span little more than the holders; in a hash table otherwise (numbers
// another program wrote). A site's list of cards to rewrite looks up every user and every journal row.
template <class Holder> class ByNumber {
public:
    ByNumber(long lowest, long highest, std::size_t expected)
        : m_lowest(lowest), m_dense(fitsOneArray(lowest, highest, expected)) {
        if (m_dense) {
            m_holders.resize(static_cast<std::size_t>(highest - lowest + 1));
            m_used.resize(m_holders.size());
        } else {
            m_sparse.reserve(expected);
        }
    }
    // The holder of number, made when there is none yet; number lies within the span given.
    Holder& operator[](long number) {
        if (!m_dense)
            return m_sparse[number];
        const auto at = static_cast<std::size_t>(number - m_lowest);
        m_used[at] = 1;
        return m_holders[at];
    }
    const Holder* find(long number) const {
        if (!m_dense) {
            const auto found = m_sparse.find(number);
            return found == m_sparse.end() ? nullptr : &found->second;
        }
        if (number < m_lowest)
            return nullptr;
        const unsigned long at = static_cast<unsigned long>(number) - static_cast<unsigned long>(m_lowest);
        return at < m_holders.size() && m_used[at] ? &m_holders[at] : nullptr;
    }
    template <class Each> void forEach(Each&& each) const {
        if (!m_dense) {
            for (const auto& [number, holder] : m_sparse)
                each(number, holder);
            return;
        }
        for (std::size_t at = 0; at < m_holders.size(); ++at)
            if (m_used[at])
                each(m_lowest + static_cast<long>(at), m_holders[at]);
    }

private:
    static constexpr unsigned long kDenseSpan = 131072;
    static bool fitsOneArray(long lowest, long highest, std::size_t expected) {
        // Unsigned, so that numbers at the ends of the range (a binary field another program wrote) cannot
        // overflow the span.
        const unsigned long span = static_cast<unsigned long>(highest) - static_cast<unsigned long>(lowest);
        return lowest <= highest && span < std::max<unsigned long>(kDenseSpan, 2 * expected);
    }
    long m_lowest;
    bool m_dense;
    std::vector<Holder> m_holders;
    std::vector<std::uint8_t> m_used;
    std::unordered_map<long, Holder> m_sparse;
};

// A holder's newest card, newest lost report and the first card after that report that replaces it, as
// indices into the marks judged (npos: none).
constexpr std::size_t npos = static_cast<std::size_t>(-1);
struct HolderMarks {
    std::size_t newest = npos;
    std::size_t report = npos;
    std::size_t replacement = npos;
    bool lostCardOut() const { return report != npos && replacement == npos; }
};

bool counts(const RowMark& row) {
    return row.holderCard || (row.lostReport && row.number != 0);
}

// Every holder's marks in one pass over the rows from the oldest: the lostRows rule for each holder's newest
// report, as a report starts its holder's wait anew and the first replacing card after it ends the wait.
ByNumber<HolderMarks> holderMarks(const std::vector<RowMark>& rows) {
    std::vector<std::size_t> order(rows.size());
    long lowest = 0, highest = -1;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        if (!counts(rows[i]))
            continue;
        lowest = counted == 0 ? rows[i].number : std::min(lowest, rows[i].number);
        highest = counted == 0 ? rows[i].number : std::max(highest, rows[i].number);
        ++counted;
    }
    const auto older = [&rows](std::size_t a, std::size_t b) { return rows[a].place < rows[b].place; };
    if (!std::is_sorted(order.begin(), order.end(), older))
        std::stable_sort(order.begin(), order.end(), older);
    ByNumber<HolderMarks> holders(lowest, highest, counted);
    for (const std::size_t i : order) {
        const RowMark& row = rows[i];
        if (row.holderCard) {
            HolderMarks& holder = holders[row.number];
            holder.newest = i;
            if (row.replacement && holder.report != npos && holder.replacement == npos)
                holder.replacement = i;
        } else if (row.lostReport && row.number != 0) {
            HolderMarks& holder = holders[row.number];
            holder.report = i;
            holder.replacement = npos;
        }
    }
    return holders;
}

std::vector<RowMark> marksOf(const std::vector<IssuedCard>& journal) {
    std::vector<RowMark> marks;
    marks.reserve(journal.size());
    for (const IssuedCard& row : journal)
        marks.push_back(markOf(row));
    return marks;
}

// Every holder's newest card and newest lost report, in one pass over the journal. Only places are
// kept: a caller copies the cards it shows, once each.
std::unordered_map<long, HolderRows> holderRows(const std::vector<IssuedCard>& journal) {
    std::unordered_map<long, HolderRows> holders;
    holderMarks(marksOf(journal)).forEach([&](long number, const HolderMarks& marked) {
        HolderRows& holder = holders[number];
        if (marked.newest != npos)
            holder.newest = &journal[marked.newest];
        if (marked.report != npos)
            holder.lost =
                LostRows{&journal[marked.report], marked.replacement == npos ? nullptr : &journal[marked.replacement]};
    });
    return holders;
}

// Every holder's newest card and newest lost report, copied.
std::unordered_map<long, HolderCards> allHolders(const std::vector<IssuedCard>& journal) {
    std::unordered_map<long, HolderCards> holders;
    const auto rows = holderRows(journal);
    holders.reserve(rows.size());
    for (const auto& [number, holder] : rows) {
        HolderCards& cards = holders[number];
        if (holder.newest != nullptr)
            cards.newest = *holder.newest;
        if (holder.lost)
            cards.lost = lostCardOf(*holder.lost);
    }
    return holders;
}

} // namespace

ReaderSet rightsToday(const std::string& group, const GroupRights& groups) {
    if (group.empty() || group == db::kLackOfAssignment)
        return {};
    const auto found = groups.find(group);
    return found == groups.end() ? ReaderSet{} : found->second;
}

bool replacesLostCard(const IssuedCard& card) {
    return markOf(card).replacement;
}

std::vector<LostCard> lostCards(const std::vector<IssuedCard>& rows) {
    std::vector<LostCard> found;
    for (const LostRows& lost : lostRows(rows))
        found.push_back(lostCardOf(lost));
    return found;
}

RowMark markOf(long place, long number, std::string_view kind, std::string_view result) {
    RowMark mark;
    mark.place = place;
    mark.number = number;
    mark.holderCard = isHolderCard(kind, result, number);
    mark.replacement = mark.holderCard && (kind == kind::kUserCard || kind == kind::kDuplicate);
    mark.lostReport = kind == kind::kLost;
    return mark;
}

RowMark markOf(const IssuedCard& card) {
    return markOf(card.row, card.number, card.kind, card.result);
}

std::vector<long> standingPlaces(const std::vector<RowMark>& rows) {
    std::vector<long> places;
    holderMarks(rows).forEach([&](long, const HolderMarks& holder) {
        for (const std::size_t at : {holder.newest, holder.report, holder.replacement})
            if (at != npos)
                places.push_back(rows[at].place);
    });
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

std::vector<long> standingPlaces(const std::vector<IssuedCard>& rows) {
    return standingPlaces(marksOf(rows));
}

HolderCards holderCards(const std::vector<IssuedCard>& rows, long number) {
    std::vector<IssuedCard> own;
    for (const IssuedCard& row : rows)
        if (row.number == number)
            own.push_back(row);
    auto holders = allHolders(own);
    const auto found = holders.find(number);
    return found == holders.end() ? HolderCards{} : found->second;
}

ReadCardStanding standingOfReadCard(const std::vector<IssuedCard>& rows, long number, int cardIndex, long systemCode,
                                    int tableIndex, const ReaderSet& rightsOfToday) {
    ReadCardStanding standing;
    standing.current = cardIndex == tableIndex;
    for (const IssuedCard& row : rows) {
        if (row.number != number || row.index != cardIndex)
            continue;
        if (row.isHolderCard() && row.systemCode == systemCode) {
            if (!standing.written || newer(row, *standing.written))
                standing.written = row;
        }
    }
    if (!standing.written)
        return standing;
    for (const IssuedCard& row : rows) {
        if (row.number == number && row.index == cardIndex && row.isLostReport() && newer(row, *standing.written))
            standing.reportedLost = true;
    }
    standing.gained = rightsOfToday & ~standing.written->access;
    standing.lost = standing.written->access & ~rightsOfToday;
    standing.matches = standing.gained.none() && standing.lost.none();
    return standing;
}

std::string causeText(RewriteCause cause) {
    switch (cause) {
    case RewriteCause::NoCard:
        return "brak karty";
    case RewriteCause::GroupChanged:
        return "zmiana grupy";
    case RewriteCause::ReadersChanged:
        return "zmiana czytników grupy";
    case RewriteCause::LackOfAssignment:
        return "bez grupy (Lack of assignment!)";
    case RewriteCause::Withdrawn:
        return "uprawnienia usunięte z karty";
    }
    return {};
}

std::vector<CardToRewrite> cardsToRewrite(std::vector<IssuedCard> journal, std::vector<SiteUser> users,
                                          const GroupRights& groups) {
    const ByNumber<HolderMarks> holders = holderMarks(marksOf(journal));
    std::vector<CardToRewrite> due;
    // After a change of a large group most holders are due: room for all at once rather than moving
    // every entry each time the list grows (pages never written to cost nothing).
    due.reserve(users.size());
    // A card shown in the list is moved into its entry; a second user of the same number (the users table
    // does not forbid one) reads it there and gets a copy.
    std::vector<std::size_t> shownAt(journal.size(), npos);
    const auto card = [&](std::size_t at) -> const IssuedCard& {
        return shownAt[at] == npos ? journal[at] : *due[shownAt[at]].card;
    };
    const auto show = [&](std::size_t at, CardToRewrite& entry) {
        if (shownAt[at] == npos) {
            entry.card = std::move(journal[at]);
            shownAt[at] = due.size();
        } else {
            entry.card = card(at);
        }
    };
    for (SiteUser& user : users) {
        if (user.number <= 0 || user.number > kLargestCardNumber)
            continue;
        const ReaderSet rights = rightsToday(user.group, groups);
        const HolderMarks* holder = holders.find(user.number);
        CardToRewrite entry;
        if (holder == nullptr || holder->newest == npos || holder->lostCardOut()) {
            // Nothing to write for a holder whose card would open nothing anyway.
            if (rights.none())
                continue;
            entry.cause = RewriteCause::NoCard;
            if (holder != nullptr && holder->newest != npos)
                show(holder->newest, entry);
            entry.gained = rights;
            entry.user = std::move(user);
            due.push_back(std::move(entry));
            continue;
        }
        const IssuedCard& newest = card(holder->newest);
        entry.gained = rights & ~newest.access;
        entry.lost = newest.access & ~rights;
        if (entry.gained.none() && entry.lost.none())
            continue;
        // A withdrawal opens nothing whatever the group: the group need not have changed at all. A
        // no-access card is not such a case: it opened nothing because the group gave nothing then.
        if (newest.kind == kind::kWithdrawal)
            entry.cause = RewriteCause::Withdrawn;
        else if (user.group == db::kLackOfAssignment)
            entry.cause = RewriteCause::LackOfAssignment;
        else if (user.group != newest.group)
            entry.cause = RewriteCause::GroupChanged;
        else
            entry.cause = RewriteCause::ReadersChanged;
        show(holder->newest, entry);
        entry.user = std::move(user);
        due.push_back(std::move(entry));
    }
    return due;
}

StillOpening cardsStillOpening(const std::vector<IssuedCard>& journal, const std::vector<SiteUser>& users,
                               const std::string& group, const ReaderSet& readers) {
    // The cards each of the group's holders has out: the newest, and every card reported lost (the newest
    // card written before its report), replaced or not. One pass over the journal from the oldest row.
    struct CardsOut {
        const IssuedCard* newest = nullptr;
        std::vector<const IssuedCard*> lost;
    };
    std::unordered_map<long, CardsOut> holders;
    for (const SiteUser& user : users)
        if (user.group == group)
            holders.try_emplace(user.number);
    if (holders.empty())
        return {};
    for (const IssuedCard* row : oldestFirst(journal)) {
        const auto found = holders.find(row->number);
        if (found == holders.end())
            continue;
        CardsOut& out = found->second;
        if (row->isHolderCard())
            out.newest = row;
        else if (row->isLostReport() && row->number != 0 && out.newest != nullptr &&
                 (out.lost.empty() || out.lost.back() != out.newest))
            out.lost.push_back(out.newest); // a second report of the same card is the same card
    }
    StillOpening still;
    for (const auto& [number, out] : holders) {
        for (const IssuedCard* card : out.lost) {
            if ((card->access & readers).any()) {
                ++still.cards;
                ++still.lost;
            }
        }
        const bool newestLost = !out.lost.empty() && out.lost.back() == out.newest;
        if (out.newest != nullptr && !newestLost && (out.newest->access & readers).any())
            ++still.cards;
    }
    return still;
}

} // namespace talvern::site::cards
