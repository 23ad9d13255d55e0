// A range between two grid positions: the mouse selection, every search
// match and every highlight handed to the output.
#pragma once

#include <optional>
#include <utility>

#include "panes/shared_types.hpp"

namespace korrin::panes {

struct Selection {
  Position start;
  Position end;
  bool in_progress = false;
  std::optional<std::pair<Position, Position>> word_anchor;
  std::optional<Line> line_anchor;

  bool is_empty() const { return start == end; }
  std::pair<Position, Position> sorted() const {
    return start <= end ? std::pair{start, end} : std::pair{end, start};
  }
  bool contains_row(Line line) const {
    auto [first, last] = sorted();
    return first.line <= line && line <= last.line;
  }
  void move_up(Line n) {
    start.line -= n;
    if (!in_progress) end.line -= n;
  }
  void move_down(Line n) {
    start.line += n;
    if (!in_progress) end.line += n;
  }
  void reset() { start = end = Position{0, 0}; }
  // The same selection moved by a screen origin.
  Selection offset(size_t x, size_t y) const {
    Selection s = *this;
    s.start.column += x;
    s.end.column += x;
    s.start.line += static_cast<Line>(y);
    s.end.line += static_cast<Line>(y);
    return s;
  }
  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace korrin::panes
