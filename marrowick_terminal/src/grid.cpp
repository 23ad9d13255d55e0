#include "marrowick_terminal/grid.hpp"

#include <algorithm>

namespace marrowick_terminal {

Grid::Grid(std::size_t lines, std::size_t columns, std::size_t max_scroll_limit)
    : raw_(lines, columns), columns_(columns), lines_(lines), max_scroll_limit_(max_scroll_limit) {}

void Grid::scroll_up(LineRange region, std::size_t n) {
  const Cell templ = cursor.template_cell;
  if (region.start != 0 && n >= static_cast<std::size_t>(region.size())) {
    for (Line l = region.start; l < region.end; ++l) raw_[l].reset(templ);
    return;
  }
  if (display_offset_ != 0) display_offset_ = std::min(display_offset_ + n, max_scroll_limit_);
  const Line nl = static_cast<Line>(n);
  if (region.start == 0) {
    const std::size_t room = max_scroll_limit_ - history_size();
    const std::size_t grow = std::min(n, room);
    if (grow != 0) raw_.initialize(grow, columns_);
    raw_.rotate(-static_cast<std::ptrdiff_t>(n));
    for (Line i = bottom_line(); i >= region.end; --i) raw_.swap(i, i - nl);
  } else {
    for (Line i = region.start; i < region.end - nl; ++i) raw_.swap(i, i + nl);
  }
  for (Line l = std::max(region.end - nl, region.start); l < region.end; ++l) raw_[l].reset(templ);
}

void Grid::scroll_down(LineRange region, std::size_t n) {
  const Cell templ = cursor.template_cell;
  const Line nl = static_cast<Line>(n);
  if (n >= static_cast<std::size_t>(region.size())) {
    for (Line l = region.start; l < region.end; ++l) raw_[l].reset(templ);
    return;
  }
  if (max_scroll_limit_ == 0) {
    for (Line i = region.end; i < static_cast<Line>(lines_); ++i) raw_.swap(i, i - nl);
    raw_.rotate_down(n);
    for (Line l = 0; l < nl; ++l) raw_[l].reset(templ);
    for (Line i = 0; i < region.start; ++i) raw_.swap(i, i + nl);
  } else {
    for (Line l = region.end - 1; l >= region.start + nl; --l) raw_.swap(l, l - nl);
    for (Line l = region.start + nl - 1; l >= region.start; --l) raw_[l].reset(templ);
  }
}

void Grid::clear_viewport() {
  GridIterator it(*this, {static_cast<Line>(lines_) - 1, columns_}, {bottom_line(), last_column()});
  // Walk back to the last non-empty cell of the screen.
  std::optional<IndexedCell> cell;
  while ((cell = it.prev())) {
    if (!cell->cell->is_empty() || cell->point.line < 0) break;
  }
  const Line line = it.point().line;
  const std::size_t positions = line < 0 ? 0 : static_cast<std::size_t>(line) + 1;
  scroll_up({0, static_cast<Line>(lines_)}, positions);
  const Cell templ = cursor.template_cell;
  for (Line l = 0; l < static_cast<Line>(lines_ - positions); ++l) raw_[l].reset(templ);
}

void Grid::reset() {
  clear_history();
  cursor = Cursor{};
  saved_cursor = Cursor{};
  const Cell templ = cursor.template_cell;
  for (Line l = top_line(); l < static_cast<Line>(lines_); ++l) raw_[l].reset(templ);
}

void Grid::reset_region(LineRange region) {
  const Cell templ = cursor.template_cell;
  for (Line l = region.start; l < region.end; ++l) raw_[l].reset(templ);
}

void Grid::clear_history() {
  raw_.shrink_lines(history_size());
  display_offset_ = 0;
}

void Grid::update_history(std::size_t n) {
  if (history_size() > n) raw_.shrink_lines(history_size() - n);
  display_offset_ = std::min(display_offset_, n);
  max_scroll_limit_ = n;
}

void Grid::initialize_all() {
  raw_.truncate();
  raw_.initialize(max_scroll_limit_ - history_size(), columns_);
}

GridIterator Grid::display_iter() const {
  const Line start = -static_cast<Line>(display_offset_) - 1;
  const Line end = std::min<Line>(start + static_cast<Line>(lines_), bottom_line());
  return GridIterator(*this, {start, last_column()}, {end, last_column()});
}

const Cell& GridIterator::cell() const { return (*grid_)[point_]; }

std::optional<IndexedCell> GridIterator::next() {
  if (point_ >= end_) return std::nullopt;
  if (point_.column >= grid_->last_column()) {
    point_.column = 0;
    point_.line += 1;
  } else {
    point_.column += 1;
  }
  return IndexedCell{point_, &(*grid_)[point_]};
}

std::optional<IndexedCell> GridIterator::prev() {
  const Point top{grid_->top_line(), 0};
  if (point_ <= top) return std::nullopt;
  if (point_.column == 0) {
    point_.column = grid_->last_column();
    point_.line -= 1;
  } else {
    point_.column = std::min(point_.column - 1, grid_->last_column());
  }
  return IndexedCell{point_, &(*grid_)[point_]};
}

}  // namespace marrowick_terminal
