#pragma once

#include <array>

#include "marrowick_config/color.hpp"

namespace marrowick::display {

using Rgb = marrowick_config::Rgb;
constexpr std::size_t COLOR_COUNT = 269;

// The display's colour table: palette, named colours and the derived ones.
struct ColorList {
  std::array<Rgb, COLOR_COUNT> entries{};
  static ColorList from(const marrowick_config::Colors& colors);
  Rgb operator[](std::size_t i) const { return entries[i]; }
};

}  // namespace marrowick::display
