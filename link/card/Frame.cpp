/*
 * Builds the programmer's frames byte by byte and appends their XOR checksum; traceText renders
 * any frame as text for the link trace.
 */
#include "card/Frame.h"

#include <stdexcept>

namespace talvern::link::card {

// An empty frame sums to 0.
std::uint8_t frameChecksum(const Bytes& frame) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) {
        sum ^= b;
    }
    return sum;
}

Bytes AppendChecksum(Bytes frame) {
    const std::uint8_t sum = frameChecksum(frame);
    frame.push_back(sum);
    return frame;
}

namespace {
Bytes shortFrame(std::uint8_t command) {
    // L is 0x03 for the start byte, L and the command. For connect, 5A ^ 03 ^ 07 gives the
    // checksum 5E.
    return AppendChecksum({kFrameStart, 0x03, command});
}
} // namespace

Bytes connectFrame() {
    return shortFrame(kConnectCommand);
}
Bytes readCardFrame() {
    return shortFrame(kReadCardCommand);
}
Bytes disconnectFrame() {
    return shortFrame(kDisconnectCommand);
}

Bytes writeBlockFrame(const CardKey& key, const Block& data, std::uint8_t blockNumber) {
    // The check comes before any byte is built. It throws std::invalid_argument, not
    // CardRangeError.
    if (blockNumber < 1 || blockNumber > 6) {
        throw std::invalid_argument("block number outside 1..6");
    }
    // 0x0D, which is 13, counts the start byte, L, command, four key bytes, marker, four data
    // bytes and block number; the checksum makes 14.
    Bytes frame{kFrameStart, 0x0D, kWriteBlockCommand};
    frame.insert(frame.end(), key.begin(), key.end());
    frame.push_back(kWriteBlockMarker);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(blockNumber);
    return AppendChecksum(std::move(frame));
}

std::string traceText(const Bytes& frame) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Three characters per byte; an empty frame gives an empty string.
    text.reserve(frame.size() * 3);
    for (std::uint8_t b : frame) {
        text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

} // namespace talvern::link::card
