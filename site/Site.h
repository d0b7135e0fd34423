#pragma once
// The open site: the three tables of one site folder with their cursors and group tracking, the card
// journal and what it answers, backups and their restore, and the site's stored name. One object owns
// them for as long as the site is open; the windows hold it, ask it in the site's own terms and
// subscribe to what it reports. No Qt here: the program, the table tool and the tests share it.
//
// Everything runs on the caller's thread (the program's one user-interface thread). Errors are thrown:
// the storage layer's DbfError (with its Polish operator text) and BackupError.

#include "BackupManifest.h"
#include "CardJournalRow.h"
#include "CardStanding.h"
#include "GroupTracking.h"
#include "Report.h"
#include "SiteEvents.h"
#include "TDataSource.h"
#include "TTable.h"
#include "UserCard.h"

#include <memory>
#include <string>
#include <vector>

namespace talvern::site {

namespace journal {
class CardJournal;
}
namespace cards {
class SiteJournal;
}

class Site {
public:
    // Opens the site in folder: a restore cut short is finished first (so the site never opens with some
    // tables from a backup and others from before it), the three tables are made empty when none of
    // them is there (a half set is refused with a DbfError naming the missing ones), then opened. A
    // damaged table throws DamagedTableError and nothing is written to it.
    explicit Site(std::string folder = ".");
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& folder() const { return m_folder; }
    // The site's name among sites sharing a backup folder, when it has been given one (never writes).
    std::string storedName() const;

    // The three registers, open for as long as the site is, each with the one cursor its page, grid and
    // the card operations share, and the data sources that bind controls to them.
    db::TTable& users() { return m_users; }     // osoby.dbf
    db::TTable& readers() { return m_readers; } // sprzet.dbf
    db::TTable& groups() { return m_groups; }   // grupa.dbf
    db::TDataSource& usersSource() { return m_usersSource; }
    db::TDataSource& readersSource() { return m_readersSource; }
    db::TDataSource& groupsSource() { return m_groupsSource; }
    // Keeps the groups cursor on the current user's group.
    db::GroupTracking& groupTracking() { return *m_groupTracking; }

    // The card journal (karty.dbf beside the tables), made with the first card recorded.
    journal::CardJournal& cardJournal() { return *m_journal; }
    // The journal as the card windows read it.
    cards::SiteJournal& journalRows() { return *m_journalRows; }

    // Records a card written or attempted (or a card reported lost), forced to disk before it returns;
    // throws when the journal cannot take it. Subscribers hear CardRecorded.
    void recordCard(journal::CardJournalRow row, bool administrator);
    // Records the current user's card as lost (the user's present INDEX); returns the row recorded.
    journal::CardJournalRow recordLostCard(long systemCode, bool administrator);

    // Plans the current user's card: a duplicate takes the next index (the highest, 15 for the card,
    // is kept when reached), the readers are those of the group group tracking keeps under the groups
    // cursor, none for a user without a group ("Lack of assignment!") or whose group is gone.
    UserCardPlan planUserCard(bool duplicate, std::uint32_t highestIndex, long systemCode);
    // Has programmer write the planned card; every attempt is recorded in the journal (an attempt the
    // journal cannot take throws out of the attempt call, to the programmer). Once the card counts, the
    // holder is made current again if the cursor moved meanwhile, a raised index is stored and the next
    // user becomes current; a card that does not count leaves the holder as it was. over runs last.
    // False, with nothing written, when the programmer cannot start the write now.
    bool programUserCard(const UserCardPlan& plan, CardProgrammer& programmer, long systemCode, bool administrator,
                         std::function<void(bool counts)> over = {});

    // The cards of user number, and what a card read back says against the registers: the user's stored
    // INDEX and the current rights of the user's group.
    cards::HolderCards holderCards(long number);
    cards::ReadCardStanding standingOfReadCard(long number, int cardIndex, long systemCode);
    // The holders whose newest card no longer opens what their group opens today.
    std::vector<cards::CardToRewrite> cardsToRewrite();

    // Compares the groups as stored now with the groups as last looked at, and reports the groups that
    // lost readers while cards still out open them. The first call after opening (or after a restore)
    // only takes the groups as they are.
    std::vector<GroupReadersTaken> groupChangesSinceLastLook();
    // Whether the groups table stored a change since the last look (cheap: asked at every notification).
    bool groupsStoredSinceLastLook() const { return !m_groupsTaken || m_groups.storedChangeCount() != m_groupsSeenAt; }

    // A report of the "Raporty" menu over this site (parameter as the report needs it).
    reports::ReportTable buildReport(const reports::Report& report, int parameter);

    // Where backups go: a folder the administrator chose, or (empty) the site's own kopie/ folder.
    void setBackupFolder(std::string chosen) { m_chosenBackupFolder = std::move(chosen); }
    const std::string& chosenBackupFolder() const { return m_chosenBackupFolder; }
    std::string backupRoot() const;
    // The folder this site's backups go to under the root.
    std::string siteBackupFolder() const;
    // The time backups are stamped with; tests move it.
    void setBackupClock(backup::Clock clock) { m_clock = std::move(clock); }
    const backup::Clock& backupClock() const { return m_clock; }

    // Forces what was stored to disk and takes a checked backup of the whole site; throws when it fails.
    backup::BackupEntry takeBackup(const char* reason);
    // Whether today's daily backup is still to be taken.
    bool dailyBackupDue();
    std::vector<backup::BackupEntry> backups() const;
    // Backs up the present state, puts the backup's tables in place of the open ones and opens them again;
    // returns the backup of the state before. Subscribers hear TablesReplaced, even when the swap failed
    // (the tables are opened again either way) and the error is thrown after.
    backup::BackupEntry restoreBackup(const backup::BackupEntry& entry);

    // What the site reports to the windows.
    SiteSubscription subscribe(SiteListener listener) { return m_events.subscribe(std::move(listener)); }

private:
    void openTables();
    void userCardOver(const UserCardPlan& plan, bool counts);
    void syncTables();
    std::vector<GroupSnapshot> snapshotGroups();

    std::string m_folder;
    db::TTable m_users{"Table1"};
    db::TTable m_readers{"Table2"};
    db::TTable m_groups{"Table3"};
    db::TDataSource m_usersSource{&m_users, "DataSource1"};
    db::TDataSource m_readersSource{&m_readers, "DataSource2"};
    db::TDataSource m_groupsSource{&m_groups, "DataSource3"};
    std::unique_ptr<db::GroupTracking> m_groupTracking;
    std::unique_ptr<journal::CardJournal> m_journal;
    std::unique_ptr<cards::SiteJournal> m_journalRows;
    std::string m_chosenBackupFolder;
    backup::Clock m_clock = backup::systemClock();
    // The groups as last looked at, and the table's count of stored changes then.
    std::vector<GroupSnapshot> m_groupsSeen;
    std::uint64_t m_groupsSeenAt = 0;
    bool m_groupsTaken = false;
    SiteEvents m_events;
};

} // namespace talvern::site
