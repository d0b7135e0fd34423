#pragma once
// Prints a grid on pages through Qt's print support (a printer, or a PDF file): on every page the
// title, the site, the date and time of printing and the column titles, then as many rows as fit, and
// "Strona N z M" at the foot. Every row has one line: a text wider than its column ends in "…". Rows
// are read from the model page by page, so a grid of tens of thousands of rows is never held twice.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QPrinter;

namespace talvern::ui {

struct PrintHeading {
    QString title;
    QString site;
    QDateTime when;
};

class GridPrinter {
public:
    GridPrinter(const QAbstractItemModel& model, PrintHeading heading);
    ~GridPrinter();

    // progress(pagesDone, pageCount) is called before each page and once at the end; returning false
    // stops the print (the printer's job is then aborted). Returns true when every page was printed.
    // Throws nothing; a printer that cannot begin returns false with failed() true.
    bool print(QPrinter& printer, const std::function<bool(int done, int count)>& progress = {});
    bool failed() const { return m_failed; }
    int pageCount() const { return m_pageCount; }

    // The same page by page, for a caller that lets the event loop run between pages: begin (false,
    // with failed() true, when the printer cannot begin), then printPage until it returns false (no
    // page left), then end (true when the document was finished) or abort.
    bool begin(QPrinter& printer);
    bool printPage();
    int pagesDone() const { return m_pagesDone; }
    bool end();
    void abort();

    static QString pageText(int page, int count);

private:
    struct Layout; // the painter, the fonts and the column widths of a print under way
    void measureColumns(Layout& layout, qreal pageWidth) const;
    // One page's title and site line; its column titles and rows (returns where the rows end); its rules.
    void printHeading();
    qreal printRows(int pageIndex);
    void printRules(qreal bottom);

    const QAbstractItemModel& m_model;
    PrintHeading m_heading;
    int m_pageCount = 0;
    int m_pagesDone = 0;
    bool m_failed = false;
    QPrinter* m_printer = nullptr;
    std::unique_ptr<Layout> m_layout;
};

} // namespace talvern::ui
