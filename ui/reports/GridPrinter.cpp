/*
 * Lays out and paints a model as a paged table. begin opens a QPainter on the printer and builds a
 * Layout holding the fonts, metrics, row height, column widths, rows per page and page count.
 * printPage then draws one page at a time from m_pagesDone, and end or abort closes the painter
 * and drops the Layout. print runs the same steps in one loop with an optional progress callback.
 * A set m_layout marks a print as under way, and the drawing methods dereference it without
 * checking.
 */
#include "GridPrinter.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace talvern::ui {

GridPrinter::GridPrinter(const QAbstractItemModel& model, PrintHeading heading)
    : m_model(model), m_heading(std::move(heading)) {}

QString GridPrinter::pageText(int page, int count) {
    return QStringLiteral("Strona %1 z %2").arg(page).arg(count);
}

// This exists only between begin and end or abort; because it holds the painter, resetting it also
// destroys the painter. perPage counts data rows, not the title row.
struct GridPrinter::Layout {
    QPainter painter;
    QRectF page;
    QFont body;
    QFont bold;
    QFont titleFont;
    std::unique_ptr<QFontMetricsF> metrics;
    std::unique_ptr<QFontMetricsF> boldMetrics;
    std::unique_ptr<QFontMetricsF> titleMetrics;
    qreal rowHeight = 0;
    qreal padding = 0;
    std::vector<qreal> widths;
    qreal total = 0;
    qreal headingHeight = 0;
    qreal footHeight = 0;
    int perPage = 1;
    QString printed;
};

// Destroying the object in the middle of a print aborts the printer job instead of leaving the
// painter open.
GridPrinter::~GridPrinter() {
    abort();
}

bool GridPrinter::print(QPrinter& printer, const std::function<bool(int, int)>& progress) {
    if (!begin(printer)) {
        return false;
    }
    for (;;) {
        // This is called before every page with the pages done so far; returning false aborts the
        // printer job.
        if (progress && !progress(m_pagesDone, m_pageCount)) {
            abort();
            return false;
        }
        if (!printPage()) {
            break;
        }
    }
    // The final call with count, count lets a progress bar reach its end.
    if (progress) {
        progress(m_pageCount, m_pageCount);
    }
    return end();
}

bool GridPrinter::begin(QPrinter& printer) {
    // Any print still open from an earlier begin is aborted first, so each begin starts from a
    // clean state.
    abort();
    m_failed = false;
    m_pagesDone = 0;
    auto layout = std::make_unique<Layout>();
    QPainter& painter = layout->painter;
    if (!painter.begin(&printer)) {
        m_failed = true;
        return false;
    }
    m_printer = &printer;
    // The printable rectangle is moved to the origin, so all drawing measures from its top-left
    // corner and only its width and height matter.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.resolution())
                            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    layout->page = page;

    layout->body = QFont(QStringLiteral("DejaVu Sans"), 9);
    layout->bold = layout->body;
    layout->bold.setBold(true);
    layout->titleFont = layout->bold;
    layout->titleFont.setPointSize(13);
    painter.setFont(layout->body);
    layout->metrics = std::make_unique<QFontMetricsF>(layout->body, &printer);
    layout->boldMetrics = std::make_unique<QFontMetricsF>(layout->bold, &printer);
    layout->titleMetrics = std::make_unique<QFontMetricsF>(layout->titleFont, &printer);
    const QFontMetricsF& metrics = *layout->metrics;
    // This adds 35% spacing to each text line and rounds it up to whole device pixels.
    layout->rowHeight = std::ceil(metrics.height() * 1.35);
    layout->padding = metrics.averageCharWidth() * 0.6;

    measureColumns(*layout, page.width());

    // The band is 1.3 title lines plus 1.6 body lines, while printHeading fills 1.3 and 1.4, which
    // leaves a small gap before the column titles.
    layout->headingHeight = layout->titleMetrics->height() * 1.3 + metrics.height() * 1.6;
    layout->footHeight = metrics.height() * 1.8;
    // The column-title row takes one row of space, hence the -1. Example: 2000 px left after the
    // heading and foot, with 50 px rows, gives 40 - 1 = 39 rows. It is at least one even when
    // nothing fits.
    layout->perPage = std::max(
        1, static_cast<int>((page.height() - layout->headingHeight - layout->footHeight) / layout->rowHeight) - 1);
    // The count is rounded up: 100 rows at 39 per page gives (100 + 38) / 39 = 3 pages. An empty
    // model still gets one page showing the column titles.
    m_pageCount = std::max(1, (m_model.rowCount() + layout->perPage - 1) / layout->perPage);
    // The print time is formatted once, so every page shows the same time.
    layout->printed = m_heading.when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_layout = std::move(layout);
    return true;
}

void GridPrinter::measureColumns(Layout& layout, qreal pageWidth) const {
    // Column widths from the titles and a spread of rows, narrowed to the page when they do not fit.
    const QFontMetricsF& metrics = *layout.metrics;
    const QFontMetricsF& boldMetrics = *layout.boldMetrics;
    const int columns = m_model.columnCount();
    const int rows = m_model.rowCount();
    std::vector<qreal>& widths = layout.widths;
    widths.assign(static_cast<std::size_t>(columns), 0);
    for (int column = 0; column < columns; ++column) {
        widths[static_cast<std::size_t>(column)] =
            boldMetrics.horizontalAdvance(m_model.headerData(column, Qt::Horizontal).toString());
    }
    // Only about 2000 rows are sampled: 10000 rows gives a step of 5, and fewer than 4000 rows
    // gives a step of 1, so every row is measured.
    const int step = std::max(1, rows / 2000);
    for (int row = 0; row < rows; row += step) {
        for (int column = 0; column < columns; ++column) {
            auto& width = widths[static_cast<std::size_t>(column)];
            width = std::max(width, metrics.horizontalAdvance(m_model.index(row, column).data().toString()));
        }
    }
    qreal total = 0;
    for (qreal& width : widths) {
        // The padding is added on both sides of the text.
        width += 2 * layout.padding;
        total += width;
    }
    // Widths are scaled down in proportion: columns totalling 3000 on a 2000-wide page each get
    // two-thirds of their width. Narrower tables keep their natural width and are not stretched.
    if (total > pageWidth) {
        for (qreal& width : widths) {
            width *= pageWidth / total;
        }
        total = pageWidth;
    }
    layout.total = total;
}

bool GridPrinter::printPage() {
    if (!m_layout || m_pagesDone >= m_pageCount) {
        return false;
    }
    // Every page but the first begins with newPage, because the painter opens on the first page
    // already.
    if (m_pagesDone > 0) {
        m_printer->newPage();
    }
    printHeading();
    const qreal bottom = printRows(m_pagesDone);
    printRules(bottom);
    Layout& layout = *m_layout;
    layout.painter.setPen(Qt::black);
    layout.painter.drawText(QRectF(0, layout.page.height() - layout.footHeight, layout.page.width(), layout.footHeight),
                            Qt::AlignRight | Qt::AlignBottom, pageText(m_pagesDone + 1, m_pageCount));
    ++m_pagesDone;
    // This is true while pages remain, so callers loop until it returns false.
    return m_pagesDone < m_pageCount;
}

void GridPrinter::printHeading() {
    Layout& layout = *m_layout;
    QPainter& painter = layout.painter;
    const QRectF& page = layout.page;
    const QFontMetricsF& metrics = *layout.metrics;
    const QFontMetricsF& titleMetrics = *layout.titleMetrics;
    painter.setFont(layout.titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, page.width(), titleMetrics.height() * 1.3), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_heading.title, Qt::ElideRight, page.width()));
    painter.setFont(layout.body);
    const QString info = QStringLiteral("Obiekt: %1    Wydruk: %2").arg(m_heading.site, layout.printed);
    painter.drawText(QRectF(0, titleMetrics.height() * 1.3, page.width(), metrics.height() * 1.4),
                     Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(info, Qt::ElideMiddle, page.width()));
}

qreal GridPrinter::printRows(int pageIndex) {
    Layout& layout = *m_layout;
    QPainter& painter = layout.painter;
    const QFontMetricsF& metrics = *layout.metrics;
    const QFontMetricsF& boldMetrics = *layout.boldMetrics;
    const std::vector<qreal>& widths = layout.widths;
    const qreal rowHeight = layout.rowHeight;
    const qreal padding = layout.padding;
    const qreal tableTop = layout.headingHeight;
    const int columns = m_model.columnCount();
    const int rows = m_model.rowCount();

    // The column titles, shaded, then the rows of this page.
    painter.fillRect(QRectF(0, tableTop, layout.total, rowHeight), QColor(225, 225, 225));
    painter.setFont(layout.bold);
    qreal x = 0;
    for (int column = 0; column < columns; ++column) {
        const qreal width = widths[static_cast<std::size_t>(column)];
        painter.drawText(QRectF(x + padding, tableTop, width - 2 * padding, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         boldMetrics.elidedText(m_model.headerData(column, Qt::Horizontal).toString(), Qt::ElideRight,
                                                width - 2 * padding));
        x += width;
    }
    painter.setFont(layout.body);
    // Example: page index 2 with 39 rows per page covers rows 78 to 116, and the last page stops
    // at rowCount.
    const int first = pageIndex * layout.perPage;
    const int last = std::min(rows, first + layout.perPage);
    qreal y = tableTop + rowHeight;
    for (int row = first; row < last; ++row, y += rowHeight) {
        x = 0;
        for (int column = 0; column < columns; ++column) {
            const qreal width = widths[static_cast<std::size_t>(column)];
            const QModelIndex index = m_model.index(row, column);
            const QVariant align = index.data(Qt::TextAlignmentRole);
            // Only the horizontal part of the model's alignment is used, and text is always
            // centred vertically. A cell with no alignment is drawn left-aligned.
            const Qt::Alignment horizontal =
                align.isValid() ? (align.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
            painter.drawText(QRectF(x + padding, y, width - 2 * padding, rowHeight), horizontal | Qt::AlignVCenter,
                             metrics.elidedText(index.data().toString(), Qt::ElideRight, width - 2 * padding));
            x += width;
        }
    }
    // y is now the bottom of the last row drawn, and printRules uses it as the table's lower edge.
    return y;
}

void GridPrinter::printRules(qreal bottom) {
    // Rules: round the table, under the titles, between the columns.
    Layout& layout = *m_layout;
    QPainter& painter = layout.painter;
    const qreal tableTop = layout.headingHeight;
    // A pen width of 0 draws a cosmetic line one device pixel wide, whatever the resolution.
    painter.setPen(QPen(QColor(120, 120, 120), 0));
    painter.drawRect(QRectF(0, tableTop, layout.total, bottom - tableTop));
    painter.drawLine(QPointF(0, tableTop + layout.rowHeight), QPointF(layout.total, tableTop + layout.rowHeight));
    qreal x = 0;
    // Lines go only between columns, because the outer rectangle already draws both edges.
    for (int column = 0; column + 1 < m_model.columnCount(); ++column) {
        x += layout.widths[static_cast<std::size_t>(column)];
        painter.drawLine(QPointF(x, tableTop), QPointF(x, bottom));
    }
}

bool GridPrinter::end() {
    if (!m_layout) {
        return false;
    }
    // painter.end finishes the document; false means it could not be completed.
    const bool ended = m_layout->painter.end();
    m_layout.reset();
    m_printer = nullptr;
    return ended;
}

void GridPrinter::abort() {
    if (!m_layout) {
        return;
    }
    // The printer job is aborted before the painter ends, so the output is discarded rather than
    // finished.
    m_printer->abort();
    m_layout->painter.end();
    m_layout.reset();
    m_printer = nullptr;
}

} // namespace talvern::ui
