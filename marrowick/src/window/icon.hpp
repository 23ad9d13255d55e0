#pragma once

#include <cstdint>
#include <vector>

namespace marrowick::window {

// The program's icon drawn at `size` x `size` pixels, 8-bit RGBA rows top to
// bottom: a dark rounded tile with a prompt on it. Drawn rather than shipped,
// so every size is sharp.
std::vector<std::uint8_t> icon_pixels(int size);

// Sizes handed to the window manager.
inline constexpr int ICON_SIZES[] = {16, 32, 64, 128};

}  // namespace marrowick::window
