#pragma once
// The controls the serial component can show things in: a terminal and the monitor check boxes.
// The component only refers to them. A terminal and its component may go in either order: the
// component tells a terminal when it stops using it, and a terminal destroyed while attached
// makes its component let go. The owner of a monitor control detaches it (or calls
// Notification) before destroying it.

#include "TspDataPort.h"

#include <cstdint>
#include <string>

namespace talvern::serial {

class TspBaseIO;

// A text control used as a terminal: received text is shown in it. Whether received bytes are
// shown at all (TerminalUsage) is the component's decision; the control shows what it is given.
class TspTerminalControl {
public:
    TspTerminalControl() = default;
    TspTerminalControl(const TspTerminalControl&) = delete;
    TspTerminalControl& operator=(const TspTerminalControl&) = delete;
    virtual ~TspTerminalControl() {
        if (m_component != nullptr)
            m_component->Notification(this);
    }
    // One received byte shown as one typed character.
    virtual void TypeChar(uint8_t ch) = 0;
    // A run of received bytes (no zero bytes) inserted at the caret.
    virtual void InsertText(const std::string& bytes) = 0;
    // The component no longer uses this control (another terminal was set, or the component is
    // being destroyed): from now on the control must not reach the component.
    virtual void TerminalDetached(TspBaseIO* component) { (void)component; }

    // The component that uses the control; kept by the component itself (TspBaseIO::SetTerminal).
    TspDataPort* AttachedComponent() const { return m_component; }
    void SetAttachedComponent(TspDataPort* component) { m_component = component; }

private:
    TspDataPort* m_component = nullptr;
};

// A check box showing a modem line.
class TspCheckable {
public:
    virtual ~TspCheckable() = default;
    virtual void SetChecked(bool checked) = 0;
};

} // namespace talvern::serial
