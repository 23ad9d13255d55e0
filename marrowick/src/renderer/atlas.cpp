#include "renderer/atlas.hpp"

#include <algorithm>

namespace marrowick::renderer {

AtlasPacker::Result AtlasPacker::insert(std::int32_t width, std::int32_t height) {
  if (width > ATLAS_SIZE || height > ATLAS_SIZE || width < 0 || height < 0) return TooLarge{};
  auto room = [&] { return row_x + width <= ATLAS_SIZE && height < ATLAS_SIZE - row_y; };
  if (!room()) {
    const std::int32_t next = row_y + row_height;
    if (ATLAS_SIZE - next <= 0) return Full{};
    row_y = next;
    row_x = 0;
    row_height = 0;
    if (!room()) return Full{};
  }
  Place p{row_x, row_y};
  row_x += width;
  row_height = std::max(row_height, height);
  return p;
}

}  // namespace marrowick::renderer
