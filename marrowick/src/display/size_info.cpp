#include "display/size_info.hpp"

#include <algorithm>
#include <cmath>

namespace marrowick::display {

namespace {
std::size_t cells(float space, float cell) {
  float q = space / cell;
  if (!(q > 0)) return 0;
  return static_cast<std::size_t>(std::min(q, 1e9f));
}
std::uint16_t saturate16(double v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint16_t>(std::min(v, 65535.0));
}
}  // namespace

SizeInfo SizeInfo::make(float width, float height, float cell_width, float cell_height, float padding_x,
                        float padding_y, bool dynamic_padding) {
  cell_width = std::max(cell_width, 1.0f);
  cell_height = std::max(cell_height, 1.0f);
  float px = std::floor(padding_x);
  float py = std::floor(padding_y);
  if (dynamic_padding) {
    px += std::fmod(width - 2 * px, cell_width) / 2;
    py += std::fmod(height - 2 * py, cell_height) / 2;
  }
  SizeInfo s;
  s.width = width;
  s.height = height;
  s.cell_width = cell_width;
  s.cell_height = cell_height;
  s.screen_lines = std::max<std::size_t>(cells(height - 2 * py, cell_height), 1);
  s.columns = std::max<std::size_t>(cells(width - 2 * px, cell_width), 2);
  s.padding_x = std::floor(px);
  s.padding_y = std::floor(py);
  return s;
}

SizeInfo SizeInfo::reserve_lines(std::size_t reserved) const {
  SizeInfo s = *this;
  s.screen_lines = screen_lines > reserved ? screen_lines - reserved : 1;
  s.screen_lines = std::max<std::size_t>(s.screen_lines, 1);
  return s;
}

marrowick_terminal::WindowSize SizeInfo::window_size() const {
  // Sizes beyond 16 bits saturate rather than wrap.
  return {saturate16(static_cast<double>(screen_lines)), saturate16(static_cast<double>(columns)),
          saturate16(cell_width), saturate16(cell_height)};
}

}  // namespace marrowick::display
