// The card information window after "Read" tells what the card journal knows of the card on the
// programmer: the real main window offscreen, the serial component on a pseudo-terminal and the
// simulated programmer holding the card.
#include "E2eSite.h"

#include "CardAccessHex.h"
#include "CardJournal.h"
#include "TForm4.h"
#include "card/AccessBlocks.h"
#include "card/CardWrite.h"

#include <QLabel>

using namespace talvern::ui;

using namespace talvern;
using talvern::e2e::Site;

namespace {

// Reader number r sets bit r-1, so {1, 2} sets bits 0 and 1 of the 96-bit reader set.
std::bitset<96> readers(std::initializer_list<int> numbers) {
    std::bitset<96> bits;
    for (int r : numbers)
        bits.set(static_cast<std::size_t>(r - 1));
    return bits;
}

// The number, system code, surname and group match user 42 and the "Staff" group the test adds, so
// the read of the card placed on the programmer can be matched with this journal row.
talvern::site::journal::CardJournalRow duplicate(int index, const std::bitset<96>& access, const char* written) {
    talvern::site::journal::CardJournalRow row;
    row.written = written;
    row.kind = talvern::site::journal::JournalKind::kDuplicate;
    row.number = 42;
    row.index = index;
    row.sysCode = 70000;
    row.surname = "Nowak";
    row.group = "Staff";
    row.access = talvern::site::journal::CardAccessHex::fromBits(access);
    row.result = talvern::site::journal::JournalResult::kVerified;
    row.mode = talvern::site::journal::JournalMode::kAdministrator;
    return row;
}

} // namespace

class CardReadJournalTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the duplicate index on the card and the three lines the information window
    // must show. Index 2 equals the INDEX stored for user 42, index 1 is journaled with an older
    // reader set, and index 3 has no journal row at all.
    void readShowsWhatTheJournalKnows_data() {
        QTest::addColumn<int>("cardIndex");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("access");
        QTest::newRow("the current duplicate, as its group opens today")
            << 2 << "Zapisana 2026-03-04 11:00:00: duplikat, zapisana i sprawdzona (administrator)"
            << "Aktualny duplikat: tak"
            << "Uprawnienia: zgodna";
        QTest::newRow("an older duplicate written before the group gained reader 2")
            << 1 << "Zapisana 2026-01-02 10:00:00: duplikat, zapisana i sprawdzona (administrator)"
            << "Aktualny duplikat: nie (w bazie: 2)"
            << "Uprawnienia: nieaktualna — przeprogramuj";
        QTest::newRow("a card the journal does not know")
            << 3 << "Karty nie ma w dzienniku kart: nie wiadomo, kiedy i jak ją zapisano."
            << "Aktualny duplikat: nie (w bazie: 2)"
            << "Uprawnienia: nieznane";
    }

    void readShowsWhatTheJournalKnows() {
        QFETCH(int, cardIndex);
        QFETCH(QString, written);
        QFETCH(QString, current);
        QFETCH(QString, access);
        Site site;
        site.addGroups({{"Staff", {1, 2}}});
        site.addUsers({{41, "Kowal", "Staff"}, {42, "Nowak", "Staff", 2}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        // Two journal rows for user 42: index 1 with reader 1 only, and index 2 with readers 1 and
        // 2, the group's set.
        form.cardJournal().append(duplicate(1, readers({1}), "2026-01-02 10:00:00"));
        form.cardJournal().append(duplicate(2, readers({1, 2}), "2026-03-04 11:00:00"));
        // The card carries reader 1 only for index 1, so its access differs from the group's
        // current readers {1, 2}; for indices 2 and 3 it holds exactly the group's readers.
        const auto onCard = link::card::accessBlocks(cardIndex == 1 ? readers({1}) : readers({1, 2}));
        site.simulator->placeCard(link::card::cardImage({42, 70000, static_cast<std::uint32_t>(cardIndex)}, onCard));

        // Button2 starts the read; the window is awaited for up to 5000 ms before its lines are
        // compared.
        site.click("Button2");
        QTRY_VERIFY_WITH_TIMEOUT(form.Form4()->isVisible(), 5000);
        // The read moves the users cursor to the card's number, 42, off user 41 that precedes it.
        QCOMPARE(form.Table1().fieldByName("NUMBER").asInteger(), 42);
        QCOMPARE(form.Form4()->Label1()->text(), QString::number(cardIndex));
        QCOMPARE(form.Form4()->writtenLine()->text(), written);
        QCOMPARE(form.Form4()->currentLine()->text(), current);
        QCOMPARE(form.Form4()->accessLine()->text(), access);
        QVERIFY(site.messages.empty());
    }

    // A site that never wrote a card has no journal: the read says the card is unknown and no
    // journal is made by reading.
    void readOnASiteWithoutAJournal() {
        Site site;
        site.addGroups({{"Staff", {1}}});
        site.addUsers({{42, "Nowak", "Staff"}});
        TForm1& form = site.start();
        QVERIFY(site.connect());
        // Index 0 on the card equals the default INDEX of user 42, so the current-duplicate line
        // still says yes without any journal.
        site.simulator->placeCard(link::card::cardImage({42, 70000, 0}, link::card::accessBlocks(readers({1}))));
        site.click("Button2");
        QTRY_VERIFY_WITH_TIMEOUT(form.Form4()->isVisible(), 5000);
        QVERIFY(form.Form4()->writtenLine()->text().startsWith(QStringLiteral("Karty nie ma w dzienniku kart")));
        QCOMPARE(form.Form4()->currentLine()->text(), QStringLiteral("Aktualny duplikat: tak"));
        // The relative path resolves in the site's work folder, because Site makes that folder the
        // current directory; reading must leave no journal table there.
        QVERIFY(!QFile::exists(QStringLiteral("karty.dbf")));
    }
};

QTEST_MAIN(CardReadJournalTest)
#include "CardReadJournalTest.moc"
