/*
 * Builds page 3 from the designer form held in m_ui, then adds the backup-folder box by hand with
 * absolute geometry. It hands its widgets out through accessors, so the main window can connect to
 * them and read them. The maker's web and e-mail addresses become the texts of Button16 and
 * Button17.
 */
#include "SettingsPage.h"

#include "MakerContact.h"
#include "ui_SettingsPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvern::ui {

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::SettingsPage>()) {
    m_ui->setupUi(this);
    // Sizes these three labels to fit the text the form gave them.
    for (QLabel* label : {m_ui->Label8, m_ui->Label1, m_ui->Label16})
        label->adjustSize();
    m_ui->Button16->setText(QString::fromLatin1(maker::kWebAddress));
    m_ui->Button17->setText(QString::fromLatin1(maker::kEmailAddress));
    // The boxes tell a screen reader which field they belong to.
    m_ui->Label8->setBuddy(m_ui->Edit1);
    // Built after setupUi, so the box is a later child of the page and is drawn above any form
    // widget it overlaps.
    buildBackupBox();
}

void SettingsPage::buildBackupBox() {
    // Where the automatic backups go: a USB stick or a network share, or, left empty, the site's kopie/.
    auto* box = new QGroupBox(QStringLiteral("Kopie zapasowe"), this);
    box->setObjectName(QStringLiteral("GroupBoxKopie"));
    // The box sits at x 400, y 264 on the page. Its children keep 12-pixel margins: 12 + 236 + 12
    // = 260, the box's width.
    box->setGeometry(400, 264, 260, 145);
    auto* label = new QLabel(QStringLiteral("Folder kopii (puste: kopie\nw folderze obiektu)"), box);
    label->setObjectName(QStringLiteral("LabelKopie"));
    label->setGeometry(12, 22, 236, 34);
    m_editKopie = new QLineEdit(box);
    m_editKopie->setObjectName(QStringLiteral("EditKopie"));
    m_editKopie->setGeometry(12, 62, 236, 24);
    m_editKopie->setAccessibleName(QStringLiteral("Folder kopii zapasowych"));
    // Links the label to the field, as Label8 is linked to Edit1 above.
    label->setBuddy(m_editKopie);
    m_buttonKopieWybierz = new QPushButton(QStringLiteral("Wybierz..."), box);
    m_buttonKopieWybierz->setObjectName(QStringLiteral("ButtonKopieWybierz"));
    // Two 110-pixel buttons side by side: this one spans x 12 to 122, and the next spans 138 to
    // 248 after a 16-pixel gap, ending at the same right margin as the field.
    m_buttonKopieWybierz->setGeometry(12, 100, 110, 25);
    m_buttonKopieWybierz->setAccessibleName(QStringLiteral("Wybierz folder kopii zapasowych"));
    m_buttonKopieZapisz = new QPushButton(QStringLiteral("Zapisz"), box);
    m_buttonKopieZapisz->setObjectName(QStringLiteral("ButtonKopieZapisz"));
    m_buttonKopieZapisz->setGeometry(138, 100, 110, 25);
    m_buttonKopieZapisz->setAccessibleName(QStringLiteral("Zapisz folder kopii zapasowych"));
}

// Defined here, where Ui::SettingsPage is a complete type, because unique_ptr's deleter must see
// the full type to destroy it.
SettingsPage::~SettingsPage() = default;

// These accessors return the form's own widgets, which are children of the page and live as long
// as the page does.
QLineEdit* SettingsPage::Edit1() const {
    return m_ui->Edit1;
}
QLineEdit* SettingsPage::Edit6() const {
    return m_ui->Edit6;
}
QLineEdit* SettingsPage::Edit8() const {
    return m_ui->Edit8;
}
QPushButton* SettingsPage::Button5() const {
    return m_ui->Button5;
}
QCheckBox* SettingsPage::CheckBoxVerify() const {
    return m_ui->CheckBoxVerify;
}
QPushButton* SettingsPage::Button15() const {
    return m_ui->Button15;
}
QPushButton* SettingsPage::Button11() const {
    return m_ui->Button11;
}
QPushButton* SettingsPage::Button16() const {
    return m_ui->Button16;
}
QPushButton* SettingsPage::Button17() const {
    return m_ui->Button17;
}

} // namespace talvern::ui
