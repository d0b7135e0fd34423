/*
 * Builds the two journal reports from the site's card journal. Each build wraps site.cardJournal
 * in a SiteJournal, takes its rows, hands them to the card rules (cardsToRewrite, lostCards) and
 * turns each result into a row of text. A site whose cardJournal is null gives an empty table that
 * still has its title and columns. The list to rewrite reads only the deciding rows, while the
 * lost cards report reads every row, since it lists each lost card in the order it was recorded.
 */
#include "CardReports.h"

#include "CardJournal.h"
#include "CardStanding.h"
#include "SiteJournal.h"
#include "SiteRecords.h"
#include "SiteRights.h"

namespace talvern::site::reports {

namespace {

// Every row of the site's journal, oldest first; none at a site without one.
std::vector<talvern::site::cards::IssuedCard> journalRows(SiteTables& site) {
    // Null when the site has no karty.dbf; the empty vector then leaves the report with no rows.
    if (site.cardJournal == nullptr) {
        return {};
    }
    talvern::site::cards::SiteJournal journal(*site.cardJournal);
    return journal.allRows();
}

// The rows that decide each holder's standing: all the list of cards to rewrite needs.
std::vector<talvern::site::cards::IssuedCard> standingRows(SiteTables& site) {
    if (site.cardJournal == nullptr) {
        return {};
    }
    talvern::site::cards::SiteJournal journal(*site.cardJournal);
    // Only each holder's newest card, newest lost report and its replacement; cardsToRewrite finds
    // the same list over these as over every row.
    return journal.standingRows();
}

// A card as one cell: its written time, then its INDEX, e.g. INDEX 3 gives ", duplikat 3" after
// the time.
std::string cardText(const talvern::site::cards::IssuedCard& card) {
    return card.written + ", duplikat " + std::to_string(card.index);
}

} // namespace

std::string CardsToRewrite::caption() const {
    return "Karty do przeprogramowania";
}

ReportTable CardsToRewrite::build(SiteTables& site, int) const {
    ReportTable table;
    table.title = "Karty do przeprogramowania";
    table.columns = userColumnTitles();
    for (const char* title : {"Przyczyna", "Czytniki dodane", "Czytniki odebrane", "Ostatnia karta"}) {
        table.columns.push_back(title);
    }
    // Eight flags, one for each of the four user columns and the four added ones; only the ID
    // sorts as a number.
    table.numeric = {true, false, false, false, false, false, false, false};
    for (const talvern::site::cards::CardToRewrite& due :
         talvern::site::cards::cardsToRewrite(standingRows(site), talvern::site::cards::siteUsers(site.users),
                                              talvern::site::cards::groupRights(site.groups))) {
        // A holder with no card in the journal shows a dash in the last column.
        table.rows.push_back({std::to_string(due.user.number), due.user.surname, due.user.name, due.user.group,
                              talvern::site::cards::causeText(due.cause), talvern::site::cards::readerList(due.gained),
                              talvern::site::cards::readerList(due.lost), due.card ? cardText(*due.card) : "—"});
    }
    return table;
}

std::string LostCards::caption() const {
    return "Zgubione karty";
}

ReportTable LostCards::build(SiteTables& site, int) const {
    ReportTable table;
    table.title = "Zgubione karty";
    table.columns = {"ID", "Imię", "Nazwisko", "Duplikat", "Zgłoszona", "Zastąpiona", "Nowa karta"};
    table.numeric = {true, false, false, true, false, false, false};
    for (const talvern::site::cards::LostCard& lost : talvern::site::cards::lostCards(journalRows(site))) {
        const talvern::site::cards::IssuedCard& report = lost.report;
        table.rows.push_back({std::to_string(report.number), report.surname, report.name, std::to_string(report.index),
                              report.written, lost.replacement ? "tak" : "nie",
                              lost.replacement ? cardText(*lost.replacement) : ""});
    }
    return table;
}

} // namespace talvern::site::reports
