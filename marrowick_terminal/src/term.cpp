// Terminal state: creation, resize, options, screens, damage and scrolling.
#include "marrowick_terminal/term.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "graphics_protocols.hpp"

namespace marrowick_terminal {

Term::Term(TermOptions options, const SizeInfo& size, std::shared_ptr<event::EventListener> listener)
    : listener_(listener ? std::move(listener) : std::make_shared<event::EventListener>()),
      grid_(std::make_unique<Grid>(size.screen_lines, size.columns, options.scrolling_history)),
      standby_grid_(std::make_unique<Grid>(size.screen_lines, size.columns, 0)),
      graphics_(size.cell_width, size.cell_height),
      options_(std::move(options)),
      region_bottom_(static_cast<Line>(size.screen_lines)),
      protocols_(std::make_unique<GraphicsProtocols>()) {
  reset_tab_stops(size.columns);
  reset_damage_lines();
  damage_.full = true;
}

Term::~Term() = default;

Term::GraphicsProtocols& Term::protocols() { return *protocols_; }

void Term::reset_tab_stops(std::size_t columns) {
  tab_stops_.assign(columns, false);
  for (std::size_t i = 0; i < columns; i += 8) tab_stops_[i] = true;
}

void Term::reset_damage_lines() {
  const std::size_t cols = columns();
  damage_.lines.resize(screen_lines());
  for (std::size_t l = 0; l < damage_.lines.size(); ++l) damage_.lines[l] = {l, cols, 0};
}

void Term::damage_cell(Line line, Column left, Column right) {
  if (line < 0 || static_cast<std::size_t>(line) >= damage_.lines.size()) return;
  damage_.lines[static_cast<std::size_t>(line)].expand(left, right);
}

void Term::resize(const SizeInfo& size) {
  const std::size_t old_cols = columns();
  const std::size_t old_lines = screen_lines();
  const std::size_t num_cols = std::max<std::size_t>(size.columns, 1);
  const std::size_t num_lines = std::max<std::size_t>(size.screen_lines, 1);
  if (old_cols == num_cols && old_lines == num_lines) {
    spdlog::debug("Term::resize dimensions unchanged");
    return;
  }
  spdlog::debug("New num_cols is {} and num_lines is {}", num_cols, num_lines);

  std::int64_t delta = static_cast<std::int64_t>(num_lines) - static_cast<std::int64_t>(old_lines);
  const std::int64_t min_delta = std::min<std::int64_t>(0, static_cast<std::int64_t>(num_lines) - vi_cursor_.point.line - 1);
  delta = std::min<std::int64_t>(std::max(delta, min_delta), static_cast<std::int64_t>(history_size()));
  vi_cursor_.point.line += static_cast<Line>(delta);

  const bool alt = mode_ & mode::ALT_SCREEN;
  grid_->resize(!alt, num_lines, num_cols);
  standby_grid_->resize(alt, num_lines, num_cols);

  if (num_cols != old_cols) {
    selection_.reset();
    const std::size_t old_size = tab_stops_.size();
    tab_stops_.resize(num_cols);
    for (std::size_t i = old_size; i < num_cols; ++i) tab_stops_[i] = i % 8 == 0;
  } else if (selection_) {
    rotate_selection(0, static_cast<Line>(std::max(old_lines, num_lines)), static_cast<std::int32_t>(-delta));
  }

  const Line offset = static_cast<Line>(grid_->display_offset());
  vi_cursor_.point.line = std::clamp<Line>(vi_cursor_.point.line, -offset, -offset + static_cast<Line>(num_lines) - 1);
  vi_cursor_.point.column = std::min(vi_cursor_.point.column, num_cols - 1);

  region_top_ = 0;
  region_bottom_ = static_cast<Line>(num_lines);
  damage_.last_cursor = {};
  damage_.full = true;
  reset_damage_lines();
  graphics_.set_cell_size(size.cell_width, size.cell_height);
}

void Term::set_options(TermOptions options) {
  const bool kitty_changed = options.kitty_keyboard != options_.kitty_keyboard;
  options_ = std::move(options);
  if (title_) {
    send(event::Title{*title_});
  } else {
    send(event::ResetTitle{});
  }
  Grid& primary = (mode_ & mode::ALT_SCREEN) ? *standby_grid_ : *grid_;
  primary.update_history(options_.scrolling_history);
  if (kitty_changed) {
    keyboard_mode_stack_.clear();
    standby_keyboard_mode_stack_.clear();
    mode_ &= ~mode::KITTY_KEYBOARD_PROTOCOL;
  }
  mark_fully_damaged();
}

void Term::swap_alt() {
  if (!(mode_ & mode::ALT_SCREEN)) {
    standby_grid_->cursor = grid_->cursor;
    grid_->saved_cursor = grid_->cursor;
    const Cell templ = standby_grid_->cursor.template_cell;
    for (Line l = 0; l < static_cast<Line>(standby_grid_->screen_lines()); ++l) (*standby_grid_)[l].reset(templ);
  }
  std::swap(keyboard_mode_stack_, standby_keyboard_mode_stack_);
  const ansi::KeyboardModes top = keyboard_mode_stack_.empty() ? 0 : keyboard_mode_stack_.back();
  set_keyboard_mode_bits(top);
  std::swap(grid_, standby_grid_);
  mode_ ^= mode::ALT_SCREEN;
  selection_.reset();
  mark_fully_damaged();
}

void Term::set_keyboard_mode_bits(ansi::KeyboardModes m) {
  spdlog::trace("Setting keyboard mode to {}", ansi::keyboard_modes_text(m));
  mode_ = (mode_ & ~mode::KITTY_KEYBOARD_PROTOCOL) | (static_cast<TermMode>(m & 0x1F) << 18);
}

DamageReport Term::damage() {
  if (mode_ & mode::INSERT) mark_fully_damaged();
  const Point previous = damage_.last_cursor;
  damage_.last_cursor = cursor().point;
  DamageReport report;
  if (damage_.full) {
    report.full = true;
    return report;
  }
  if (previous != cursor().point) damage_point(previous);
  damage_cursor();
  const std::size_t offset = grid_->display_offset();
  const std::size_t lines = screen_lines();
  if (offset < lines) {
    for (std::size_t l = 0; l < lines - offset; ++l) {
      const auto& b = damage_.lines[l];
      if (b.is_damaged()) report.lines.push_back({b.line + offset, b.left, b.right});
    }
  }
  return report;
}

void Term::reset_damage() {
  damage_.full = false;
  const std::size_t cols = columns();
  for (auto& b : damage_.lines) {
    b.left = cols;
    b.right = 0;
  }
}

void Term::scroll_display(Scroll scroll) {
  const auto old = static_cast<std::int64_t>(grid_->display_offset());
  const auto history = static_cast<std::int64_t>(history_size());
  const auto lines = static_cast<std::int64_t>(screen_lines());
  std::int64_t offset = old;
  switch (scroll.kind) {
    case ScrollKind::Delta: offset = std::min(std::max<std::int64_t>(old + scroll.delta, 0), history); break;
    case ScrollKind::PageUp: offset = std::min(old + lines, history); break;
    case ScrollKind::PageDown: offset = std::max<std::int64_t>(old - lines, 0); break;
    case ScrollKind::Top: offset = history; break;
    case ScrollKind::Bottom: offset = 0; break;
  }
  grid_->set_display_offset(static_cast<std::size_t>(offset));
  send(event::MouseCursorDirty{});
  const Line top = -static_cast<Line>(offset);
  vi_cursor_.point.line = std::clamp<Line>(vi_cursor_.point.line, top, top + static_cast<Line>(lines) - 1);
  if ((mode_ & mode::VI) && selection_ && !selection_->is_empty()) {
    selection_->update(vi_cursor_.point, CellSide::Left);
    selection_->include_all();
  }
  if (offset != old) mark_fully_damaged();
}

void Term::scroll_to_point(Point p) {
  const auto offset = static_cast<Line>(grid_->display_offset());
  const auto lines = static_cast<Line>(screen_lines());
  if (p.line < -offset) {
    scroll_display(Scroll::by(-(p.line + offset)));
  } else if (p.line >= lines - offset) {
    scroll_display(Scroll::by(-(p.line + offset - lines + 1)));
  }
}

void Term::rotate_selection(Line top, Line bottom, std::int32_t delta) {
  if (!selection_) return;
  selection_ = selection_->rotate(grid_->dimensions(), top, bottom, delta);
}

void Term::scroll_up_relative(Line origin, std::size_t lines) {
  spdlog::trace("Scrolling up relative: origin={}, lines={}", origin, lines);
  lines = std::min(lines, static_cast<std::size_t>(region_bottom_ - region_top_));
  rotate_selection(origin, region_bottom_, static_cast<std::int32_t>(lines));
  grid_->scroll_up({origin, region_bottom_}, lines);
  const Line top = origin != 0 ? origin : -static_cast<Line>(grid_->display_offset());
  Line& vi_line = vi_cursor_.point.line;
  if (vi_line >= top && vi_line < region_bottom_) vi_line = std::max(vi_line - static_cast<Line>(lines), top);
  mark_fully_damaged();
}

void Term::scroll_down_relative(Line origin, std::size_t lines) {
  spdlog::trace("Scrolling down relative: origin={}, lines={}", origin, lines);
  lines = std::min(lines, static_cast<std::size_t>(region_bottom_ - region_top_));
  rotate_selection(origin, region_bottom_, -static_cast<std::int32_t>(lines));
  Line& vi_line = vi_cursor_.point.line;
  if (vi_line >= origin && vi_line < region_bottom_) vi_line = std::min(vi_line + static_cast<Line>(lines), region_bottom_ - 1);
  grid_->scroll_down({origin, region_bottom_}, lines);
  mark_fully_damaged();
}

void Term::exit() { send(event::Exit{}); }

void Term::toggle_vi_mode() {
  mode_ ^= mode::VI;
  if (mode_ & mode::VI) {
    const auto offset = static_cast<Line>(grid_->display_offset());
    if (cursor().point.line > bottom_line() - offset) {
      vi_cursor_.point = {-offset, 0};
    } else {
      vi_cursor_.point = cursor().point;
    }
  }
  send(event::CursorBlinkingChange{});
}

void Term::vi_mode_recompute_selection() {
  if (!(mode_ & mode::VI) || !selection_ || selection_->is_empty()) return;
  selection_->update(vi_cursor_.point, CellSide::Left);
  selection_->include_all();
}

std::string term_mode_text(TermMode m) {
  static constexpr std::pair<TermMode, const char*> NAMES[] = {
      {mode::SHOW_CURSOR, "SHOW_CURSOR"}, {mode::APP_CURSOR, "APP_CURSOR"}, {mode::APP_KEYPAD, "APP_KEYPAD"},
      {mode::MOUSE_REPORT_CLICK, "MOUSE_REPORT_CLICK"}, {mode::BRACKETED_PASTE, "BRACKETED_PASTE"},
      {mode::SGR_MOUSE, "SGR_MOUSE"}, {mode::MOUSE_MOTION, "MOUSE_MOTION"}, {mode::LINE_WRAP, "LINE_WRAP"},
      {mode::LINE_FEED_NEW_LINE, "LINE_FEED_NEW_LINE"}, {mode::ORIGIN, "ORIGIN"}, {mode::INSERT, "INSERT"},
      {mode::FOCUS_IN_OUT, "FOCUS_IN_OUT"}, {mode::ALT_SCREEN, "ALT_SCREEN"}, {mode::MOUSE_DRAG, "MOUSE_DRAG"},
      {mode::UTF8_MOUSE, "UTF8_MOUSE"}, {mode::ALTERNATE_SCROLL, "ALTERNATE_SCROLL"}, {mode::VI, "VI"},
      {mode::URGENCY_HINTS, "URGENCY_HINTS"}, {mode::DISAMBIGUATE_ESC_CODES, "DISAMBIGUATE_ESC_CODES"},
      {mode::REPORT_EVENT_TYPES, "REPORT_EVENT_TYPES"}, {mode::REPORT_ALTERNATE_KEYS, "REPORT_ALTERNATE_KEYS"},
      {mode::REPORT_ALL_KEYS_AS_ESC, "REPORT_ALL_KEYS_AS_ESC"}, {mode::REPORT_ASSOCIATED_TEXT, "REPORT_ASSOCIATED_TEXT"},
      {mode::SIXEL_DISPLAY, "SIXEL_DISPLAY"}, {mode::SIXEL_PRIV_PALETTE, "SIXEL_PRIV_PALETTE"},
      {mode::SIXEL_CURSOR_TO_THE_RIGHT, "SIXEL_CURSOR_TO_THE_RIGHT"}};
  std::string inner;
  TermMode rest = m;
  for (const auto& [bit, name] : NAMES) {
    if (m & bit) {
      if (!inner.empty()) inner += " | ";
      inner += name;
      rest &= ~bit;
    }
  }
  if (rest) {
    if (!inner.empty()) inner += " | ";
    inner += fmt::format("0x{:x}", rest);
  }
  if (inner.empty()) inner = "0x0";
  return "TermMode(" + inner + ")";
}

std::string_view osc52_text(Osc52 v) {
  switch (v) {
    case Osc52::Disabled: return "disabled";
    case Osc52::OnlyCopy: return "onlycopy";
    case Osc52::OnlyPaste: return "onlypaste";
    case Osc52::CopyPaste: return "copypaste";
  }
  return "disabled";
}

std::optional<Osc52> osc52_from_text(std::string_view s) {
  for (Osc52 v : {Osc52::Disabled, Osc52::OnlyCopy, Osc52::OnlyPaste, Osc52::CopyPaste}) {
    if (osc52_text(v) == s) return v;
  }
  return std::nullopt;
}

}  // namespace marrowick_terminal
