/*
 * Reads and writes 16- and 32-bit unsigned values at byte offsets in string buffers, least
 * significant byte first. get32 and put32 each work through two 16-bit halves, and put16 keeps
 * only the low 16 bits of v. Callers must make sure at + 2 or at + 4 lies within b.
 */
#pragma once
// dBASE headers keep their counts and lengths least significant byte first, whatever the machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvern::db::engine::littleEndian {

inline std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t get32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(get16(b, at)) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}

inline void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

} // namespace talvern::db::engine::littleEndian
