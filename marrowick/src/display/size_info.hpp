#pragma once

#include <cstddef>

#include "marrowick_terminal/term.hpp"

namespace marrowick::display {

// The window's geometry: inner size, cell size, padding and the grid they give.
struct SizeInfo {
  float width = 0;
  float height = 0;
  float cell_width = 1;
  float cell_height = 1;
  float padding_x = 0;
  float padding_y = 0;
  std::size_t screen_lines = 1;
  std::size_t columns = 2;

  static SizeInfo make(float width, float height, float cell_width, float cell_height, float padding_x,
                       float padding_y, bool dynamic_padding);
  // A copy with `reserved` fewer lines for the terminal, never fewer than one.
  SizeInfo reserve_lines(std::size_t reserved) const;
  marrowick_terminal::SizeInfo term_size() const {
    return {screen_lines, columns, cell_width, cell_height};
  }
  marrowick_terminal::WindowSize window_size() const;
  bool operator==(const SizeInfo&) const = default;
};

}  // namespace marrowick::display
