#pragma once
// "Historia kart": every card the site's programmer wrote or tried to write, newest first, narrowed
// to one holder and one kind of card on request. A site where no card was written yet has no
// journal, and the window says so.

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace talvern::site::cards {
class JournalSource;
} // namespace talvern::site::cards

namespace talvern::ui {
class CardHistoryModel;

class CardHistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Rows whose filter keys one slice of reading ahead reads: about a millisecond's work, so that a slice
    // never holds up the grid or a key press.
    static constexpr long kKeysPerSlice = 4096;

    explicit CardHistoryWindow(talvern::site::cards::JournalSource& journal, QWidget* parent = nullptr);

    // Reads the journal again (called each time the window is opened from the menu).
    void reload();
    // Applies what the user box and the kind list hold.
    void applyFilter();

    CardHistoryModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }
    QLineEdit* userFilter() const { return m_user; }
    QComboBox* kindFilter() const { return m_kind; }
    QLabel* summary() const { return m_summary; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSummary();
    // What the filter looks at is read in slices while the window is open and nothing else happens, so
    // that the operator's first filter over a long journal finds it read.
    void readKeysAhead();
    // The user and kind filters with their buttons, wired to the grid.
    QHBoxLayout* makeFilters();

    talvern::site::cards::JournalSource& m_journal;
    CardHistoryModel* m_model;
    QLineEdit* m_user;
    QComboBox* m_kind;
    QPushButton* m_filter;
    QTableView* m_grid;
    QLabel* m_summary;
    QTimer* m_keysAhead;
};

} // namespace talvern::ui
