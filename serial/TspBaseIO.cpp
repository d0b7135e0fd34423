/*
 * Implements the base serial component's attachment bookkeeping, receive routing, device list and
 * fatal-error reporting. Log, data processor and terminal are linked both ways: each setter
 * attaches the new object and releases the old one, and Notification drops a reference when the
 * attachment is destroyed first. Received bytes go from DoAfterReceive to the data processor, then
 * to the terminal if the processor did not handle them, then to OnAfterReceive. The device list is
 * filled lazily by EnumerateDevices and rebuilt on port device-change messages, with clients told
 * PortChanged.
 */
#include "TspBaseIO.h"

#include "SerialError.h"
#include "TspCustomDataProcessor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace talvern::serial {

// Numbers are handed out in registration order from 0xC000, and emplace keeps an existing entry.
// For example, the first name gets 0xC000 and a second name 0xC001; the first name registered
// again still returns 0xC000.
uint32_t RegisterMessageName(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, uint32_t> numbers;
    std::lock_guard lock(mutex);
    auto [it, added] = numbers.emplace(name, static_cast<uint32_t>(0xC000 + numbers.size()));
    return it->second;
}

uint32_t spCommMsgComEvent() {
    // The static local registers the name once per process, on the first call.
    static const uint32_t number = RegisterMessageName("spCommMsgComEvent");
    return number;
}

uint32_t spCommMsgQuitComEvent() {
    static const uint32_t number = RegisterMessageName("spCommMsgQuitComEvent");
    return number;
}

TspBaseIO::TspBaseIO() : m_logPrefix("TspBaseIO") {}

TspBaseIO::~TspBaseIO() {
    // The I/O thread is joined before the attachments are released, so it cannot reach them during
    // teardown.
    m_ioThreadTerminated = true;
    if (m_ioThread.joinable())
        m_ioThread.join();
    // Whatever outlives the component must not reach it afterwards.
    SetTerminal(nullptr);
    SetDataProcessor(nullptr);
    SetLog(nullptr);
}

void TspBaseIO::SetLog(TspCustomLogFile* log) {
    if (log == m_log)
        return;
    // The old log is released before the new one is attached, so it stops calling LogDestroyed on
    // this component. Passing the same log returns early and so never registers twice.
    if (m_log != nullptr)
        m_log->RemoveUser(this);
    m_log = log;
    if (m_log != nullptr)
        m_log->AddUser(this);
}

void TspBaseIO::LogDestroyed(TspCustomLogFile* log) {
    // Only the current log is cleared, and there is no RemoveUser call because that log is going
    // away.
    if (log == m_log)
        m_log = nullptr;
}

void TspBaseIO::SetTerminal(TspTerminalControl* terminal) {
    if (terminal == m_terminal)
        return;
    TspTerminalControl* previous = m_terminal;
    m_terminal = terminal;
    // The new terminal is attached first. The previous one loses its back pointer before
    // TerminalDetached, so its handler already sees itself detached.
    if (m_terminal != nullptr)
        m_terminal->SetAttachedComponent(this);
    if (previous != nullptr) {
        previous->SetAttachedComponent(nullptr);
        previous->TerminalDetached(this);
    }
}

bool TspBaseIO::IsOpen() const {
    return Handle() != INVALID_HANDLE_VALUE;
}

THandle TspBaseIO::CreateHandle() {
    return INVALID_HANDLE_VALUE;
}

void TspBaseIO::ReleaseHandle(THandle handle) {
    if (handle != INVALID_HANDLE_VALUE)
        ::close(handle);
}

bool TspBaseIO::HasReceiver() const {
    return m_terminal != nullptr || static_cast<bool>(OnAfterReceive) || m_dataProcessor != nullptr;
}

void TspBaseIO::OpenPort() {
    m_handle = CreateHandle();
}

void TspBaseIO::ClosePort() {
    // The exchange makes closing happen once: only the caller that receives a valid handle
    // releases it and fires OnClose.
    const THandle handle = m_handle.exchange(INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    ReleaseHandle(handle);
    FireOnClose();
}

void TspBaseIO::StartThreads() {
    if (m_ioThread.joinable())
        return;
    // The stop flag is cleared before the start, so the new thread never sees a stop left over
    // from an earlier run.
    m_ioThreadTerminated = false;
    m_ioThread = std::thread([this] { ThreadExecute(); });
}

void TspBaseIO::StopThreads() {
    m_ioThreadTerminated = true;
    // Joining is skipped when called on the I/O thread itself, because a thread cannot join
    // itself.
    if (m_ioThread.joinable() && m_ioThread.get_id() != std::this_thread::get_id())
        m_ioThread.join();
}

void TspBaseIO::ThreadExecute() {}

void TspBaseIO::ReportFatalError(uint32_t ErrorCode, uint32_t Detail, const std::string& ErrorMsg, bool ShowOnly) {
    // The handler may clear raiseException. The log line is written either way, and while loading
    // nothing is raised or shown.
    bool raiseException = true;
    if (OnFatalError)
        OnFatalError(this, ErrorCode, Detail, ErrorMsg, raiseException);
    LogLine(0, "Fatal Error: %u, %u, %s", ErrorCode, Detail, ErrorMsg.c_str());
    if (!raiseException || m_loading)
        return;
    if (ShowOnly)
        ShowError(ErrorMsg);
    else
        throw SerialError(ErrorMsg, ErrorCode, Detail);
}

void TspBaseIO::NotifyClients(int code) {
    // The data processor is on the list too: SetDataProcessor added it.
    m_notifyList.NotifyClients(this, code);
}

// The processor sees the bytes first. Setting handled keeps them out of the terminal, but
// OnAfterReceive still fires. The result is always false.
bool TspBaseIO::DoAfterReceive(const uint8_t* Buffer, uint32_t Count) {
    bool handled = false;
    if (m_dataProcessor != nullptr)
        m_dataProcessor->DoReceive(this, Buffer, Count, handled);
    if (m_terminal != nullptr && !handled)
        TerminalOutput(Buffer, Count);
    if (OnAfterReceive)
        OnAfterReceive(this, Buffer, Count);
    return false;
}

bool TspBaseIO::DoAfterSend() {
    bool handled = false;
    if (m_dataProcessor != nullptr)
        m_dataProcessor->DoSend(this, handled);
    // The processor's handled flag is returned; without a processor it is false.
    return handled;
}

void TspBaseIO::SelectDevice(int) {
    NotifyClients(notify::PortChanged);
}

void TspBaseIO::AddDevice(const TspDeviceRecord& device) {
    m_devices.push_back(device);
    // The index equals the record's position when added and stays valid until ClearDevices.
    m_devices.back().ListIndex = static_cast<int32_t>(m_devices.size() - 1);
    m_devices.back().Owner = this;
}

void TspBaseIO::ClearDevices() {
    m_devices.clear();
}

void TspBaseIO::TerminalOutput(const uint8_t* Buffer, uint32_t Count) {
    // Only tuReceive and tuBoth make the terminal an output window: decided here, so that no
    // terminal control has to know the rule.
    const bool outputWindow = m_terminalUsage == TTerminalUsage::tuReceive || m_terminalUsage == TTerminalUsage::tuBoth;
    if (m_terminal == nullptr || !outputWindow || Count == 0)
        return;
    // A single byte, a zero byte included, goes through TypeChar.
    if (Count == 1) {
        m_terminal->TypeChar(Buffer[0]);
        return;
    }
    // Zero bytes split the text and are not shown themselves.
    uint32_t start = 0;
    // The loop runs up to i == Count to flush the last run, and the short-circuit means
    // Buffer[Count] is never read. Example: "ab\0cd" inserts "ab" at i=2 and "cd" at i=5. Leading
    // or repeated zeros give empty runs, which the i > start test skips.
    for (uint32_t i = 0; i <= Count; ++i) {
        if (i == Count || Buffer[i] == 0) {
            if (i > start)
                m_terminal->InsertText(std::string(reinterpret_cast<const char*>(Buffer + start), i - start));
            start = i + 1;
        }
    }
}

void TspBaseIO::RefreshDevices() {
    ClearDevices();
    // The list was just cleared, so this call only enumerates again.
    GetDevices(nullptr);
    NotifyClients(notify::PortChanged);
}

void TspBaseIO::AddNotify(TspNotifyReceiver* receiver) {
    m_notifyList.Add(receiver);
}

void TspBaseIO::RemoveNotify(TspNotifyReceiver* receiver) {
    m_notifyList.Remove(receiver);
}

void TspBaseIO::GetDevices(std::vector<std::string>* names) {
    // The list is enumerated only when empty; later calls reuse it until ClearDevices or
    // RefreshDevices empties it.
    if (m_devices.empty())
        EnumerateDevices();
    if (names == nullptr)
        return;
    names->clear();
    for (const auto& device : m_devices)
        names->push_back(device.FriendlyName);
}

TMessage DeviceChangeMessage(const TDeviceChangeMessage& change) {
    TMessage message;
    message.Msg = WM_DEVICECHANGE;
    switch (change.Kind) {
    case TDeviceChangeKind::Arrival:
        message.WParam = DBT_DEVICEARRIVAL;
        break;
    case TDeviceChangeKind::Removal:
        message.WParam = DBT_DEVICEREMOVECOMPLETE;
        break;
    case TDeviceChangeKind::NodesChanged:
        message.WParam = DBT_DEVNODES_CHANGED;
        break;
    }
    // A device whose subsystem is not "tty" gets LParam 0, so HandleDeviceChange ignores its
    // arrival or removal, while NodesChanged refreshes whatever the LParam.
    message.LParam = change.Subsystem == "tty" ? DBT_DEVTYP_PORT : 0;
    return message;
}

bool TspBaseIO::HandleDeviceChange(const TMessage& message) {
    // Only port events rebuild the list; a disk or a mouse coming and going changes nothing.
    if (message.Msg != WM_DEVICECHANGE)
        return false;
    const bool nodesChanged = message.WParam == DBT_DEVNODES_CHANGED;
    const bool portEvent = (message.WParam == DBT_DEVICEARRIVAL || message.WParam == DBT_DEVICEREMOVECOMPLETE) &&
                           message.LParam == DBT_DEVTYP_PORT;
    if (!nodesChanged && !portEvent)
        return false;
    RefreshDevices();
    return true;
}

void TspBaseIO::SetDataProcessor(TspCustomDataProcessor* processor) {
    if (processor == m_dataProcessor)
        return;
    TspCustomDataProcessor* previous = m_dataProcessor;
    m_dataProcessor = processor;
    // The previous processor is released only if it still points here, so a processor that has
    // since been attached elsewhere is left alone.
    if (previous != nullptr && previous->IO() == this)
        previous->SetIO(nullptr);
    if (processor != nullptr)
        processor->SetIO(this);
}

void TspBaseIO::Loaded() {
    m_loading = false;
}

void TspBaseIO::Notification(const void* component) {
    // Each attachment is checked separately. The log goes through SetLog, which calls RemoveUser.
    // The terminal is not sent TerminalDetached because it is being destroyed.
    if (component == m_log)
        SetLog(nullptr);
    if (component == m_dataProcessor)
        m_dataProcessor = nullptr;
    if (component == m_terminal) {
        m_terminal->SetAttachedComponent(nullptr); // being destroyed: not told TerminalDetached
        m_terminal = nullptr;
    }
    m_notifyList.RemoveObject(component);
}

void TspBaseIO::LogLine(int level, const char* format, ...) {
    if (m_log == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    // An empty formatted text writes an empty line without the prefix.
    if (text.empty())
        m_log->WriteEmpty();
    else
        m_log->WriteLine(level, m_logPrefix + text);
}

void TspBaseIO::ShowError(const std::string& text) const {
    // Without a display set, the text goes to standard error.
    if (m_errorDisplay)
        m_errorDisplay(text);
    else
        std::cerr << text << std::endl;
}

void TspBaseIO::FireOnClose() {
    // A failing close handler must not stop the close.
    try {
        // Exceptions from OnClose are swallowed so that ClosePort and the device-loss close always
        // finish.
        if (OnClose)
            OnClose(this);
    } catch (...) {
    }
}

} // namespace talvern::serial
