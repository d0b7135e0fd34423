/*
 * Lists the holders whose card must be rewritten and lets the operator program one of them.
 * CardsToRewriteModel holds CardToRewrite entries and renders them as eight text columns. The
 * window puts that model in a grid, with a summary label and the Programuj, Odśwież and Zamknij
 * buttons under it. reload() rebuilds the entries from the journal's standing rows, the site users
 * and the group rights, then selects a row and updates the label and the button. programSelected()
 * passes the chosen holder's number to the program callback and then reloads.
 */
#include "CardsToRewriteWindow.h"

#include "CardGrid.h"
#include "JournalSource.h"
#include "OperatorMessages.h"
#include "SiteRights.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace talvern::ui {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}
} // namespace

void CardsToRewriteModel::setEntries(std::vector<site::cards::CardToRewrite> entries) {
    // The reset brackets the swap of the vector, so attached views drop every index into the old
    // rows before they ask for new ones.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int CardsToRewriteModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int CardsToRewriteModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CardsToRewriteModel::data(const QModelIndex& index, int role) const {
    // The display and tool-tip roles get the same text, so a long reader list cut off in its cell
    // can still be read whole. Rows past the end and every other role get an empty value.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const site::cards::CardToRewrite& entry = m_entries[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case Number:
        return QString::number(entry.user.number);
    case Surname:
        return text(entry.user.surname);
    case Name:
        return text(entry.user.name);
    case Group:
        return text(entry.user.group);
    case Cause:
        return text(site::cards::causeText(entry.cause));
    case Gained:
        return text(site::cards::readerList(entry.gained));
    case Lost:
        return text(site::cards::readerList(entry.lost));
    case LastCard:
        // The column shows the card's written text followed by its duplicate index: index 2 gives
        // "…, duplikat 2". A holder with no card gets a dash.
        return entry.card ? text(entry.card->written + ", duplikat " + std::to_string(entry.card->index))
                          : QStringLiteral("—");
    default:
        return {};
    }
}

QVariant CardsToRewriteModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {
        "ID", "Imię", "Nazwisko", "Grupa", "Przyczyna", "Czytniki dodane", "Czytniki odebrane", "Ostatnia karta"};
    // Sections outside 0 to ColumnCount-1 get no title instead of reading past the array.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

CardsToRewriteWindow::CardsToRewriteWindow(site::cards::JournalSource& journal, db::TTable& users, db::TTable& groups,
                                           std::function<void(long)> program, QWidget* parent)
    : QWidget(parent, Qt::Window), m_journal(journal), m_users(users), m_groups(groups),
      m_programUser(std::move(program)), m_model(new CardsToRewriteModel(this)) {
    setObjectName(QStringLiteral("CardsToRewrite"));
    setWindowTitle(QStringLiteral("Karty do przeprogramowania"));
    resize(900, 420);

    m_grid = makeCardGrid(this, QStringLiteral("RewriteGrid"), QStringLiteral("Użytkownicy do przeprogramowania"),
                          m_model, {55, 100, 110, 110, 200, 130, 130, 160},
                          {CardsToRewriteModel::Cause, CardsToRewriteModel::Gained, CardsToRewriteModel::Lost});

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("RewriteSummary"));
    m_summary->setAccessibleName(QStringLiteral("Stan kart"));
    m_summary->setWordWrap(true);
    m_program = new QPushButton(QStringLiteral("Programuj"), this);
    m_program->setObjectName(QStringLiteral("RewriteProgram"));
    m_program->setAccessibleName(QStringLiteral("Programuj"));
    auto* refresh = new QPushButton(QStringLiteral("Odśwież"), this);
    refresh->setAccessibleName(QStringLiteral("Odśwież"));
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setAccessibleName(QStringLiteral("Zamknij"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_program);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Both the button and a double click on a row program the current row. Each runs inside
    // OperatorMessages::runHandler, as the refresh does.
    connect(m_program, &QPushButton::clicked, this,
            [this] { OperatorMessages::runHandler([this] { programSelected(); }); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this] { OperatorMessages::runHandler([this] { programSelected(); }); });
    connect(refresh, &QPushButton::clicked, this, [this] { OperatorMessages::runHandler([this] { reload(); }); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void CardsToRewriteWindow::reload() {
    // The number of the holder selected before the reload, or -1 when nothing is selected, so the
    // selection can be put back near the same place.
    const long keep = m_grid->currentIndex().isValid()
                          ? m_model->entries()[static_cast<std::size_t>(m_grid->currentIndex().row())].user.number
                          : -1;
    std::vector<site::cards::CardToRewrite> entries = site::cards::cardsToRewrite(
        m_journal.standingRows(), site::cards::siteUsers(m_users), site::cards::groupRights(m_groups));
    m_model->setEntries(std::move(entries));
    const auto& shown = m_model->entries();
    // The first row whose number is at least keep gets selected. For example, keep 42 over numbers
    // 17, 45 and 60 selects 45. With keep -1 the first row matches, and when no number reaches
    // keep the first row stays selected.
    int row = shown.empty() ? -1 : 0;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at].user.number >= keep) { // the same holder, or the next one after a rewritten card
            row = static_cast<int>(at);
            break;
        }
    }
    if (row >= 0)
        m_grid->selectRow(row);
    QString summary = shown.empty() ? QStringLiteral("Wszystkie wydane karty są zgodne z uprawnieniami.")
                                    : QStringLiteral("Użytkowników do przeprogramowania: %1.").arg(shown.size());
    // A site with no journal gets a note after the count, so an empty list there is not read as
    // every card being correct.
    if (!m_journal.exists())
        summary += QStringLiteral(" Brak dziennika kart: w tym obiekcie nie zapisano jeszcze żadnej karty.");
    m_summary->setText(summary);
    m_summary->setAccessibleDescription(summary);
    // With no rows there is no holder to program, so the button is disabled.
    m_program->setEnabled(!shown.empty());
}

void CardsToRewriteWindow::programSelected() {
    const QModelIndex current = m_grid->currentIndex();
    // When no row is current, or the current row lies past the model's rows, the operator is asked
    // to choose one and nothing is written.
    if (!current.isValid() || current.row() >= m_model->rowCount()) {
        OperatorMessages::show(QStringLiteral("Wybierz użytkownika z listy."),
                               QStringLiteral("Karty do przeprogramowania"));
        return;
    }
    const long number = m_model->entries()[static_cast<std::size_t>(current.row())].user.number;
    // The callback writes the card, and the reload that follows drops that holder from the list
    // once the new card matches their rights.
    m_programUser(number);
    reload();
}

} // namespace talvern::ui
