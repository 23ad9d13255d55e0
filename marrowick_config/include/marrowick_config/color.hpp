#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vte_graphics/color.hpp"

namespace marrowick_config {

using Rgb = vte_graphics::ansi::Rgb;

// "#rrggbb" or "0xrrggbb"; nothing else.
std::optional<Rgb> rgb_from_str(std::string_view text);
// "#rrggbb" in lower case.
std::string rgb_text(Rgb c);

// A colour that may follow the cell it is drawn on.
struct CellRgb {
  enum class Kind : std::uint8_t { CellForeground, CellBackground, Rgb };
  Kind kind = Kind::Rgb;
  Rgb rgb{};

  static CellRgb foreground() { return {Kind::CellForeground, {}}; }
  static CellRgb background() { return {Kind::CellBackground, {}}; }
  static CellRgb fixed(Rgb c) { return {Kind::Rgb, c}; }
  Rgb resolve(Rgb fg, Rgb bg) const {
    switch (kind) {
      case Kind::CellForeground: return fg;
      case Kind::CellBackground: return bg;
      case Kind::Rgb: return rgb;
    }
    return rgb;
  }
  bool operator==(const CellRgb&) const = default;
};
std::string cell_rgb_text(const CellRgb& c);

// Eight colours in palette order: black, red, green, yellow, blue, magenta, cyan, white.
using EightColors = std::array<Rgb, 8>;
constexpr std::array<std::string_view, 8> EIGHT_COLOR_NAMES = {"black", "red",     "green", "yellow",
                                                               "blue",  "magenta", "cyan",  "white"};

struct PrimaryColors {
  Rgb foreground{0xd8, 0xd8, 0xd8};
  Rgb background{0x18, 0x18, 0x18};
  std::optional<Rgb> bright_foreground;
  std::optional<Rgb> dim_foreground;
  bool operator==(const PrimaryColors&) const = default;
};

struct CellColorPair {
  CellRgb foreground;
  CellRgb background;
  bool operator==(const CellColorPair&) const = default;
};

struct BarColors {
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  bool operator==(const BarColors&) const = default;
};

struct IndexedColor {
  std::uint8_t index = 16;
  Rgb color{};
  bool operator==(const IndexedColor&) const = default;
};

struct Colors {
  PrimaryColors primary;
  CellColorPair cursor{CellRgb::background(), CellRgb::foreground()};
  CellColorPair vi_mode_cursor{CellRgb::background(), CellRgb::foreground()};
  CellColorPair selection{CellRgb::background(), CellRgb::foreground()};
  EightColors normal{Rgb{0x18, 0x18, 0x18}, Rgb{0xac, 0x42, 0x42}, Rgb{0x90, 0xa9, 0x59}, Rgb{0xf4, 0xbf, 0x75},
                     Rgb{0x6a, 0x9f, 0xb5}, Rgb{0xaa, 0x75, 0x9f}, Rgb{0x75, 0xb5, 0xaa}, Rgb{0xd8, 0xd8, 0xd8}};
  EightColors bright{Rgb{0x6b, 0x6b, 0x6b}, Rgb{0xc5, 0x55, 0x55}, Rgb{0xaa, 0xc4, 0x74}, Rgb{0xfe, 0xca, 0x88},
                     Rgb{0x82, 0xb8, 0xc8}, Rgb{0xc2, 0x8c, 0xb8}, Rgb{0x93, 0xd3, 0xc3}, Rgb{0xf8, 0xf8, 0xf8}};
  std::optional<EightColors> dim;
  std::vector<IndexedColor> indexed_colors;
  CellColorPair search_matches{CellRgb::fixed({0x18, 0x18, 0x18}), CellRgb::fixed({0xac, 0x42, 0x42})};
  CellColorPair search_focused_match{CellRgb::fixed({0x18, 0x18, 0x18}), CellRgb::fixed({0xf4, 0xbf, 0x75})};
  CellColorPair hints_start{CellRgb::fixed({0x18, 0x18, 0x18}), CellRgb::fixed({0xf4, 0xbf, 0x75})};
  CellColorPair hints_end{CellRgb::fixed({0x18, 0x18, 0x18}), CellRgb::fixed({0xac, 0x42, 0x42})};
  BarColors line_indicator;
  BarColors footer_bar;
  bool transparent_background_colors = false;
  bool draw_bold_text_with_bright_colors = false;
  bool operator==(const Colors&) const = default;
};

// The dim palette when none is configured: each normal colour at 66%.
EightColors derived_dim(const EightColors& normal);

}  // namespace marrowick_config
