#include "display/color.hpp"

#include <spdlog/spdlog.h>

namespace marrowick::display {

ColorList ColorList::from(const marrowick_config::Colors& colors) {
  ColorList l;
  auto& e = l.entries;
  for (std::size_t i = 0; i < 8; ++i) {
    e[i] = colors.normal[i];
    e[8 + i] = colors.bright[i];
  }
  e[256] = colors.primary.foreground;
  e[257] = colors.primary.background;
  e[267] = colors.primary.bright_foreground.value_or(colors.primary.foreground);
  e[268] = colors.primary.dim_foreground.value_or(colors.primary.foreground * 0.66f);
  if (colors.dim) {
    spdlog::trace("Using config-provided dim colors");
    for (std::size_t i = 0; i < 8; ++i) e[259 + i] = (*colors.dim)[i];
  } else {
    spdlog::trace("Deriving dim colors from normal colors");
    for (std::size_t i = 0; i < 8; ++i) e[259 + i] = colors.normal[i] * 0.66f;
  }
  auto indexed = [&](std::size_t index) -> const Rgb* {
    for (const auto& c : colors.indexed_colors) {
      if (c.index == index) return &c.color;
    }
    return nullptr;
  };
  auto step = [](std::size_t s) { return static_cast<std::uint8_t>(s == 0 ? 0 : 40 * s + 55); };
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t g = 0; g < 6; ++g) {
      for (std::size_t b = 0; b < 6; ++b) {
        std::size_t i = 16 + 36 * r + 6 * g + b;
        const Rgb* c = indexed(i);
        e[i] = c ? *c : Rgb{step(r), step(g), step(b)};
      }
    }
  }
  for (std::size_t i = 0; i < 24; ++i) {
    const Rgb* c = indexed(232 + i);
    auto v = static_cast<std::uint8_t>(10 * i + 8);
    e[232 + i] = c ? *c : Rgb{v, v, v};
  }
  e[258] = Rgb{0, 0, 0};
  return l;
}

}  // namespace marrowick::display
