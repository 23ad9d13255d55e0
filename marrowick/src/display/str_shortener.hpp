#pragma once

#include <optional>
#include <string>

namespace marrowick::display {

enum class ShortenSide : unsigned char { Start, End };

// The text cut to a display width, with "…" where it was cut; a wide
// character counts two columns and is followed by a space.
std::u32string shorten(std::u32string_view text, std::size_t max_width, ShortenSide side,
                       std::optional<char32_t> shortener = U'\u2026');

}  // namespace marrowick::display
