// Resizing a grid: lines first, then columns; with reflow, wrapped text is
// re-wrapped at the new width (history included).
#include <algorithm>

#include "marrowick_terminal/grid.hpp"

namespace marrowick_terminal {
namespace {

Cell leading_spacer() {
  Cell c;
  c.flags = flags::LEADING_WIDE_CHAR_SPACER;
  return c;
}

}  // namespace

void Grid::resize(bool reflow, std::size_t lines, std::size_t columns) {
  // Rows blanked or created while resizing take the default background.
  Cell templ = std::move(cursor.template_cell);
  cursor.template_cell = Cell{};

  if (lines < lines_) {
    shrink_lines(lines);
  } else if (lines > lines_) {
    grow_lines(lines);
  }
  if (columns < columns_) {
    shrink_columns(reflow, columns);
  } else if (columns > columns_) {
    grow_columns(reflow, columns);
  }
  cursor.template_cell = std::move(templ);
}

void Grid::shrink_lines(std::size_t target) {
  const auto cursor_line = static_cast<std::size_t>(cursor.point.line);
  if (cursor_line + 1 > target) {
    const std::size_t required = cursor_line + 1 - target;
    scroll_up({0, static_cast<Line>(lines_)}, required);
    cursor.point.line = std::min<Line>(cursor.point.line, static_cast<Line>(target) - 1);
  }
  saved_cursor.point.line = std::min<Line>(saved_cursor.point.line, static_cast<Line>(target) - 1);
  raw_.rotate(static_cast<std::ptrdiff_t>(lines_ - target));
  raw_.shrink_visible_lines(target);
  lines_ = target;
}

void Grid::grow_lines(std::size_t target) {
  const std::size_t added = target - lines_;
  raw_.grow_visible_lines(target);
  lines_ = target;
  const std::size_t history = history_size();
  const std::size_t from_history = std::min(history, added);
  if (from_history < added) scroll_up({0, static_cast<Line>(lines_)}, added - from_history);
  cursor.point.line += static_cast<Line>(from_history);
  saved_cursor.point.line += static_cast<Line>(from_history);
  display_offset_ = display_offset_ > added ? display_offset_ - added : 0;
  const std::size_t shrink = std::min(added, history_size());
  if (shrink != 0) {
    raw_.shrink_lines(shrink);
    display_offset_ = std::min(display_offset_, history_size());
  }
}

void Grid::shrink_columns(bool reflow, std::size_t target) {
  columns_ = target;
  if (reflow && cursor.wrap_pending) {
    cursor.wrap_pending = false;
    cursor.point.column += 1;
  }
  std::vector<Row> rows = raw_.take_all();
  std::vector<Row> out;
  out.reserve(rows.size());
  std::vector<Cell> carry;
  const std::size_t cursor_buffer_line = lines_ - static_cast<std::size_t>(cursor.point.line) - 1;

  for (std::size_t k = rows.size(); k-- > 0;) {
    const std::size_t i = k;  // index counted from the bottom
    Row row = std::move(rows[k]);
    if (!carry.empty()) {
      if (i == cursor_buffer_line) cursor.point.column += carry.size();
      row.append_front(std::move(carry));
      carry.clear();
    }
    for (;;) {
      auto wrapped_opt = row.shrink(target);
      std::vector<Cell> wrapped;
      if (!wrapped_opt || !reflow) {
        if (reflow && i == cursor_buffer_line && cursor.point.column > target) {
          // Blank cells before the cursor count as content.
        } else {
          out.push_back(std::move(row));
          break;
        }
      } else {
        wrapped = std::move(*wrapped_opt);
      }
      // Moving a wide character to the next row only helps when a row can
      // hold it; at one column it would move forever.
      if (target >= 2 && row.len() >= target && (row[static_cast<std::size_t>(target - 1)].flags & flags::WIDE_CHAR)) {
        Cell wide = std::move(row.cells_raw()[target - 1]);
        row.cells_raw()[target - 1] = leading_spacer();
        wrapped.insert(wrapped.begin(), std::move(wide));
      }
      if (!wrapped.empty() && (wrapped.back().flags & flags::LEADING_WIDE_CHAR_SPACER)) {
        if (wrapped.size() == 1) {
          row.last_mut().flags |= flags::WRAPLINE;
          out.push_back(std::move(row));
          break;
        }
        wrapped[wrapped.size() - 2].flags |= flags::WRAPLINE;
        wrapped.pop_back();
      }
      row.last_mut().flags |= flags::WRAPLINE;
      out.push_back(std::move(row));

      if (!wrapped.empty() && (wrapped.back().flags & flags::WRAPLINE) && i >= 1 && wrapped.size() < target) {
        wrapped.back().flags &= static_cast<Flags>(~flags::WRAPLINE);
        carry = std::move(wrapped);
        break;
      }
      if ((i == cursor_buffer_line && cursor.point.column < target) || i < cursor_buffer_line) {
        cursor.point.line = std::max<Line>(cursor.point.line - 1, 0);
      } else if (i == cursor_buffer_line && cursor.point.column >= target) {
        cursor.point.column -= target;
      }
      const std::size_t occ = wrapped.size();
      wrapped.resize(std::max(wrapped.size(), target));
      row = Row();
      row.cells_raw() = std::move(wrapped);
      row.set_occ(occ);
      if (i < display_offset_) display_offset_ += 1;
    }
  }

  std::reverse(out.begin(), out.end());
  const std::size_t keep = max_scroll_limit_ + lines_;
  if (out.size() > keep) out.resize(keep);
  raw_.replace_inner(std::move(out));
  display_offset_ = std::min(display_offset_, history_size());

  if (!reflow) {
    cursor.point.column = std::min(cursor.point.column, target - 1);
  } else if (cursor.point.column == target &&
             !((*this)[Point{cursor.point.line, target - 1}].flags & flags::WRAPLINE)) {
    cursor.wrap_pending = true;
    cursor.point.column = target - 1;
  } else {
    cursor.point = clamp_point(cursor.point, dimensions(), ClampBoundary::Screen);
  }
  saved_cursor.point.column = std::min(saved_cursor.point.column, target - 1);
}

void Grid::grow_columns(bool reflow, std::size_t target) {
  columns_ = target;
  if (reflow && cursor.wrap_pending) {
    cursor.wrap_pending = false;
    cursor.point.column += 1;
  }
  std::vector<Row> rows = raw_.take_all();
  std::vector<Row> collected;
  collected.reserve(rows.size());
  std::int64_t cursor_line_delta = 0;
  const std::size_t cursor_buffer_line = lines_ - static_cast<std::size_t>(cursor.point.line) - 1;

  for (std::size_t k = rows.size(); k-- > 0;) {
    const std::size_t i = k;
    Row row = std::move(rows[k]);
    if (collected.empty()) {
      collected.push_back(std::move(row));
      continue;
    }
    Row& prev = collected.back();
    const bool to_reflow = reflow && prev.len() > 0 && prev.len() < target && (prev.last().flags & flags::WRAPLINE);
    if (!to_reflow) {
      collected.push_back(std::move(row));
      continue;
    }
    prev.last_mut().flags &= static_cast<Flags>(~flags::WRAPLINE);
    if (prev.last().flags & flags::LEADING_WIDE_CHAR_SPACER) prev.shrink(prev.len() - 1);
    std::size_t room = target - prev.len();
    const std::size_t n = std::min(row.len(), room);
    std::vector<Cell> taken;
    if (n > 0 && (row[static_cast<std::size_t>(n - 1)].flags & flags::WIDE_CHAR)) {
      room -= 1;
      taken = row.front_split_off(n - 1);
      taken.push_back(leading_spacer());
    } else {
      taken = row.front_split_off(n);
    }
    prev.append(taken);

    if (reflow && i == cursor_buffer_line) {
      const Dimensions dims{columns_, lines_, lines_};
      Point t = point_sub(cursor.point, dims, ClampBoundary::Screen, room);
      if (t.column == 0 && row.is_clear()) {
        cursor.wrap_pending = true;
        t = point_sub(t, dims, ClampBoundary::Screen, 1);
      }
      cursor.point.column = t.column;
      const Line line_delta = cursor.point.line - t.line;
      if (line_delta != 0 && row.is_clear()) continue;
      cursor_line_delta += line_delta;
    } else if (row.is_clear()) {
      if (i < display_offset_) display_offset_ -= 1;
      if (i < cursor_buffer_line) cursor.point.line += 1;
      continue;
    }
    prev.last_mut().flags |= flags::WRAPLINE;
    collected.push_back(std::move(row));
  }

  if (collected.size() < lines_) {
    const std::size_t shortfall = lines_ - collected.size();
    cursor.point.line = std::max<Line>(cursor.point.line - static_cast<Line>(shortfall), 0);
    while (collected.size() < lines_) collected.emplace_back(target);
  }
  if (cursor_line_delta != 0) {
    const std::int64_t available =
        std::min<std::int64_t>(static_cast<std::int64_t>(cursor_buffer_line),
                               static_cast<std::int64_t>(collected.size()) - static_cast<std::int64_t>(lines_));
    const std::int64_t overflow = std::max<std::int64_t>(cursor_line_delta - available, 0);
    const std::int64_t new_len = static_cast<std::int64_t>(collected.size()) + overflow - cursor_line_delta;
    collected.resize(static_cast<std::size_t>(new_len));
    cursor.point.line = std::max<Line>(cursor.point.line - static_cast<Line>(overflow), 0);
  }
  std::reverse(collected.begin(), collected.end());
  for (Row& r : collected) r.grow(target);
  raw_.replace_inner(std::move(collected));
  display_offset_ = std::min(display_offset_, history_size());
}

}  // namespace marrowick_terminal
