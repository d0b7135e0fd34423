/*
 * Implements the base data processor. It keeps a notify entry on the port it serves and a user
 * entry on its log, and moves both through SetIO and SetLog. Received bytes are passed down the
 * m_next chain. Each send goes to OnSendFilter first, and a handled send restarts the time-out
 * instead of reaching the port. The time-out runs on the dispatcher given at construction or,
 * failing that, on the port's dispatcher, which is fetched each time StartTimeOut runs.
 */
#include "TspCustomDataProcessor.h"

#include "SerialError.h"

namespace talvern::serial {

TspCustomDataProcessor::TspCustomDataProcessor(MainThreadDispatcher dispatcher)
    : m_ownDispatcher(static_cast<bool>(dispatcher)), m_timer(std::move(dispatcher)) {
    // The timer stays off until StartTimeOut enables it.
    m_timer.SetEnabled(false);
    m_timer.SetOnTimer([this](TspTimer*) { TimerTick(); });
}

TspCustomDataProcessor::~TspCustomDataProcessor() {
    m_timer.SetEnabled(false);
    SetLog(nullptr);
    if (m_io != nullptr) {
        // SetIO clears m_io, so the port is kept here so that it can still be told to drop its
        // references after the notify entry is removed.
        TspDataPort* io = m_io;
        SetIO(nullptr);
        io->Notification(this);
    }
}

void TspCustomDataProcessor::SetIO(TspDataPort* io) {
    if (io == m_io)
        return;
    if (m_io != nullptr)
        m_io->RemoveNotify(this);
    // This runs on every change, attaching included, so a borrowed dispatcher never outlives the
    // port it came from.
    if (!m_ownDispatcher)
        m_timer.SetDispatcher({}); // the old component's main thread is no longer ours
    m_io = io;
    if (m_io != nullptr)
        m_io->AddNotify(this);
}

void TspCustomDataProcessor::SetLog(TspCustomLogFile* log) {
    if (log == m_log)
        return;
    if (m_log != nullptr)
        m_log->RemoveUser(this);
    m_log = log;
    if (m_log != nullptr)
        m_log->AddUser(this);
}

void TspCustomDataProcessor::LogDestroyed(TspCustomLogFile* log) {
    if (log == m_log)
        m_log = nullptr;
}

// At the end of the chain, handled is left as the caller set it.
void TspCustomDataProcessor::DoReceive(TspBaseIO* io, const uint8_t* buffer, uint32_t count, bool& handled) {
    if (m_next != nullptr)
        m_next->DoReceive(io, buffer, count, handled);
}

void TspCustomDataProcessor::DoSend(TspBaseIO*, bool&) {}

void TspCustomDataProcessor::Notify(TspBaseIO*, int code) {
    if (code == 1)
        LogLine(2, "Medium Closed");
    else if (code == 2)
        LogLine(2, "Medium Opened");
}

void TspCustomDataProcessor::SendData(const void* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0)
        return;
    try {
        bool handled = false;
        if (OnSendFilter)
            OnSendFilter(this, buffer, length, TspSendKind::Data, handled);
        // A handled send restarts the time-out with the last interval; an interval of 0 only stops
        // it. A SerialError from StartTimeOut is swallowed by the catch below.
        if (handled)
            StartTimeOut(m_timer.Interval());
        else if (m_io != nullptr)
            m_io->SendData(buffer, length);
        LogLine(2, "DoDataSend: %u bytes", length);
    } catch (...) {
    }
}

void TspCustomDataProcessor::SendString(const std::string& text) {
    if (text.empty())
        return;
    try {
        bool handled = false;
        if (OnSendFilter)
            OnSendFilter(this, text.data(), static_cast<uint32_t>(text.size()), TspSendKind::String, handled);
        if (handled)
            StartTimeOut(m_timer.Interval());
        else if (m_io != nullptr)
            m_io->SendString(text);
    } catch (...) {
    }
}

void TspCustomDataProcessor::StartTimeOut(uint32_t milliseconds) {
    m_timer.SetEnabled(false);
    // StartTimeOut(0) therefore stops the time-out and starts nothing.
    if (milliseconds == 0)
        return;
    if (!m_ownDispatcher) {
        // Taken now rather than at attaching: the application may give the component its
        // dispatcher after the processor was attached.
        MainThreadDispatcher dispatcher = m_io != nullptr ? m_io->MainDispatcher() : MainThreadDispatcher{};
        if (!dispatcher) {
            ReportFatalError(1, 0, "The time-out has no main thread to run on");
            // This is reached when OnFatalError cleared the raise; the timer stays stopped.
            return;
        }
        m_timer.SetDispatcher(std::move(dispatcher));
    }
    m_timer.SetInterval(milliseconds);
    m_timer.SetEnabled(true);
}

void TspCustomDataProcessor::TimerTick() {
    // The time-out is one-shot: DoSend runs once for each start, and its handled result is
    // dropped.
    m_timer.SetEnabled(false);
    bool handled = false;
    DoSend(IO(), handled);
}

void TspCustomDataProcessor::ReportFatalError(uint32_t ErrorCode, uint32_t Detail, const std::string& ErrorMsg) {
    bool raise = true;
    if (OnFatalError)
        OnFatalError(this, ErrorCode, Detail, ErrorMsg, raise);
    // The handler sees the error before it is logged, and the line is logged even when the handler
    // clears the raise.
    LogLine(0, "Fatal Error: %u, %u, %s", ErrorCode, Detail, ErrorMsg.c_str());
    if (raise)
        throw SerialError(ErrorMsg, ErrorCode, Detail);
}

void TspCustomDataProcessor::LogLine(int level, const char* format, ...) {
    if (m_log == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    m_log->WriteLine(level, m_logPrefix + text);
}

} // namespace talvern::serial
