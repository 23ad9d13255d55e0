#pragma once

#include <cstdint>
#include <optional>

#include "marrowick_terminal/cell.hpp"
#include "marrowick_terminal/index.hpp"
#include "vte_graphics/ansi.hpp"

namespace marrowick_terminal {

class Term;

enum class SelectionKind : std::uint8_t { Normal = 0, Block = 1, Semantic = 2, Line = 3 };

struct SelectionAnchor {
  Point point{};
  CellSide side = CellSide::Left;
  bool operator==(const SelectionAnchor&) const = default;
};

struct SelectionRange {
  Point start{};
  Point end{};
  bool is_block = false;
  bool contains(Point p) const;
  bool contains_cell(const Cell& cell, Point cell_point, Point cursor_point,
                     vte_graphics::ansi::CursorShape cursor_shape) const;
  bool operator==(const SelectionRange&) const = default;
};

class Selection {
 public:
  Selection(SelectionKind kind, Point point, CellSide side) : kind(kind), start{point, side}, end{point, side} {}

  void update(Point point, CellSide side) { end = {point, side}; }
  bool is_empty() const;
  void include_all();
  std::optional<SelectionRange> to_range(const Term& term) const;
  // Moves the selection with content scrolled by `delta` lines (positive:
  // up) inside [top, bottom); gives none when it leaves the range.
  std::optional<Selection> rotate(const Dimensions& dims, Line top, Line bottom, std::int32_t delta) const;

  SelectionKind kind;
  SelectionAnchor start;
  SelectionAnchor end;
};

}  // namespace marrowick_terminal
