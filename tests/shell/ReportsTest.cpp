// The "Raporty" menu in the real main window: a report's window with its grid sorted by a click on a
// column title, and grids taken out of the program as CSV (read back with Python's csv module) and PDF
// (its text read back with pdftotext); the card reports at a site with and without a card journal.

#include "CardAccessHex.h"
#include "CardJournal.h"
#include "CsvExport.h"
#include "GridExport.h"
#include "GridPrinter.h"
#include "ReportModel.h"
#include "ReportWindow.h"
#include "ReportsMenu.h"
#include "ShellFixture.h"
#include "StandardTables.h"
#include "TTable.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

using namespace talvern::ui;

using namespace talvern;
using talvern::test::Site;

namespace {

// Readers 1 Brama and 5 Serwerownia; groups Biuro {1} and Ochrona {1, 5}; four users, two of them in
// Ochrona.
void fillSite(const QString& dir) {
    // Creates the standard tables first, so the three .dbf files below exist to be opened. Each
    // record is built with append, its fields are set by name, and it is stored with post.
    db::ensureStandardTables(dir.toStdString());
    db::TTable readers, groups, users;
    readers.open((dir + "/sprzet.dbf").toStdString());
    groups.open((dir + "/grupa.dbf").toStdString());
    users.open((dir + "/osoby.dbf").toStdString());
    // Two readers, with ids 1 and 5. These are the numbers the reports print later, for example
    // "1, 5" for everything Ochrona opens.
    for (auto [id, name] : {std::pair{1, "Brama"}, std::pair{5, "Serwerownia"}}) {
        readers.append();
        readers.fieldByName("ID_CZYT").setAsInteger(id);
        readers.fieldByName("NAME").setAsString(name);
        readers.post();
    }
    int id = 0;
    for (auto [name, opensFive] : {std::pair{"Biuro", false}, std::pair{"Ochrona", true}}) {
        groups.append();
        // ++id numbers the groups in list order, 1 for Biuro and 2 for Ochrona.
        groups.fieldByName("ID_grupy").setAsInteger(++id);
        groups.fieldByName("NAME").setAsString(name);
        // Each group row carries 96 boolean fields, p1 to p96. pN is set only for N = 1, and for N
        // = 5 when opensFive is true, so Biuro opens reader 1 and Ochrona opens readers 1 and 5.
        for (int n = 1; n <= 96; ++n) {
            groups.fieldByName("p" + std::to_string(n)).setAsBoolean(n == 1 || (n == 5 && opensFive));
        }
        groups.post();
    }
    // The values are chosen for the exports and sorting: a surname with ';' and quotes, one
    // starting with '=', and Polish letters. The second entry goes into SURNAME and the third into
    // NAME, which the reports show under Imię and Nazwisko.
    const std::vector<std::string> people[] = {{"1", "Jan", "Kowalski", "Biuro"},
                                               {"2", "Żaneta", "Wróbel; \"Ptaszek\"", "Ochrona"},
                                               {"3", "Anna", "=1+1", "Biuro"},
                                               {"4", "Adam", "Łukasiewicz", "Ochrona"}};
    for (const auto& p : people) {
        users.append();
        users.fieldByName("NUMBER").setAsString(p[0]);
        users.fieldByName("SURNAME").setAsString(p[1]);
        users.fieldByName("NAME").setAsString(p[2]);
        users.fieldByName("GROUP").setAsString(p[3]);
        users.post();
    }
}

// A card of the journal's, written at the given time to the user NUMBER number.
talvern::site::journal::CardJournalRow journalRow(const std::string& written, const char* kind, long number,
                                                  const char* group, const std::vector<int>& readers) {
    talvern::site::journal::CardJournalRow row;
    row.written = written;
    row.kind = kind;
    row.number = number;
    row.sysCode = 1;
    row.group = group;
    // A lost row is recognised by comparing kind with kLost as text. It gets an empty access field
    // and the kReported result, while every other kind gets its access from
    // CardAccessHex::fromReaders and the kVerified result.
    const bool lost = kind == std::string(talvern::site::journal::JournalKind::kLost);
    row.access = lost ? std::string() : talvern::site::journal::CardAccessHex::fromReaders(readers);
    row.result =
        lost ? talvern::site::journal::JournalResult::kReported : talvern::site::journal::JournalResult::kVerified;
    row.mode = talvern::site::journal::JournalMode::kAdministrator;
    return row;
}

// Runs an outside program and returns its standard output decoded as UTF-8. If it has not finished
// within 60 seconds or exits non-zero, it logs stderr and returns an empty string, so the caller's
// checks fail on the text instead of hanging.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The rows of a CSV file as Python's csv module reads them with the ';' separator.
QJsonArray readCsvWithPython(const QString& path) {
    // The path goes in as sys.argv[1]. utf-8-sig drops a leading byte-order mark, and newline=''
    // lets the csv reader keep line breaks inside quoted fields. The rows are printed as a JSON
    // list of lists.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                          "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n");
    // If Python is missing or fails, run gives an empty string, which parses to an empty array, so
    // the row-count checks fail.
    return QJsonDocument::fromJson(run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}).toUtf8())
        .array();
}

QString pdfText(const QString& path) {
    // -layout keeps the cells of a grid row on one line, which the regular expressions over a row
    // rely on. '-' sends the text to standard output, where pdftotext separates pages with form
    // feeds.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Shows the main window, waits until it is exposed, enters 9 in Edit5 and presses BitBtn1; the
// reports menu is found only after that. A failed QVERIFY returns from the constructor early and
// leaves menu null.
class Unlocked {
public:
    explicit Unlocked(Site& site) : form(site.start()) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("9"));
        form.BitBtn1Click();
        menu = form.findChild<ReportsMenu*>();
    }
    TForm1& form;
    ReportsMenu* menu = nullptr;
};

// Collects the display text of one column for every row in the model's current row order, so after
// a sort it lists the sorted order.
QStringList column(const QAbstractItemModel& model, int column) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.index(row, column).data().toString();
    }
    return out;
}

} // namespace

class ReportsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. The choosers are static and the tests' lambdas capture locals by
    // reference, so a chooser left set would reach into a finished test's stack.
    void init() {
        ReportsMenu::setReaderChooser(nullptr);
        GridExport::setPathChooser(nullptr);
    }
    void menuOffersEveryReportOnlyWhenUnlocked();
    void reportWindowSortsByColumnTitle();
    void csvReadsBackWithPython();
    void csvFields_data();
    void csvFields();
    void pdfShowsTitleFirstAndLastRows();
    void longPdfRepeatsTheTitlesOnEveryPage();
    void cancelledPdfStops();
    void cancelInTheProgressDialogLeavesNoFile();
    void pageGridGoesOutAsCsv();
    void unwritableFileIsReported();
    void cardReportsWaitForTheCardJournal();
    void cardReportsOfAJournalOnDisk();
};

void ReportsTest::menuOffersEveryReportOnlyWhenUnlocked() {
    Site site;
    fillSite(site.workDir());
    TForm1& form = site.start();
    auto* menu = form.findChild<ReportsMenu*>();
    QVERIFY(menu);
    // Before any code is entered, the menu exists but is hidden.
    QVERIFY(!menu->menuAction()->isVisible());
    form.findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("5")); // user mode
    form.BitBtn1Click();
    // Entering 5 and pressing BitBtn1 makes the menu visible.
    QVERIFY(menu->menuAction()->isVisible());
    QStringList captions;
    // Separators are skipped, so the list holds only the twelve entries' captions in menu order.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            captions << action->text();
        }
    }
    QCOMPARE(captions, (QStringList{"Kto otworzy czytnik...", "Co otworzy bieżąca osoba", "Osoby bez grupy",
                                    "Grupy bez dostępu do czytników", "Czytniki, których nie otwiera żadna grupa",
                                    "Grupy bez osób", "Możliwe duplikaty osób", "Karty do przeprogramowania",
                                    "Zgubione karty", "Zapisz tabelę strony jako CSV...",
                                    "Zapisz tabelę strony jako PDF...", "Drukuj tabelę strony..."}));
    // site.messages collects the message boxes the program would show; empty means no error was
    // shown.
    QVERIFY(site.messages.empty());
}

void ReportsTest::reportWindowSortsByColumnTitle() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    // The "Kto otworzy" report asks for its reader through the chooser, and returning 1 picks
    // Brama without a dialog.
    ReportsMenu::setReaderChooser([] { return 1; });
    window.menu->findChild<QAction*>(QStringLiteral("Raport1"))->trigger();
    auto* report = window.form.findChild<ReportWindow*>();
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), QStringLiteral("Kto otworzy czytnik 1: Brama"));
    QCOMPARE(column(*report->grid()->model(), 0), (QStringList{"1", "2", "3", "4"}));
    // A click on "Nazwisko" sorts by it in Polish order (Ł after L, "=" first); a second click reverses.
    QHeaderView* header = report->grid()->horizontalHeader();
    // A point 5 pixels into section 2, at half the header's height, lands on the Nazwisko title.
    const QPoint nazwisko(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nazwisko);
    QCOMPARE(column(*report->grid()->model(), 2),
             (QStringList{"=1+1", "Kowalski", "Łukasiewicz", "Wróbel; \"Ptaszek\""}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nazwisko);
    // Reversed, the surnames run Wróbel, Łukasiewicz, Kowalski, =1+1, whose IDs are 2, 4, 1, 3.
    QCOMPARE(column(*report->grid()->model(), 0), (QStringList{"2", "4", "1", "3"}));
    // Numbers sort as numbers.
    ReportModel numbers({"t", {"N"}, {true}, {{"10"}, {"9"}, {"100"}, {""}}});
    numbers.sort(0);
    QCOMPARE(column(numbers, 0), (QStringList{"", "9", "10", "100"}));

    // "Co otworzy bieżąca osoba" is about the user under the cursor.
    window.form.Table1().moveTo(2);
    window.menu->findChild<QAction*>(QStringLiteral("Raport2"))->trigger();
    const auto reports = window.form.findChildren<ReportWindow*>();
    QCOMPARE(reports.size(), 2);
    ReportWindow* second = reports.constLast();
    QCOMPARE(second->windowTitle(), QStringLiteral("Co otworzy osoba 2: Żaneta Wróbel; \"Ptaszek\", grupa Ochrona"));
    QCOMPARE(column(*second->model(), 1), (QStringList{"Brama", "Serwerownia"}));
    // Opening the report leaves the cursor where it was.
    QCOMPARE(window.form.Table1().recNo(), 2);
    QVERIFY(site.messages.empty());
}

void ReportsTest::csvReadsBackWithPython() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    ReportsMenu::setReaderChooser([] { return 1; });
    // openReport takes the report's position in the menu counted from 0, so 0 is Kto otworzy
    // czytnik and 8, used later, is Zgubione karty.
    ReportWindow* report = window.menu->openReport(0);
    QVERIFY(report);
    const QString path = site.workDir() + QStringLiteral("/kto otworzy.csv");
    QString suggested;
    // The chooser records the file name the program offers and answers with a fixed path in place
    // of a dialog.
    GridExport::setPathChooser([&](const QString& offered, const QString&) {
        suggested = offered;
        return path;
    });
    // The click goes to the button the report window names ReportSaveCsv.
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("ReportSaveCsv")), Qt::LeftButton);
    // The offered name is the window title with ':' turned into '-', so "Kto otworzy czytnik 1:
    // Brama" becomes "Kto otworzy czytnik 1- Brama.csv".
    QVERIFY(suggested.endsWith(QStringLiteral("Kto otworzy czytnik 1- Brama.csv")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file begins with the byte-order mark, then a header with ';' separators and CR LF line
    // ends.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "ID;Imię;Nazwisko;Grupa\r\n"));
    const QJsonArray rows = readCsvWithPython(path);
    // Five rows: the header and the four users. Python reading back the field with ';' and quotes
    // shows that the quoting round-trips.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].toArray().toVariantList(), (QVariantList{"ID", "Imię", "Nazwisko", "Grupa"}));
    QCOMPARE(rows[1].toArray().toVariantList(), (QVariantList{"1", "Jan", "Kowalski", "Biuro"}));
    QCOMPARE(rows[2].toArray().toVariantList(), (QVariantList{"2", "Żaneta", "Wróbel; \"Ptaszek\"", "Ochrona"}));
    // A cell starting with '=' is written with a leading apostrophe, and Python reads that
    // apostrophe back as part of the value.
    QCOMPARE(rows[3].toArray().toVariantList(), (QVariantList{"3", "Anna", "'=1+1", "Biuro"}));
    QCOMPARE(rows[4].toArray().toVariantList(), (QVariantList{"4", "Adam", "Łukasiewicz", "Ochrona"}));
    QVERIFY(site.messages.empty());
}

void ReportsTest::csvFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    // Each row pairs a cell with the text csvField must make of it. A cell holding ';', a quote, a
    // line break or blanks at either end is quoted, with inner quotes doubled. A leading '=', '+'
    // or '@' gets an apostrophe in front, while "-12" and the empty string stay as they are.
    QTest::newRow("plain") << "Kowalski"
                           << "Kowalski";
    QTest::newRow("separator") << "a;b"
                               << "\"a;b\"";
    QTest::newRow("quotes") << "a \"b\""
                            << "\"a \"\"b\"\"\"";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("blanks round") << " a "
                                  << "\" a \"";
    QTest::newRow("formula") << "=SUMA(A1)"
                             << "'=SUMA(A1)";
    QTest::newRow("plus") << "+48 600"
                          << "'+48 600";
    QTest::newRow("at") << "@x"
                        << "'@x";
    QTest::newRow("negative number") << "-12"
                                     << "-12";
    QTest::newRow("empty") << ""
                           << "";
}

void ReportsTest::csvFields() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(csvField(value), written);
}

void ReportsTest::pdfShowsTitleFirstAndLastRows() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    // A report with no rows still opens a window with an empty model; here every user has a group.
    ReportWindow* report = window.menu->openReport(2); // Osoby bez grupy: none here
    QVERIFY(report);
    QCOMPARE(report->model()->rowCount(), 0);
    ReportsMenu::setReaderChooser([] { return 1; });
    report = window.menu->openReport(0);
    const QString path = site.workDir() + QStringLiteral("/raport.pdf");
    GridExport::setPathChooser([&](const QString&, const QString&) { return path; });
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("ReportSavePdf")), Qt::LeftButton);
    // The PDF is made on the event loop after the click returns, so this waits until no export job
    // runs before reading the file.
    QTRY_COMPARE(GridExport::jobsRunning(), 0); // the pages are made on the event loop
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("Kto otworzy czytnik 1: Brama")), qPrintable(text));
    // pdftotext may split a long path where the glyphs stand apart: compared without blanks.
    QString solid = text;
    // All whitespace is removed, so the site line compares as "Obiekt:" joined directly to the
    // native current folder.
    solid.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(solid.contains(QStringLiteral("Obiekt:") + QDir::toNativeSeparators(QDir::currentPath())),
             qPrintable(text));
    // The page header carries today's date as yyyy-MM-dd.
    QVERIFY(text.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("1\\s+Jan\\s+Kowalski\\s+Biuro"))));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("4\\s+Adam\\s+Łukasiewicz\\s+Ochrona"))));
    // All four rows fit on one page, so the footer reads Strona 1 z 1.
    QVERIFY(text.contains(QStringLiteral("Strona 1 z 1")));
    QVERIFY(site.messages.empty());
}

void ReportsTest::longPdfRepeatsTheTitlesOnEveryPage() {
    // Column Numer is flagged numeric and Nazwa is not. 500 rows give more than five pages.
    talvern::site::reports::ReportTable table{"Długi raport", {"Numer", "Nazwa"}, {true, false}, {}};
    for (int n = 1; n <= 500; ++n) {
        table.rows.push_back({std::to_string(n), "Osoba " + std::to_string(n)});
    }
    ReportModel model(table);
    QTemporaryDir dir;
    // The printer writes a PDF file in the temporary folder, so print runs with no dialog and no
    // device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("dlugi.pdf")));
    GridPrinter job(model, {QStringLiteral("Długi raport"), QStringLiteral("obiekt"), QDateTime::currentDateTime()});
    QVERIFY(job.print(printer));
    // More than five pages are needed so that the repeated titles are checked on middle pages too.
    QVERIFY(job.pageCount() > 5);
    const QStringList pages =
        pdfText(dir.filePath(QStringLiteral("dlugi.pdf"))).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), job.pageCount());
    for (int page = 0; page < pages.size(); ++page) {
        QVERIFY(pages[page].contains(QStringLiteral("Długi raport")));
        QVERIFY(pages[page].contains(QRegularExpression(QStringLiteral("Numer\\s+Nazwa"))));
        QVERIFY(pages[page].contains(GridPrinter::pageText(page + 1, job.pageCount())));
    }
    // \b and the trailing \n make this match the row for 1 alone, not the rows for 10 or 100.
    QVERIFY(pages.constFirst().contains(QRegularExpression(QStringLiteral("\\b1\\s+Osoba 1\\n"))));
    QVERIFY(pages.constLast().contains(QStringLiteral("Osoba 500")));
    // Every row is on exactly one page.
    int rows = 0;
    for (const QString& page : pages) {
        // Neither the title nor the column titles contain "Osoba ", so the count is the number of
        // printed rows. A total of 500 means no row was lost or printed twice at a page break.
        rows += static_cast<int>(page.count(QStringLiteral("Osoba ")));
    }
    QCOMPARE(rows, 500);
}

void ReportsTest::cancelledPdfStops() {
    talvern::site::reports::ReportTable table{"Raport", {"Numer"}, {true}, {}};
    for (int n = 1; n <= 500; ++n) {
        table.rows.push_back({std::to_string(n)});
    }
    ReportModel model(table);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("przerwany.pdf")));
    GridPrinter job(model, {QStringLiteral("Raport"), QString(), QDateTime::currentDateTime()});
    int calls = 0;
    // The callback answers whether to go on, returning true while done is below 2, and print
    // returns false once told to stop.
    QVERIFY(!job.print(printer, [&](int done, int) {
        ++calls;
        return done < 2;
    }));
    // There are three calls before the stop, and failed() stays false, so a cancel is not counted
    // as a failed write.
    QCOMPARE(calls, 3);
    QVERIFY(!job.failed());
}

void ReportsTest::cancelInTheProgressDialogLeavesNoFile() {
    talvern::site::reports::ReportTable table{"Raport", {"Numer", "Nazwa"}, {true, false}, {}};
    // 40000 rows make the job long enough for the progress dialog to appear and be cancelled
    // midway.
    for (int n = 1; n <= 40000; ++n) {
        table.rows.push_back({std::to_string(n), "Osoba " + std::to_string(n)});
    }
    ReportModel model(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("przerwany.pdf"));
    // "Anuluj" pressed once the progress dialog shows, while the pages are being made.
    bool pressed = false;
    QTimer poll;
    // Every 20 ms, the timer looks among top-level widgets for a visible progress dialog that has
    // moved past 0 and clicks its button. pressed makes it click only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress && progress->isVisible() && progress->value() > 0 && !pressed) {
                pressed = true;
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            }
        }
    });
    poll.start(20);
    // There is no parent widget; the timer finds the progress dialog among the top-level widgets.
    GridExport exporter(nullptr, model, QStringLiteral("Raport"));
    bool finished = false;
    bool written = true;
    // writePdf returns before the pages are made. The callback reports at the end whether the file
    // was written.
    exporter.writePdf(path, [&](bool done) {
        finished = true;
        written = done;
    });
    // Waits up to two minutes for the callback. written false, with pressed true and nothing at
    // the path, shows that the cancel left no partial PDF.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    QVERIFY(!written);
    QVERIFY(pressed);
    QVERIFY(!QFile::exists(path));
}

void ReportsTest::pageGridGoesOutAsCsv() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    auto* notebook = window.form.findChild<QTabWidget*>(QStringLiteral("Zakladka"));
    // Page 1 of Zakladka shows the groups' grid.
    notebook->setCurrentIndex(1); // Grupy
    const QString path = site.workDir() + QStringLiteral("/grupy.csv");
    GridExport::setPathChooser([&](const QString&, const QString&) { return path; });
    // TabelaCsv1 exports the grid of the notebook's current page, so the same action writes groups
    // here and users after the switch to page 0.
    window.menu->findChild<QAction*>(QStringLiteral("TabelaCsv1"))->trigger();
    QJsonArray rows = readCsvWithPython(path);
    // Three rows: the Nazwa grupy header, Biuro and Ochrona.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toArray().toVariantList(), (QVariantList{"Nazwa grupy"}));
    QCOMPARE(rows[2].toArray().toVariantList(), (QVariantList{"Ochrona"}));
    notebook->setCurrentIndex(0);
    window.menu->findChild<QAction*>(QStringLiteral("TabelaCsv1"))->trigger();
    rows = readCsvWithPython(path);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].toArray().toVariantList(), (QVariantList{"ID", "Imię", "Nazwisko", "Grupa"}));
    QCOMPARE(rows[4].toArray().toVariantList(), (QVariantList{"4", "Adam", "Łukasiewicz", "Ochrona"}));
    // The Settings page has no grid: the entries are offered only where there is one.
    notebook->setCurrentIndex(3);
    // aboutToShow is emitted by hand so the menu updates its entries for the current page without
    // being opened.
    emit window.menu->aboutToShow();
    QVERIFY(!window.menu->findChild<QAction*>(QStringLiteral("TabelaPdf1"))->isEnabled());
    QVERIFY(site.messages.empty());
}

void ReportsTest::unwritableFileIsReported() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    // Report 6 is Możliwe duplikaty osób. The path points into folders that do not exist, so
    // neither file can be created.
    ReportWindow* report = window.menu->openReport(6);
    const QString path = site.workDir() + QStringLiteral("/brak/folderu/plik");
    GridExport::setPathChooser([&](const QString&, const QString&) { return path + ".csv"; });
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("ReportSaveCsv")), Qt::LeftButton);
    GridExport::setPathChooser([&](const QString&, const QString&) { return path + ".pdf"; });
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("ReportSavePdf")), Qt::LeftButton);
    // Both failures are already reported when each click returns, one message each, with no wait
    // on the event loop.
    QCOMPARE(site.messages.size(), 2u);
    for (const auto& message : site.messages) {
        QCOMPARE(message.title, QStringLiteral("Błąd zapisu"));
        QVERIFY(message.text.startsWith(QStringLiteral("Nie można zapisać pliku ") + path));
    }
    // The failed PDF export leaves no file behind.
    QVERIFY(!QFile::exists(path + ".pdf"));
}

void ReportsTest::cardReportsWaitForTheCardJournal() {
    Site site;
    fillSite(site.workDir());
    Unlocked window(site);
    // Raport8 and Raport9 are the two card reports, checked by caption below.
    auto* rewrite = window.menu->findChild<QAction*>(QStringLiteral("Raport8"));
    auto* lost = window.menu->findChild<QAction*>(QStringLiteral("Raport9"));
    QCOMPARE(rewrite->text(), QStringLiteral("Karty do przeprogramowania"));
    QCOMPARE(lost->text(), QStringLiteral("Zgubione karty"));
    // No card written at this site yet: both entries are there, disabled, and say why.
    emit window.menu->aboutToShow();
    for (QAction* action : {rewrite, lost}) {
        QVERIFY(!action->isEnabled());
        QCOMPARE(action->toolTip(), ReportsMenu::noJournalText());
        action->trigger();
    }
    QVERIFY(window.form.findChildren<ReportWindow*>().isEmpty());
    // Called directly, openReport refuses with a null window and shows one message with the same
    // text.
    QVERIFY(!window.menu->openReport(8));
    QCOMPARE(site.messages.size(), 1u);
    QCOMPARE(site.messages[0].text, ReportsMenu::noJournalText());
    // Checking for the journal does not create the journal file.
    QVERIFY(!QFile::exists(site.workDir() + QStringLiteral("/karty.dbf")));
    site.messages.clear();

    // The first cards are written while the program runs: the next look at the menu offers both.
    using namespace talvern::site::journal::JournalKind;
    // The journal belongs to the running form, so rows appended here are seen by the next
    // aboutToShow.
    talvern::site::journal::CardJournal& journal = window.form.cardJournal();
    // Cards for users 1 and 2 are written for Biuro with reader 1, and user 4's for Ochrona with
    // readers 1 and 5. A later row reports user 4's card lost, and user 3 never gets a card.
    journal.append(journalRow("2026-03-01 08:00:00", kUserCard, 1, "Biuro", {1}));
    journal.append(journalRow("2026-03-01 08:05:00", kUserCard, 2, "Biuro", {1}));
    journal.append(journalRow("2026-03-01 08:10:00", kUserCard, 4, "Ochrona", {1, 5}));
    journal.append(journalRow("2026-03-01 09:00:00", kLost, 4, "Ochrona", {}));
    emit window.menu->aboutToShow();
    QVERIFY(rewrite->isEnabled() && lost->isEnabled());
    // The tooltip no longer gives the no-journal reason.
    QVERIFY(rewrite->toolTip() != ReportsMenu::noJournalText());

    rewrite->trigger();
    ReportWindow* report = window.form.findChild<ReportWindow*>();
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), QStringLiteral("Karty do przeprogramowania"));
    // User 1 is absent because the Biuro card with reader 1 matches the user. User 2's card says
    // Biuro while the user is in Ochrona, so column 5 lists 5, the Ochrona reader the card lacks.
    // Users 3 and 4 have no card in use, 4's being lost, so all their group's readers are listed.
    QCOMPARE(column(*report->model(), 0), (QStringList{"2", "3", "4"}));
    QCOMPARE(column(*report->model(), 4), (QStringList{"zmiana grupy", "brak karty", "brak karty"}));
    QCOMPARE(column(*report->model(), 5), (QStringList{"5", "1", "1, 5"}));
    QCOMPARE(column(*report->model(), 7),
             (QStringList{"2026-03-01 08:05:00, duplikat 0", "—", "2026-03-01 08:10:00, duplikat 0"}));

    // The lost cards go out as CSV like any report.
    lost->trigger();
    // The new window is the last ReportWindow child of the form.
    report = window.form.findChildren<ReportWindow*>().constLast();
    QCOMPARE(report->windowTitle(), QStringLiteral("Zgubione karty"));
    const QString path = site.workDir() + QStringLiteral("/zgubione.csv");
    GridExport::setPathChooser([&](const QString&, const QString&) { return path; });
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("ReportSaveCsv")), Qt::LeftButton);
    const QJsonArray rows = readCsvWithPython(path);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toArray().toVariantList(),
             (QVariantList{"ID", "Imię", "Nazwisko", "Duplikat", "Zgłoszona", "Zastąpiona", "Nowa karta"}));
    // One lost card: user 4, duplicate index 0, reported at the lost row's time and not replaced,
    // with the name cells and the new-card cell empty.
    QCOMPARE(rows[1].toArray().toVariantList(), (QVariantList{"4", "", "", "0", "2026-03-01 09:00:00", "nie", ""}));
    QVERIFY(site.messages.empty());
}

void ReportsTest::cardReportsOfAJournalOnDisk() {
    // A site whose journal was written before the start (by an earlier run) offers the card reports
    // from the start, and the answer follows the journal: a replacement written since the loss.
    Site site;
    fillSite(site.workDir());
    {
        // The block ends the journal object's life before the program opens the same folder, so
        // the program finds rows it did not write.
        talvern::site::journal::CardJournal journal(site.workDir().toStdString());
        journal.append(
            journalRow("2026-03-01 08:10:00", talvern::site::journal::JournalKind::kUserCard, 4, "Ochrona", {1, 5}));
        journal.append(journalRow("2026-03-01 09:00:00", talvern::site::journal::JournalKind::kLost, 4, "Ochrona", {}));
        auto duplicate =
            journalRow("2026-03-01 09:30:00", talvern::site::journal::JournalKind::kDuplicate, 4, "Ochrona", {1, 5});
        // Index 1 marks this duplicate as a second card for user 4, written after the loss.
        duplicate.index = 1;
        journal.append(duplicate);
    }
    Unlocked window(site);
    auto* lost = window.menu->findChild<QAction*>(QStringLiteral("Raport9"));
    // The entry is enabled without aboutToShow ever being emitted.
    QVERIFY(lost->isEnabled());
    QVERIFY(lost->toolTip() != ReportsMenu::noJournalText());
    ReportWindow* report = window.menu->openReport(8);
    QVERIFY(report);
    // The loss is followed by a duplicate, so the report marks it replaced (tak) and names the
    // replacement by its time and index 1.
    QCOMPARE(column(*report->model(), 5), QStringList{"tak"});
    QCOMPARE(column(*report->model(), 6), QStringList{"2026-03-01 09:30:00, duplikat 1"});
    QVERIFY(site.messages.empty());
}

QTEST_MAIN(ReportsTest)
#include "ReportsTest.moc"
