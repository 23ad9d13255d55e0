// Printing, cursor movement, tabs, editing, clearing and the full reset.
#include <algorithm>
#include <array>

#include <spdlog/spdlog.h>
#include <utf8proc.h>

#include "marrowick_terminal/term.hpp"

namespace marrowick_terminal {
namespace {

constexpr std::array<char32_t, 32> DEC_SPECIAL = {
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

char32_t map_charset(ansi::StandardCharset cs, char32_t c) {
  if (cs == ansi::StandardCharset::SpecialCharacterAndLineDrawing && c >= 0x5F && c <= 0x7E) return DEC_SPECIAL[c - 0x5F];
  return c;
}

// Display width: -1 for characters that print nothing.
int char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return -1;
  if (c < 0x7F) return 1;
  const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return w < 0 ? 0 : w;
}

}  // namespace

void Term::write_at_cursor(char32_t c, Flags f) {
  Cursor& cur = cursor();
  c = map_charset(cur.charsets[static_cast<std::size_t>(active_charset_)], c);
  const Point p = cur.point;
  Row& row = (*grid_)[p.line];
  Cell& cell = row[p.column];
  if (cell.flags & (flags::WIDE_CHAR | flags::WIDE_CHAR_SPACER)) {
    if ((cell.flags & flags::WIDE_CHAR) && p.column + 1 < columns()) {
      row[p.column + 1].flags &= static_cast<Flags>(~flags::WIDE_CHAR_SPACER);
    } else if (p.column > 0) {
      row[p.column - 1].clear_wide();
    }
    if (p.column <= 1 && p.line != top_line()) {
      Row& above = (*grid_)[p.line - 1];
      above.last_mut().flags &= static_cast<Flags>(~flags::LEADING_WIDE_CHAR_SPACER);
    }
  }
  Cell& target = row[p.column];
  const Cell& templ = cur.template_cell;
  target.c = c;
  target.fg = templ.fg;
  target.bg = templ.bg;
  target.flags = f;
  target.extra = templ.extra;
}

void Term::wrapline() {
  if (!(mode_ & mode::LINE_WRAP)) return;
  spdlog::trace("Wrapping input");
  Cursor& cur = cursor();
  (*grid_)[cur.point].flags |= flags::WRAPLINE;
  if (cur.point.line + 1 < region_bottom_) {
    damage_cursor();
    cur.point.line += 1;
  } else {
    linefeed();
  }
  cursor().point.column = 0;
  cursor().wrap_pending = false;
  damage_cursor();
}

void Term::input(char32_t c) {
  const int width = char_width(c);
  if (width < 0) return;
  Cursor& cur = cursor();
  if (width == 0) {
    Column col = cur.point.column;
    if (!cur.wrap_pending && col > 0) col -= 1;
    const Cell* probe = &(*grid_)[Point{cur.point.line, col}];
    if ((probe->flags & flags::WIDE_CHAR_SPACER) && col > 0) col -= 1;
    (*grid_)[Point{cur.point.line, col}].push_zerowidth(c);
    return;
  }
  if (cur.wrap_pending) wrapline();
  const std::size_t cols = columns();
  const std::size_t w = width > 1 ? 2 : 1;
  if ((mode_ & mode::INSERT) && cursor().point.column + w < cols) {
    Row& row = (*grid_)[cursor().point.line];
    auto& cells = row.cells_raw();
    const Column col = cursor().point.column;
    std::move_backward(cells.begin() + static_cast<std::ptrdiff_t>(col),
                       cells.begin() + static_cast<std::ptrdiff_t>(cols - w),
                       cells.begin() + static_cast<std::ptrdiff_t>(cols));
    row.set_occ(row.len());
  }
  const Flags templ_flags = cursor().template_cell.flags;
  // A one-column screen has no room for a double-width character.
  if (w == 2 && cols < 2) return;
  if (w == 1) {
    write_at_cursor(c, templ_flags);
  } else {
    if (cursor().point.column + 1 >= cols) {
      if (!(mode_ & mode::LINE_WRAP)) {
        cursor().wrap_pending = true;
        return;
      }
      write_at_cursor(U' ', templ_flags | flags::LEADING_WIDE_CHAR_SPACER);
      wrapline();
    }
    write_at_cursor(c, templ_flags | flags::WIDE_CHAR);
    cursor().point.column += 1;
    write_at_cursor(U' ', static_cast<Flags>((templ_flags | flags::WIDE_CHAR_SPACER) & ~flags::WIDE_CHAR));
  }
  if (cursor().point.column + 1 < cols) {
    cursor().point.column += 1;
  } else {
    cursor().wrap_pending = true;
  }
}

void Term::input_ascii(const std::uint8_t* s, std::size_t n) {
  // Insert mode, another character set or wrapping turned off take the
  // character-at-a-time road.
  if ((mode_ & mode::INSERT) || !(mode_ & mode::LINE_WRAP) ||
      cursor().charsets[static_cast<std::size_t>(active_charset_)] != ansi::StandardCharset::Ascii) {
    for (std::size_t i = 0; i < n; ++i) input(s[i]);
    return;
  }
  const std::size_t cols = columns();
  while (n > 0) {
    if (cursor().wrap_pending) wrapline();
    Cursor& cur = cursor();
    const Column c0 = cur.point.column;
    const std::size_t k = std::min(n, cols - c0);
    Row& row = (*grid_)[cur.point.line];
    Cell* cells = row.cells_raw().data();
    const Cell& templ = cur.template_cell;
    const Flags f = templ.flags;
    for (std::size_t i = 0; i < k; ++i) {
      Cell& cell = cells[c0 + i];
      if (cell.flags & (flags::WIDE_CHAR | flags::WIDE_CHAR_SPACER)) {
        // Half of a wide character: its neighbours need mending.
        cur.point.column = c0 + i;
        write_at_cursor(s[i], f);
        continue;
      }
      cell.c = s[i];
      cell.fg = templ.fg;
      cell.bg = templ.bg;
      cell.flags = f;
      if (cell.extra != templ.extra) cell.extra = templ.extra;
    }
    // Marks the row occupied up to the last cell written.
    (void)row[c0 + k - 1];
    if (c0 + k < cols) {
      cur.point.column = c0 + k;
    } else {
      cur.point.column = cols - 1;
      cur.wrap_pending = true;
    }
    s += k;
    n -= k;
  }
}

void Term::goto_clamped(std::int64_t line, Column col) {
  std::int64_t top = 0, bottom = static_cast<std::int64_t>(screen_lines()) - 1;
  if (mode_ & mode::ORIGIN) bottom = region_bottom_ - 1;
  line = std::max(std::min(line, bottom), top);
  damage_cursor();
  cursor().point = {static_cast<Line>(line), std::min(col, last_column())};
  damage_cursor();
  cursor().wrap_pending = false;
}

void Term::goto_(std::int32_t line, std::size_t col) {
  spdlog::trace("Going to: line={}, col={}", line, col);
  std::int64_t l = line;
  if (mode_ & mode::ORIGIN) l += region_top_;
  goto_clamped(l, col);
}

void Term::goto_line(std::int32_t line) {
  spdlog::trace("Going to line: {}", line);
  goto_(line, cursor().point.column);
}

void Term::goto_col(std::size_t col) {
  spdlog::trace("Going to column: {}", col);
  goto_clamped(cursor().point.line, col);
}

void Term::move_up(std::size_t n) {
  goto_clamped(static_cast<std::int64_t>(cursor().point.line) - static_cast<std::int64_t>(n), cursor().point.column);
}

void Term::move_down(std::size_t n) {
  goto_clamped(static_cast<std::int64_t>(cursor().point.line) + static_cast<std::int64_t>(std::min<std::size_t>(n, 1u << 30)),
               cursor().point.column);
}

void Term::move_up_and_cr(std::size_t n) {
  goto_clamped(static_cast<std::int64_t>(cursor().point.line) - static_cast<std::int64_t>(n), 0);
}

void Term::move_down_and_cr(std::size_t n) {
  goto_clamped(static_cast<std::int64_t>(cursor().point.line) + static_cast<std::int64_t>(std::min<std::size_t>(n, 1u << 30)), 0);
}

void Term::move_forward(std::size_t n) {
  Cursor& cur = cursor();
  const Column old = cur.point.column;
  cur.point.column = std::min(old + std::min<std::size_t>(n, columns()), last_column());
  damage_cell(cur.point.line, old, cur.point.column);
  cur.wrap_pending = false;
}

void Term::move_backward(std::size_t n) {
  Cursor& cur = cursor();
  const Column old = cur.point.column;
  cur.point.column = old > n ? old - n : 0;
  damage_cell(cur.point.line, cur.point.column, old);
  cur.wrap_pending = false;
}

void Term::put_tab(std::uint16_t count) {
  if (cursor().wrap_pending) {
    wrapline();
    return;
  }
  for (std::uint16_t k = 0; k < count; ++k) {
    Cursor& cur = cursor();
    Cell& cell = (*grid_)[cur.point];
    if (cell.c == U' ') cell.c = map_charset(cur.charsets[static_cast<std::size_t>(active_charset_)], U'\t');
    while (cur.point.column < last_column()) {
      cur.point.column += 1;
      if (tab_stops_[cur.point.column]) break;
    }
  }
}

void Term::move_forward_tabs(std::uint16_t n) {
  spdlog::trace("Moving forward {} tabs", n);
  Cursor& cur = cursor();
  const Column old = cur.point.column;
  for (std::uint16_t k = 0; k < n; ++k) {
    if (cur.point.column >= last_column()) break;
    Column c = cur.point.column + 1;
    while (c < last_column() && !tab_stops_[c]) ++c;
    cur.point.column = c;
  }
  damage_cell(cur.point.line, old, cur.point.column);
}

void Term::move_backward_tabs(std::uint16_t n) {
  spdlog::trace("Moving backward {} tabs", n);
  Cursor& cur = cursor();
  const Column old = cur.point.column;
  for (std::uint16_t k = 0; k < n; ++k) {
    if (cur.point.column == 0) break;
    for (Column c = cur.point.column; c-- > 0;) {
      if (tab_stops_[c]) {
        cur.point.column = c;
        break;
      }
    }
  }
  damage_cell(cur.point.line, cur.point.column, old);
}

void Term::set_horizontal_tabstop() { tab_stops_[cursor().point.column] = true; }

void Term::clear_tabs(ansi::TabulationClearMode m) {
  if (m == ansi::TabulationClearMode::Current) {
    tab_stops_[cursor().point.column] = false;
  } else {
    std::fill(tab_stops_.begin(), tab_stops_.end(), false);
  }
}

void Term::backspace() {
  Cursor& cur = cursor();
  if (cur.point.column == 0) return;
  const Column old = cur.point.column;
  cur.point.column -= 1;
  cur.wrap_pending = false;
  damage_cell(cur.point.line, cur.point.column, old);
}

void Term::carriage_return() {
  Cursor& cur = cursor();
  damage_cell(cur.point.line, 0, cur.point.column);
  cur.point.column = 0;
  cur.wrap_pending = false;
}

void Term::linefeed() {
  const Line next = cursor().point.line + 1;
  if (next == region_bottom_) {
    scroll_up_relative(region_top_, 1);
  } else if (next < static_cast<Line>(screen_lines())) {
    damage_cursor();
    cursor().point.line = next;
    damage_cursor();
  }
}

void Term::newline() {
  linefeed();
  carriage_return();
}

void Term::reverse_index() {
  if (cursor().point.line == region_top_) {
    scroll_down_relative(region_top_, 1);
  } else {
    damage_cursor();
    cursor().point.line = std::max<Line>(cursor().point.line - 1, 0);
    damage_cursor();
  }
}

void Term::bell() { send(event::Bell{}); }

void Term::substitute() { spdlog::trace("[unimplemented] Substitute"); }

void Term::insert_blank(std::size_t count) {
  const Column col = cursor().point.column;
  const std::size_t cols = columns();
  const std::size_t n = std::min(count, cols - col);
  Row& row = (*grid_)[cursor().point.line];
  auto& cells = row.cells_raw();
  std::move_backward(cells.begin() + static_cast<std::ptrdiff_t>(col),
                     cells.begin() + static_cast<std::ptrdiff_t>(cols - n), cells.begin() + static_cast<std::ptrdiff_t>(cols));
  const Cell templ = cursor().template_cell;
  for (Column c = col; c < col + n; ++c) cells[c].reset(templ);
  row.set_occ(row.len());
  damage_cell(cursor().point.line, 0, cols - 1);
}

void Term::delete_chars(std::size_t count) {
  const Column col = cursor().point.column;
  const std::size_t cols = columns();
  const std::size_t n = std::min(count, cols - col);
  Row& row = (*grid_)[cursor().point.line];
  auto& cells = row.cells_raw();
  std::move(cells.begin() + static_cast<std::ptrdiff_t>(col + n), cells.begin() + static_cast<std::ptrdiff_t>(cols),
            cells.begin() + static_cast<std::ptrdiff_t>(col));
  const Cell templ = cursor().template_cell;
  for (Column c = cols - n; c < cols; ++c) cells[c].reset(templ);
  row.set_occ(row.len());
  damage_cell(cursor().point.line, 0, cols - 1);
}

void Term::erase_chars(std::size_t count) {
  const Column col = cursor().point.column;
  spdlog::trace("Erasing chars: count={}, col={}", count, col);
  const Column end = std::min(col + std::min(count, columns()), columns());
  Row& row = (*grid_)[cursor().point.line];
  const Cell templ = cursor().template_cell;
  for (Column c = col; c < end; ++c) row[c].reset(templ);
  if (end > col) damage_cell(cursor().point.line, col, end - 1);
}

void Term::insert_blank_lines(std::size_t n) {
  spdlog::trace("Inserting blank {} lines", n);
  const Line line = cursor().point.line;
  if (line >= region_top_ && line < region_bottom_) scroll_down_relative(line, n);
}

void Term::delete_lines(std::size_t n) {
  spdlog::trace("Deleting {} lines", n);
  const Line line = cursor().point.line;
  n = std::min(n, screen_lines() - static_cast<std::size_t>(line));
  if (n > 0 && line >= region_top_ && line < region_bottom_) scroll_up_relative(line, n);
}

void Term::scroll_up(std::size_t n) { scroll_up_relative(region_top_, n); }
void Term::scroll_down(std::size_t n) { scroll_down_relative(region_top_, n); }

bool Term::selection_touches(Line from, Line to) const {
  if (!selection_) return false;
  const Line a = std::min(selection_->start.point.line, selection_->end.point.line);
  const Line b = std::max(selection_->start.point.line, selection_->end.point.line);
  return a <= to && b >= from;
}

void Term::clear_line(ansi::LineClearMode m) {
  spdlog::trace("Clearing line: {}", static_cast<int>(m));
  Cursor& cur = cursor();
  const Column col = cur.point.column;
  Column left = 0, right = last_column();
  switch (m) {
    case ansi::LineClearMode::Right:
      if (cur.wrap_pending) return;
      left = col;
      break;
    case ansi::LineClearMode::Left: right = col; break;
    case ansi::LineClearMode::All: break;
  }
  Row& row = (*grid_)[cur.point.line];
  const Cell templ = cur.template_cell;
  for (Column c = left; c <= right; ++c) row[c].reset(templ);
  damage_cell(cur.point.line, left, right);
  if (selection_touches(cur.point.line, cur.point.line)) selection_.reset();
}

void Term::clear_screen(ansi::ClearMode m) {
  spdlog::trace("Clearing screen: {}", static_cast<int>(m));
  const Cell templ = cursor().template_cell;
  const Point p = cursor().point;
  const Line lines = static_cast<Line>(screen_lines());
  switch (m) {
    case ansi::ClearMode::Below: {
      Row& row = (*grid_)[p.line];
      for (Column c = p.column; c < columns(); ++c) row[c].reset(templ);
      for (Line l = p.line + 1; l < lines; ++l) (*grid_)[l].reset(templ);
      if (selection_touches(p.line, lines - 1)) selection_.reset();
      break;
    }
    case ansi::ClearMode::Above: {
      for (Line l = 0; l < p.line; ++l) (*grid_)[l].reset(templ);
      Row& row = (*grid_)[p.line];
      for (Column c = 0; c <= p.column; ++c) row[c].reset(templ);
      if (selection_touches(0, p.line)) selection_.reset();
      break;
    }
    case ansi::ClearMode::All:
      if (mode_ & mode::ALT_SCREEN) {
        grid_->reset_region({0, lines});
      } else {
        const std::size_t old_offset = grid_->display_offset();
        grid_->clear_viewport();
        const auto growth = static_cast<Line>(grid_->display_offset() - old_offset);
        vi_cursor_.point.line = std::clamp<Line>(vi_cursor_.point.line - growth, top_line(), lines - 1);
      }
      selection_.reset();
      break;
    case ansi::ClearMode::Saved:
      if (history_size() > 0) {
        grid_->clear_history();
        vi_cursor_.point.line = std::clamp<Line>(vi_cursor_.point.line, 0, lines - 1);
        if (selection_ && std::min(selection_->start.point.line, selection_->end.point.line) < 0) selection_.reset();
      }
      break;
  }
  mark_fully_damaged();
}

void Term::set_scrolling_region(std::size_t top, std::optional<std::size_t> bottom_opt) {
  const std::size_t bottom = bottom_opt.value_or(screen_lines());
  if (top >= bottom) {
    spdlog::debug("Invalid scrolling region: ({};{})", top, bottom);
    return;
  }
  spdlog::trace("Setting scrolling region: ({};{})", top - 1, bottom);
  region_top_ = static_cast<Line>(std::min(top - 1, screen_lines()));
  region_bottom_ = static_cast<Line>(std::min(bottom, screen_lines()));
  goto_(0, 0);
}

void Term::save_cursor_position() { grid_->saved_cursor = grid_->cursor; }

void Term::restore_cursor_position() {
  damage_cursor();
  grid_->cursor = grid_->saved_cursor;
  damage_cursor();
}

void Term::decaln() {
  for (Line l = 0; l < static_cast<Line>(screen_lines()); ++l) {
    Row& row = (*grid_)[l];
    for (Column c = 0; c < columns(); ++c) {
      Cell& cell = row[c];
      cell = Cell{};
      cell.c = U'E';
    }
  }
  mark_fully_damaged();
}

void Term::configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) {
  cursor().charsets[static_cast<std::size_t>(index)] = charset;
}

void Term::terminal_attribute(const ansi::Attr& attr) {
  using ansi::AttrKind;
  Cell& t = cursor().template_cell;
  auto underline = [&](Flags f) {
    t.flags = static_cast<Flags>((t.flags & ~flags::ALL_UNDERLINES) | f);
  };
  auto clear = [&](Flags f) { t.flags = static_cast<Flags>(t.flags & ~f); };
  switch (attr.kind) {
    case AttrKind::Reset:
      t.fg = vte_graphics::ansi::FOREGROUND;
      t.bg = vte_graphics::ansi::BACKGROUND;
      t.flags = 0;
      t.set_underline_color(std::nullopt);
      break;
    case AttrKind::Bold: t.flags |= flags::BOLD; break;
    case AttrKind::Dim: t.flags |= flags::DIM; break;
    case AttrKind::Italic: t.flags |= flags::ITALIC; break;
    case AttrKind::Underline: underline(flags::UNDERLINE); break;
    case AttrKind::DoubleUnderline: underline(flags::DOUBLE_UNDERLINE); break;
    case AttrKind::Undercurl: underline(flags::UNDERCURL); break;
    case AttrKind::DottedUnderline: underline(flags::DOTTED_UNDERLINE); break;
    case AttrKind::DashedUnderline: underline(flags::DASHED_UNDERLINE); break;
    case AttrKind::Reverse: t.flags |= flags::INVERSE; break;
    case AttrKind::Hidden: t.flags |= flags::HIDDEN; break;
    case AttrKind::Strike: t.flags |= flags::STRIKEOUT; break;
    case AttrKind::CancelBold: clear(flags::BOLD); break;
    case AttrKind::CancelBoldDim: clear(flags::BOLD | flags::DIM); break;
    case AttrKind::CancelItalic: clear(flags::ITALIC); break;
    case AttrKind::CancelUnderline: clear(flags::ALL_UNDERLINES); break;
    case AttrKind::CancelReverse: clear(flags::INVERSE); break;
    case AttrKind::CancelHidden: clear(flags::HIDDEN); break;
    case AttrKind::CancelStrike: clear(flags::STRIKEOUT); break;
    case AttrKind::Foreground: t.fg = *attr.color; break;
    case AttrKind::Background: t.bg = *attr.color; break;
    case AttrKind::UnderlineColor: t.set_underline_color(attr.color); break;
    case AttrKind::BlinkSlow:
    case AttrKind::BlinkFast:
    case AttrKind::CancelBlink: spdlog::debug("Term got unhandled attr: {}", attr.debug()); break;
  }
}

void Term::reset_state() {
  if (mode_ & mode::ALT_SCREEN) {
    std::swap(grid_, standby_grid_);
    std::swap(keyboard_mode_stack_, standby_keyboard_mode_stack_);
  }
  active_charset_ = ansi::CharsetIndex::G0;
  cursor_style_.reset();
  grid_->reset();
  standby_grid_->reset();
  region_top_ = 0;
  region_bottom_ = static_cast<Line>(screen_lines());
  reset_tab_stops(columns());
  title_stack_.clear();
  title_stack_bytes_ = 0;
  title_.reset();
  selection_.reset();
  vi_cursor_ = {};
  keyboard_mode_stack_.clear();
  standby_keyboard_mode_stack_.clear();
  mode_ = (mode_ & mode::VI) | mode::DEFAULT;
  send(event::CursorBlinkingChange{});
  mark_fully_damaged();
}

}  // namespace marrowick_terminal
