// Moving rows between the scrollback, the screen and the rows below it while
// keeping logical lines whole.
#include <algorithm>
#include <cmath>
#include <limits>

#include "panes/grid.hpp"

namespace korrin::panes {

namespace {

size_t saturating_add(size_t a, size_t b) {
  return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

size_t screen_lines(size_t row_width, size_t w) {
  if (row_width <= w) return 1;
  return static_cast<size_t>(std::ceil(static_cast<double>(row_width) / static_cast<double>(w)));
}

std::vector<Row> get_top_non_canonical_rows(std::deque<Row>& store) {
  std::vector<Row> out;
  while (!store.empty() && !store.front().is_canonical) {
    out.push_back(std::move(store.front()));
    store.pop_front();
  }
  return out;
}

}  // namespace

void Grid::bounded_push(Row row) {
  const size_t limit = scrollback_limit();
  if (limit == 0) {
    lines_above.clear();
    scrollback_buffer_lines = 0;
    return;
  }
  const size_t w = std::max<size_t>(width_, 1);
  const size_t cap = limit > std::numeric_limits<size_t>::max() / w ? std::numeric_limits<size_t>::max() : limit * w;
  size_t rw = row.width();
  if (rw > cap) {
    const size_t excess = rw - cap;
    size_t dropped = 0, k = 0;
    while (k < row.columns.size() && dropped < excess) dropped += row.columns[k++].width;
    row.columns.erase(row.columns.begin(), row.columns.begin() + static_cast<std::ptrdiff_t>(k));
    row.is_canonical = true;
    rw -= dropped;
    row.set_width_cache(rw);
  }
  const size_t n = screen_lines(rw, w);
  bool full = false;
  while (!lines_above.empty() &&
         (lines_above.size() >= limit || saturating_add(scrollback_buffer_lines, n) > limit)) {
    const size_t removed = screen_lines(lines_above.front().width(), w);
    recycle_row(std::move(lines_above.front()));
    lines_above.pop_front();
    sixel_grid.scroll_out_one_line();
    scrollback_buffer_lines -= std::min(scrollback_buffer_lines, removed);
    full = true;
  }
  lines_above.push_back(std::move(row));
  scrollback_buffer_lines = saturating_add(scrollback_buffer_lines, n);
  // The oldest row is the next to give its storage back, and it has long
  // left the caches: start fetching the cells its recycling releases.
  if (full && !lines_above.empty()) {
    const auto& cells = lines_above.front().columns;
    const auto* bytes = reinterpret_cast<const char*>(cells.data());
    for (size_t at = 0; at < cells.size() * sizeof(TerminalCharacter); at += 64) __builtin_prefetch(bytes + at);
  }
}

void Grid::recycle_row(Row&& row) {
  // A few spares cover a burst of scrolling; an odd huge row is not kept.
  constexpr size_t MAX_SPARES = 4;
  if (spare_rows.size() >= MAX_SPARES || row.columns.capacity() > 4 * std::max<size_t>(width_, 1)) return;
  row.columns.clear();
  spare_rows.push_back(std::move(row.columns));
}

Row Grid::fresh_row(bool canonical) {
  Row row(canonical);
  if (!spare_rows.empty()) {
    row.columns = std::move(spare_rows.back());
    spare_rows.pop_back();
  }
  return row;
}

void Grid::transfer_rows_from_viewport_to_lines_above(size_t count) {
  const size_t w = std::max<size_t>(width_, 1);
  count = std::min(count, viewport.size());
  for (size_t k = 0; k < count; ++k) {
    Row row = std::move(viewport.front());
    viewport.pop_front();
    if (row.is_canonical || lines_above.empty()) {
      bounded_push(std::move(row));
      continue;
    }
    size_t first = lines_above.size() - 1;
    if (!lines_above[first].is_canonical) {
      while (first > 0 && !lines_above[first].is_canonical) --first;
    }
    std::vector<Row> parts;
    for (size_t i = first; i < lines_above.size(); ++i) {
      // The stored rows are counted again when the joined line is pushed.
      scrollback_buffer_lines -= std::min(scrollback_buffer_lines, screen_lines(lines_above[i].width(), w));
      parts.push_back(std::move(lines_above[i]));
    }
    lines_above.erase(lines_above.begin() + static_cast<std::ptrdiff_t>(first), lines_above.end());
    parts.push_back(std::move(row));
    bounded_push(Row::from_rows(std::move(parts)));
  }
}

size_t Grid::transfer_rows_from_lines_above_to_viewport(size_t count) {
  Line gained = 0;
  std::vector<Row> pending;
  while (gained < static_cast<Line>(count)) {
    if (pending.empty()) {
      if (lines_above.empty()) break;
      std::vector<Row> line;
      line.push_back(std::move(lines_above.back()));
      lines_above.pop_back();
      auto tops = get_top_non_canonical_rows(viewport);
      gained -= static_cast<Line>(tops.size());
      for (auto& r : tops) line.push_back(std::move(r));
      pending = Row::from_rows(std::move(line)).split_to_rows_of_length(width_);
    }
    viewport.push_front(std::move(pending.back()));
    pending.pop_back();
    gained += 1;
    if (gained >= static_cast<Line>(count) && !pending.empty()) {
      lines_above.push_back(Row::from_rows(std::move(pending)));
      pending.clear();
    }
  }
  return gained < 0 ? 0 : static_cast<size_t>(gained);
}

std::optional<Grid::LogicalLine> Grid::collect_and_build_logical_line(size_t y) const {
  if (y >= viewport.size()) return std::nullopt;
  size_t first = y;
  while (first > 0 && !viewport[first].is_canonical) --first;
  size_t last = first;
  while (last + 1 < viewport.size() && !viewport[last + 1].is_canonical) ++last;
  LogicalLine line;
  line.first_row = first;
  line.row_count = last - first + 1;
  for (size_t r = first; r <= last; ++r) {
    line.row_starts.emplace_back(r, line.text.size());
    viewport[r].append_text(line.text);
  }
  return line;
}

void Grid::mark_logical_line_dirty(size_t y) {
  if (output_buffer.should_update_all_lines()) return;
  auto line = collect_and_build_logical_line(y);
  if (!line) return;
  output_buffer.update_lines(static_cast<Line>(line->first_row),
                             static_cast<Line>(line->first_row + line->row_count - 1));
}

size_t Grid::count_scrollback_lines(size_t w) const {
  w = std::max<size_t>(w, 1);
  size_t total = 0;
  for (const auto& r : lines_above) total = saturating_add(total, screen_lines(r.width(), w));
  return total;
}

}  // namespace korrin::panes
