#include "Site.h"

#include "BackupPlace.h"
#include "CardAccessHex.h"
#include "CardJournal.h"
#include "DbfTable.h"
#include "SiteBackup.h"
#include "SiteIdentity.h"
#include "SiteJournal.h"
#include "SiteRestore.h"
#include "SiteRights.h"
#include "StandardTables.h"

#include <exception>
#include <filesystem>
#include <utility>

namespace talvern::site {

namespace {

// A table's file in the site folder; the working directory's own tables keep their bare names, as the
// storage layer's messages have always named them.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool sameLocalDay(backup::TimePoint a, backup::TimePoint b) {
    return backup::localTimeText(a).substr(0, 10) == backup::localTimeText(b).substr(0, 10);
}

} // namespace

Site::Site(std::string folder) : m_folder(std::move(folder)) {
    backup::finishInterruptedRestore(m_folder);
    db::ensureStandardTables(m_folder);
    openTables();
    m_groupTracking = std::make_unique<db::GroupTracking>(m_users, m_groups);
    m_groupTracking->follow();
    // The journal is opened when first used: a site without one starts as before.
    m_journal = std::make_unique<journal::CardJournal>(m_folder);
    m_journalRows = std::make_unique<cards::SiteJournal>(*m_journal);
}

Site::~Site() = default;

void Site::openTables() {
    m_users.open(inFolder(m_folder, db::standardFileName(db::StandardTable::Users)));
    m_readers.open(inFolder(m_folder, db::standardFileName(db::StandardTable::Readers)));
    m_groups.open(inFolder(m_folder, db::standardFileName(db::StandardTable::Groups)));
}

std::string Site::storedName() const {
    return backup::readSiteIdentity(m_folder).value_or(std::string());
}

void Site::recordCard(journal::CardJournalRow row, bool administrator) {
    row.mode = administrator ? journal::JournalMode::kAdministrator : journal::JournalMode::kUser;
    m_journal->append(row);
    m_events.tell({SiteEventKind::CardRecorded});
}

journal::CardJournalRow Site::recordLostCard(long systemCode, bool administrator) {
    journal::CardJournalRow row;
    row.sysCode = systemCode;
    row.kind = journal::JournalKind::kLost;
    row.result = journal::JournalResult::kReported;
    row.number = m_users.fieldByName("NUMBER").asInteger();
    row.index = static_cast<int>(m_users.fieldByName("INDEX").asInteger());
    row.surname = m_users.fieldByName("SURNAME").asString();
    row.name = m_users.fieldByName("NAME").asString();
    row.group = m_users.fieldByName("GROUP").asString();
    recordCard(row, administrator);
    return row;
}

UserCardPlan Site::planUserCard(bool duplicate, std::uint32_t highestIndex, long systemCode) {
    UserCardPlan plan;
    plan.number = m_users.fieldByName("NUMBER").asInteger();
    plan.index = static_cast<std::uint32_t>(m_users.fieldByName("INDEX").asInteger());
    plan.duplicate = duplicate;
    if (duplicate) {
        plan.atHighestIndex = plan.index >= highestIndex;
        plan.raised = !plan.atHighestIndex;
        if (plan.raised)
            ++plan.index;
    }
    // Group tracking keeps the groups cursor on the user's group; a cursor on another group means the
    // user's group is gone.
    const std::string group = m_users.fieldByName("GROUP").asString();
    if (!group.empty() && group != db::kLackOfAssignment && !m_groups.isEmpty() &&
        m_groups.fieldByName("NAME").asString() == group) {
        cards::ReaderSet readers;
        for (int reader = 1; reader <= 96; ++reader)
            readers.set(static_cast<std::size_t>(reader - 1),
                        m_groups.fieldByName("P" + std::to_string(reader)).asBoolean());
        plan.readers = readers;
    }
    journal::CardJournalRow& row = plan.row;
    row.kind = duplicate      ? journal::JournalKind::kDuplicate
               : plan.readers ? journal::JournalKind::kUserCard
                              : journal::JournalKind::kNoAccess;
    row.number = plan.number;
    row.index = static_cast<int>(plan.index);
    row.sysCode = systemCode;
    row.surname = m_users.fieldByName("SURNAME").asString();
    row.name = m_users.fieldByName("NAME").asString();
    row.group = group;
    row.access = journal::CardAccessHex::fromBits(plan.readers.value_or(cards::ReaderSet{}));
    return plan;
}

bool Site::programUserCard(const UserCardPlan& plan, CardProgrammer& programmer, long systemCode, bool administrator,
                           std::function<void(bool counts)> over) {
    const auto attempt = [this, row = plan.row, administrator](const char* result) mutable {
        row.result = result;
        recordCard(row, administrator);
    };
    const auto done = [this, plan, over = std::move(over)](bool counts) {
        // The caller hears that the write is over even when storing the counter failed.
        try {
            userCardOver(plan, counts);
        } catch (...) {
            if (over)
                over(counts);
            throw;
        }
        if (over)
            over(counts);
    };
    return programmer.writeUserCard(plan, systemCode, attempt, done);
}

void Site::userCardOver(const UserCardPlan& plan, bool counts) {
    // The window stayed usable while the card was written: the holder is found again by number.
    const bool onTheHolder = !m_users.isEmpty() && m_users.fieldByName("NUMBER").asInteger() == plan.number;
    if (!counts) {
        // Not a card: the duplicate is not counted and the holder stays current, to be written again.
        if (onTheHolder)
            m_users.cancel();
        return;
    }
    if (!onTheHolder && !m_users.locate("NUMBER", std::to_string(plan.number), false))
        return; // removed meanwhile: there is no counter left to raise
    if (plan.duplicate) {
        m_users.edit();
        m_users.fieldByName("INDEX").setAsInteger(plan.index);
        m_users.fieldByName("INFO").setAsString("");
    }
    // Stores the counter and puts the next user under the cursor, so that presses program the users in
    // order.
    m_users.next();
}

cards::HolderCards Site::holderCards(long number) {
    return cards::holderCards(m_journalRows->rowsOf(number), number);
}

cards::ReadCardStanding Site::standingOfReadCard(long number, int cardIndex, long systemCode) {
    const int tableIndex = static_cast<int>(m_users.fieldByName("INDEX").asInteger());
    const cards::ReaderSet rights = cards::rightsOfGroup(m_groups, m_users.fieldByName("GROUP").asString());
    return cards::standingOfReadCard(m_journalRows->rowsOf(number), number, cardIndex, systemCode, tableIndex, rights);
}

std::vector<cards::CardToRewrite> Site::cardsToRewrite() {
    return cards::cardsToRewrite(m_journalRows->standingRows(), cards::siteUsers(m_users),
                                 cards::groupRights(m_groups));
}

std::vector<GroupSnapshot> Site::snapshotGroups() {
    std::vector<GroupSnapshot> groups;
    const int name = m_groups.findField("NAME");
    if (name < 0)
        return groups;
    const cards::AccessFields fields = cards::accessFields(m_groups);
    for (int recNo = 1; recNo <= m_groups.recordCount(); ++recNo)
        groups.push_back({m_groups.valueAt(recNo, name), cards::rightsAt(m_groups, recNo, fields)});
    return groups;
}

std::vector<GroupReadersTaken> Site::groupChangesSinceLastLook() {
    std::vector<GroupReadersTaken> found;
    if (m_groupsTaken && m_groups.storedChangeCount() == m_groupsSeenAt)
        return found;
    std::vector<GroupSnapshot> now = snapshotGroups();
    const std::vector<GroupSnapshot> before = std::exchange(m_groupsSeen, now);
    const bool first = !m_groupsTaken;
    m_groupsTaken = true;
    m_groupsSeenAt = m_groups.storedChangeCount();
    // Added or removed groups are not a change of a group's readers; the list of cards to rewrite shows
    // what a removal did.
    if (first || before.size() != now.size() || !m_journal->exists())
        return found;
    std::vector<cards::SiteUser> users;
    std::vector<cards::IssuedCard> journal;
    for (std::size_t at = 0; at < now.size(); ++at) {
        const cards::ReaderSet taken = before[at].rights & ~now[at].rights;
        if (taken.none())
            continue;
        if (users.empty()) {
            users = cards::siteUsers(m_users);
            journal = m_journalRows->allRows();
        }
        const cards::StillOpening still = cards::cardsStillOpening(journal, users, now[at].name, taken);
        if (still.cards > 0)
            found.push_back({now[at].name, taken, still});
    }
    return found;
}

reports::ReportTable Site::buildReport(const reports::Report& report, int parameter) {
    reports::SiteTables tables{m_users, m_groups, m_readers, m_journal.get()};
    return report.build(tables, parameter);
}

std::string Site::backupRoot() const {
    if (!m_chosenBackupFolder.empty())
        return m_chosenBackupFolder;
    // The site's own folder for them, named in full: the operator is shown where the backups are.
    return (std::filesystem::absolute(m_folder) / "kopie").lexically_normal().string();
}

std::string Site::siteBackupFolder() const {
    return backup::siteBackupFolder(m_folder, backupRoot());
}

void Site::syncTables() {
    // What was stored is in the files already; forcing it to the disk first makes the backup no newer
    // than what a power cut would leave.
    for (db::TTable* table : {&m_users, &m_readers, &m_groups})
        if (table->isOpen())
            table->file()->sync();
}

backup::BackupEntry Site::takeBackup(const char* reason) {
    syncTables();
    backup::BackupRequest request;
    request.siteDir = m_folder;
    request.root = backupRoot();
    request.createRoot = m_chosenBackupFolder.empty();
    request.reason = reason;
    request.clock = m_clock;
    request.tablesHeld = true;
    return backup::takeBackup(request);
}

bool Site::dailyBackupDue() {
    const backup::TimePoint now = m_clock();
    for (const backup::BackupEntry& entry : backups())
        if (entry.manifest.reason == backup::reason::kDaily && sameLocalDay(entry.manifest.taken, now))
            return false;
    return true;
}

std::vector<backup::BackupEntry> Site::backups() const {
    return backup::listBackups(m_folder, backupRoot());
}

backup::BackupEntry Site::restoreBackup(const backup::BackupEntry& entry) {
    // Changes under way are stored (or dropped when they changed nothing) before the present state is
    // backed up.
    for (db::TTable* table : {&m_users, &m_readers, &m_groups})
        if (table->isOpen())
            table->refresh();
    syncTables();
    backup::RestoreRequest request;
    request.siteDir = m_folder;
    request.backupFolder = entry.folder;
    request.root = backupRoot();
    request.createRoot = m_chosenBackupFolder.empty();
    request.clock = m_clock;
    request.tablesHeld = true;
    backup::StagedRestore staged = backup::stageRestore(request);

    // The swap itself: the tables are closed, the backup's files renamed into their place, and the tables
    // opened again at once; the pages, grids and group tracking follow the tables. The card journal is let
    // go too, so that its next use opens whatever file the swap left (the swap replaces it only for a site
    // that had none).
    m_journal->close();
    m_users.close();
    m_readers.close();
    m_groups.close();
    std::exception_ptr failed;
    try {
        staged.commit();
    } catch (...) {
        failed = std::current_exception();
    }
    openTables();
    m_groupTracking->follow();
    m_groupsTaken = false;
    m_events.tell({SiteEventKind::TablesReplaced});
    if (failed)
        std::rethrow_exception(failed);
    return staged.before();
}

} // namespace talvern::site
