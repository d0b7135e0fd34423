#pragma once
// A QPlainTextEdit used as the serial component's terminal.
//
// Typed characters go to the port with SendChar while TerminalUsage is tuSend or tuBoth; they
// appear in the edit only with TerminalEcho. The component hands it received bytes only for
// tuReceive and tuBoth: one byte as one typed character, longer runs split at zero bytes and inserted at the
// caret (replacing a selection). Text the terminal puts in itself is never sent back.
//
// Construct it on the main thread with the edit and the component; it attaches itself as the
// component's Terminal and detaches when destroyed, or when the edit goes away first. When the
// component lets go of it (another terminal set, the component destroyed) the edit is a plain
// edit again: typing only types. Bytes are Latin-1 characters both ways.

#include "TspBaseIO.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

namespace talvern::serial {

class TerminalEdit : public QObject, public TspTerminalControl {
    Q_OBJECT
public:
    TerminalEdit(QPlainTextEdit* edit, TspBaseIO* comm, QObject* parent = nullptr);
    ~TerminalEdit() override;

    QPlainTextEdit* edit() const { return m_edit; }

    void TypeChar(uint8_t ch) override;
    void InsertText(const std::string& bytes) override;
    void TerminalDetached(TspBaseIO* component) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detach();

    QPointer<QPlainTextEdit> m_edit;
    TspBaseIO* m_comm; // none once the component let go
    bool m_outputting = false;
};

} // namespace talvern::serial
