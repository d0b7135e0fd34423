// How long the main thread is held while a card is written, and how exactly the programmer sees the
// blocks paced. A 1 ms timer on the main thread notes every turn of its event loop; the longest gap
// between two turns, from the moment "Programuj" is pressed until the transfer window closes, is
// the longest the window could not paint or take a click (goal: one frame, 16 ms). The gaps between
// the six write-block frames are taken from the simulated programmer's own clock, as its log shows
// them, beside the pauses the write asks for (150, 150, 200, 200, 200 ms). Beside the longest gap,
// the most processor time the main thread used between two turns: on a machine shared with other
// work a gap can be a wait for a processor rather than the program's own work.
//
// Runs the real program offscreen on a demo site in a temporary folder, with the simulated
// programmer on a pseudo-terminal as COM1, with and without the read-back after the write.
//   bench_link_write_stall [rounds]
#include "E2eSite.h"

#include "TForm3.h"
#include "card/CardWrite.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace talvern;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time the calling thread has used: a gap between two turns of the event loop that
// is longer than the work done in it was spent waiting for a processor (other programs' work on a
// shared machine), not in the program.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Round {
    double longestStall = 0; // ms between two turns of the main thread's event loop
    double longestWork = 0;  // the most processor time the main thread used between two turns
    double pressToEnd = 0;   // ms from the press to the transfer window closing
    std::vector<double> frameGaps;
};

// Presses "Programuj" from inside the event loop and runs the loop until the write is over.
bool writeOneCard(e2e::Site& site, TForm1& form, std::size_t framesExpected, Round& round) {
    site.simulator->clearFrames();
    QEventLoop loop;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    Clock::time_point start;
    Clock::time_point last;
    double lastCpu = 0;
    bool pressed = false;
    bool over = false;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        if (!pressed) {
            pressed = true;
            start = last = now;
            lastCpu = threadCpuMs();
            site.press("Button4");
            return;
        }
        const double cpu = threadCpuMs();
        round.longestStall = std::max(round.longestStall, ms(now - last));
        round.longestWork = std::max(round.longestWork, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        if (site.simulator->frames().size() >= framesExpected && !form.Form3()->isVisible()) {
            round.pressToEnd = ms(now - start);
            over = true;
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    turn.start();
    loop.exec();
    if (!over) {
        return false;
    }
    const auto frames = site.simulator->frames();
    for (std::size_t at = 1; at < 6 && at < frames.size(); ++at) {
        round.frameGaps.push_back(ms(frames[at].at - frames[at - 1].at));
    }
    return round.frameGaps.size() == 5;
}

bool measure(int rounds, bool verify) {
    e2e::Site site(70000, verify);
    std::vector<e2e::User> users;
    for (int n = 1; n <= rounds + 1; ++n) {
        users.push_back({n, "User " + std::to_string(n), "Staff"});
    }
    site.addGroups({{"Staff", {1, 2, 3, 24, 96}}});
    site.addUsers(users);
    TForm1& form = site.start();
    if (!site.connect()) {
        std::fprintf(stderr, "the simulated programmer did not see the connect frame\n");
        return false;
    }
    form.Table1().first();
    std::vector<double> stalls, works, ends;
    std::vector<std::vector<double>> gaps(5);
    for (int n = 0; n < rounds; ++n) {
        Round round;
        if (!writeOneCard(site, form, verify ? 7 : 6, round)) {
            std::fprintf(stderr, "the card write did not end within 10 s\n");
            return false;
        }
        stalls.push_back(round.longestStall);
        works.push_back(round.longestWork);
        ends.push_back(round.pressToEnd);
        for (std::size_t at = 0; at < 5; ++at) {
            gaps[at].push_back(round.frameGaps[at]);
        }
    }
    std::printf("--- %s, %d cards\n", verify ? "with the read-back" : "without the read-back", rounds);
    std::printf("longest main-thread stall during a write: median %.1f ms, worst %.1f ms (goal <= 16 ms)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    std::printf("most main-thread processor time between two turns: median %.1f ms, worst %.1f ms\n", median(works),
                *std::max_element(works.begin(), works.end()));
    std::printf("press to transfer window closed: median %.1f ms\n", median(ends));
    for (std::size_t at = 0; at < 5; ++at) {
        const auto [low, high] = std::minmax_element(gaps[at].begin(), gaps[at].end());
        std::printf("block %zu -> %zu at the programmer: pause %3lld ms, median %6.1f ms (%6.1f .. %6.1f)\n", at + 1,
                    at + 2, static_cast<long long>(link::card::kBlockPauses[at].count()), median(gaps[at]), *low,
                    *high);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    return measure(rounds, false) && measure(rounds, true) ? 0 : 1;
}
