#include "panes/grid.hpp"

#include <algorithm>
#include <atomic>

namespace korrin::panes {

namespace {
std::atomic<size_t> g_scrollback_limit{0};
std::atomic<bool> g_scrollback_limit_set{false};
}  // namespace

void set_scrollback_limit(size_t limit) {
  bool expected = false;
  if (g_scrollback_limit_set.compare_exchange_strong(expected, true)) g_scrollback_limit = limit;
}
size_t scrollback_limit() { return g_scrollback_limit; }
void reset_scrollback_limit_for_tests() { g_scrollback_limit_set = false; }

Grid::Grid(size_t rows, size_t columns, std::shared_ptr<LinkHandler> links, SharedCellSize cell_size,
           SharedImageStore image_store, Style style_, GridSettings settings_)
    : link_handler(std::move(links)),
      sixel_grid(std::move(cell_size), std::move(image_store)),
      style(std::move(style_)),
      settings(settings_),
      // A screen without rows or columns has no cursor cell; one is the
      // smallest screen the grid keeps.
      width_(std::max<size_t>(columns, 1)),
      height_(std::max<size_t>(rows, 1)) {
  set_scrollback_limit(10000);
  if (!link_handler) link_handler = std::make_shared<LinkHandler>();
  scroll_region = {0, height_ - 1};
  default_tab_stops();
  viewport.emplace_back(true);
  cursor = new_cursor();
}

Cursor Grid::new_cursor() const {
  Cursor c;
  c.pending_styles = RcCharacterStyles(CharacterStyles::make_reset(settings.styled_underlines));
  return c;
}

void Grid::default_tab_stops() {
  tab_stops.clear();
  for (size_t c = 8; c <= width_; c += 8) tab_stops.insert(c);
}

TerminalCharacter Grid::erase_character() const {
  RcCharacterStyles s;
  const AnsiCode& bg = cursor.pending_styles->bg;
  if (bg.present()) s.update_background(bg);
  return TerminalCharacter::blank(s);
}

void Grid::clamp_cursor() {
  if (cursor.y >= height_) cursor.y = height_ - 1;
  if (cursor.x > width_) cursor.x = width_;
}

// ---------------------------------------------------------------- writing

void Grid::wrap_line() {
  cursor.x = 0;
  if (cursor.y >= height_ - 1) {
    cursor.y = height_ - 1;
    if (!alternate_screen_state) {
      transfer_rows_from_viewport_to_lines_above(1);
      hyperlink_tracker.shift_lines_up();
    } else if (!viewport.empty()) {
      viewport.pop_front();
    }
    viewport.emplace_back(false);
    selection.move_up(1);
    output_buffer.update_all_lines();
    return;
  }
  cursor.y += 1;
  if (cursor.y < viewport.size()) {
    viewport[cursor.y].is_canonical = false;
  } else {
    while (viewport.size() < cursor.y) {
      viewport.emplace_back(true);
      output_buffer.update_line(viewport.size() - 1);
    }
    viewport.emplace_back(false);
  }
  output_buffer.update_line(cursor.y);
}

void Grid::add_character(TerminalCharacter c) {
  const size_t w = c.width;
  if (w == 0) return;
  if (cursor.x + w > width_) {
    if (wrap_disabled) return;
    wrap_line();
  }
  add_character_at_cursor_position(std::move(c), false);
  cursor.x = std::min(cursor.x + w, width_);
}

void Grid::add_character_at_cursor_position(TerminalCharacter c, bool insert) {
  const size_t x = cursor.x;
  const size_t y = cursor.y;
  hyperlink_tracker.feed(c.character, x, static_cast<Line>(y), viewport, lines_above, *link_handler);
  if (y >= viewport.size()) {
    while (viewport.size() < y) {
      viewport.emplace_back(true);
      output_buffer.update_line(viewport.size() - 1);
    }
    Row r(true);
    r.columns.push_back(std::move(c));
    viewport.push_back(std::move(r));
    output_buffer.update_line(y);
    return;
  }
  Row& row = viewport[y];
  if (insert || insert_mode) {
    row.insert_character_at(std::move(c), x);
    if (row.width() > width_) row.truncate_at_column(width_);
  } else {
    const size_t W = row.width();
    if (x == W) {
      const size_t cw = c.width;
      row.columns.push_back(std::move(c));
      row.set_width_cache(W + cw);
    } else if (x < W) {
      size_t i = 0, col = 0;
      while (i < row.columns.size() && col + row.columns[i].width <= x) col += row.columns[i++].width;
      if (i >= row.columns.size()) {
        row.columns.push_back(std::move(c));
      } else {
        const uint8_t old_width = row.columns[i].width;
        const uint8_t new_width = c.width;
        row.columns[i] = std::move(c);
        auto at = [&](size_t k) { return row.columns.begin() + static_cast<std::ptrdiff_t>(k); };
        if (new_width > old_width) {
          if (i + 1 < row.columns.size()) {
            const bool was_wide = row.columns[i + 1].width == 2;
            row.columns.erase(at(i + 1));
            if (was_wide) row.columns.insert(at(i + 1), TerminalCharacter::empty());
          }
        } else if (new_width < old_width) {
          if (x == col) {
            row.columns.insert(at(i + 1), TerminalCharacter::empty());
          } else {
            row.columns.insert(at(i), TerminalCharacter::empty());
          }
        }
      }
      row.forget_width();
    } else {
      TerminalCharacter pad;
      if (row.fill_background.present()) {
        RcCharacterStyles s;
        s.update_background(row.fill_background);
        pad = TerminalCharacter::blank(s);
      }
      size_t target = row.index_of_column(x);
      if (row.columns.size() < target) row.columns.resize(target, pad);
      row.columns.push_back(std::move(c));
      row.forget_width();
    }
  }
  cut_sixel_cell(x, y);
  output_buffer.update_line(y);
}

void Grid::cut_sixel_cell(size_t x, size_t y) {
  if (sixel_grid.locations().empty() || !sixel_grid.cell_size()) return;
  sixel_grid.cut_cell(x, y + lines_above.size());
}

namespace {

// Writes single-width characters into a row from index x on: existing cells
// are overwritten in place, the rest appended.
void put_ascii_cells(Row& row, size_t x, const char* s, size_t n, const RcCharacterStyles& styles) {
  const size_t size = row.columns.size();
  const size_t overlap = x < size ? std::min(n, size - x) : 0;
  TerminalCharacter* cell = row.columns.data() + x;
  for (size_t i = 0; i < overlap; ++i) {
    cell[i].character = static_cast<unsigned char>(s[i]);
    if (!cell[i].styles.same_handle(styles)) cell[i].styles = styles;
  }
  for (size_t i = overlap; i < n; ++i) {
    row.columns.push_back(TerminalCharacter{static_cast<unsigned char>(s[i]), 1, styles});
  }
  // The link detector may read the row's width before the run ends.
  row.set_width_cache(row.columns.size());
}

}  // namespace

// Printable ASCII straight into the cursor row: no width lookups, one mark
// per run and no allocation unless the row grows.
void Grid::write_ascii_run(const char* s, size_t n) {
  while (n > 0) {
    if (cursor.x >= width_ || cursor.y >= viewport.size() || insert_mode ||
        !sixel_grid.locations().empty()) {
      add_character(TerminalCharacter::of(static_cast<unsigned char>(*s), cursor.pending_styles));
      ++s;
      --n;
      continue;
    }
    Row& row = viewport[cursor.y];
    const size_t W = row.width();
    // The direct path needs every cell before the cursor to be one
    // character wide, so that column and index agree.
    if (row.columns.size() != W || cursor.x > W) {
      add_character(TerminalCharacter::of(static_cast<unsigned char>(*s), cursor.pending_styles));
      ++s;
      --n;
      continue;
    }
    const size_t x0 = cursor.x;
    const size_t k = std::min(n, width_ - x0);
    // A row is usually filled to the width: grow it once.
    if (row.columns.capacity() < x0 + k) row.columns.reserve(std::max(width_, x0 + k));
    const Line y = static_cast<Line>(cursor.y);
    size_t i = 0;
    while (i < k) {
      // One character through the full link path, which may mark cells
      // already written; then as many as the detector passes over in bulk.
      hyperlink_tracker.feed(static_cast<unsigned char>(s[i]), x0 + i, y, viewport, lines_above, *link_handler);
      put_ascii_cells(row, x0 + i, s + i, 1, cursor.pending_styles);
      ++i;
      const size_t run = hyperlink_tracker.feed_ascii(s + i, k - i, x0 + i, y);
      put_ascii_cells(row, x0 + i, s + i, run, cursor.pending_styles);
      i += run;
    }
    output_buffer.update_line(cursor.y);
    cursor.x = x0 + k;
    s += k;
    n -= k;
  }
}

void Grid::add_canonical_line() {
  cursor.x = std::min(cursor.x, width_ - 1);
  hyperlink_tracker.line_feed(cursor.x, static_cast<Line>(cursor.y), width_, viewport, lines_above,
                              *link_handler);
  const auto [top, bottom] = scroll_region;
  if (cursor.y == bottom) {
    if (top >= viewport.size()) return;
    Row fresh = fresh_row(true);
    const AnsiCode& bg = cursor.pending_styles->bg;
    if (bg.present() && bg.kind != AnsiKind::Reset) fresh.fill_background = bg;
    if (top == 0 && bottom == height_ - 1) {
      if (!alternate_screen_state) {
        transfer_rows_from_viewport_to_lines_above(1);
      } else {
        recycle_row(std::move(viewport.front()));
        viewport.pop_front();
      }
      viewport.push_back(std::move(fresh));
      selection.move_up(1);
    } else {
      if (top == 0 && !alternate_screen_state) {
        transfer_rows_from_viewport_to_lines_above(1);
        selection.move_up(1);
      } else if (top < viewport.size()) {
        viewport.erase(viewport.begin() + static_cast<std::ptrdiff_t>(top));
      }
      if (bottom < viewport.size()) {
        viewport.insert(viewport.begin() + static_cast<std::ptrdiff_t>(bottom), std::move(fresh));
      } else {
        viewport.push_back(std::move(fresh));
      }
      trim_to_height();
    }
    output_buffer.update_all_lines();
    return;
  }
  // On the last row below the region there is no row to go to: the screen
  // must not grow.
  if (cursor.y + 1 < height_) {
    while (viewport.size() < cursor.y + 2) viewport.emplace_back(true);
  }
  if (cursor.y < height_ - 1) {
    cursor.y += 1;
    output_buffer.update_line(cursor.y);
  } else {
    cursor.y = height_ - 1;
    output_buffer.update_all_lines();
  }
}

// ------------------------------------------------------ cursor and padding

void Grid::move_cursor_to(size_t x, size_t y, const TerminalCharacter& pad) {
  x = std::min(x, width_ - 1);
  const auto [top, bottom] = scroll_region;
  size_t row = origin_mode ? y + top : y;
  const size_t limit = (top <= y && y <= bottom) ? bottom : height_ - 1;
  row = std::min({row, limit, height_ - 1});
  cursor.x = x;
  cursor.y = row;
  pad_lines_until(row, pad);
  pad_current_line_until(x, pad);
}

void Grid::move_cursor_to_line(size_t y) {
  cursor.x = std::min(cursor.x, width_ - 1);
  cursor.y = std::min(y, height_ - 1);
  pad_lines_until(cursor.y, TerminalCharacter::empty());
  pad_current_line_until(cursor.x, TerminalCharacter::empty());
}

void Grid::pad_lines_until(size_t y, const TerminalCharacter& pad) {
  y = std::min(y, height_ - 1);
  while (viewport.size() <= y) {
    viewport.push_back(Row::filled(width_, pad, true));
    output_buffer.update_line(viewport.size() - 1);
  }
}

void Grid::pad_current_line_until(size_t x, const TerminalCharacter& pad) {
  pad_lines_until(cursor.y, pad);
  if (cursor.y >= viewport.size()) return;
  Row& row = viewport[cursor.y];
  TerminalCharacter p = pad;
  if (row.fill_background.present() && p.styles->bg.is_reset_or_absent()) {
    p.styles.update_background(row.fill_background);
  }
  const size_t w = row.width();
  if (w < x) {
    row.columns.insert(row.columns.end(), x - w, p);
    row.set_width_cache(x);
  }
  output_buffer.update_line(cursor.y);
}

void Grid::set_scroll_region(size_t top, std::optional<size_t> bottom) {
  scroll_region = {top, bottom.value_or(height_ - 1)};
  move_cursor_to(0, 0, pending_blank());
}

void Grid::save_cursor_position() { saved_cursor = cursor; }

void Grid::restore_cursor_position() {
  if (!saved_cursor) return;
  cursor = *saved_cursor;
  // The screen may have shrunk since the cursor was saved.
  clamp_cursor();
}

void Grid::advance_to_next_tabstop(const RcCharacterStyles& styles) {
  size_t next = width_ - 1;
  auto it = tab_stops.upper_bound(cursor.x);
  if (it != tab_stops.end() && *it < width_) next = *it;
  cursor.x = next;
  pad_current_line_until(next, TerminalCharacter::blank(styles));
  output_buffer.update_line(cursor.y);
}

// ----------------------------------------------------------------- erasing

void Grid::replace_characters_in_line_after_cursor(const TerminalCharacter& c) {
  if (cursor.y < viewport.size()) {
    Row& row = viewport[cursor.y];
    const size_t i = row.index_of_column(cursor.x);
    const size_t n = row.index_of_column(width_);
    if (row.columns.size() > i) {
      row.columns.resize(i);
    } else if (row.columns.size() < i) {
      // Cells between the row's end and the cursor keep their default look.
      row.columns.resize(i, TerminalCharacter::empty());
    }
    if (n > i) row.columns.insert(row.columns.end(), n - i, c);
    row.forget_width();
  }
  output_buffer.update_line(cursor.y);
}

void Grid::replace_characters_in_line_before_cursor(const TerminalCharacter& c) {
  if (cursor.y < viewport.size()) viewport[cursor.y].replace_and_pad_beginning(cursor.x, c);
  output_buffer.update_line(cursor.y);
}

void Grid::clear_cursor_line() {
  if (cursor.y >= viewport.size()) return;
  Row& row = viewport[cursor.y];
  row.columns.clear();
  row.forget_width();
  const AnsiCode& bg = cursor.pending_styles->bg;
  row.fill_background = (bg.present() && bg.kind != AnsiKind::Reset) ? bg : AnsiCode{};
  output_buffer.update_line(cursor.y);
}

void Grid::clear_all_after_cursor(const TerminalCharacter& c) {
  if (cursor.y >= viewport.size()) return;
  viewport[cursor.y].truncate_at_column(cursor.x);
  replace_characters_in_line_after_cursor(c);
  for (size_t y = cursor.y + 1; y < viewport.size(); ++y) {
    viewport[y].columns.assign(width_, c);
    viewport[y].set_width_cache(width_);
  }
  output_buffer.update_all_lines();
}

void Grid::clear_all_before_cursor(const TerminalCharacter& c) {
  if (cursor.y >= viewport.size()) return;
  viewport[cursor.y].replace_and_pad_beginning(cursor.x, c);
  for (size_t y = 0; y < cursor.y; ++y) {
    viewport[y].columns.assign(width_, c);
    viewport[y].set_width_cache(width_);
  }
  output_buffer.update_all_lines();
}

void Grid::clear_all() {
  replace_characters_in_line_after_cursor(TerminalCharacter::empty());
  for (auto& row : viewport) {
    row.columns.assign(width_, TerminalCharacter::empty());
    row.set_width_cache(width_);
  }
  output_buffer.update_all_lines();
}

void Grid::clear_lines_above() {
  lines_above.clear();
  scrollback_buffer_lines = 0;
}

void Grid::replace_with_empty_chars(size_t count, const RcCharacterStyles& styles) {
  const TerminalCharacter blank = TerminalCharacter::blank(styles);
  const size_t end = std::min(cursor.x + count, width_);
  pad_current_line_until(end, blank);
  if (cursor.y < viewport.size()) {
    Row& row = viewport[cursor.y];
    for (size_t col = cursor.x; col < end; ++col) row.replace_character_at(blank, col);
  }
  output_buffer.update_line(cursor.y);
}

void Grid::fill_viewport(const TerminalCharacter& c) {
  if (!alternate_screen_state) {
    transfer_rows_from_viewport_to_lines_above(viewport.size());
  }
  viewport.clear();
  for (size_t i = 0; i < height_; ++i) viewport.push_back(Row::filled(width_, c, true));
  output_buffer.update_all_lines();
}

// --------------------------------------------------------------- scrolling

void Grid::rotate_scroll_region_down(size_t count) {
  const auto [top, bottom] = scroll_region;
  pad_lines_until(bottom, TerminalCharacter::empty());
  // Scrolling by more than the region's height clears it: stop there so a
  // huge count costs no more than a full region.
  if (bottom >= top) count = std::min(count, bottom - top + 1);
  for (size_t k = 0; k < count; ++k) remove_row_and_open_at_bottom(top, bottom);
  output_buffer.update_all_lines();
}

void Grid::remove_row_and_open_at_bottom(size_t row, size_t bottom) {
  // Rows leaving the top of the main screen go to the scrollback.
  if (row == 0 && scroll_region.first == 0 && !alternate_screen_state && !viewport.empty()) {
    transfer_rows_from_viewport_to_lines_above(1);
    selection.move_up(1);
  } else if (row < viewport.size()) {
    viewport.erase(viewport.begin() + static_cast<std::ptrdiff_t>(row));
  }
  Row blank = Row::filled(width_, pending_blank(), true);
  if (bottom < viewport.size()) {
    viewport.insert(viewport.begin() + static_cast<std::ptrdiff_t>(bottom), std::move(blank));
  } else {
    viewport.push_back(std::move(blank));
  }
  trim_to_height();
}

// A scroll region set upside down or past the screen can leave nothing to
// remove; the screen still never grows past its height.
void Grid::trim_to_height() {
  while (viewport.size() > height_) viewport.pop_back();
}

void Grid::remove_bottom_and_open_at(size_t at, size_t bottom) {
  if (bottom < viewport.size()) viewport.erase(viewport.begin() + static_cast<std::ptrdiff_t>(bottom));
  at = std::min(at, viewport.size());
  viewport.insert(viewport.begin() + static_cast<std::ptrdiff_t>(at), Row::filled(width_, pending_blank(), true));
  trim_to_height();
}

bool Grid::scroll_up_one_line() {
  bool found = false;
  if (!lines_above.empty() && viewport.size() == height_) {
    is_scrolled = true;
    lines_below.push_front(std::move(viewport.back()));
    viewport.pop_back();
    size_t gained = transfer_rows_from_lines_above_to_viewport(1);
    scrollback_buffer_lines -= std::min(scrollback_buffer_lines, gained);
    selection.move_down(1);
    search_after_scroll_up(found);
  }
  output_buffer.update_all_lines();
  return found;
}

bool Grid::scroll_down_one_line() {
  if (lines_below.empty()) {
    is_scrolled = false;
    return false;
  }
  if (viewport.empty() || viewport.size() != height_) return false;
  Row top = std::move(viewport.front());
  viewport.pop_front();
  if (top.is_canonical) {
    bounded_push(std::move(top));
  } else if (!lines_above.empty()) {
    Row merged = std::move(lines_above.back());
    lines_above.pop_back();
    size_t old_lines = merged.width() <= std::max<size_t>(width_, 1)
                           ? 1
                           : (merged.width() + width_ - 1) / std::max<size_t>(width_, 1);
    scrollback_buffer_lines -= std::min(scrollback_buffer_lines, old_lines);
    for (auto& c : top.columns) merged.columns.push_back(std::move(c));
    merged.forget_width();
    bounded_push(std::move(merged));
  } else {
    top.is_canonical = true;
    bounded_push(std::move(top));
  }

  std::vector<Row> continuation;
  while (!lines_below.empty() && !lines_below.front().is_canonical) {
    continuation.push_back(std::move(lines_below.front()));
    lines_below.pop_front();
  }
  std::vector<Row> pieces;
  size_t take = 1;
  if (!continuation.empty()) {
    std::vector<Row> line;
    size_t start = viewport.size();
    while (start > 0) {
      --start;
      if (viewport[start].is_canonical) break;
    }
    for (size_t i = start; i < viewport.size(); ++i) line.push_back(std::move(viewport[i]));
    take = viewport.size() - start + 1;
    viewport.erase(viewport.begin() + static_cast<std::ptrdiff_t>(start), viewport.end());
    for (auto& r : continuation) line.push_back(std::move(r));
    pieces = Row::from_rows(std::move(line)).split_to_rows_of_length(width_);
  } else if (!lines_below.empty()) {
    std::vector<Row> line;
    line.push_back(std::move(lines_below.front()));
    lines_below.pop_front();
    while (!lines_below.empty() && !lines_below.front().is_canonical) {
      line.push_back(std::move(lines_below.front()));
      lines_below.pop_front();
    }
    pieces = Row::from_rows(std::move(line)).split_to_rows_of_length(width_);
  }
  size_t k = 0;
  for (; k < pieces.size() && k < take; ++k) viewport.push_back(std::move(pieces[k]));
  if (k < pieces.size()) {
    std::vector<Row> rest(std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(k)),
                          std::make_move_iterator(pieces.end()));
    lines_below.push_front(Row::from_rows(std::move(rest)));
  }

  selection.move_up(1);
  bool found = search_after_scroll_down();
  output_buffer.update_all_lines();
  if (lines_below.empty()) is_scrolled = false;
  return found;
}

void Grid::reset_viewport() {
  const bool was_scrolled = is_scrolled;
  const size_t max_steps = 2 * std::max<size_t>(scrollback_limit(), 1);
  for (size_t i = 0; is_scrolled && i < max_steps; ++i) {
    const size_t before = lines_below.size();
    scroll_down_one_line();
    if (is_scrolled && lines_below.size() == before && viewport.size() != height_) break;
  }
  if (was_scrolled) output_buffer.update_all_lines();
}

void Grid::reset_terminal_state() {
  lines_above.clear();
  lines_below.clear();
  is_scrolled = false;
  viewport.clear();
  viewport.emplace_back(true);
  alternate_screen_state.reset();
  cursor_key_mode = false;
  cursor = new_cursor();
  saved_cursor.reset();
  active_charset = 0;
  origin_mode = false;
  wrap_disabled = false;
  newline_mode = false;
  output_buffer.update_all_lines();
  palette_changes.reset();
  scrollback_buffer_lines = 0;
  search_results = SearchResult{};
  sixel_display_mode = false;
  mouse_encoding = MouseEncoding::Default;
  mouse_tracking = MouseTracking::Off;
  focus_events = false;
  cursor_hidden = false;
  synchronized_update = false;
  synchronized_update_start.reset();
  kitty_keyboard = false;
  scroll_region = {0, height_ - 1};
  pane_default_foreground.reset();
  pane_default_background.reset();
  sixel_grid.clear_and_reap();
}

// ------------------------------------------------------------ reply queue

std::vector<std::string> Grid::drain_messages_to_pty() {
  std::vector<std::string> out;
  while (!pending_replies.empty()) {
    auto* bytes = std::get_if<std::string>(&pending_replies.front());
    if (!bytes) break;
    out.push_back(std::move(*bytes));
    pending_replies.pop_front();
  }
  return out;
}

std::optional<HostQuery> Grid::drain_forwarded_query() {
  if (pending_replies.empty()) return std::nullopt;
  auto* q = std::get_if<HostQuery>(&pending_replies.front());
  if (!q) return std::nullopt;
  HostQuery out = *q;
  pending_replies.pop_front();
  return out;
}

}  // namespace korrin::panes
