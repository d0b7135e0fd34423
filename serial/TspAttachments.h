#pragma once
// The controls the serial component can show things in: a terminal and the monitor check boxes.
// The component only refers to them. It tells a terminal when it stops using it; the owner of
// a control detaches it (or calls Notification) before destroying it.

#include <cstdint>
#include <string>

namespace talvern::serial {

class TspBaseIO;

// A text control used as a terminal: received text is shown in it. Whether received bytes are
// shown at all (TerminalUsage) is the component's decision; the control shows what it is given.
class TspTerminalControl {
public:
    virtual ~TspTerminalControl() = default;
    // One received byte shown as one typed character.
    virtual void TypeChar(uint8_t ch) = 0;
    // A run of received bytes (no zero bytes) inserted at the caret.
    virtual void InsertText(const std::string& bytes) = 0;
    // The component no longer uses this control (another terminal was set, or the component is
    // being destroyed): from now on the control must not reach the component.
    virtual void TerminalDetached(TspBaseIO* component) { (void)component; }
};

// A check box showing a modem line.
class TspCheckable {
public:
    virtual ~TspCheckable() = default;
    virtual void SetChecked(bool checked) = 0;
};

} // namespace talvern::serial
