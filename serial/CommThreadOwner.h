#pragma once
// What the two worker threads of an open port (CommThreads.h) need of the component that owns
// the port, and nothing more. The component implements it; the threads see only this, so they
// never reach into the component's own state.
//
// Every function here may be called from the port watcher or the message thread while the main
// thread uses the component; each says what it guards itself.

#include <cstdint>
#include <mutex>

namespace talvern::serial {

struct PortSession;

class CommThreadOwner {
public:
    // What the watcher does with output that SendData left behind, once the device takes more.
    enum class PendingOutput { None, More, Busy };

    // The port event mask asked for (TraceStates, RS-485 emulation). Any thread.
    virtual uint32_t WatchedEventMask() const = 0;
    // Whether events are handed to the main thread (UseMainThread). Any thread.
    virtual bool DeliversOnMainThread() const = 0;
    // Whether the component's port is open. Any thread.
    virtual bool PortIsOpen() const = 0;
    // The lock that guards the handle: the watcher holds it while it changes what it watches on
    // the device, so that it never touches a descriptor that was closed (or reused) meanwhile.
    virtual std::recursive_mutex& PortLock() const = 0;
    // Under PortLock: whether the open port is still the one the session of that generation
    // serves (a close or a reopen ends a session).
    virtual bool SessionIsCurrent(uint64_t generation) const = 0;
    // The watcher found the device gone: the port is closed on the watcher's thread, unless a
    // close or a reopen came first.
    virtual void ShutdownAfterDeviceLoss(uint64_t generation) = 0;
    // The watcher writes out what SendData left, as the device makes room.
    virtual PendingOutput WritePendingOutput() = 0;
    // Runs one port event (mask as the watcher saw it) for the session that posted it, on the
    // calling thread. postMore: a received-char event for bytes still waiting is posted.
    virtual void HandlePortEvent(uint32_t mask, const PortSession* session, bool postMore) = 0;

protected:
    ~CommThreadOwner() = default;
};

} // namespace talvern::serial
