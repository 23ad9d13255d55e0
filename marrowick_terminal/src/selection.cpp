#include "marrowick_terminal/selection.hpp"

#include <algorithm>
#include <utility>

#include "marrowick_terminal/term.hpp"

namespace marrowick_terminal {

bool Selection::is_empty() const {
  switch (kind) {
    case SelectionKind::Normal: {
      const auto [s, e] = start.point <= end.point ? std::pair{start, end} : std::pair{end, start};
      if (s == e) return true;
      return s.point.line == e.point.line && s.side == CellSide::Right && e.side == CellSide::Left &&
             e.point.column == s.point.column + 1;
    }
    case SelectionKind::Block:
      return (start.point.column == end.point.column && start.side == end.side) ||
             (end.point.column == start.point.column + 1 && start.side == CellSide::Right && end.side == CellSide::Left) ||
             (start.point.column == end.point.column + 1 && start.side == CellSide::Left && end.side == CellSide::Right);
    case SelectionKind::Semantic:
    case SelectionKind::Line:
      return false;
  }
  return false;
}

void Selection::include_all() {
  bool reversed = false;
  if (kind == SelectionKind::Block) {
    reversed = start.point.column > end.point.column ||
               (start.point.column == end.point.column && start.point.line > end.point.line);
  } else {
    reversed = start.point > end.point;
  }
  start.side = reversed ? CellSide::Right : CellSide::Left;
  end.side = reversed ? CellSide::Left : CellSide::Right;
}

std::optional<SelectionRange> Selection::to_range(const Term& term) const {
  const Grid& grid = term.grid();
  const Dimensions dims = grid.dimensions();
  SelectionAnchor s = start, e = end;
  if (s.point > e.point) std::swap(s, e);
  if (e.point.line < grid.top_line()) return std::nullopt;
  s.point = clamp_point(s.point, dims, ClampBoundary::History);
  e.point = clamp_point(e.point, dims, ClampBoundary::History);
  switch (kind) {
    case SelectionKind::Normal: {
      if (is_empty()) return std::nullopt;
      if (e.side == CellSide::Left && s.point != e.point) {
        if (e.point.column == 0) {
          e.point = {e.point.line - 1, grid.last_column()};
        } else {
          e.point.column -= 1;
        }
      }
      if (s.side == CellSide::Right && s.point != e.point) {
        if (s.point.column >= grid.last_column()) {
          s.point = {s.point.line + 1, 0};
        } else {
          s.point.column += 1;
        }
      }
      return SelectionRange{s.point, e.point, false};
    }
    case SelectionKind::Block: {
      if (is_empty()) return std::nullopt;
      if (s.point.column > e.point.column) {
        std::swap(s.point.column, e.point.column);
        std::swap(s.side, e.side);
      }
      if (e.side == CellSide::Left && s.point != e.point && e.point.column > 0) e.point.column -= 1;
      if (s.side == CellSide::Right && s.point != e.point) s.point.column += 1;
      return SelectionRange{s.point, e.point, true};
    }
    case SelectionKind::Semantic: {
      if (s.point == e.point) {
        if (auto match = term.bracket_search(s.point)) {
          if (*match < s.point) {
            return SelectionRange{*match, e.point, false};
          }
          return SelectionRange{s.point, *match, false};
        }
      }
      return SelectionRange{term.semantic_search_left(s.point), term.semantic_search_right(e.point), false};
    }
    case SelectionKind::Line: {
      Point a = s.point, b = e.point;
      while (a.line > grid.top_line() && (grid[a.line - 1].last().flags & flags::WRAPLINE)) a.line -= 1;
      a.column = 0;
      while (b.line + 1 < static_cast<Line>(grid.screen_lines()) && (grid[b.line].last().flags & flags::WRAPLINE)) {
        b.line += 1;
      }
      b.column = grid.last_column();
      return SelectionRange{a, b, false};
    }
  }
  return std::nullopt;
}

std::optional<Selection> Selection::rotate(const Dimensions& dims, Line top, Line bottom, std::int32_t delta) const {
  Selection out = *this;
  const bool start_first = out.start.point <= out.end.point;
  SelectionAnchor& s = start_first ? out.start : out.end;
  SelectionAnchor& e = start_first ? out.end : out.start;
  auto in_range = [&](Line l) { return (l >= top || top == 0) && l < bottom; };

  if (in_range(s.point.line)) {
    s.point.line = std::min<Line>(s.point.line - delta, dims.bottom_line());
    if (s.point.line >= bottom && e.point.line < bottom) return std::nullopt;
    if (s.point.line < top && top != 0) {
      if (kind != SelectionKind::Block) {
        s.point.column = 0;
        s.side = CellSide::Left;
      }
      s.point.line = top;
    }
  }
  if (in_range(e.point.line)) {
    e.point.line = std::min<Line>(e.point.line - delta, dims.bottom_line());
    if (e.point.line < s.point.line) return std::nullopt;
    if (e.point.line >= bottom) {
      if (kind != SelectionKind::Block) {
        e.point.column = dims.last_column();
        e.side = CellSide::Right;
      }
      e.point.line = bottom - 1;
    }
  }
  return out;
}

bool SelectionRange::contains(Point p) const {
  return start.line <= p.line && end.line >= p.line &&
         (start.column <= p.column || (start.line != p.line && !is_block)) &&
         (end.column >= p.column || (end.line != p.line && !is_block));
}

bool SelectionRange::contains_cell(const Cell& cell, Point p, Point cursor_point,
                                   vte_graphics::ansi::CursorShape shape) const {
  if (shape == vte_graphics::ansi::CursorShape::Block && cursor_point == p &&
      (p == start || p == end ||
       (is_block && ((p.line == start.line && p.column == end.column) || (p.line == end.line && p.column == start.column))))) {
    return false;
  }
  if (contains(p)) return true;
  return (cell.flags & flags::WIDE_CHAR) && contains({p.line, p.column + 1});
}

}  // namespace marrowick_terminal
