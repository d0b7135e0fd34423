#pragma once
// Taking a grid out of the program: "Zapisz CSV...", "Zapisz PDF..." and "Drukuj..." for a report
// window or a page's grid. The file dialogs are Qt's own (not the desktop's), so that assistive tools see
// them as they see the rest of the program. A PDF, or a print, is made page by page on the event loop
// behind a progress dialog that can cancel it, so the windows go on painting; a cancelled PDF leaves no
// file.

#include <QString>

#include <functional>

class QAbstractItemModel;
class QWidget;

namespace talvern::ui {

class GridExport {
public:
    // title: the grid's title on paper and in the file name offered.
    GridExport(QWidget* parent, const QAbstractItemModel& model, QString title);

    void saveCsv();
    void savePdf();
    void print();

    // Starts writing a PDF to path behind the progress dialog and returns; done(true) once it is
    // written, done(false) when it was cancelled or failed (with the reason shown to the operator when
    // it failed). The model must last until then; the PDF ends with the parent window.
    void writePdf(const QString& path, std::function<void(bool written)> done = {});

    // How many PDFs and prints are being made.
    static int jobsRunning();

    // For tests: instead of asking in a file dialog, the next save goes to the path this gives ("" for
    // a dialog closed without a choice).
    static void setPathChooser(std::function<QString(const QString& suggested, const QString& filter)> chooser);

    static QString siteName();

private:
    QString choosePath(const QString& extension, const QString& filter);

    QWidget* m_parent;
    const QAbstractItemModel& m_model;
    QString m_title;
};

} // namespace talvern::ui
