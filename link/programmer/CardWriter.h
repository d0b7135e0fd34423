#pragma once
// The one card-write sequence, used by "Program", "Delete withdrawal " and "Save to card": six
// write-block frames with the card key, each followed by its pause, and the transfer window's gauge
// moving 10, 20, 30, 40, 50, 100, 0.
//
// No answer to a block is awaited. What the sequence does watch is the line itself: when the link is
// lost or a frame cannot be written while the card is being written, it stops there and tells the
// operator that the card was not written completely, instead of ending as if it had been.
//
// With verification on, the written card is then read back with the read-card command and the five
// identity bytes compared with those written. The programmer reads the identity only: the access
// blocks cannot be read back through it. A card that does not read back as written never counts as
// written; the operator is asked to lay it flat on the programmer and may write it again, a bounded
// number of times.
//
// The write runs on the main thread without holding it: each step sends what it has to and arms one
// single-shot timer for the next, so the windows paint, the gauge moves and the programmer's answers
// come into the receive buffer while the card is written. The pauses are measured from the moment a
// frame has been handed to the port, as the programmer needs them. Whoever started the write goes on
// from its completion callback; while a write runs no other can start.

#include "card/AccessBlocks.h"
#include "card/CardKey.h"
#include "card/CardWrite.h"
#include "card/IdCode.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

namespace talvern::link {

class ProgrammerLink;
struct CardWindows;

enum class WriteOutcome {
    Verified,    // written and read back as written
    Unverified,  // written with verification off
    NotVerified, // read back wrong or not at all: not a card
    CutShort,    // the link was lost or a frame could not be written
};

// Whether the card counts as made.
inline bool counts(WriteOutcome outcome) {
    return outcome == WriteOutcome::Verified || outcome == WriteOutcome::Unverified;
}

class CardWriter {
public:
    CardWriter(ProgrammerLink& link, CardWindows& windows);
    ~CardWriter();
    CardWriter(const CardWriter&) = delete;
    CardWriter& operator=(const CardWriter&) = delete;

    // Called with the outcome of every attempt, before the operator is told anything about it: the
    // card journal is written there.
    using AttemptRecorder = std::function<void(WriteOutcome)>;
    // Called once when the write is over and the operator has been told how it went.
    using Completion = std::function<void(WriteOutcome)>;

    // Starts writing the card (and reading it back when verification is on) and returns once the
    // first block is on the line; after a failed read-back the operator is asked whether to write it
    // again, at most kMaxAttempts times in all. Returns false, doing nothing, while another write
    // runs. Throws link::card::CardRangeError, before anything is sent or shown, when the identity does not
    // fit the card.
    bool writeCard(std::int64_t systemCode, std::int64_t userNumber, std::int64_t duplicateIndex,
                   const link::card::CardKey& key, const link::card::AccessBlocks& blocks, AttemptRecorder record = {},
                   Completion done = {});

    enum class State {
        Idle,
        SendingBlock,     // a write-block frame is being handed to the port
        Pausing,          // a block is on the line; the programmer is given its pause
        Settling,         // the blocks are written; the programmer's answers to them are coming in
        AwaitingReadBack, // the read-card command is out; the card's identity is awaited
        TellingOperator,  // the attempt is recorded; a message or the question "write again?" is open
    };
    State state() const { return m_state; }
    bool busy() const { return m_state != State::Idle; }

    // Ends a running write where it stands, as one cut short (the program is closing): an attempt
    // under way is recorded as such and the completion runs; the operator is neither told nor asked.
    void cutShort();

    static constexpr int kMaxAttempts = 3;

private:
    using Step = void (CardWriter::*)();

    void startAttempt();
    void sendBlock();
    void afterPause();
    void afterBlocks(bool complete);
    void settle();
    void sendReadBack();
    void awaitReadBack();
    void endAttempt(WriteOutcome outcome);
    void finish(WriteOutcome outcome);
    // Runs next after the given time, with the main thread free meanwhile.
    void waitThen(std::chrono::milliseconds wait, Step next);
    void runStep();

    ProgrammerLink& m_link;
    CardWindows& m_windows;
    QTimer m_timer;
    Step m_next = nullptr;
    State m_state = State::Idle;
    // Every finished write counts one: a question answered after the write was cut short meanwhile
    // must not resume it.
    unsigned m_finished = 0;

    // The write under way.
    link::card::CardIdentity m_identity{};
    link::card::CardKey m_key{};
    link::card::AccessBlocks m_blocks{};
    bool m_verify = false;
    AttemptRecorder m_record;
    Completion m_done;
    int m_attempt = 0;
    std::array<link::card::WriteStep, 6> m_steps{};
    std::size_t m_block = 0;
    QElapsedTimer m_clock;
    std::size_t m_seenBytes = 0;
};

// The operator's message when a write broke off.
QString incompleteWriteText();
QString incompleteWriteTitle();
// The question after a card that did not read back as written, and the message once no more tries
// are offered.
QString notVerifiedQuestion();
QString notVerifiedText();
QString notVerifiedTitle();

} // namespace talvern::link
