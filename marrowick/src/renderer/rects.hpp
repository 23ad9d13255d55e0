#pragma once

#include <map>
#include <vector>

#include "display/content.hpp"
#include "renderer/glyph.hpp"

namespace marrowick::renderer {

using display::RenderRect;

enum class RectKind : std::uint8_t { Normal, Undercurl, Dotted, Dashed };

struct KindedRect {
  RenderRect rect;
  RectKind kind = RectKind::Normal;
  bool operator==(const KindedRect&) const = default;
};

// Underlines and strike-outs gathered cell by cell into runs.
class RenderLines {
 public:
  void update(const display::RenderableCell& cell);
  std::vector<KindedRect> rects(const Metrics& metrics, const display::SizeInfo& size) const;

 private:
  struct Line {
    std::size_t start_line, start_col, end_line, end_col;
    display::Rgb color;
  };
  void update_flag(const display::RenderableCell& cell, marrowick_terminal::Flags flag);
  std::map<marrowick_terminal::Flags, std::vector<Line>> lines_;
};

}  // namespace marrowick::renderer
