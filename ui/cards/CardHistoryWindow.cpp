/*
 * Shows the card journal in a separate window, newest row first, through CardHistoryModel and a
 * card grid. Filter controls pass the user text and kind code to the model, and a summary line
 * reports the row counts. A zero-interval timer runs while the window is shown and reads each
 * row's filter keys in slices of kKeysPerSlice, so the first filter finds most rows already read.
 * The flow is: showEvent or reload starts the timer; readKeysAhead stops it; filter actions go
 * through applyFilter and then showSummary.
 */
#include "CardHistoryWindow.h"

#include "CardGrid.h"
#include "CardHistoryModel.h"
#include "JournalSource.h"
#include "OperatorMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace talvern::ui {

namespace {

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Qt::Window makes this a top-level window even though it has a parent. The model and the timer
// are children of the window and are deleted with it.
CardHistoryWindow::CardHistoryWindow(site::cards::JournalSource& journal, QWidget* parent)
    : QWidget(parent, Qt::Window), m_journal(journal), m_model(new CardHistoryModel(journal, this)),
      m_keysAhead(new QTimer(this)) {
    setObjectName(QStringLiteral("CardHistory"));
    setWindowTitle(QStringLiteral("Historia kart"));
    // Wide enough for every column, the result and the operator mode included, where the screen
    // allows it; a narrower screen scrolls the grid sideways.
    const QRect screenArea = screen()->availableGeometry();
    // A 1920×1080 screen gets 1150×520, while a 1024×600 screen gets 1024×520.
    resize(std::min(1150, screenArea.width()), std::min(520, screenArea.height()));

    QHBoxLayout* filters = makeFilters();
    // The widths follow the Column order, Written 140 through Mode 90. Kind, Index, Readers,
    // Result and Mode repeat from row to row, so their text is kept as cached pictures.
    m_grid = makeCardGrid(this, QStringLiteral("HistoryGrid"), QStringLiteral("Zapisane karty"), m_model,
                          {140, 150, 55, 60, 100, 110, 110, 150, 150, 90},
                          {CardHistoryModel::Kind, CardHistoryModel::Index, CardHistoryModel::Readers,
                           CardHistoryModel::Result, CardHistoryModel::Mode});
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("HistorySummary"));
    m_summary->setAccessibleName(QStringLiteral("Stan dziennika"));
    m_summary->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setAccessibleName(QStringLiteral("Zamknij"));
    // Closing only hides the window, so the model keeps its filter and the keys it has read for
    // the next time the window is shown.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_summary, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    m_keysAhead->setObjectName(QStringLiteral("HistoryKeysAhead"));
    m_keysAhead->setInterval(0);
    connect(m_keysAhead, &QTimer::timeout, this, &CardHistoryWindow::readKeysAhead);
    showSummary();
}

QHBoxLayout* CardHistoryWindow::makeFilters() {
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("HistoryUser"));
    m_user->setAccessibleName(QStringLiteral("Użytkownik"));
    m_user->setPlaceholderText(QStringLiteral("numer ID albo część imienia lub nazwiska"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("HistoryKind"));
    m_kind->setAccessibleName(QStringLiteral("Rodzaj karty"));
    // The first entry carries an empty code, which the model treats as every kind. The other
    // entries show the kind's text and carry its code.
    m_kind->addItem(QStringLiteral("wszystkie"), QString());
    for (const char* code :
         {site::cards::kind::kUserCard, site::cards::kind::kDuplicate, site::cards::kind::kNoAccess,
          site::cards::kind::kWithdrawal, site::cards::kind::kConfiguration, site::cards::kind::kLost}) {
        m_kind->addItem(QString::fromStdString(site::cards::kindText(code)), QString::fromLatin1(code));
    }
    m_filter = new QPushButton(QStringLiteral("Filtruj"), this);
    m_filter->setObjectName(QStringLiteral("HistoryFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filtruj"));
    auto* all = new QPushButton(QStringLiteral("Pokaż wszystko"), this);
    all->setAccessibleName(QStringLiteral("Pokaż wszystko"));

    // A journal the filter cannot read (a field another program rebuilt with another type) is told
    // in a message box; the grid keeps what it showed.
    const auto filter = [this] { OperatorMessages::runHandler([this] { applyFilter(); }); };
    connect(m_filter, &QPushButton::clicked, this, filter);
    connect(m_user, &QLineEdit::returnPressed, this, filter);
    // activated fires only on the user's choice, not on setCurrentIndex. The "show all" button
    // therefore resets the box and runs the filter itself, once.
    connect(m_kind, &QComboBox::activated, this, filter);
    // Clearing both fields and filtering leaves the model unfiltered, with every journal row shown
    // again.
    connect(all, &QPushButton::clicked, this, [this] {
        m_user->clear();
        m_kind->setCurrentIndex(0);
        OperatorMessages::runHandler([this] { applyFilter(); });
    });

    auto* filters = new QHBoxLayout;
    filters->addWidget(labelFor(QStringLiteral("Użytkownik:"), m_user, this));
    filters->addWidget(m_user, 1);
    filters->addWidget(labelFor(QStringLiteral("Rodzaj:"), m_kind, this));
    filters->addWidget(m_kind);
    filters->addWidget(m_filter);
    filters->addWidget(all);
    return filters;
}

void CardHistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the window is shown, reading ahead resumes from the first row that has no keys
    // yet.
    m_keysAhead->start();
}

// Each tick reads keys for up to kKeysPerSlice more rows. Because the interval is zero, this
// happens between other events, and the window stays responsive. The timer stops when the window
// is hidden, when every row's keys are read, or when the journal cannot be read.
void CardHistoryWindow::readKeysAhead() {
    if (!isVisible() || !m_model->readKeysAhead(kKeysPerSlice))
        m_keysAhead->stop();
}

// Reloading keeps the current filter. Rows written since the last read have no keys yet, so
// reading ahead restarts.
void CardHistoryWindow::reload() {
    m_model->reload();
    showSummary();
    if (isVisible())
        m_keysAhead->start(); // rows written since
}

void CardHistoryWindow::applyFilter() {
    // If the journal cannot be read, setFilter throws after restoring the previous filter. The
    // summary is then skipped and the exception reaches the message box handler.
    m_model->setFilter(m_user->text(), m_kind->currentData().toString());
    showSummary();
}

// The summary reports one of three cases: a missing journal, the filtered count out of the
// journal's current row count, or the number of rows shown.
void CardHistoryWindow::showSummary() {
    QString text;
    if (!m_journal.exists()) {
        text = QStringLiteral("Brak dziennika kart: w tym obiekcie nie zapisano jeszcze żadnej karty.");
    } else if (m_model->filtered()) {
        text = QStringLiteral("Wierszy spełniających warunki: %1 z %2.")
                   .arg(m_model->rowCount())
                   .arg(m_journal.rowCount());
    } else {
        text = QStringLiteral("Wierszy w dzienniku: %1 (najnowsze na górze).").arg(m_model->rowCount());
    }
    m_summary->setText(text);
    m_summary->setAccessibleDescription(text);
}

} // namespace talvern::ui
