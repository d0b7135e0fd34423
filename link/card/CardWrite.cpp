/*
 * Turns an identity and sixteen access bytes into the six four-byte blocks of a card, then into
 * six paced write steps for blocks 1 to 6 in order.
 */
#include "card/CardWrite.h"

namespace talvern::link::card {

// The code bytes C0..C3 go to block 1 and C4..C7 to block 2. Access byte 4*b+i lands in block 3+b
// at position i.
CardImage cardImage(const CardIdentity& identity, const AccessBlocks& blocks) {
    const IdCode code = EncodeIdCode(identityBytes(identity));
    CardImage image{};
    for (std::size_t i = 0; i < 4; ++i) {
        image[0][i] = code[i];
        image[1][i] = code[4 + i];
        for (std::size_t b = 0; b < 4; ++b) {
            image[2 + b][i] = blocks[4 * b + i];
        }
    }
    return image;
}

std::array<WriteStep, 6> planCardWrite(const CardIdentity& identity, const CardKey& key, const AccessBlocks& blocks) {
    const CardImage image = cardImage(identity, blocks);
    std::array<WriteStep, 6> steps;
    for (std::size_t b = 0; b < 6; ++b) {
        // Array index b is sent as block number b+1, so steps[0] writes block 1; its pause and
        // gauge value come from the same index.
        steps[b] = WriteStep{writeBlockFrame(key, image[b], static_cast<std::uint8_t>(b + 1)), kBlockPauses[b],
                             kGaugeAfterBlock[b]};
    }
    return steps;
}

} // namespace talvern::link::card
