#pragma once

#include <cstdint>
#include <variant>

namespace marrowick::renderer {

// Where a glyph lives in a texture and where it sits in its cell.
struct Glyph {
  std::uint32_t texture_id = 0;
  bool colored = false;
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  float uv_bottom = 0;
  float uv_left = 0;
  float uv_width = 0;
  float uv_height = 0;
  bool operator==(const Glyph&) const = default;
};

constexpr std::int32_t ATLAS_SIZE = 1024;

// The row packer of one atlas: bitmaps go left to right in rows as tall as
// their tallest bitmap.
struct AtlasPacker {
  std::int32_t row_x = 0;
  std::int32_t row_y = 0;
  std::int32_t row_height = 0;

  struct Place {
    std::int32_t x, y;
  };
  struct Full {};
  struct TooLarge {};
  using Result = std::variant<Place, Full, TooLarge>;
  Result insert(std::int32_t width, std::int32_t height);
  void clear() { row_x = row_y = row_height = 0; }
};

}  // namespace marrowick::renderer
