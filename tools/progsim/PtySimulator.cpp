/*
 * Runs a VirtualProgrammer behind a pseudo-terminal. The constructor opens the pty, may register
 * its slave path as a COM port, and starts a worker thread that reads the master end, splits the
 * bytes into frames and answers through the programmer. Calls from other threads lock m_mutex
 * around the programmer, the recorded frames and the checksum count; m_changed wakes waitForFrames
 * when a frame is recorded. An eventfd stops the worker, and the destructor stops it before
 * closing descriptors and restoring the map entry it replaced.
 */
#include "PtySimulator.h"

#include "ComPortMap.h"
#include "FrameParser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace talvern::progsim {

namespace {

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
std::system_error systemError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

// UTC wall-clock time; the millisecond part is milliseconds since the epoch modulo 1000.
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Resets fd to -1, so a second close of the same descriptor, after hangUp and again in the
// destructor, does nothing.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Any unlisted rate, 19200 included, maps to B19200. For example, 4800 sets the pty to 19200,
// while send() still paces at 4800.
speed_t speedOf(unsigned baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B19200;
    }
}

} // namespace

PtySimulator::PtySimulator(SimulatorOptions options) : m_options(std::move(options)) {
    // Set before use: speedOf reads it, and send() divides by it.
    if (m_options.baudRate == 0) {
        m_options.baudRate = 19200;
    }
    if (m_options.blankCard) {
        m_programmer.placeBlankCard();
    }
    if (!m_options.logFile.empty()) {
        m_logFile = std::fopen(m_options.logFile.c_str(), "a");
        if (m_logFile == nullptr) {
            throw systemError("cannot open the log file " + m_options.logFile);
        }
    }
    // The destructor does not run for a constructor that throws, so this block releases the pty,
    // the eventfd and the log file itself before rethrowing.
    try {
        termios raw{};
        cfmakeraw(&raw);
        cfsetispeed(&raw, speedOf(m_options.baudRate));
        cfsetospeed(&raw, speedOf(m_options.baudRate));
        char name[256] = {};
        // Raw mode and the speed are applied at creation; name receives the slave path that
        // clients open.
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
            throw systemError("cannot open a pseudo-terminal");
        }
        m_devicePath = name;
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // The master is non-blocking, so reads in run() and writes in send() return EAGAIN instead
        // of stalling. stopWorker writes to this eventfd to wake the worker's poll.
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            throw systemError("cannot create an event descriptor");
        }
        // The replaced entry is kept so the destructor can put it back; if there was none, the
        // destructor removes the entry instead.
        if (m_options.comPort != 0) {
            const serial::ComPortMap map =
                m_options.comPortMapFile.empty() ? serial::ComPortMap() : serial::ComPortMap(m_options.comPortMapFile);
            m_previousEntry = map.entry(m_options.comPort);
            // A pseudo-terminal that has gone is what a simulator killed outright leaves behind: it
            // is not worth restoring.
            if (m_previousEntry && m_previousEntry->rfind("/dev/pts/", 0) == 0 &&
                ::access(m_previousEntry->c_str(), F_OK) != 0) {
                m_previousEntry.reset();
            }
            map.setEntry(m_options.comPort, m_devicePath);
            // Set only after setEntry has succeeded, so the destructor restores only a map that
            // was actually changed.
            m_registered = true;
        }
    } catch (...) {
        closeLine();
        closeFd(m_wake);
        if (m_logFile != nullptr) {
            std::fclose(m_logFile);
        }
        throw;
    }
    log("programmer ready on " + m_devicePath +
        (m_options.comPort != 0 ? " as COM" + std::to_string(m_options.comPort) : std::string()) +
        (m_options.blankCard ? ", a blank card lies on it" : ", no card"));
    // Started last, once every member the worker uses is ready; the "ready" line is logged before
    // any traffic.
    m_worker = std::thread([this] { run(); });
}

// The worker is stopped before the descriptors are closed, so no thread still reads m_master or
// logs after they go. A failure to restore the map is logged, not thrown, because this is a
// destructor.
PtySimulator::~PtySimulator() {
    stopWorker();
    closeLine();
    closeFd(m_wake);
    if (m_registered) {
        try {
            const serial::ComPortMap map =
                m_options.comPortMapFile.empty() ? serial::ComPortMap() : serial::ComPortMap(m_options.comPortMapFile);
            if (m_previousEntry) {
                map.setEntry(m_options.comPort, *m_previousEntry);
            } else {
                map.removeEntry(m_options.comPort);
            }
        } catch (const std::exception& e) {
            log(std::string("could not restore the COM-port map: ") + e.what());
        }
    }
    log("programmer stopped");
    if (m_logFile != nullptr) {
        std::fclose(m_logFile);
    }
}

// Writing 1 to the eventfd makes the worker's poll report fds[1], and run() returns. The joinable
// test lets a second call, after hangUp, skip this.
void PtySimulator::stopWorker() {
    if (m_worker.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
        m_worker.join();
    }
}

void PtySimulator::closeLine() {
    closeFd(m_master);
    closeFd(m_slave);
}

// Afterwards card operations still work, but nothing reads or answers the line.
void PtySimulator::hangUp() {
    stopWorker();
    closeLine();
    log("line hung up");
}

// describeCard takes m_mutex itself through card(), so it must run after the scoped lock is
// released; newlines become ';' to keep the log entry on one line.
void PtySimulator::placeCard(const CardImage& image) {
    {
        std::lock_guard lock(m_mutex);
        m_programmer.placeCard(image);
    }
    std::string text = describeCard();
    for (auto& c : text) {
        c = c == '\n' ? ';' : c;
    }
    log("card placed: " + text);
}

void PtySimulator::placeBlankCard() {
    {
        std::lock_guard lock(m_mutex);
        m_programmer.placeBlankCard();
    }
    log("blank card placed");
}

void PtySimulator::dropNextWriteOf(std::uint8_t block) {
    {
        std::lock_guard lock(m_mutex);
        m_programmer.dropNextWriteOf(block);
    }
    log("the next write of block " + std::to_string(block) + " will be dropped");
}

void PtySimulator::removeCard() {
    {
        std::lock_guard lock(m_mutex);
        m_programmer.removeCard();
    }
    log("card removed");
}

// Returns a copy taken under the lock, so the caller never sees the worker changing it.
std::optional<CardImage> PtySimulator::card() const {
    std::lock_guard lock(m_mutex);
    return m_programmer.card();
}

std::string PtySimulator::describeCard() const {
    return progsim::describeCard(card());
}

std::vector<ReceivedFrame> PtySimulator::frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void PtySimulator::clearFrames() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

// The predicate is checked under the lock, and the call returns false if time runs out first.
// count covers all frames since the last clearFrames, not only new ones.
bool PtySimulator::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

std::size_t PtySimulator::badChecksums() const {
    std::lock_guard lock(m_mutex);
    return m_badChecksums;
}

// The timestamp is made outside the lock; m_logMutex serialises file writes and onLog calls from
// the worker and from callers.
void PtySimulator::log(const std::string& line) {
    const std::string text = timestamp() + "  " + line;
    std::lock_guard lock(m_logMutex);
    if (m_logFile != nullptr) {
        std::fprintf(m_logFile, "%s\n", text.c_str());
        std::fflush(m_logFile);
    }
    if (m_options.onLog) {
        m_options.onLog(text);
    }
}

// The wake descriptor is checked before input, so a stop request wins over pending bytes. A read
// that returns 0 or fails otherwise falls through to the hang-up test, whose 10 ms sleep stops the
// loop from spinning.
void PtySimulator::run() {
    FrameParser parser;
    pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}};
    std::uint8_t buffer[512];
    for (;;) {
        // poll waits without limit while nothing is buffered; while a partial frame is held,
        // silence of idleFlush flushes it as garbage.
        const int timeout = parser.pending() ? static_cast<int>(m_options.idleFlush.count()) : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (ready == 0) {
            process(parser.flush(), std::chrono::steady_clock::now());
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            // The time is taken right after the read, so each frame records when the read that
            // completed it returned.
            const auto at = std::chrono::steady_clock::now();
            if (n > 0) {
                process(parser.feed(buffer, static_cast<std::size_t>(n)), at);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
        }
        // The slave end is held open here, so a hang-up means the line itself is gone.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Frames are answered in arrival order. The reply is computed and recorded under m_mutex, but the
// notify, the logging and the paced send come after the lock is released, so callers are not
// blocked for the length of a write.
void PtySimulator::process(const std::vector<ParsedItem>& items, std::chrono::steady_clock::time_point at) {
    for (const ParsedItem& item : items) {
        switch (item.kind) {
        case ParsedItem::Kind::Garbage:
            log("<-" + link::card::traceText(item.bytes) + "  garbage, skipped");
            break;
        case ParsedItem::Kind::BadChecksum: {
            {
                std::lock_guard lock(m_mutex);
                ++m_badChecksums;
            }
            log("<-" + link::card::traceText(item.bytes) + "  bad checksum, ignored");
            break;
        }
        case ParsedItem::Kind::Frame: {
            VirtualProgrammer::Reply reply;
            {
                std::lock_guard lock(m_mutex);
                reply = m_programmer.handle(item.bytes);
                m_frames.push_back({item.bytes, at});
            }
            m_changed.notify_all();
            log("<-" + link::card::traceText(item.bytes) + "  " + reply.note +
                (reply.answer.empty() ? std::string() : "  ->" + link::card::traceText(reply.answer)));
            send(reply.answer);
            break;
        }
        }
    }
}

// byteTime is ten bit times per byte, for example 10'000'000 / 19200 = 520 µs at 19200 baud. With
// pace, one byte goes per write and the deadlines build up from the start, so sleep overruns do
// not add up. Without pace, the remainder goes in one write, and a partial write resumes at i.
void PtySimulator::send(const Bytes& answer) {
    using namespace std::chrono;
    const auto byteTime = duration_cast<steady_clock::duration>(microseconds(10'000'000 / m_options.baudRate));
    auto next = steady_clock::now();
    for (std::size_t i = 0; i < answer.size();) {
        const std::size_t chunk = m_options.pace ? 1 : answer.size() - i;
        const ssize_t n = ::write(m_master, answer.data() + i, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                std::this_thread::sleep_for(milliseconds(1));
                continue;
            }
            log(std::string("write failed: ") + std::strerror(errno));
            return;
        }
        i += static_cast<std::size_t>(n);
        if (m_options.pace) {
            next += byteTime * n;
            std::this_thread::sleep_until(next);
        }
    }
}

} // namespace talvern::progsim
