#include "renderer/rects.hpp"

#include <cmath>

namespace marrowick::renderer {

namespace fl = marrowick_terminal::flags;

void RenderLines::update(const display::RenderableCell& cell) {
  if (cell.flags & fl::GRAPHICS) return;
  for (auto f : {fl::UNDERLINE, fl::DOUBLE_UNDERLINE, fl::STRIKEOUT, fl::UNDERCURL, fl::DOTTED_UNDERLINE,
                 fl::DASHED_UNDERLINE}) {
    update_flag(cell, f);
  }
}

void RenderLines::update_flag(const display::RenderableCell& cell, marrowick_terminal::Flags flag) {
  if (!(cell.flags & flag)) return;
  const auto color = flag == fl::STRIKEOUT ? cell.fg : cell.underline;
  const std::size_t end_col = cell.column + ((cell.flags & fl::WIDE_CHAR) ? 1 : 0);
  auto& list = lines_[flag];
  if (!list.empty()) {
    auto& last = list.back();
    if (last.color == color && last.end_line == cell.line && last.end_col + 1 == cell.column) {
      last.end_col = end_col;
      return;
    }
  }
  list.push_back({cell.line, cell.column, cell.line, end_col, color});
}

std::vector<KindedRect> RenderLines::rects(const Metrics& m, const display::SizeInfo& size) const {
  std::vector<KindedRect> out;
  auto push = [&](std::size_t line, std::size_t s, std::size_t e, float pos, float thickness, RectKind kind,
                  display::Rgb color) {
    float t = std::max(thickness, 1.0f);
    float bottom = static_cast<float>(line + 1) * size.cell_height;
    float baseline = bottom + m.descent;
    float y = std::round(baseline - pos - t / 2);
    if (y > bottom - t) y = bottom - t;
    float x = static_cast<float>(s) * size.cell_width;
    float w = static_cast<float>(e + 1) * size.cell_width - x;
    out.push_back({RenderRect{x + size.padding_x, y + size.padding_y, w, t, color, 1}, kind});
  };
  for (const auto& [flag, lines] : lines_) {
    for (const auto& l : lines) {
      // Runs across lines split at the line ends.
      std::size_t line = l.start_line, col = l.start_col;
      std::vector<std::array<std::size_t, 3>> runs;
      while (line < l.end_line) {
        runs.push_back({line, col, size.columns - 1});
        ++line;
        col = 0;
      }
      runs.push_back({line, col, l.end_col});
      for (const auto& r : runs) {
        switch (flag) {
          case fl::UNDERLINE:
            push(r[0], r[1], r[2], m.underline_position, m.underline_thickness, RectKind::Normal, l.color);
            break;
          case fl::DOUBLE_UNDERLINE:
            push(r[0], r[1], r[2], 0.25f * m.descent, m.underline_thickness, RectKind::Normal, l.color);
            push(r[0], r[1], r[2], 0.75f * m.descent, m.underline_thickness, RectKind::Normal, l.color);
            break;
          case fl::UNDERCURL:
            push(r[0], r[1], r[2], m.descent, std::fabs(m.descent), RectKind::Undercurl, l.color);
            break;
          case fl::DOTTED_UNDERLINE:
            push(r[0], r[1], r[2], m.descent, std::fabs(m.descent), RectKind::Dotted, l.color);
            break;
          case fl::DASHED_UNDERLINE:
            push(r[0], r[1], r[2], m.underline_position, m.underline_thickness, RectKind::Dashed, l.color);
            break;
          case fl::STRIKEOUT:
            push(r[0], r[1], r[2], m.strikeout_position, m.strikeout_thickness, RectKind::Normal, l.color);
            break;
          default: break;
        }
      }
    }
  }
  return out;
}

}  // namespace marrowick::renderer
