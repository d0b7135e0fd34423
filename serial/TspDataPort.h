#pragma once
// What a data processor needs of the component it serves: sending, the notify list it keeps
// its entry on, letting go when the processor goes away, and the way to the main thread. The
// component (TspBaseIO) implements it, so a processor depends on this alone and not on the
// component's class.

#include "MainThreadDispatcher.h"

#include <cstdint>
#include <string>

namespace talvern::serial {

class TspBaseIO;
class TspNotifyReceiver;

class TspDataPort {
public:
    // The component itself, as the processor's hooks and the notify list name it.
    virtual TspBaseIO* Component() = 0;
    virtual void SendString(const std::string& bytes) = 0;
    virtual void SendData(const void* data, uint32_t length) = 0;
    virtual void AddNotify(TspNotifyReceiver* receiver) = 0;
    virtual void RemoveNotify(TspNotifyReceiver* receiver) = 0;
    // An attached component is being destroyed: the port drops every reference to it.
    virtual void Notification(const void* component) = 0;
    // The dispatcher to the main thread the port's events use; empty when it has none.
    virtual MainThreadDispatcher MainDispatcher() const = 0;

protected:
    ~TspDataPort() = default;
};

} // namespace talvern::serial
