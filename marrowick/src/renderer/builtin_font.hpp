#pragma once

#include <optional>

#include "renderer/glyph.hpp"

namespace marrowick::renderer {

// Box-drawing lines, blocks, shades, quadrants, sextants and status-line
// separators drawn to the exact cell size; none for other characters.
std::optional<RasterizedGlyph> builtin_glyph(char32_t c, const Metrics& metrics, Offset<std::int8_t> font_offset,
                                             Offset<std::int8_t> glyph_offset);

}  // namespace marrowick::renderer
