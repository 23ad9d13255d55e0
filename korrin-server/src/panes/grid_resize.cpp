// Resizing a grid: logical lines are re-cut at the new width and the cursors
// follow their text.
#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

namespace {

struct TextPlace {
  size_t line = 0;    // logical line number in the old viewport
  size_t offset = 0;  // cells from the line's start
  size_t old_x = 0;
  bool at_leading_continuation = false;
};

TextPlace locate(const std::deque<Row>& viewport, size_t x, size_t y, size_t old_width) {
  TextPlace p;
  p.old_x = x;
  const size_t last = viewport.empty() ? 0 : std::min(y, viewport.size() - 1);
  size_t h = 0;
  bool found = false;
  for (size_t r = viewport.empty() ? 0 : last + 1; r-- > 0;) {
    if (viewport[r].is_canonical) {
      h = r;
      found = true;
      break;
    }
  }
  p.at_leading_continuation = !found;
  for (size_t r = 0; r < h; ++r) p.line += viewport[r].is_canonical ? 1 : 0;
  p.offset = y < viewport.size() ? x + old_width * (y - h) : 0;
  return p;
}

void trim_trailing_blanks(Row& row) {
  size_t n = row.columns.size();
  while (n > 0 && row.columns[n - 1].is_plain_blank()) --n;
  row.columns.resize(n);
  row.forget_width();
}

// New (x, y) of a place in the re-cut viewport.
std::pair<size_t, size_t> place_in(const std::deque<Row>& viewport, const TextPlace& p, size_t new_width) {
  size_t r = 0;
  size_t seen = 0;
  bool any = false;
  for (size_t i = 0; i < viewport.size(); ++i) {
    if (!viewport[i].is_canonical) continue;
    r = i;
    any = true;
    if (seen == p.line) break;
    ++seen;
  }
  if (!any) r = 0;
  size_t col = p.offset % new_width;
  size_t row = r + p.offset / new_width;
  if (p.old_x != 0 && col == 0 && row > 0) {
    col = new_width;
    row -= 1;
  }
  return {col, row};
}

}  // namespace

void Grid::change_size(size_t rows, size_t columns) {
  if (rows == 0 || columns == 0) return;
  if (alternate_screen_state) {
    height_ = rows;
    width_ = columns;
    scroll_region = {0, rows - 1};
    // The program redraws; rows past the new bottom would only let line
    // feeds grow the screen beyond its height.
    while (viewport.size() > height_) viewport.pop_back();
    clamp_cursor();
    if (saved_cursor) {
      saved_cursor->y = std::min(saved_cursor->y, height_ - 1);
      saved_cursor->x = std::min(saved_cursor->x, width_);
    }
    output_buffer.update_all_lines();
    return;
  }

  selection.reset();
  sixel_grid.on_cell_size_change();
  const bool same_size = rows == height_ && columns == width_;

  if (columns != width_) {
    const size_t old_width = width_;
    width_ = columns;
    default_tab_stops();

    TextPlace cur = locate(viewport, cursor.x, cursor.y, old_width);
    std::optional<TextPlace> saved;
    if (saved_cursor) saved = locate(viewport, saved_cursor->x, saved_cursor->y, old_width);

    std::vector<Row> lines;
    for (auto& row : viewport) {
      if (row.is_canonical) {
        lines.push_back(std::move(row));
      } else if (!lines.empty()) {
        auto& last = lines.back().columns;
        for (auto& c : row.columns) last.push_back(std::move(c));
        lines.back().forget_width();
      } else if (!lines_above.empty()) {
        Row head = std::move(lines_above.back());
        lines_above.pop_back();
        const size_t head_width = head.width();
        for (auto& c : row.columns) head.columns.push_back(std::move(c));
        head.forget_width();
        lines.push_back(std::move(head));
        // The line now begins in the scrollback's text: a place on this
        // first line moves along by that text, places below it move one
        // line down.
        for (TextPlace* p : {&cur, saved ? &*saved : nullptr}) {
          if (!p) continue;
          if (p->at_leading_continuation) {
            p->offset += head_width;
          } else {
            p->line += 1;
          }
        }
      } else {
        row.is_canonical = true;
        lines.push_back(std::move(row));
      }
    }
    viewport.clear();
    for (auto& line : lines) {
      trim_trailing_blanks(line);
      for (auto& piece : line.split_to_rows_of_length(width_)) viewport.push_back(std::move(piece));
    }
    if (viewport.empty()) viewport.emplace_back(true);

    std::tie(cursor.x, cursor.y) = place_in(viewport, cur, width_);
    if (saved) std::tie(saved_cursor->x, saved_cursor->y) = place_in(viewport, *saved, width_);
  }

  if (!same_size) {
    const size_t d = viewport.size();
    if (d > rows) {
      const size_t excess = d - rows;
      transfer_rows_from_viewport_to_lines_above(excess);
      cursor.y -= std::min(cursor.y, excess);
      if (saved_cursor) saved_cursor->y -= std::min(saved_cursor->y, excess);
    } else if (d < rows) {
      const size_t gained = transfer_rows_from_lines_above_to_viewport(rows - d);
      cursor.y += gained;
      if (saved_cursor) saved_cursor->y += gained;
    }
  }

  height_ = rows;
  width_ = columns;
  scroll_region = {0, rows - 1};
  scrollback_buffer_lines = count_scrollback_lines(width_);
  search_results.matches.clear();
  search_viewport();
  search_results.unset_active_selection_if_nonexistent();
  clamp_cursor();
  if (saved_cursor) {
    saved_cursor->y = std::min(saved_cursor->y, height_ - 1);
    saved_cursor->x = std::min(saved_cursor->x, width_);
  }
  output_buffer.update_all_lines();
}

}  // namespace korrin::panes
