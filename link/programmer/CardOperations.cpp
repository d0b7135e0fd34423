/*
 * Ties the card operations to the pages' Qt controls. The constructor builds the writer first and
 * hands it to the user and reader operations; the attach methods check the controls and connect
 * their signals. Every button except the reader radio buttons goes through onClick, which refuses
 * while a write is under way and shows any std::exception. All connections use m_connections as
 * context, so they end when this object is destroyed.
 */
#include "programmer/CardOperations.h"

#include "Site.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace talvern::link {

namespace {

template <typename T> T* required(T* control, const char* name) {
    if (control == nullptr) {
        throw std::logic_error(std::string("the card operations need the control ") + name);
    }
    return control;
}

} // namespace

// Members start in declaration order. The writer and the user and reader operations are given
// m_windows, the stored copy, rather than the moved-from parameter, and they get the writer only
// after it is built.
CardOperations::CardOperations(ProgrammerLink& link, CardWindows windows, site::Site& site)
    : m_windows(std::move(windows)), m_writer(link, m_windows), m_users(link, m_writer, m_windows, site),
      m_readers(link, m_writer, m_windows, site.readers()) {}

CardOperations::~CardOperations() = default;

void CardOperations::onClick(QAbstractButton* button, std::function<void()> operation) {
    QObject::connect(button, &QAbstractButton::clicked, &m_connections, [this, operation = std::move(operation)] {
        // Busy is asked at click time, so a press during a write does nothing.
        if (busy()) {
            return;
        }
        try {
            operation();
        } catch (const std::exception& error) {
            // Only std::exception is caught and shown; the handler then ends.
            m_windows.messages.showError(error);
        }
    });
}

void CardOperations::programCurrentUser(const std::function<void()>& whenOver) {
    // When busy, nothing starts and whenOver is not passed on, so it does not run.
    if (!busy()) {
        m_users.programCurrentUser(whenOver);
    }
}

void CardOperations::attachUsersPage(const UsersCardControls& controls) {
    // The names passed to required are the controls' object names, used only in the error text.
    m_users.setDuplicateOption(required(controls.duplicate, "CBox2"));
    onClick(required(controls.program, "Button4"), [this] { m_users.Button4Click(); });
    onClick(required(controls.read, "Button2"), [this] { m_users.Button2Click(); });
    onClick(required(controls.withdraw, "Button3"), [this] { m_users.Button3Click(); });
    // The lost-card button is optional; a page without it is accepted.
    if (controls.lostCard != nullptr) {
        onClick(controls.lostCard, [this] { m_users.lostCardClick(); });
    }
    if (m_windows.readTimer != nullptr) {
        // Timer ticks skip the busy check that clicks have, but an error they raise is still
        // shown.
        QObject::connect(m_windows.readTimer, &QTimer::timeout, &m_connections, [this] {
            try {
                m_users.Timer1Timer();
            } catch (const std::exception& error) {
                m_windows.messages.showError(error);
            }
        });
    }
}

void CardOperations::attachReadersPage(const ReaderCardControls& controls, QAbstractButton* saveToCard) {
    // All six reader controls are checked before setControls, so the reader operation is given
    // none that is null.
    for (const auto& [control, name] : {std::pair<QObject*, const char*>{controls.RadioButton1, "RadioButton1"},
                                        {controls.RadioButton2, "RadioButton2"},
                                        {controls.RadioButton3, "RadioButton3"},
                                        {controls.Label17, "Label17"},
                                        {controls.Edit2, "Edit2"},
                                        {controls.CheckBox1, "CheckBox1"}})
        required(control, name);
    m_readers.setControls(controls);
    onClick(required(saveToCard, "Button12"), [this] { m_readers.Button12Click(); });
    // The radio buttons only show or hide the old code; they stay free while a card is written.
    const auto always = [this](QAbstractButton* button, void (ReaderCardOperation::*handler)()) {
        // Connected directly, without the busy check or the error display that onClick adds.
        QObject::connect(button, &QAbstractButton::clicked, &m_connections,
                         [this, handler] { (m_readers.*handler)(); });
    };
    always(controls.RadioButton1, &ReaderCardOperation::RadioButton1Click);
    always(controls.RadioButton2, &ReaderCardOperation::RadioButton2Click);
    always(controls.RadioButton3, &ReaderCardOperation::RadioButton3Click);
}

} // namespace talvern::link
