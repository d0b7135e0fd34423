/*
 * Test helpers for the serial component: a raw pseudo-terminal whose far side plays the device, a
 * main loop that runs calls posted from worker threads and can service a component's doorbell
 * descriptor, a temporary folder for port maps, and counts of open descriptors and of spComm
 * threads read from /proc. attach hands the component a dispatcher that queues a call and then
 * signals an eventfd. runOne serves queued calls first; otherwise it polls the eventfd and the
 * doorbell until its deadline. pumpUntil and pumpFor repeat runOne in slices, the first until a
 * predicate holds, the second for a fixed time.
 */
#include "SerialTestSupport.h"

#include "TspCustomComm.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace talvern::serial::testing {

PtyPair::PtyPair() {
    int slave = -1;
    char name[256];
    // m_far is the master side, which the tests use as the device end. The slave's path is what
    // the component opens.
    if (::openpty(&m_far, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // The far side stays raw too, so no byte is changed on its way.
    termios tio{};
    ::tcgetattr(m_far, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_far, TCSANOW, &tio);
    ::fcntl(m_far, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_far, F_SETFL, ::fcntl(m_far, F_GETFL) | O_NONBLOCK);
    m_path = name;
    // Closing our slave before anyone else opened it would leave the master hung up; the
    // component opens its own descriptor, so ours can go once that has happened. We simply
    // keep ours until the pair ends (it takes no lock on the device).
    m_keepSlave = slave;
    ::fcntl(m_keepSlave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    if (m_far >= 0)
        ::close(m_far);
    if (m_keepSlave >= 0)
        ::close(m_keepSlave);
}

// Loops until every byte is written. When the non-blocking master is full (EAGAIN), it waits up to
// 100 ms for room and tries again. EINTR retries. Any other error, or a write of zero bytes,
// throws.
void PtyPair::write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_far, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_far, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            throw std::runtime_error("write to the far side failed");
        }
    }
}

// Returns up to count bytes, and fewer on timeout, end of file or a hard error. Each read asks
// only for what is still missing, so no extra bytes are taken from the queue. Example: count 5,
// 100 ms, two bytes arrive, so two bytes come back once the 100 ms are gone.
std::string PtyPair::read(size_t count, std::chrono::milliseconds timeout) const {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_far, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(m_far, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

// Writes 4096-byte blocks on the kept slave until no room appears for 100 ms, then restores the
// slave's flags. Nothing reads the far side meanwhile, so the queue toward it ends up full.
void PtyPair::fillTowardsFar() const {
    const int flags = ::fcntl(m_keepSlave, F_GETFL);
    ::fcntl(m_keepSlave, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(m_keepSlave, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A partial or full write is followed by another at once. Only a refused write leads to
        // the poll.
        if (n > 0)
            continue;
        // The pty moves bytes on to the far side in the background: full means no room for a while.
        pollfd p{m_keepSlave, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            break;
    }
    ::fcntl(m_keepSlave, F_SETFL, flags);
}

// Both descriptors are marked -1 so the destructor does not close them again. Closing the master
// hangs up the slave that the component has open, as ptys do.
void PtyPair::closeFar() {
    if (m_keepSlave >= 0) {
        ::close(m_keepSlave);
        m_keepSlave = -1;
    }
    if (m_far >= 0) {
        ::close(m_far);
        m_far = -1;
    }
}

std::string deliveryName(Delivery delivery) {
    return delivery == Delivery::Queued ? "Queued" : "Doorbell";
}

MainLoop::MainLoop() : m_mainThread(std::this_thread::get_id()) {
    // Non-blocking, so the drain in runOne never stalls when the counter is already zero.
    m_callsQueued = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_callsQueued < 0)
        throw std::runtime_error("eventfd failed");
}

MainLoop::~MainLoop() {
    ::close(m_callsQueued);
}

// May be called from any thread. The call is queued before the eventfd is bumped, so a loop woken
// from poll finds it.
MainThreadDispatcher MainLoop::dispatcher() {
    return [this](std::function<void()> call) {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        const uint64_t one = 1;
        while (::write(m_callsQueued, &one, sizeof one) < 0 && errno == EINTR) {
        }
    };
}

// In Doorbell mode, the component's descriptor is polled as well, and ServiceDoorbell runs
// whenever it is readable. Queued mode relies on the dispatcher alone.
void MainLoop::attach(TspCustomComm& component, Delivery delivery) {
    component.SetMainThreadDispatcher(dispatcher());
    if (delivery == Delivery::Doorbell) {
        m_doorbell = component.WatchDoorbell();
        if (m_doorbell < 0)
            throw std::runtime_error("no doorbell");
        m_doorbellOwner = &component;
    }
}

// Stops polling the doorbell. A dispatcher already handed to a component still posts to this loop.
void MainLoop::detach() {
    m_doorbellOwner = nullptr;
    m_doorbell = -1;
}

// Returns true after running one queued call or one doorbell service, and false once the deadline
// passes with nothing to do. Reading the eventfd only resets its counter; the loop then goes back
// to take the queued call.
bool MainLoop::runOne(std::chrono::steady_clock::time_point until) {
    // Like an event loop: sleeps until a call is queued or the doorbell rings, then serves one.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (!m_calls.empty()) {
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
        }
        if (call) {
            call();
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        pollfd fds[2] = {{m_callsQueued, POLLIN, 0}, {m_doorbell, POLLIN, 0}};
        // Rounded up, so a remainder of 0.4 ms polls for 1 ms instead of spinning on a zero
        // timeout.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (::poll(fds, m_doorbell >= 0 ? 2 : 1, static_cast<int>(wait)) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            while (::read(m_callsQueued, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        if (m_doorbell >= 0 && (fds[1].revents & POLLIN)) {
            m_doorbellOwner->ServiceDoorbell();
            return true;
        }
    }
}

// Each slice lasts at most 5 ms, so the predicate is checked at least that often even with no
// events. At the deadline, the predicate's last answer is returned.
bool MainLoop::pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until)
            return pred();
        runOne(std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
}

// Always runs for the whole duration, even when no work is queued.
void MainLoop::pumpFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until)
        runOne(until);
}

// Only the folder is created here. The map file's path lies in a talvern subfolder that this
// constructor does not make.
TempMap::TempMap() {
    std::string pattern = (fs::temp_directory_path() / "serial-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    m_file = m_folder + "/talvern/comports";
}

TempMap::~TempMap() {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

size_t countOpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Counts threads whose name begins with "spComm ". If /proc/self/task cannot be listed, the error
// is dropped and 0 is returned.
size_t countWorkerThreads() {
    size_t n = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("spComm ", 0) == 0)
            ++n;
    }
    return n;
}

} // namespace talvern::serial::testing
