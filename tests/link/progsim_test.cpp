// The simulated programmer: frame parsing, the virtual card, and the whole simulator on a real
// pseudo-terminal driven from the program's end of the line.
#include "ComPortMap.h"
#include "Control.h"
#include "FrameParser.h"
#include "PtySimulator.h"
#include "VirtualProgrammer.h"

#include "card/AccessBlocks.h"
#include "card/CardWrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace talvern;
using namespace talvern::progsim;
using link::card::Bytes;
using Kind = ParsedItem::Kind;

namespace {

// Each case feeds its chunks into one parser in order, flushes if asked, and then compares the
// whole list of reported items by kind and bytes; the name also becomes the test's name.
struct ParseCase {
    const char* name;
    std::vector<Bytes> chunks; // fed one after another
    // When true, flush() runs after the last chunk and stands for the line falling idle; the test
    // then also requires that nothing is left pending.
    bool flushAtEnd;
    std::vector<ParsedItem> expected;
};

class FrameParsing : public ::testing::TestWithParam<ParseCase> {};

// Items from every feed call are joined in order, so a frame split over several chunks must be
// reported once, by the call that completes it.
TEST_P(FrameParsing, SplitsResynchronisesAndReports) {
    FrameParser parser;
    std::vector<ParsedItem> items;
    for (const Bytes& chunk : GetParam().chunks) {
        auto out = parser.feed(chunk.data(), chunk.size());
        items.insert(items.end(), out.begin(), out.end());
    }
    if (GetParam().flushAtEnd) {
        auto out = parser.flush();
        items.insert(items.end(), out.begin(), out.end());
    }
    // Asserting the size first stops the test before the loop below could index past the end of
    // the expected list.
    ASSERT_EQ(items.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, GetParam().expected[i].kind) << i;
        EXPECT_EQ(items[i].bytes, GetParam().expected[i].bytes) << i;
    }
    // Checked only after a flush, because without one a partial frame may rightly still be
    // pending.
    EXPECT_FALSE(GetParam().flushAtEnd && parser.pending());
}

// Two complete frames, used both as input and as expected output in the cases below.
const Bytes kConnect{0x5A, 0x03, 0x07, 0x5E};
const Bytes kRead{0x5A, 0x03, 0x08, 0x51};

// The cases show how the parser recovers: after a bad checksum it reports the whole four-byte
// frame, then rescans from the byte after the first, so those three bytes come out again as
// garbage before the next good frame. A start byte followed by an impossible length is given up as
// two bytes of garbage. A plausible length holds the bytes back until flush. The lambda turns each
// case's name into the test name, for example Progsim/FrameParsing.badChecksumThenGood.
INSTANTIATE_TEST_SUITE_P(
    Progsim, FrameParsing,
    ::testing::Values(ParseCase{"whole", {kConnect}, false, {{Kind::Frame, kConnect}}},
                      ParseCase{"byteByByte", {{0x5A}, {0x03}, {0x07}, {0x5E}}, false, {{Kind::Frame, kConnect}}},
                      ParseCase{"twoInOne",
                                {{0x5A, 0x03, 0x07, 0x5E, 0x5A, 0x03, 0x08, 0x51}},
                                false,
                                {{Kind::Frame, kConnect}, {Kind::Frame, kRead}}},
                      ParseCase{"garbageFirst",
                                {{0x00, 0xFF, 0x5A, 0x03, 0x07, 0x5E}},
                                false,
                                {{Kind::Garbage, {0x00, 0xFF}}, {Kind::Frame, kConnect}}},
                      ParseCase{"badChecksumThenGood",
                                {{0x5A, 0x03, 0x07, 0x00, 0x5A, 0x03, 0x08, 0x51}},
                                false,
                                {{Kind::BadChecksum, {0x5A, 0x03, 0x07, 0x00}},
                                 {Kind::Garbage, {0x03, 0x07, 0x00}},
                                 {Kind::Frame, kRead}}},
                      ParseCase{"strayStartByteBeforeFrame",
                                {{0x5A, 0x5A, 0x03, 0x07, 0x5E}},
                                false,
                                {{Kind::Garbage, {0x5A}}, {Kind::Frame, kConnect}}},
                      ParseCase{"impossibleLength",
                                {{0x5A, 0x01, 0x5A, 0x03, 0x08, 0x51}},
                                false,
                                {{Kind::Garbage, {0x5A, 0x01}}, {Kind::Frame, kRead}}},
                      // A stray start byte with a plausible length swallows a real frame until the line falls idle.
                      ParseCase{"idleGivesUpPartialFrame",
                                {{0x5A, 0x0D}, kConnect},
                                true,
                                {{Kind::Garbage, {0x5A, 0x0D}}, {Kind::Frame, kConnect}}},
                      ParseCase{"idleWithNothing", {{0x11}}, true, {{Kind::Garbage, {0x11}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Grants readers 0 and 23. describeCard prints them one-based, which is why DescribesTheCard
// expects "readers: 1 24".
link::card::CardImage userCard(link::card::CardIdentity id) {
    link::card::ReaderAccess access;
    access.set(0);
    access.set(23);
    return link::card::cardImage(id, link::card::accessBlocks(access));
}

// A plan written with the right key is acknowledged step by step and leaves exactly the planned
// image. A plan under another key is refused at its first frame, and the stored card stays as it
// was.
TEST(VirtualProgrammer, StoresBlocksWithTheRightKeyOnly) {
    VirtualProgrammer programmer;
    programmer.placeBlankCard();
    // The identity is given as user, system code, duplicate; DescribesTheCard shows the same
    // order.
    const auto steps = link::card::planCardWrite({300, 70000, 2}, link::card::kCardKey, link::card::noAccessBlocks());
    for (const auto& step : steps) {
        EXPECT_EQ(programmer.handle(step.frame).answer, Bytes{kAck});
    }
    EXPECT_EQ(programmer.card(), link::card::cardImage({300, 70000, 2}, link::card::noAccessBlocks()));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(programmer.handle(link::card::readCardFrame()).answer, (Bytes{0x01, 0x2C, 0x11, 0x70, 0x12}));

    const link::card::CardKey wrongKey{1, 2, 3, 4};
    const auto foreign = link::card::planCardWrite({1, 1, 0}, wrongKey, link::card::noAccessBlocks());
    // Only the first frame of the foreign plan is sent, so the refusal comes before any block
    // could be written.
    EXPECT_EQ(programmer.handle(foreign[0].frame).answer, Bytes{kNak});
    EXPECT_EQ(programmer.card(), link::card::cardImage({300, 70000, 2}, link::card::noAccessBlocks()));
}

// Each answer depends on what lies on the programmer; the test walks from no card, to a blank
// card, to a damaged card, to an unknown command.
TEST(VirtualProgrammer, AnswersConnectDisconnectAndShortAnswers) {
    VirtualProgrammer programmer;
    EXPECT_EQ(programmer.handle(link::card::connectFrame()).answer, Bytes{kAck});
    EXPECT_EQ(programmer.handle(link::card::disconnectFrame()).answer, Bytes{kAck});
    EXPECT_EQ(programmer.handle(link::card::readCardFrame()).answer, Bytes{kNak}); // no card
    const auto steps = link::card::planCardWrite({5, 5, 0}, link::card::kCardKey, link::card::noAccessBlocks());
    EXPECT_EQ(programmer.handle(steps[0].frame).answer, Bytes{kNak}); // no card to write
    programmer.placeBlankCard();
    EXPECT_EQ(programmer.handle(link::card::readCardFrame()).answer, Bytes{kNak}); // blank: does not decode
    link::card::CardImage damaged = userCard({7, 70000, 0});
    // Apart from this one bit, the image is a valid user card, so the NAK that follows comes only
    // from the parity check on reading.
    damaged[1][3] ^= 0x02; // a column-parity bit
    programmer.placeCard(damaged);
    EXPECT_EQ(programmer.handle(link::card::readCardFrame()).answer, Bytes{kNak});
    // The checksum is made valid so the frame is not rejected as damaged; a command the programmer
    // has no answer for gets an empty answer, not a NAK.
    EXPECT_TRUE(programmer.handle(link::card::AppendChecksum({0x5A, 0x03, 0x33})).answer.empty());
}

TEST(VirtualProgrammer, DescribesTheCard) {
    EXPECT_EQ(describeCard(std::nullopt), "no card");
    const std::string text = describeCard(userCard({42, 70000, 2}));
    EXPECT_NE(text.find("user 42, system code 70000, duplicate 2"), std::string::npos) << text;
    EXPECT_NE(text.find("readers: 1 24"), std::string::npos) << text;
    // A value-initialised image is what "place" stores as a blank card, and it is described as not
    // decoding.
    EXPECT_NE(describeCard(link::card::CardImage{}).find("does not decode"), std::string::npos);
}

// The program's end of the line, opened as the serial component opens a port.
class ProgramEnd {
public:
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. Raw mode
    // turns off echo and the CR and NL translation of the line discipline, so frame bytes pass
    // unchanged both ways.
    explicit ProgramEnd(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << path;
        termios raw{};
        ::tcgetattr(m_fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_fd, TCSANOW, &raw);
    }
    ~ProgramEnd() { ::close(m_fd); }
    // A frame must go out in a single write call; a short write fails the test.
    void write(const Bytes& bytes) { ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Returns errno instead of failing, so the hang-up test can check that the write was refused
    // with EIO.
    int tryWrite(const Bytes& bytes) { return ::write(m_fd, bytes.data(), bytes.size()) < 0 ? errno : 0; }
    // Reads until count bytes arrived or the line stays quiet for the given time.
    Bytes read(std::size_t count, int quietMs = 2000) {
        Bytes out;
        // A result shorter than count means the line went quiet or ended; callers tell the two
        // apart with ended().
        while (out.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            // A timeout or a poll error ends the read and returns whatever has arrived so far.
            if (::poll(&p, 1, quietMs) <= 0) {
                break;
            }
            std::uint8_t b[64];
            // Never asks for more than is still missing, so bytes of a later answer stay unread
            // for the next call.
            const ssize_t n = ::read(m_fd, b, std::min(sizeof b, count - out.size()));
            // A read of zero bytes (end of file) or an error means the line is gone; it is
            // recorded instead of polling again.
            if (n <= 0) {
                m_lastError = n < 0 ? errno : 0;
                m_ended = true;
                break;
            }
            out.insert(out.end(), b, b + n);
        }
        return out;
    }
    int lastError() const { return m_lastError; }
    bool ended() const { return m_ended; }

private:
    // Negative when open failed; the constructor's expectation reports that.
    int m_fd;
    int m_lastError = 0;
    bool m_ended = false;
};

// A fresh directory, removed with everything in it when the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "progsim-test-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the buffer itself, which is why the pattern's writable
        // data() is passed.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The program side writes real frames to the pseudo-terminal and reads the answers, while the test
// checks what the simulator stored, counted and logged.
TEST(PtySimulator, ProgramsAndReadsACardOverTheLine) {
    std::vector<std::string> log;
    std::mutex logMutex;
    SimulatorOptions options;
    // The simulator may call onLog from another thread, so every append is taken under logMutex.
    options.onLog = [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        log.push_back(line);
    };
    PtySimulator simulator(options);
    ProgramEnd program(simulator.devicePath());

    program.write(link::card::connectFrame());
    EXPECT_EQ(program.read(1), Bytes{kAck});
    for (const auto& step :
         link::card::planCardWrite({300, 70000, 2}, link::card::kCardKey, link::card::noAccessBlocks())) {
        program.write(step.frame);
    }
    // The write frames went out back to back, so their six ACKs are read in one go.
    EXPECT_EQ(program.read(6), Bytes(6, kAck));
    EXPECT_EQ(simulator.card(), link::card::cardImage({300, 70000, 2}, link::card::noAccessBlocks()));
    program.write(link::card::readCardFrame());
    EXPECT_EQ(program.read(5), (Bytes{0x01, 0x2C, 0x11, 0x70, 0x12}));
    // Eight frames: the connect frame, the six write steps and the read.
    ASSERT_TRUE(simulator.waitForFrames(8, std::chrono::seconds(2)));
    EXPECT_EQ(simulator.frames().front().bytes, link::card::connectFrame());

    // Garbage and a damaged frame are skipped; the next good frame is answered.
    program.write({0x00, 0x5A, 0x03, 0x07, 0x00, 0x13, 0x5A, 0x03, 0x09, 0x50});
    // The leading 0x00 and the 0x13 are skipped as garbage and the damaged frame is counted once.
    // Only the last good frame gets an answer, which makes it the ninth frame.
    EXPECT_EQ(program.read(1), Bytes{kAck});
    EXPECT_EQ(simulator.badChecksums(), 1u);
    ASSERT_TRUE(simulator.waitForFrames(9, std::chrono::seconds(2)));
    EXPECT_EQ(simulator.frames().back().bytes, link::card::disconnectFrame());

    simulator.removeCard();
    program.write(link::card::readCardFrame());
    // Five bytes are asked for but only the one-byte NAK comes; the 300 ms quiet time ends the
    // wait early instead of the 2 s default.
    EXPECT_EQ(program.read(5, 300), Bytes{kNak});

    // Held until the end of the test so the simulator cannot append while the log is scanned.
    std::lock_guard lock(logMutex);
    bool sawBadChecksum = false;
    for (const auto& line : log) {
        sawBadChecksum |= line.find("<- 5A 03 07 00  bad checksum, ignored") != std::string::npos;
    }
    EXPECT_TRUE(sawBadChecksum);
    // The first log line announces the device path the program has to open.
    EXPECT_NE(log.front().find("programmer ready on " + simulator.devicePath()), std::string::npos);
}

TEST(PtySimulator, PacesItsAnswersAtTheBaudRate) {
    SimulatorOptions options;
    options.baudRate = 9600; // about 1.04 ms per byte
    PtySimulator simulator(options);
    simulator.placeCard(userCard({42, 70000, 2}));
    ProgramEnd program(simulator.devicePath());
    // Timing starts before the request is written, so the bound covers the whole answer.
    const auto start = std::chrono::steady_clock::now();
    program.write(link::card::readCardFrame());
    // The bound below is 4 × 10 000 000 / 9600 ≈ 4166 µs: four byte times of ten bits, about 1.04
    // ms each. Only four are counted because the first byte may go out without waiting.
    EXPECT_EQ(program.read(5).size(), 5u);
    // Five bytes of ten bit times each cannot arrive sooner than this after the request.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(4 * 10'000'000 / 9600));
}

TEST(PtySimulator, HangUpLooksLikeAVanishedDevice) {
    PtySimulator simulator;
    ProgramEnd program(simulator.devicePath());
    simulator.hangUp();
    // The terminal is hung up: reading ends at once instead of waiting, writing fails.
    const Bytes got = program.read(1, 1000);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(program.ended());
    // Depending on the platform, reading a hung-up terminal returns end of file or fails with EIO;
    // either counts.
    EXPECT_TRUE(program.lastError() == 0 || program.lastError() == EIO) << program.lastError();
    // Writing to the hung-up terminal must fail with EIO.
    EXPECT_EQ(program.tryWrite(link::card::connectFrame()), EIO);
}

// The map file is shared: the simulator adds its own entry while it runs and afterwards restores
// or removes it. Entries of other ports are left alone.
TEST(PtySimulator, RegistersItselfInTheComPortMapWhileItRuns) {
    TempFolder folder;
    const std::string mapFile = folder.file("comports");
    { std::ofstream(mapFile) << "# adapters\nCOM2 = /dev/ttyUSB0\nCOM1 = /dev/ttyS7\n"; }
    // Built before any simulator runs, yet it sees their entries, so lookups go to the file's
    // current content.
    const serial::ComPortMap map(mapFile);
    {
        SimulatorOptions options;
        options.comPort = 1;
        options.comPortMapFile = mapFile;
        PtySimulator simulator(options);
        // While the simulator runs, COM1 resolves to its pseudo-terminal instead of /dev/ttyS7.
        EXPECT_EQ(map.resolve(1), simulator.devicePath());
        EXPECT_EQ(map.resolve(2), "/dev/ttyUSB0");
    }
    EXPECT_EQ(map.entry(1), "/dev/ttyS7"); // the entry that was there before is back
    {
        SimulatorOptions options;
        options.comPort = 3;
        options.comPortMapFile = mapFile;
        PtySimulator simulator(options);
        EXPECT_EQ(map.resolve(3), simulator.devicePath());
    }
    // A port that had no entry before the run has none after it.
    EXPECT_FALSE(map.entry(3).has_value());
    EXPECT_EQ(map.entry(2), "/dev/ttyUSB0");
    // The entry of a simulator that was killed outright names a terminal that is gone.
    map.setEntry(4, "/dev/pts/987654");
    {
        SimulatorOptions options;
        options.comPort = 4;
        options.comPortMapFile = mapFile;
        // This simulator finds a stale entry on its port; afterwards the entry is gone and is not
        // put back the way COM1's was.
        PtySimulator simulator(options);
    }
    EXPECT_FALSE(map.entry(4).has_value());
}

TEST(Control, CommandsPlaceShowAndRemoveCards) {
    SimulatorOptions options;
    // Without the blank card the simulator starts empty, so "show" reports "no card".
    options.blankCard = false;
    PtySimulator simulator(options);
    EXPECT_EQ(runCommand(simulator, "show"), "no card");
    EXPECT_EQ(runCommand(simulator, "place"), "blank card placed");
    EXPECT_EQ(simulator.card(), link::card::CardImage{});
    EXPECT_NE(runCommand(simulator, "place 42 70000 2").find("user 42, system code 70000, duplicate 2"),
              std::string::npos);
    EXPECT_NE(runCommand(simulator, "place 70000 1").find("refused"), std::string::npos);
    EXPECT_NE(runCommand(simulator, "place x 1").find("not a number"), std::string::npos);
    EXPECT_NE(runCommand(simulator, "fly").find("unknown command"), std::string::npos);
    EXPECT_EQ(runCommand(simulator, "remove"), "card removed");
    EXPECT_FALSE(simulator.card().has_value());

    // The same through the control socket, as `talvern-progsim show` sends it.
    TempFolder folder;
    const std::string path = folder.file("control.sock");
    // The server thread accepts exactly one connection and serves it. join returns once that
    // connection has been served.
    const int listener = listenControlSocket(path);
    std::thread server([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        serveControlConnection(connection, simulator);
    });
    // Over the socket the reply ends with a newline, unlike the string runCommand returns.
    EXPECT_EQ(sendControlCommand(path, "place"), "blank card placed\n");
    server.join();
    ::close(listener);
    // Connecting to a socket that nobody listens on throws std::system_error.
    EXPECT_THROW(sendControlCommand(folder.file("nobody.sock"), "show"), std::system_error);
}

} // namespace
