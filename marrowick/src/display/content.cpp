#include "display/content.hpp"

#include <cmath>

namespace marrowick::display {

namespace mt = marrowick_terminal;
using vte_graphics::ansi::Color;
using vte_graphics::ansi::NamedColor;

namespace {

Rgb lookup(const mt::Term& term, const ColorList& colors, std::size_t i) {
  if (i < mt::Term::COLOR_COUNT && term.colors()[i]) return *term.colors()[i];
  return colors[i];
}

NamedColor to_bright(NamedColor n) {
  auto v = static_cast<std::uint16_t>(n);
  if (v < 8) return static_cast<NamedColor>(v + 8);
  if (n == NamedColor::Foreground) return NamedColor::BrightForeground;
  if (v >= static_cast<std::uint16_t>(NamedColor::DimBlack) && v <= static_cast<std::uint16_t>(NamedColor::DimWhite))
    return static_cast<NamedColor>(v - static_cast<std::uint16_t>(NamedColor::DimBlack));
  if (n == NamedColor::DimForeground) return NamedColor::Foreground;
  return n;
}

NamedColor to_dim(NamedColor n) {
  auto v = static_cast<std::uint16_t>(n);
  if (v < 8) return static_cast<NamedColor>(v + static_cast<std::uint16_t>(NamedColor::DimBlack));
  if (v < 16) return static_cast<NamedColor>(v - 8);
  if (n == NamedColor::Foreground) return NamedColor::DimForeground;
  if (n == NamedColor::BrightForeground) return NamedColor::Foreground;
  return n;
}

bool is_empty(const mt::Cell& cell) {
  using namespace mt::flags;
  return cell.c == U' ' && cell.bg == vte_graphics::ansi::BACKGROUND && !cell.extra &&
         (cell.flags & (INVERSE | ALL_UNDERLINES | STRIKEOUT)) == 0;
}

}  // namespace

Rgb compute_fg_rgb(const mt::Term& term, const marrowick_config::UiConfig& config, const ColorList& colors,
                   Color color, Flags flags) {
  const bool bold = flags & mt::flags::BOLD;
  const bool dim = flags & mt::flags::DIM;
  const bool bright_bold = config.colors.draw_bold_text_with_bright_colors;
  switch (color.kind) {
    case Color::Kind::Spec: return dim ? color.rgb * 0.66f : color.rgb;
    case Color::Kind::Named: {
      NamedColor n = color.named;
      if (bold && dim && n == NamedColor::Foreground && !config.colors.primary.bright_foreground) {
        return lookup(term, colors, static_cast<std::size_t>(NamedColor::DimForeground));
      }
      if (bright_bold && bold && !dim) return lookup(term, colors, static_cast<std::size_t>(to_bright(n)));
      if ((dim && !bold) || (dim && bold && !bright_bold)) {
        return lookup(term, colors, static_cast<std::size_t>(to_dim(n)));
      }
      return lookup(term, colors, static_cast<std::size_t>(n));
    }
    case Color::Kind::Indexed: {
      std::size_t i = color.index;
      if (bright_bold && bold && !dim && i < 8) return lookup(term, colors, i + 8);
      if (!bright_bold && dim && !bold) {
        if (i >= 8 && i < 16) return lookup(term, colors, i - 8);
        if (i < 8) return lookup(term, colors, 259 + i);
      }
      return lookup(term, colors, i);
    }
  }
  return {};
}

std::vector<RenderRect> cursor_rects(const RenderableCursor& c, const SizeInfo& s, float thickness) {
  const float x = static_cast<float>(c.column) * s.cell_width + s.padding_x;
  const float y = static_cast<float>(c.line) * s.cell_height + s.padding_y;
  const float w = s.cell_width * static_cast<float>(c.width);
  const float h = s.cell_height;
  float t = std::round(thickness * s.cell_width);
  if (!(t >= 1)) t = 1;
  switch (c.shape) {
    case CursorShape::Underline: return {{x, y + h - t, w, t, c.cursor_color, 1}};
    case CursorShape::Beam: return {{x, y, t, h, c.cursor_color, 1}};
    case CursorShape::HollowBlock:
      return {{x, y, w, t, c.cursor_color, 1},
              {x, y + h - t, w, t, c.cursor_color, 1},
              {x, y + t, t, h - 2 * t, c.cursor_color, 1},
              {x + w - t, y + t, t, h - 2 * t, c.cursor_color, 1}};
    case CursorShape::Block:
    case CursorShape::Hidden: return {};
  }
  return {};
}

Snapshot take_snapshot(const mt::Term& term, const marrowick_config::UiConfig& config, const ColorList& colors,
                       SnapshotInputs inputs) {
  Snapshot snap;
  const auto& grid = term.grid();
  const bool vi = term.mode() & mt::mode::VI;
  const std::size_t offset = grid.display_offset();
  snap.display_offset = offset;
  snap.foreground = lookup(term, colors, 256);
  snap.background = lookup(term, colors, 257);

  // The cursor: its point, then its shape.
  mt::Point cursor_point = vi ? term.vi_cursor().point : grid.cursor.point;
  if (cursor_point.column > 0 && (grid[cursor_point].flags & mt::flags::WIDE_CHAR_SPACER)) {
    cursor_point.column -= 1;
  }
  auto style = term.cursor_style().value_or(term.options().default_cursor_style);
  CursorShape shape = style.shape;
  if (vi) {
    if (term.options().vi_mode_cursor_style) shape = term.options().vi_mode_cursor_style->shape;
  } else if (!(term.mode() & mt::mode::SHOW_CURSOR)) {
    shape = CursorShape::Hidden;
  }
  if (shape == CursorShape::Hidden || inputs.cursor_blink_hidden || inputs.search_typing || inputs.preedit_showing) {
    shape = CursorShape::Hidden;
  } else if (!term.focused() && config.cursor.unfocused_hollow) {
    shape = CursorShape::HollowBlock;
  }
  const std::int64_t cursor_view_line = static_cast<std::int64_t>(cursor_point.line) + static_cast<std::int64_t>(offset);

  std::optional<mt::SelectionRange> selection;
  if (term.selection()) selection = term.selection()->to_range(term);

  const float opacity = config.window.opacity;
  const bool transparent = config.colors.transparent_background_colors;
  snap.cursor.shape = CursorShape::Hidden;

  const auto lines = grid.screen_lines();
  const auto columns = grid.columns();
  snap.cells.reserve(lines * columns / 4);
  for (std::size_t vl = 0; vl < lines; ++vl) {
    const mt::Line line = static_cast<mt::Line>(vl) - static_cast<mt::Line>(offset);
    const auto& row = grid[line];
    for (std::size_t col = 0; col < columns; ++col) {
      const mt::Cell& cell = row[col];
      const mt::Point point{line, col};
      const bool is_cursor = cursor_view_line == static_cast<std::int64_t>(vl) && cursor_point.column == col;
      if (!is_cursor && (is_empty(cell) || (cell.flags & mt::flags::WIDE_CHAR_SPACER))) {
        if (!selection || !selection->contains(point)) continue;
      }

      RenderableCell rc;
      rc.line = vl;
      rc.column = col;
      rc.character = cell.c;
      rc.flags = cell.flags;
      rc.fg = compute_fg_rgb(term, config, colors, cell.fg, cell.flags);
      rc.bg = cell.bg.kind == vte_graphics::ansi::Color::Kind::Spec
                  ? cell.bg.rgb
                  : lookup(term, colors,
                           cell.bg.kind == vte_graphics::ansi::Color::Kind::Indexed
                               ? cell.bg.index
                               : static_cast<std::size_t>(cell.bg.named));
      if (cell.flags & mt::flags::INVERSE) {
        std::swap(rc.fg, rc.bg);
        rc.bg_alpha = 1;
      } else if (cell.bg == vte_graphics::ansi::BACKGROUND) {
        rc.bg_alpha = 0;
      } else {
        rc.bg_alpha = transparent ? opacity : 1;
      }

      bool hinted = false;
      if (inputs.hint_matches) {
        const auto& ms = *inputs.hint_matches;
        for (std::size_t i = 0; i < ms.size(); ++i) {
          if (point < ms[i].start || ms[i].end < point) continue;
          hinted = true;
          const auto& label = (*inputs.hint_labels)[i];
          const mt::Point top{-static_cast<mt::Line>(offset), 0};
          const mt::Point start = std::max(ms[i].start, top);
          const std::int64_t pos = (static_cast<std::int64_t>(point.line) - start.line) * static_cast<std::int64_t>(columns) +
                                   static_cast<std::int64_t>(point.column) - static_cast<std::int64_t>(start.column);
          const std::size_t p = pos < 0 ? 0 : static_cast<std::size_t>(pos);
          if (p >= label.size()) {
            rc.flags |= mt::flags::UNDERLINE;
          } else {
            rc.character = label[p];
            const auto& pair = p == 0 ? config.colors.hints_start : config.colors.hints_end;
            const Rgb fg = pair.foreground.resolve(rc.fg, rc.bg), bg = pair.background.resolve(rc.fg, rc.bg);
            if (pair.background.kind != marrowick_config::CellRgb::Kind::CellBackground) rc.bg_alpha = 1;
            rc.fg = fg;
            rc.bg = bg;
          }
          break;
        }
      }
      if (!hinted && selection && selection->contains_cell(cell, point, cursor_point, shape)) {
        const auto& pair = config.colors.selection;
        Rgb fg = pair.foreground.resolve(rc.fg, rc.bg);
        Rgb bg = pair.background.resolve(rc.fg, rc.bg);
        if (pair.background.kind != marrowick_config::CellRgb::Kind::CellBackground) rc.bg_alpha = 1;
        rc.fg = fg;
        rc.bg = bg;
        if (rc.fg == rc.bg && !(cell.flags & mt::flags::HIDDEN)) {
          rc.fg = lookup(term, colors, 257);
          rc.bg = lookup(term, colors, 256);
          rc.bg_alpha = 1;
        }
      }
      if (rc.bg_alpha > 0 && transparent) rc.bg_alpha = opacity;

      auto underline = cell.underline_color();
      rc.underline = underline ? compute_fg_rgb(term, config, colors, *underline, rc.flags) : rc.fg;
      if (cell.extra) {
        auto extra = std::make_shared<RenderableCellExtra>();
        extra->zerowidth = cell.extra->zerowidth;
        extra->hyperlink = cell.extra->hyperlink;
        if (cell.extra->graphics) {
          for (const auto& piece : *cell.extra->graphics) {
            if (piece.texture()) extra->graphics.push_back({piece.texture()->id, piece.offset_x(), piece.offset_y()});
          }
        }
        rc.extra = std::move(extra);
      }

      if (is_cursor) {
        const auto& pair = vi ? config.colors.vi_mode_cursor : config.colors.cursor;
        marrowick_config::CellRgb cursor_choice = pair.background;
        if (term.colors()[258]) cursor_choice = marrowick_config::CellRgb::fixed(*term.colors()[258]);
        RenderableCursor cur;
        cur.line = vl;
        cur.column = col;
        cur.shape = shape;
        cur.width = (cell.flags & mt::flags::WIDE_CHAR) ? 2 : 1;
        const bool fixed = cursor_choice.kind == marrowick_config::CellRgb::Kind::Rgb &&
                           pair.foreground.kind == marrowick_config::CellRgb::Kind::Rgb;
        if (!fixed && rc.fg.contrast(rc.bg) < 1.5) {
          cur.cursor_color = config.colors.primary.foreground;
          cur.text_color = config.colors.primary.background;
        } else {
          cur.text_color = pair.foreground.resolve(rc.fg, rc.bg);
          cur.cursor_color = cursor_choice.resolve(rc.fg, rc.bg);
        }
        if (shape == CursorShape::Block) {
          rc.fg = cur.text_color;
          rc.bg = cur.cursor_color;
          rc.bg_alpha = 1;
        }
        snap.cursor = cur;
      }
      snap.cells.push_back(std::move(rc));
    }
  }
  return snap;
}

}  // namespace marrowick::display
