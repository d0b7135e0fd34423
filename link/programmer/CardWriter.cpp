#include "programmer/CardWriter.h"

#include "programmer/CardFields.h"
#include "programmer/CardWindows.h"
#include "programmer/ProgrammerLink.h"

#include <algorithm>

namespace talvern::link {

namespace {

// How long the programmer may take to answer the read-back, and the steps the line is looked at in.
constexpr std::chrono::milliseconds kReadBackTimeout(300);
constexpr std::chrono::milliseconds kLineStep(5);
// The answers to the six blocks are in when the line has been quiet this long.
constexpr std::chrono::milliseconds kQuiet(15);
constexpr std::chrono::milliseconds kSettleLimit(200);

} // namespace

Pause exactPause() {
    return [](std::chrono::milliseconds pause) { return pause; };
}

QString incompleteWriteText() {
    return QStringLiteral("Karta nie została zapisana w całości: połączenie z programatorem zostało przerwane. "
                          "Sprawdź połączenie i zapisz kartę ponownie.");
}

QString incompleteWriteTitle() {
    return QStringLiteral("Błąd zapisu karty");
}

QString notVerifiedQuestion() {
    return QStringLiteral("Karta nie odczytuje się tak, jak została zapisana, albo programator nie odpowiada.\n"
                          "Połóż kartę płasko na programatorze i nie poruszaj nią podczas zapisu.\n"
                          "Zapisać kartę ponownie?");
}

QString notVerifiedText() {
    return QStringLiteral("Karta nie została zapisana: nie odczytuje się tak, jak została zapisana. "
                          "Połóż kartę płasko na programatorze, nie poruszaj nią i zapisz ją ponownie.");
}

QString notVerifiedTitle() {
    return QStringLiteral("Karta niesprawdzona");
}

CardWriter::CardWriter(ProgrammerLink& link, CardWindows& windows) : m_link(link), m_windows(windows) {
    // Exact to the millisecond: the programmer sees the pauses between the blocks as they are asked.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { runStep(); });
}

CardWriter::~CardWriter() {
    // The windows and tables the callbacks reach may already be gone: nothing more is called.
    m_timer.stop();
}

bool CardWriter::writeCard(std::int64_t systemCode, std::int64_t userNumber, std::int64_t duplicateIndex,
                           const link::card::CardKey& key, const link::card::AccessBlocks& blocks,
                           AttemptRecorder record, Completion done) {
    if (busy()) {
        return false;
    }
    m_identity = link::card::CardIdentity{fitting(userNumber, link::card::CardRangeError::Kind::UserNumber),
                                          fitting(systemCode, link::card::CardRangeError::Kind::SystemCode),
                                          fitting(duplicateIndex, link::card::CardRangeError::Kind::DuplicateIndex)};
    m_key = key;
    m_blocks = blocks;
    m_verify = m_windows.verifyWrites && m_windows.verifyWrites();
    m_record = std::move(record);
    m_done = std::move(done);
    m_attempt = 1;
    // A card read still under way is abandoned: its second command must not go out between blocks.
    if (m_windows.readTimer != nullptr) {
        m_windows.readTimer->stop();
    }
    try {
        startAttempt();
    } catch (...) {
        // The caller hears of it from the error; no write is left running.
        m_timer.stop();
        m_state = State::Idle;
        m_record = nullptr;
        m_done = nullptr;
        throw;
    }
    return true;
}

void CardWriter::startAttempt() {
    m_state = State::SendingBlock;
    m_steps = link::card::planCardWrite(m_identity, m_key, m_blocks);
    m_block = 0;
    m_link.clearTrace();
    m_windows.showTransfer();
    m_windows.setGauge(link::card::kGaugeAtStart);
    m_link.beginWriteWatch();
    sendBlock();
}

void CardWriter::sendBlock() {
    m_state = State::SendingBlock;
    const link::card::WriteStep& step = m_steps[m_block];
    m_link.SendFrame(step.frame);
    if (m_link.writeWatchFailed()) {
        afterBlocks(false);
        return;
    }
    m_state = State::Pausing;
    waitThen(m_windows.pause(step.pause), &CardWriter::afterPause);
}

void CardWriter::afterPause() {
    if (m_link.writeWatchFailed()) {
        afterBlocks(false);
        return;
    }
    m_windows.setGauge(m_steps[m_block].gaugeAfter);
    if (++m_block < m_steps.size()) {
        sendBlock();
    } else {
        afterBlocks(true);
    }
}

void CardWriter::afterBlocks(bool complete) {
    if (m_windows.readTimer != nullptr) {
        m_windows.readTimer->stop();
    }
    if (!complete) {
        endAttempt(WriteOutcome::CutShort);
    } else if (!m_verify) {
        endAttempt(WriteOutcome::Unverified);
    } else {
        // The programmer's answers to the blocks come in first; they must not be taken for the card's.
        m_state = State::Settling;
        m_clock.start();
        m_seenBytes = m_link.receiveBuffer().size();
        waitThen(kQuiet, &CardWriter::settle);
    }
}

void CardWriter::settle() {
    const std::size_t now = m_link.receiveBuffer().size();
    if (now != m_seenBytes && m_clock.elapsed() <= kSettleLimit.count()) {
        m_seenBytes = now;
        waitThen(kQuiet, &CardWriter::settle);
        return;
    }
    sendReadBack();
}

void CardWriter::sendReadBack() {
    m_link.clearReceiveBuffer();
    m_link.SendFrame(link::card::readCardFrame());
    if (m_link.writeWatchFailed()) {
        endAttempt(WriteOutcome::NotVerified);
        return;
    }
    m_state = State::AwaitingReadBack;
    m_clock.restart();
    waitThen(kLineStep, &CardWriter::awaitReadBack);
}

void CardWriter::awaitReadBack() {
    const link::card::Identity expected = link::card::identityBytes(m_identity);
    const link::card::Bytes& answer = m_link.receiveBuffer();
    if (answer.size() < expected.size() && m_clock.elapsed() < kReadBackTimeout.count() && !m_link.writeWatchFailed()) {
        waitThen(kLineStep, &CardWriter::awaitReadBack);
        return;
    }
    const bool same = answer.size() >= expected.size() && std::equal(expected.begin(), expected.end(), answer.begin());
    m_link.clearReceiveBuffer();
    endAttempt(same ? WriteOutcome::Verified : WriteOutcome::NotVerified);
}

void CardWriter::endAttempt(WriteOutcome outcome) {
    if (outcome == WriteOutcome::CutShort || outcome == WriteOutcome::NotVerified) {
        m_windows.setGauge(0);
    }
    m_windows.hideTransfer();
    m_state = State::TellingOperator;
    if (m_record) {
        m_record(outcome);
    }
    // The boxes below wait for the operator in their own modal loop; the program may be closed
    // meanwhile, which finishes the write. What they answer then is not acted on.
    const unsigned write = m_finished;
    switch (outcome) {
    case WriteOutcome::Verified:
    case WriteOutcome::Unverified:
        break;
    case WriteOutcome::CutShort:
        m_windows.messages.show(incompleteWriteText(), incompleteWriteTitle());
        break;
    case WriteOutcome::NotVerified:
        if (m_attempt >= kMaxAttempts) {
            m_windows.messages.show(notVerifiedText(), notVerifiedTitle());
            break;
        }
        if (m_windows.messages.ask(notVerifiedQuestion(), notVerifiedTitle(), QStringLiteral("Zapisz ponownie"),
                                   QStringLiteral("Anuluj")) &&
            write == m_finished) {
            ++m_attempt;
            startAttempt();
            return;
        }
        break;
    }
    if (write == m_finished) {
        finish(outcome);
    }
}

void CardWriter::finish(WriteOutcome outcome) {
    m_timer.stop();
    m_state = State::Idle;
    ++m_finished;
    m_record = nullptr;
    // Idle before the callback: it may start the next write.
    if (Completion done = std::exchange(m_done, nullptr)) {
        done(outcome);
    }
}

void CardWriter::cutShort() {
    switch (m_state) {
    case State::Idle:
        return;
    case State::TellingOperator:
        // The attempt is recorded already; the box still open gets no say.
        finish(WriteOutcome::CutShort);
        return;
    case State::SendingBlock:
    case State::Pausing:
    case State::Settling:
    case State::AwaitingReadBack:
        break;
    }
    m_timer.stop();
    if (m_windows.readTimer != nullptr) {
        m_windows.readTimer->stop();
    }
    m_windows.setGauge(0);
    m_windows.hideTransfer();
    if (m_record) {
        m_record(WriteOutcome::CutShort);
    }
    finish(WriteOutcome::CutShort);
}

void CardWriter::waitThen(std::chrono::milliseconds wait, Step next) {
    m_next = next;
    m_timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

void CardWriter::runStep() {
    const Step step = std::exchange(m_next, nullptr);
    if (step == nullptr || !busy()) {
        return;
    }
    try {
        (this->*step)();
    } catch (const std::exception& error) {
        // A step that fails ends the write as cut short, so that it never stays half done; what the
        // completion raised comes here too, after the write is over.
        if (busy()) {
            cutShort();
        }
        if (m_windows.messages.showError) {
            m_windows.messages.showError(error);
        }
    }
}

} // namespace talvern::link
