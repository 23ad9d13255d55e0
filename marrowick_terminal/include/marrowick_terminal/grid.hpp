#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "marrowick_terminal/cell.hpp"
#include "marrowick_terminal/index.hpp"
#include "marrowick_terminal/storage.hpp"
#include "vte_graphics/ansi.hpp"

namespace marrowick_terminal {

using vte_graphics::ansi::StandardCharset;

struct Cursor {
  Point point{};
  Cell template_cell{};
  std::array<StandardCharset, 4> charsets{StandardCharset::Ascii, StandardCharset::Ascii, StandardCharset::Ascii,
                                          StandardCharset::Ascii};
  bool wrap_pending = false;
};

// A half-open range of screen lines.
struct LineRange {
  Line start = 0;
  Line end = 0;
  Line size() const { return end - start; }
};

struct IndexedCell {
  Point point;
  const Cell* cell;
};

class Grid;

// Steps over cells in reading order; `next` stops at `end`, `prev` at the
// top-left cell of the history.
class GridIterator {
 public:
  GridIterator(const Grid& grid, Point point, Point end) : grid_(&grid), point_(point), end_(end) {}
  std::optional<IndexedCell> next();
  std::optional<IndexedCell> prev();
  Point point() const { return point_; }
  void set_point(Point p) { point_ = p; }
  const Cell& cell() const;

 private:
  const Grid* grid_;
  Point point_;
  Point end_;
};

class Grid {
 public:
  Grid(std::size_t lines, std::size_t columns, std::size_t max_scroll_limit);

  std::size_t columns() const { return columns_; }
  std::size_t screen_lines() const { return lines_; }
  std::size_t total_lines() const { return raw_.len(); }
  std::size_t history_size() const { return total_lines() - lines_; }
  Line top_line() const { return -static_cast<Line>(history_size()); }
  Line bottom_line() const { return static_cast<Line>(lines_) - 1; }
  Column last_column() const { return columns_ - 1; }
  std::size_t display_offset() const { return display_offset_; }
  void set_display_offset(std::size_t o) { display_offset_ = o; }
  std::size_t max_scroll_limit() const { return max_scroll_limit_; }
  Dimensions dimensions() const { return {columns_, lines_, total_lines()}; }

  Row& operator[](Line line) { return raw_[line]; }
  const Row& operator[](Line line) const { return raw_[line]; }
  Cell& operator[](Point p) { return raw_[p.line][p.column]; }
  const Cell& operator[](Point p) const { return raw_[p.line][p.column]; }
  const Storage& raw() const { return raw_; }
  Storage& raw_mut() { return raw_; }

  Cursor cursor;
  Cursor saved_cursor;

  void scroll_up(LineRange region, std::size_t n);
  void scroll_down(LineRange region, std::size_t n);
  void clear_viewport();
  void reset();
  void reset_region(LineRange region);
  void update_history(std::size_t n);
  void clear_history();
  void truncate() { raw_.truncate(); }
  void initialize_all();
  void resize(bool reflow, std::size_t lines, std::size_t columns);

  GridIterator iter_from(Point p) const { return GridIterator(*this, p, {bottom_line(), last_column()}); }
  GridIterator display_iter() const;

 private:
  void grow_lines(std::size_t target);
  void shrink_lines(std::size_t target);
  void grow_columns(bool reflow, std::size_t columns);
  void shrink_columns(bool reflow, std::size_t columns);

  Storage raw_;
  std::size_t columns_;
  std::size_t lines_;
  std::size_t display_offset_ = 0;
  std::size_t max_scroll_limit_;
};

}  // namespace marrowick_terminal
