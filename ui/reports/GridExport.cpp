/*
 * Runs the CSV, PDF and print commands for a grid. saveCsv and savePdf get a path from choosePath,
 * which uses the test hook when one is set and a Qt file dialog otherwise. CSV is written at once
 * by writeCsv, while writePdf and print hand a configured QPrinter to a PrintJob. A PrintJob
 * drives a GridPrinter one page per zero-interval timer tick behind a progress dialog, reports
 * once through its finished callback and deletes itself. g_jobsRunning is raised in the PrintJob
 * constructor and lowered in its destructor, so it counts the jobs alive.
 */
#include "GridExport.h"

#include "CsvExport.h"
#include "GridPrinter.h"
#include "OperatorMessages.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace talvern::ui {
namespace {

// This is a function-local static, so the hook exists before its first use; an empty function
// means a real dialog is shown.
std::function<QString(const QString&, const QString&)>& pathChooser() {
    static std::function<QString(const QString&, const QString&)> chooser;
    return chooser;
}

const QString kSaveErrorTitle = QStringLiteral("Błąd zapisu");

// Read by jobsRunning; each PrintJob adds one for as long as it exists.
int g_jobsRunning = 0;

// A print under way, a PDF's or a printer's: one page at a time, each on its own turn of the event
// loop, behind a progress dialog whose "Anuluj" stops it. It belongs to the window it was started
// from and ends with it; once over it deletes itself.
class PrintJob : public QObject {
public:
    // finished(done, failed) is called once at the end, unless the window goes first.
    PrintJob(QWidget* parent, const QAbstractItemModel& model, PrintHeading heading, std::unique_ptr<QPrinter> printer,
             const QString& label, const QString& title, std::function<void(bool done, bool failed)> finished)
        : QObject(parent), m_printer(std::move(printer)), m_job(model, std::move(heading)),
          m_finished(std::move(finished)) {
        ++g_jobsRunning;
        // The dialog is held through m_progress, a QPointer, so the destructor's delete becomes a
        // no-op when the parent window has already destroyed it.
        m_progress = new QProgressDialog(label, QStringLiteral("Anuluj"), 0, 1, parent);
        m_progress->setWindowTitle(title);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(400);
        // With auto-close and auto-reset off, reaching the maximum neither hides nor resets the
        // dialog, so only stop closes it.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        // The dialog's own setValue runs the event loop inside itself while it is modal: the pages
        // move a bar of the job's own instead.
        m_bar = new QProgressBar;
        m_progress->setBar(m_bar);
        // An interval of 0 gives one page per pass of the event loop, with painting and input
        // handled between pages.
        m_pages.setInterval(0);
        connect(&m_pages, &QTimer::timeout, this, [this] { nextPage(); });
        connect(m_progress, &QProgressDialog::canceled, this, [this] { stop(false); });
    }

    // This runs even when the parent window's destruction ends the job, and in that case
    // m_finished is never called.
    ~PrintJob() override {
        --g_jobsRunning;
        delete m_progress.data();
    }

    // Begins the document; the pages follow on the event loop.
    void start() {
        // When the printer cannot begin, the job ends at once, and finished reports failed because
        // begin set failed().
        if (!m_job.begin(*m_printer)) {
            stop(false);
            return;
        }
        m_progress->setMaximum(m_job.pageCount());
        m_progress->setValue(0); // shows the dialog once the print has taken its minimum duration
        m_pages.start();
    }

private:
    void nextPage() {
        // Cancel is checked here before each page as well as through the canceled signal; m_over
        // makes the second stop a no-op.
        if (m_progress->wasCanceled()) {
            stop(false);
            return;
        }
        const bool more = m_job.printPage();
        m_bar->setValue(m_job.pagesDone());
        if (!more) {
            stop(m_job.end());
        }
    }

    void stop(bool done) {
        // This makes a second stop, such as a cancel arriving after the last page, return early,
        // so finished runs at most once.
        if (m_over) {
            return;
        }
        m_over = true;
        m_pages.stop();
        if (!done) {
            m_job.abort();
        }
        m_progress->close();
        // With the shown GridPrinter, failed is true only when begin could not start the printer;
        // a cancel gives done and failed both false.
        const bool failed = !done && m_job.failed();
        if (m_finished) {
            m_finished(done, failed);
        }
        // Deletion waits for a later turn of the event loop, because stop can be running inside a
        // signal from this job's own timer or dialog.
        deleteLater();
    }

    std::unique_ptr<QPrinter> m_printer;
    GridPrinter m_job;
    std::function<void(bool, bool)> m_finished;
    QPointer<QProgressDialog> m_progress;
    QProgressBar* m_bar = nullptr;
    QTimer m_pages;
    bool m_over = false;
};

} // namespace

GridExport::GridExport(QWidget* parent, const QAbstractItemModel& model, QString title)
    : m_parent(parent), m_model(model), m_title(std::move(title)) {}

void GridExport::setPathChooser(std::function<QString(const QString&, const QString&)> chooser) {
    pathChooser() = std::move(chooser);
}

QString GridExport::siteName() {
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString GridExport::choosePath(const QString& extension, const QString& filter) {
    QString name = m_title;
    // Characters that file names may not hold become '-'. For example, the title "Report A/B" is
    // offered as "Report A-B.csv" in the home folder.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
    const QString suggested = QDir::home().filePath(name.simplified() + QLatin1Char('.') + extension);
    if (pathChooser()) {
        return pathChooser()(suggested, filter);
    }
    QFileDialog dialog(m_parent, QStringLiteral("Zapisz jako"), suggested, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(extension);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Zapisz"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Anuluj"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nazwa pliku:"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Folder:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Typ pliku:"));
    // A cancelled dialog or an empty selection gives an empty path, which the callers treat as
    // nothing to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void GridExport::saveCsv() {
    const QString path = choosePath(QStringLiteral("csv"), QStringLiteral("Plik CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    const QString error = writeCsv(m_model, path);
    if (!error.isEmpty()) {
        OperatorMessages::show(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, error), kSaveErrorTitle);
    }
}

void GridExport::savePdf() {
    const QString path = choosePath(QStringLiteral("pdf"), QStringLiteral("Plik PDF (*.pdf)"));
    if (!path.isEmpty()) {
        writePdf(path);
    }
}

int GridExport::jobsRunning() {
    return g_jobsRunning;
}

void GridExport::writePdf(const QString& path, std::function<void(bool)> done) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setDocName(m_title);
    printer->setCreator(QStringLiteral("TALVERN"));
    // A file that cannot be made shows before any work is done.
    {
        QFile probe(path);
        const bool existed = probe.exists();
        // Opening for append creates a missing file without truncating an existing one. A file
        // that was not there before is removed again, so the probe leaves the disk as it found it.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
            OperatorMessages::show(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, probe.errorString()),
                                   kSaveErrorTitle);
            if (done) {
                done(false);
            }
            return;
        }
        probe.close();
        if (!existed) {
            probe.remove();
        }
    }
    // The lambda keeps its own copies of path and done, because the job outlives this call.
    auto* job = new PrintJob(m_parent, m_model, {m_title, siteName(), QDateTime::currentDateTime()}, std::move(printer),
                             QStringLiteral("Tworzenie pliku PDF..."), QStringLiteral("Zapis PDF"),
                             [path, done = std::move(done)](bool written, bool failed) {
                                 if (!written) {
                                     // A cancelled PDF leaves no file.
                                     QFile::remove(path);
                                     if (failed) {
                                         OperatorMessages::show(QStringLiteral("Nie można zapisać pliku %1.").arg(path),
                                                                kSaveErrorTitle);
                                     }
                                 }
                                 if (done) {
                                     done(written);
                                 }
                             });
    // This returns at once; the pages follow on the event loop.
    job->start();
}

void GridExport::print() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(m_title);
    // The dialog writes the operator's choices into the printer before the printer is handed to
    // the job.
    QPrintDialog dialog(printer.get(), m_parent);
    dialog.setWindowTitle(QStringLiteral("Drukuj"));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    auto* job = new PrintJob(m_parent, m_model, {m_title, siteName(), QDateTime::currentDateTime()}, std::move(printer),
                             QStringLiteral("Drukowanie..."), QStringLiteral("Drukowanie"), [](bool, bool failed) {
                                 if (failed) {
                                     OperatorMessages::show(QStringLiteral("Nie można rozpocząć drukowania."),
                                                            QStringLiteral("Błąd drukowania"));
                                 }
                             });
    job->start();
}

} // namespace talvern::ui
