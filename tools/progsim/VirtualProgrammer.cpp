/*
 * Computes the programmer's answer to each frame and describes cards as text. handle() dispatches
 * on the command byte at index 2. Write-block checks length, key, marker, block number, card
 * presence and the one-shot drop, in that order, before storing four bytes. Read-card decodes the
 * ID code taken from the first two blocks. Each reply pairs the answer bytes with a note for the
 * log.
 */
#include "VirtualProgrammer.h"

#include "card/IdCode.h"

#include <algorithm>
#include <sstream>

namespace talvern::progsim {

namespace {

// The ID code is block 1's four bytes followed by block 2's; decodeIdCode may give nullopt, which
// both callers report.
std::optional<link::card::Identity> identityOf(const CardImage& image) {
    link::card::IdCode code{};
    std::copy(image[0].begin(), image[0].end(), code.begin());
    std::copy(image[1].begin(), image[1].end(), code.begin() + 4);
    return link::card::decodeIdCode(code);
}

std::string identityText(const link::card::Identity& bytes) {
    const link::card::CardIdentity id = link::card::identityFromBytes(bytes);
    return "user " + std::to_string(id.userNumber) + ", system code " + std::to_string(id.systemCode) + ", duplicate " +
           std::to_string(id.duplicateIndex);
}

} // namespace

VirtualProgrammer::Reply VirtualProgrammer::handle(const Bytes& frame) {
    // at() throws for a frame shorter than three bytes; FrameParser never emits a frame with fewer
    // than four.
    switch (frame.at(2)) {
    case link::card::kConnectCommand:
        return {{kAck}, "connect"};
    case link::card::kDisconnectCommand:
        return {{kAck}, "disconnect"};
    case link::card::kReadCardCommand:
        return readCard();
    case link::card::kWriteBlockCommand:
        return writeBlock(frame);
    default:
        return {{}, "unknown command, no answer"};
    }
}

VirtualProgrammer::Reply VirtualProgrammer::writeBlock(const Bytes& frame) {
    // Indices used below: the key is compared from index 3, the marker byte is at 7, the data is
    // at 8..11 and the block number is at 12.
    if (frame.size() != link::card::kWriteBlockFrameSize) {
        return {{kNak}, "write-block of wrong length, refused"};
    }
    if (!std::equal(m_key.begin(), m_key.end(), frame.begin() + 3)) {
        return {{kNak}, "write-block with a wrong card key, refused"};
    }
    if (frame[7] != link::card::kWriteBlockMarker) {
        return {{kNak}, "write-block without the 4C marker, refused"};
    }
    const std::uint8_t block = frame[12];
    if (block < 1 || block > 6) {
        return {{kNak}, "write-block for block " + std::to_string(block) + ", refused"};
    }
    if (!m_card) {
        return {{kNak}, "write-block " + std::to_string(block) + " with no card, refused"};
    }
    // Tested only after every refusal, so a refused write does not use up the drop. Block N is
    // stored at index N - 1; block 1 goes to index 0.
    if (m_dropBlock == block) {
        m_dropBlock.reset();
        return {{kAck}, "block " + std::to_string(block) + " acknowledged but not stored (dropped on request)"};
    }
    std::copy(frame.begin() + 8, frame.begin() + 12, (*m_card)[block - 1u].begin());
    return {{kAck}, "block " + std::to_string(block) + " stored"};
}

VirtualProgrammer::Reply VirtualProgrammer::readCard() const {
    if (!m_card) {
        return {{kNak}, "read-card: no card"};
    }
    const auto identity = identityOf(*m_card);
    if (!identity) {
        return {{kNak}, "read-card: the card's ID code does not decode"};
    }
    return {Bytes(identity->begin(), identity->end()), "read-card: " + identityText(*identity)};
}

// Blocks 3 to 6 carry reader bits, 24 readers per block in their first three bytes, most
// significant bit first, with the fourth byte a check byte. For example, block 4 (b = 1), byte i =
// 1, mask 0x20 (bit = 2) gives reader 24 + 8 + 2 + 1 = 35. User number 0 is shown as a
// configuration card, with no reader list.
std::string describeCard(const std::optional<CardImage>& image) {
    if (!image) {
        return "no card";
    }
    std::ostringstream text;
    for (std::size_t b = 0; b < 6; ++b) {
        text << "block " << b + 1 << ":" << link::card::traceText(Bytes(image->at(b).begin(), image->at(b).end()))
             << "\n";
    }
    const auto identity = identityOf(*image);
    if (!identity) {
        text << "ID code: does not decode (blank or foreign card)";
        return text.str();
    }
    text << "ID code: " << identityText(*identity);
    if (link::card::identityFromBytes(*identity).userNumber == 0) {
        text << " (configuration card)";
        return text.str();
    }
    text << "\nreaders:";
    bool any = false;
    for (std::size_t b = 0; b < 4; ++b) {
        const link::card::Block& block = image->at(2 + b);
        // A bad check byte is only noted; the block's readers are still listed.
        const bool checked = link::card::checkByte(block[0], block[1], block[2]) == block[3];
        for (std::size_t i = 0; i < 3; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                if (block[i] & (0x80 >> bit)) {
                    text << " " << 24 * b + 8 * i + static_cast<std::size_t>(bit) + 1;
                    any = true;
                }
            }
        }
        if (!checked) {
            text << " (block " << b + 3 << ": bad check byte)";
        }
    }
    if (!any) {
        text << " none";
    }
    return text.str();
}

} // namespace talvern::progsim
