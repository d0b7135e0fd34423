// Every control an operator works with on the three pages has a name a screen reader can say: its
// caption, or the text of the label beside it (which follows the label when its caption changes).

#include "Pages.h"
#include "Site.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace talvern::ui;

using namespace talvern;
using talvern::test::Site;

// Builds the three table pages over a test site and reads names through Qt's accessibility
// interface, as a screen reader would.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void everyOperatedControlHasAName();
    void boxesAreNamedByTheirLabels();
};

// Each page is shown and exposed before the check, so the widgets are realised when their
// accessible names are read.
void AccessibilityTest::everyOperatedControlHasAName() {
    Site site;
    TablePages pages = createTablePages(site.users, site.readers, site.groups);
    for (QWidget* page : std::initializer_list<QWidget*>{pages.users, pages.groups, pages.readers}) {
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QStringList unnamed;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Widgets Qt creates itself (named with qt_ or sitting inside a combo box) are not the
            // page's own controls and are skipped.
            if (w->objectName().startsWith(QStringLiteral("qt_")) || qobject_cast<QComboBox*>(w->parentWidget())) {
                continue; // parts Qt adds to views and boxes
            }
            const bool operated = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                  qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                                  qobject_cast<QPlainTextEdit*>(w);
            // A widget with no accessible interface at all counts as unnamed, just like one whose
            // name is blank.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            if (operated && (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())) {
                // Each entry gives the object name, class and parent, so the failure message
                // points at the exact widget.
                unnamed << QStringLiteral("%1 (%2 in %3)")
                               .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                                    w->parentWidget() ? w->parentWidget()->objectName() : QString());
            }
        }
        // All unnamed controls of a page are reported in one failure instead of stopping at the
        // first.
        QVERIFY2(unnamed.isEmpty(), qPrintable(page->objectName() + ": " + unnamed.join(", ")));
    }
    // The pages are deleted here, before the site goes out of scope.
    delete pages.users;
    delete pages.groups;
    delete pages.readers;
}

void AccessibilityTest::boxesAreNamedByTheirLabels() {
    Site site;
    TablePages pages = createTablePages(site.users, site.readers, site.groups);
    // Assumes every widget asked about has an accessible interface; there is no null check.
    const auto nameOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    auto* surname = pages.users->findChild<QLineEdit*>(QStringLiteral("DBEdit8"));
    QCOMPARE(nameOf(surname), QStringLiteral("Surname"));
    // Changing the label's caption renames the box at once, without rebuilding the page.
    pages.users->findChild<QLabel*>(QStringLiteral("Label7"))->setText(QStringLiteral("Imię"));
    QCOMPARE(nameOf(surname), QStringLiteral("Imię"));
    QCOMPARE(nameOf(pages.readers->findChild<QWidget*>(QStringLiteral("DBComboBox1"))), QStringLiteral("Relay time"));
    delete pages.users;
    delete pages.groups;
    delete pages.readers;
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
