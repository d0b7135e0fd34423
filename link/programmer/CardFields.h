#pragma once
// Values read from the tables before they go onto a card: a value that does not fit its field is
// refused (link::card::CardRangeError), never cut to fit.

#include "card/CardErrors.h"
#include "card/IdCode.h"

#include <cstdint>

namespace talvern::link {

inline std::uint32_t fitting(std::int64_t value, link::card::CardRangeError::Kind kind) {
    using Kind = link::card::CardRangeError::Kind;
    const std::int64_t max = kind == Kind::UserNumber       ? link::card::kMaxUserNumber
                             : kind == Kind::DuplicateIndex ? link::card::kMaxDuplicateIndex
                             : kind == Kind::SystemCode     ? link::card::kMaxSystemCode
                             : kind == Kind::RelayTime      ? 255
                                                            : 96;
    if (value < 0 || value > max) {
        throw link::card::CardRangeError(kind, value);
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace talvern::link
