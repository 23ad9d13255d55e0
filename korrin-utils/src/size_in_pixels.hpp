// A size in pixels: the host terminal's text area or one character cell.
#pragma once

#include <cstddef>

namespace korrin {

struct SizeInPixels {
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(const SizeInPixels&, const SizeInPixels&) = default;
};

}  // namespace korrin
