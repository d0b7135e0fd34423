/*
 * Applies text commands to a running PtySimulator over a Unix stream socket. runCommand splits a
 * line into words, checks the word count and numbers, calls the simulator and returns the reply
 * text; it keeps no state of its own. The simulator side listens on a path derived from the COM
 * number, and each accepted connection carries one line in and one reply out before it is closed.
 * The client side connects to the same path, sends one line and reads until the server closes.
 */
#include "Control.h"

#include "card/AccessBlocks.h"
#include "card/CardErrors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace talvern::progsim {

namespace {

// Splits on whitespace, so runs of blanks count as one separator; an empty or all-blank line gives
// an empty vector.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Accepts only unsigned decimal that fits in 32 bits: the '-' test rejects "-1", which strtoul
// would wrap, the end test rejects "12x", and the range test rejects "4294967296" where unsigned
// long is wider. On failure value is left untouched, so a caller's default survives.
bool parseNumber(const std::string& text, std::uint32_t& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-' || v > 0xFFFFFFFFul) {
        return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

const char* kHelp = "commands: place | place USER SYSTEM [DUPLICATE] | remove | drop [BLOCK] | show | help";

// sun_path must also hold the terminator, so a path of exactly sizeof sun_path characters is
// refused; the memcpy copies size + 1 bytes to include it.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "control socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

// Dispatch depends on both the first word and the word count, so a known word with the wrong count
// gets the "unknown command" reply; help ignores extra words. A blank line returns "", and the
// client then receives just a newline.
std::string runCommand(PtySimulator& simulator, const std::string& line) {
    const auto w = words(line);
    if (w.empty()) {
        return "";
    }
    if (w[0] == "place" && w.size() == 1) {
        simulator.placeBlankCard();
        return "blank card placed";
    }
    // When DUPLICATE is omitted, id.duplicateIndex keeps whatever CardIdentity starts with; the
    // card is built with no access blocks.
    if (w[0] == "place" && (w.size() == 3 || w.size() == 4)) {
        link::card::CardIdentity id;
        if (!parseNumber(w[1], id.userNumber) || !parseNumber(w[2], id.systemCode) ||
            (w.size() == 4 && !parseNumber(w[3], id.duplicateIndex))) {
            return "not a number; usage: place USER SYSTEM [DUPLICATE]";
        }
        try {
            simulator.placeCard(link::card::cardImage(id, link::card::noAccessBlocks()));
        } catch (const link::card::CardRangeError& e) {
            return std::string("refused: ") + e.what();
        }
        return "card placed\n" + simulator.describeCard();
    }
    if (w[0] == "remove" && w.size() == 1) {
        simulator.removeCard();
        return "card removed";
    }
    if (w[0] == "drop" && (w.size() == 1 || w.size() == 2)) {
        // A bare "drop" targets block 1; parseNumber leaves this default alone only when no number
        // is given.
        std::uint32_t block = 1;
        // The range matches the card's six blocks: "drop 0" and "drop 7" are refused here before
        // they reach the simulator.
        if (w.size() == 2 && (!parseNumber(w[1], block) || block < 1 || block > 6)) {
            return "not a block number 1..6; usage: drop [BLOCK]";
        }
        simulator.dropNextWriteOf(static_cast<std::uint8_t>(block));
        return "the next write of block " + std::to_string(block) + " will be acknowledged but not stored";
    }
    if (w[0] == "show" && w.size() == 1) {
        return simulator.describeCard();
    }
    if (w[0] == "help") {
        return kHelp;
    }
    return std::string("unknown command; ") + kHelp;
}

// Server and client both call this with the same port so they meet at one path. XDG_RUNTIME_DIR is
// used only when it is absolute; otherwise the temp directory is used, with the uid in the name so
// users sharing it do not collide. For example, port 3 gives talvern-progsim-COM3.sock.
std::string controlSocketPath(unsigned port) {
    const std::string name = "talvern-progsim-COM" + std::to_string(port) + ".sock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/" + name;
    }
    return (std::filesystem::temp_directory_path() /
            ("talvern-progsim-" + std::to_string(::getuid()) + "-COM" + std::to_string(port) + ".sock"))
        .string();
}

// Any file left at path is unlinked first, so a socket left by a killed simulator does not make
// bind fail; the caller owns the returned descriptor.
int listenControlSocket(const std::string& path) {
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot listen on " + path);
    }
    return fd;
}

// Reads one byte at a time until a newline, 256 bytes, one second of silence, end of file or an
// error, then runs whatever was read. A cut-off line is therefore still executed. The send loop
// resumes after partial writes, and MSG_NOSIGNAL keeps a departed client from raising SIGPIPE.
void serveControlConnection(int connection, PtySimulator& simulator) {
    std::string line;
    char c;
    // One short line; a client that stalls is given up after a second.
    pollfd p{connection, POLLIN, 0};
    while (line.size() < 256 && ::poll(&p, 1, 1000) > 0 && ::read(connection, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    const std::string reply = runCommand(simulator, line) + "\n";
    std::size_t done = 0;
    while (done < reply.size()) {
        const ssize_t n = ::send(connection, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(connection);
}

// The five-second receive timeout bounds each read, so a server that never answers ends the loop
// with whatever arrived. The send result is not checked; a failed send simply yields an empty or
// partial reply.
std::string sendControlCommand(const std::string& path, const std::string& line) {
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "no simulated programmer listens on " + path);
    }
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string request = line + "\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

} // namespace talvern::progsim
