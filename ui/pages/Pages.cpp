/*
 * Creates the users, groups and readers pages over their tables, then gives the readers page a
 * callback that refreshes the groups page's reader hints.
 */
#include "Pages.h"

namespace talvern::ui {

TablePages createTablePages(db::TTable& users, db::TTable& readers, db::TTable& groups) {
    TablePages pages;
    pages.users = new UsersPage(users, groups);
    pages.groups = new GroupsPage(groups, users, readers);
    pages.readers = new ReadersPage(readers);
    GroupsPage* groupsPage = pages.groups;
    pages.readers->setRefreshReaderHints([groupsPage] { groupsPage->RefreshReaderHints(); });
    return pages;
}

} // namespace talvern::ui
