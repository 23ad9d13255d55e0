// Cell positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korrin {

using Line = std::ptrdiff_t;
using Column = std::size_t;

struct Position {
    Line line = 0;
    Column column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
};

}  // namespace korrin
