/*
 * Packs a card identity into five bytes and back, and wraps those bytes into a 64-bit ID code with
 * row and column parity. identityBytes refuses values too wide for their fields, while five bytes
 * always unpack into fitting values. decodeIdCode checks the header, stop bit and every parity
 * before it gives the bytes back.
 */
#include "card/IdCode.h"

#include "card/CardErrors.h"

#include <bit>

namespace talvern::link::card {

Identity identityBytes(const CardIdentity& id) {
    if (id.userNumber > kMaxUserNumber) {
        throw CardRangeError(CardRangeError::Kind::UserNumber, id.userNumber);
    }
    if (id.systemCode > kMaxSystemCode) {
        throw CardRangeError(CardRangeError::Kind::SystemCode, id.systemCode);
    }
    if (id.duplicateIndex > kMaxDuplicateIndex) {
        throw CardRangeError(CardRangeError::Kind::DuplicateIndex, id.duplicateIndex);
    }
    // Example: user 0x1234, system 0x56789 and duplicate 3 give 12 34 67 89 53.
    return {static_cast<std::uint8_t>(id.userNumber >> 8), static_cast<std::uint8_t>(id.userNumber),
            static_cast<std::uint8_t>(id.systemCode >> 8), static_cast<std::uint8_t>(id.systemCode),
            static_cast<std::uint8_t>(((id.systemCode >> 16) << 4) | id.duplicateIndex)};
}

CardIdentity identityFromBytes(const Identity& d) {
    CardIdentity id;
    // Multiplying by 256u makes the sums unsigned.
    id.userNumber = d[0] * 256u + d[1];
    id.systemCode = d[2] * 256u + d[3] + (static_cast<std::uint32_t>(d[4] >> 4) << 16);
    id.duplicateIndex = d[4] & 0x0Fu;
    return id;
}

namespace {
std::uint8_t nibble(const Identity& id, int i) {
    const std::uint8_t byte = id[static_cast<std::size_t>(i / 2)];
    // Even i takes the high half of byte i/2 and odd i the low half, so the nibbles run D0 high,
    // D0 low, D1 high, and so on.
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}
std::uint8_t parity(std::uint8_t value) {
    return std::popcount(value) & 1;
}
} // namespace

IdCode EncodeIdCode(const Identity& identity) {
    // 9 header bits, 10 rows of 5, 4 column bits and 1 stop bit make exactly 64, so nothing is
    // shifted out. A row is the nibble and a bit that makes its count of ones even: nibble 0111
    // gives row 01111.
    std::uint64_t stream = 0x1FF; // the nine header bits
    std::uint8_t columns = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t n = nibble(identity, i);
        stream = (stream << 5) | (static_cast<std::uint64_t>(n) << 1) | parity(n);
        // XOR of all the nibbles gives each column's even-parity bit at once.
        columns ^= n;
    }
    stream = (stream << 4) | columns;
    stream <<= 1; // stop bit 0
    IdCode code{};
    for (int i = 0; i < 8; ++i) {
        // Byte 0 takes bits 63..56, so the header comes first, most significant bit first.
        code[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (56 - 8 * i));
    }
    return code;
}

std::optional<Identity> decodeIdCode(const IdCode& code) {
    std::uint64_t stream = 0;
    for (std::uint8_t b : code) {
        stream = (stream << 8) | b;
    }
    // Bits 63..55 must all be 1, and bit 0 must be 0.
    if ((stream >> 55) != 0x1FF || (stream & 1) != 0) {
        return std::nullopt;
    }
    Identity identity{};
    std::uint8_t columns = 0;
    for (int i = 0; i < 10; ++i) {
        // Row i occupies bits 54-5i down to 50-5i, just below the header.
        const auto row = static_cast<std::uint8_t>((stream >> (50 - 5 * i)) & 0x1F);
        const std::uint8_t n = row >> 1;
        if ((row & 1) != parity(n)) {
            return std::nullopt;
        }
        columns ^= n;
        auto& byte = identity[static_cast<std::size_t>(i / 2)];
        // Even i sets the high nibble and clears the low one, and odd i ORs the low nibble in, so
        // each byte is whole after two rows.
        byte = static_cast<std::uint8_t>(i % 2 == 0 ? n << 4 : byte | n);
    }
    // Bits 4..1 carry the column parity.
    if (((stream >> 1) & 0x0F) != columns) {
        return std::nullopt;
    }
    return identity;
}

} // namespace talvern::link::card
