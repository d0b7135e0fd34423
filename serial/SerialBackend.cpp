/*
 * Implements the backend as direct system calls. Each call turns a failure into -errno, through
 * result() or the same test written inline, so callers read errors from the return value.
 * openExclusive and closeDevice bracket a descriptor's life with flock and TIOCEXCL. The other
 * calls act on an already open descriptor and keep no state. system() hands out one shared
 * instance, built on first use.
 */
#include "SerialBackend.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace talvern::serial {
namespace {

// Wraps calls that return -1 on failure; a non-negative result, such as poll's ready count, passes
// through unchanged.
int result(int rc) {
    return rc < 0 ? -errno : rc;
}

} // namespace

int SerialBackend::openExclusive(const std::string& path) {
    int fd;
    do {
        // Only an interrupted open is retried. O_NONBLOCK keeps the open from waiting for carrier.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -errno;
    // A node that is not a terminal is refused with ENOTTY before any lock is taken.
    if (!::isatty(fd)) {
        ::close(fd);
        return -ENOTTY;
    }
    // flock keeps out every cooperating opener (another TALVERN, most terminal programs);
    // TIOCEXCL keeps out any later open() but root's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere reports EWOULDBLOCK, which becomes EBUSY, the code the header
        // gives for a device in use.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return -error;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return -error;
    }
    return fd;
}

void SerialBackend::closeDevice(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd); // an EINTR from close() still closed the descriptor on Linux: no retry
}

int SerialBackend::getAttributes(int fd, termios& tio) {
    return result(::tcgetattr(fd, &tio));
}

int SerialBackend::setAttributes(int fd, const termios& tio) {
    return result(::tcsetattr(fd, TCSANOW, &tio));
}

ssize_t SerialBackend::read(int fd, void* buffer, size_t count) {
    // EINTR and EAGAIN come back as -EINTR and -EAGAIN rather than being retried; ReadQueuedByte
    // repeats its read on -EINTR itself.
    const ssize_t n = ::read(fd, buffer, count);
    return n < 0 ? -errno : n;
}

ssize_t SerialBackend::write(int fd, const void* buffer, size_t count) {
    const ssize_t n = ::write(fd, buffer, count);
    return n < 0 ? -errno : n;
}

int SerialBackend::poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return result(::poll(fds, count, timeoutMs));
}

int SerialBackend::waitEvents(int epollFd, epoll_event* events, int maxEvents, int timeoutMs) {
    return result(::epoll_wait(epollFd, events, maxEvents, timeoutMs));
}

int SerialBackend::inputQueued(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) < 0 ? -errno : n;
}

int SerialBackend::outputQueued(int fd) {
    int n = 0;
    return ::ioctl(fd, TIOCOUTQ, &n) < 0 ? -errno : n;
}

int SerialBackend::flush(int fd, int queueSelector) {
    return result(::tcflush(fd, queueSelector));
}

int SerialBackend::modemLines(int fd) {
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) < 0 ? -errno : bits;
}

int SerialBackend::setModemLines(int fd, int bits, bool on) {
    return result(::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits));
}

int SerialBackend::errorCounters(int fd, ErrorCounters& counters) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) < 0)
        return -errno;
    counters.frame = static_cast<uint32_t>(icount.frame);
    counters.overrun = static_cast<uint32_t>(icount.overrun);
    counters.parity = static_cast<uint32_t>(icount.parity);
    counters.brk = static_cast<uint32_t>(icount.brk);
    counters.bufOverrun = static_cast<uint32_t>(icount.buf_overrun);
    return 0;
}

int SerialBackend::getRs485(int fd, serial_rs485& config) {
    return result(::ioctl(fd, TIOCGRS485, &config));
}

int SerialBackend::setRs485(int fd, const serial_rs485& config) {
    // Copied because the ioctl takes a non-const pointer.
    serial_rs485 copy = config;
    return result(::ioctl(fd, TIOCSRS485, &copy));
}

SerialBackend& SerialBackend::system() {
    static SerialBackend backend;
    return backend;
}

} // namespace talvern::serial
