/*
 * Implements the set-up that the main-window benches share: reading a timer in milliseconds,
 * summarising a series of timings, and pointing settings at a scratch folder. It also reads the
 * site size from the command line, counts operator messages, and opens the main window unlocked.
 */
#include "MainWindowBench.h"

#include "OperatorMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <numeric>

using namespace talvern::ui;

namespace talvern::bench {

double ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

void Figures::print(const char* what, int labelWidth) const {
    if (samples.empty()) {
        return;
    }
    // Sorts a copy, so the samples keep the order they were taken in. The p99 index is
    // size·99/100, capped at the last: 50 samples give index 49, the maximum.
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
    std::printf("%-*s n=%zu  mean %.2f ms  median %.2f ms  p99 %.2f ms  max %.2f ms\n", labelWidth, what, sorted.size(),
                mean, sorted[sorted.size() / 2], sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)],
                sorted.back());
}

ScratchSettings::ScratchSettings() {
    qputenv("XDG_CONFIG_HOME", m_folder.path().toUtf8());
    qputenv("HOME", m_folder.path().toUtf8());
}

MainWindowBench::MainWindowBench(int& argc, char** argv) : app(argc, argv) {
    if (argc > 1) {
        size.users = std::atoi(argv[1]);
    }
    if (argc > 2) {
        size.groups = std::atoi(argv[2]);
    }
    // Captures this; the bench cannot be copied, so the pointer keeps naming the counter it
    // increments.
    OperatorMessages::setRecorder([this](const OperatorMessage& message) {
        ++messages;
        std::fprintf(stderr, "message: %s (%s)\n", qPrintable(message.text), qPrintable(message.title));
    });
}

std::unique_ptr<Program> openUnlockedMainWindow() {
    std::unique_ptr<Program> program = createProgram();
    TForm1& form = *program->Form1;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the main window was not shown\n");
        return nullptr;
    }
    control<QLineEdit>(form, "Edit5")->setText(QStringLiteral("9"));
    form.BitBtn1Click();
    // Handles the events the unlock posted before returning, so the caller's next timing does not
    // include them.
    QApplication::processEvents();
    return program;
}

} // namespace talvern::bench
