#include "panes/terminal_pane.hpp"

#include <algorithm>

#include "log.hpp"
#include "panes/row_text.hpp"
#include "shared.hpp"
#include "text_util.hpp"

namespace korrin::panes {

namespace {

constexpr const char* MODULE = "korrin_server::panes::terminal_pane";

std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

std::optional<std::string> colour_text(const std::optional<std::array<uint8_t, 3>>& c) {
  if (!c) return std::nullopt;
  static constexpr char HEX[] = "0123456789abcdef";
  std::string s = "#";
  for (auto v : *c) {
    s.push_back(HEX[v >> 4]);
    s.push_back(HEX[v & 15]);
  }
  return s;
}

// Removes the last UTF-8 character of a text.
void pop_character(std::string& s) {
  if (s.empty()) return;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
}

// One step of editing a typed text: erase, clear, or append.
void edit_text(std::string& s, std::string_view typed) {
  if (typed.size() == 1 && (typed[0] == 127 || typed[0] == 8)) {
    pop_character(s);
  } else if (typed.size() == 1 && typed[0] == 0) {
    s.clear();
  } else {
    s.append(typed);
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  for (char32_t c : utf8_decode(bytes)) out += utf8_encode(c);
  return out;
}

}  // namespace

TerminalPane::TerminalPane(TerminalPaneArgs args)
    : PaneState(args.geom, std::move(args.invoked_with)),
      grid_(args.geom.rows.inner, args.geom.cols.inner, args.resources.link_handler, args.resources.cell_size,
            args.resources.image_store, args.style, args.grid_settings),
      pid_(args.pid),
      style_(args.style),
      pane_title_(args.initial_title ? *args.initial_title : "Pane #" + std::to_string(args.pane_index)),
      pane_name_(args.pane_name),
      stored_pane_name_(args.pane_name),
      selection_scrolled_at_(PaneClock::now()),
      notification_end_(std::move(args.notification_end)),
      arrow_fonts_(args.grid_settings.arrow_fonts) {
  if (notification_end_) notification_end_->affected_pane_id = PaneId::terminal(pid_);
}

// ---- geometry

void TerminalPane::reflow_lines() {
  if (in_layout_transaction_) return;
  std::size_t content_rows = get_content_rows();
  std::size_t content_cols = get_content_columns();
  // A nudge of one cell makes the grid re-wrap even when the size is the same.
  std::size_t nudged_rows = content_rows == grid_.height() ? content_rows + 1 : content_rows;
  std::size_t nudged_cols = content_cols == grid_.width() ? content_cols + 1 : content_cols;
  grid_.change_size(nudged_rows, nudged_cols);
  grid_.change_size(content_rows, content_cols);
  if (banner_) {
    grid_.reset_terminal_state();
    render_first_run_banner();
  }
  grid_.should_render = true;
}

void TerminalPane::mark_all_changed() { grid_.output_buffer.update_all_lines(); }

void TerminalPane::reset_size_and_position_override() {
  geom_override_.reset();
  reflow_lines();
}

void TerminalPane::set_geom(const PaneGeom& geom) {
  bool pinned = geom_.is_pinned;
  geom_ = geom;
  geom_.is_pinned = pinned;
  reflow_lines();
  if (!in_layout_transaction_) {
    frames_.clear();
    mark_all_changed();
  }
}

void TerminalPane::set_geom_override(const PaneGeom& geom) {
  geom_override_ = geom;
  reflow_lines();
}

void TerminalPane::set_content_offset(ContentOffset offset) {
  content_offset_ = offset;
  reflow_lines();
}

void TerminalPane::set_borderless(bool borderless) {
  borderless_ = borderless;
  content_offset_ = borderless ? ContentOffset{} : ContentOffset::framed();
  reflow_lines();
}

// ---- output

void TerminalPane::handle_pty_bytes(std::string_view bytes) {
  grid_.should_render = true;
  parser_.advance(bytes, grid_);
}

std::optional<CursorCoordinates> TerminalPane::cursor_coordinates(std::optional<ClientId>) const {
  if (get_content_rows() == 0 || get_content_columns() == 0) return std::nullopt;
  if (grid_.cursor.x >= grid_.width() || grid_.cursor.y >= grid_.height()) return std::nullopt;
  return CursorCoordinates{content_offset_.left + grid_.cursor.x, content_offset_.top + grid_.cursor.y,
                           !grid_.cursor_hidden};
}

bool TerminalPane::is_mid_frame() const {
  if (!grid_.synchronized_update) return false;
  if (!grid_.synchronized_update_start) return true;
  auto t = now();
  if (t < *grid_.synchronized_update_start) return true;
  return t - *grid_.synchronized_update_start < std::chrono::milliseconds(150);
}

Result<std::optional<RenderResult>> TerminalPane::render(std::optional<ClientId>) {
  if (!grid_.should_render || get_content_rows() == 0 || get_content_columns() == 0) {
    return std::optional<RenderResult>{};
  }
  auto out = grid_.render(get_content_x(), get_content_y(), style_);
  if (out) grid_.should_render = false;
  return out;
}

std::string TerminalPane::frame_title(ClientId client, const FrameParams& params, InputMode mode) const {
  bool focused = params.focused_client == client || params.focused_by_viewer;
  if (mode == InputMode::RenamePane && pane_name_.empty() && focused) return "Enter name...";
  if (mode == InputMode::EnterSearch && focused && search_term_.empty()) return "Enter search...";
  if ((mode == InputMode::EnterSearch || mode == InputMode::Search) && !search_term_.empty()) {
    std::vector<std::string> letters;
    if (grid_.search_results.ignore_case) letters.push_back("c");
    if (grid_.search_results.whole_words) letters.push_back("o");
    if (grid_.search_results.wrap_around) letters.push_back("w");
    std::string modifiers;
    for (std::size_t i = 0; i < letters.size(); ++i) modifiers += (i ? ", " : "") + letters[i];
    return "SEARCHING: " + search_term_ + (modifiers.empty() ? "" : " [" + modifiers + "]");
  }
  if (!pane_name_.empty()) return pane_name_;
  if (grid_.title) return *grid_.title;
  return pane_title_;
}

Result<std::optional<FrameRendering>> TerminalPane::render_frame(ClientId client, const FrameParams& params,
                                                                 InputMode mode) {
  std::string title = frame_title(client, params, mode);
  if (frame_color_override_ && frame_color_override_->text) {
    title = *frame_color_override_->text;
  } else if (bell_notification_) {
    title += " [!]";
  }
  ScrollState scroll{grid_.lines_below.size(), grid_.lines_below.size() + grid_.lines_above.size()};
  PaneFrame frame = PaneFrame::from_params(params, current_geom(), std::move(title), scroll);
  if (held_) {
    if (held_->is_first_run) {
      frame.first_run = true;
    } else {
      frame.exit_status = ExitIndication{held_->exit_code};
    }
  }
  if (frame_color_override_) {
    frame.color = frame_color_override_->color;
  } else if (invoked_with_ && std::holds_alternative<EditFile>(invoked_with_->value)) {
    frame.color = style_.colors.frame_highlight.base;
  }
  auto stored = frames_.find(client);
  if (stored != frames_.end()) {
    if (is_mid_frame() || stored->second == frame || borderless_) return std::optional<FrameRendering>{};
  } else if (borderless_) {
    return std::optional<FrameRendering>{};
  }
  auto rendered = render_pane_frame(frame);
  if (!rendered) return Err(rendered.error().context("failed to render frame for client " + std::to_string(client)));
  frames_.insert_or_assign(client, std::move(frame));
  return std::optional<FrameRendering>{std::move(rendered.value())};
}

std::optional<std::string> TerminalPane::render_fake_cursor(const PaletteColor& cursor, const PaletteColor& text) {
  if (get_content_rows() == 0 || get_content_columns() == 0) return std::nullopt;
  if (grid_.cursor.x >= grid_.width() || grid_.cursor.y >= grid_.height() || grid_.cursor_hidden) return std::nullopt;
  TerminalCharacter ch = TerminalCharacter::blank(RcCharacterStyles{});
  if (const Row* row = grid_.viewport_row(grid_.cursor.y)) {
    std::size_t col = 0;
    for (const auto& c : row->columns) {
      if (col == grid_.cursor.x) {
        ch = c;
        break;
      }
      col += c.width;
      if (col > grid_.cursor.x) break;
    }
  }
  CharacterStyles styles = ch.styles.get();
  styles.fg = to_ansi(text);
  styles.bg = to_ansi(cursor);
  fake_cursor_cells_.insert({grid_.cursor.y, grid_.cursor.x});
  std::size_t line = grid_.cursor.y + content_offset_.top + y() + 1;
  std::size_t column = grid_.cursor.x + content_offset_.left + x() + 1;
  std::string out = "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H\x1b[m";
  styles.write_sgr(out);
  out += utf8_encode(ch.character);
  return out;
}

std::optional<std::set<std::pair<std::size_t, std::size_t>>> TerminalPane::drain_fake_cursors() {
  if (fake_cursor_cells_.empty()) return std::nullopt;
  if (!grid_.output_buffer.should_update_all_lines()) {
    for (const auto& [line, column] : fake_cursor_cells_) grid_.output_buffer.update_line(line);
  }
  return std::exchange(fake_cursor_cells_, {});
}

std::string TerminalPane::render_terminal_title(InputMode mode) const {
  if (mode == InputMode::RenamePane && pane_name_.empty()) return make_terminal_title("Enter name...");
  if (!pane_name_.empty()) return make_terminal_title(pane_name_);
  return make_terminal_title(grid_.title ? *grid_.title : "");
}

void TerminalPane::update_name(std::string_view text) {
  edit_text(pane_name_, text);
  grid_.should_render = true;
}

void TerminalPane::rename(std::string_view bytes) {
  pane_name_ = lossy_utf8(bytes);
  grid_.should_render = true;
}

std::string TerminalPane::current_title() const {
  if (!pane_name_.empty()) return pane_name_;
  if (grid_.title) return *grid_.title;
  return pane_title_;
}

std::optional<std::string> TerminalPane::custom_title() const {
  if (pane_name_.empty()) return std::nullopt;
  return pane_name_;
}

void TerminalPane::clear_screen() {
  if (grid_.is_alternate_screen()) {
    log_at(LogLevel::Warn, MODULE, "Tried to clear pane with alternate_screen_state");
    return;
  }
  grid_.reset_terminal_state();
  grid_.should_render = true;
}

std::string TerminalPane::dump_screen(bool whole_scrollback, std::optional<ClientId>) {
  return grid_.dump_screen(whole_scrollback);
}

std::string TerminalPane::dump_screen_with_ansi(bool whole_scrollback, std::optional<ClientId>) {
  std::string viewport = rows_to_vt(grid_.viewport.begin(), grid_.viewport.end());
  if (!whole_scrollback) return viewport;
  return rows_to_vt(grid_.lines_above.begin(), grid_.lines_above.end()) + "\n" + viewport;
}

void TerminalPane::scroll_up(std::size_t count, ClientId) {
  for (std::size_t i = 0; i < count; ++i) grid_.scroll_up_one_line();
  mark_all_changed();
  grid_.should_render = true;
}

void TerminalPane::scroll_down(std::size_t count, ClientId) {
  for (std::size_t i = 0; i < count; ++i) grid_.scroll_down_one_line();
  mark_all_changed();
  grid_.should_render = true;
}

void TerminalPane::clear_scroll() {
  if (grid_.is_scrolled) {
    std::size_t limit = 2 * scrollback_limit();
    for (std::size_t i = 0; i < limit && grid_.is_scrolled; ++i) grid_.scroll_down_one_line();
    mark_all_changed();
  }
  grid_.should_render = true;
}

void TerminalPane::set_frame(bool) {
  if (!in_layout_transaction_) frames_.clear();
}

std::string TerminalPane::cursor_shape_csi() const {
  switch (grid_.cursor.shape) {
    case CursorShape::HostDefault: return "\x1b[0 q";
    case CursorShape::Block: return "\x1b[2 q";
    case CursorShape::BlinkingBlock: return "\x1b[1 q";
    case CursorShape::Underscore: return "\x1b[4 q";
    case CursorShape::BlinkingUnderscore: return "\x1b[3 q";
    case CursorShape::Beam: return "\x1b[6 q";
    case CursorShape::BlinkingBeam: return "\x1b[5 q";
  }
  return "\x1b[0 q";
}

// ---- selection

void TerminalPane::start_selection(const Position& position, ClientId) {
  grid_.start_selection(position);
  grid_.should_render = true;
}

void TerminalPane::update_selection(const Position& position, ClientId) {
  if (position.line >= 0 && static_cast<std::size_t>(position.line) < grid_.height()) {
    grid_.update_selection(position);
    return;
  }
  auto t = now();
  if (t - selection_scrolled_at_ < std::chrono::milliseconds(10)) return;
  if (position.line < 0) {
    grid_.scroll_up_one_line();
    grid_.update_selection(Position{0, position.column});
  } else {
    grid_.scroll_down_one_line();
    grid_.update_selection(Position{static_cast<Line>(saturating_sub(grid_.height(), 1)), position.column});
  }
  selection_scrolled_at_ = t;
  grid_.should_render = true;
}

void TerminalPane::end_selection(const Position& position, ClientId) {
  grid_.end_selection(position);
  grid_.should_render = true;
}

void TerminalPane::reset_selection(std::optional<ClientId>) {
  grid_.reset_selection();
  grid_.should_render = true;
}

std::optional<std::string> TerminalPane::get_selected_text(ClientId) const { return grid_.get_selected_text(); }

void TerminalPane::set_pane_default_colors(std::optional<std::string> fg, std::optional<std::string> bg) {
  grid_.set_pane_default_colors(fg ? std::optional<std::string_view>(*fg) : std::nullopt,
                                bg ? std::optional<std::string_view>(*bg) : std::nullopt);
  grid_.should_render = true;
}

std::pair<std::optional<std::string>, std::optional<std::string>> TerminalPane::get_pane_default_colors() const {
  return {colour_text(grid_.pane_default_foreground), colour_text(grid_.pane_default_background)};
}

void TerminalPane::render_full_viewport() {
  if (in_layout_transaction_) return;
  frames_.clear();
  mark_all_changed();
}

bool TerminalPane::intercept_left_mouse_click(const Position& p, ClientId client) {
  if (!position_is_on_frame(p)) return false;
  auto f = frames_.find(client);
  if (f == frames_.end() || !f->second.floating) return false;
  if (p.line < 0 || static_cast<std::size_t>(p.line) + 1 != y() + content_offset_.top) return false;
  std::size_t column = saturating_sub(p.column, x() + content_offset_.left);
  std::size_t w = f->second.area.cols;
  std::size_t low = w < 6 ? 0 : w - 6;
  std::size_t high = w < 5 ? 1 : w - 4;
  if (column < low || column > high) return false;
  geom_.is_pinned = !geom_.is_pinned;
  return true;
}

bool TerminalPane::intercept_mouse_event_on_frame(const MouseEvent& event, ClientId client) {
  if (event.event_type != MouseEventType::Press) return false;
  return intercept_left_mouse_click(event.position, client);
}

std::optional<std::size_t> TerminalPane::get_line_number() const {
  return grid_.lines_above.size() + grid_.cursor.y + 1;
}

// ---- search

void TerminalPane::update_search_term(std::string_view text) {
  edit_text(search_term_, text);
  grid_.reset_search();
  if (!search_term_.empty()) grid_.set_search_term(search_term_);
  grid_.should_render = true;
}

void TerminalPane::search_down() {
  if (search_term_.empty()) return;
  grid_.search_scrollbuffer(SearchDirection::Down);
  grid_.should_render = true;
}

void TerminalPane::search_up() {
  if (search_term_.empty()) return;
  grid_.search_scrollbuffer(SearchDirection::Up);
  grid_.should_render = true;
}

void TerminalPane::toggle_search_case_sensitivity() {
  grid_.toggle_ignore_case();
  grid_.should_render = true;
}

void TerminalPane::toggle_search_whole_words() {
  grid_.toggle_whole_words();
  grid_.should_render = true;
}

void TerminalPane::toggle_search_wrap() { grid_.toggle_wrap_around(); }

void TerminalPane::clear_search() {
  grid_.reset_search();
  search_term_.clear();
}

// ---- theme

void TerminalPane::update_theme(const Styling& theme) {
  style_.colors = theme;
  grid_.style.colors = theme;
  mark_all_changed();
  frames_.clear();
  grid_.should_render = true;
  if (banner_) render_first_run_banner();
}

void TerminalPane::update_theme_owns_pane_defaults(bool value) {
  style_.theme_owns_pane_defaults = value;
  if (grid_.style.theme_owns_pane_defaults != value) {
    grid_.style.theme_owns_pane_defaults = value;
    mark_all_changed();
  }
}

void TerminalPane::update_arrow_fonts(bool value) {
  arrow_fonts_ = value;
  grid_.settings.arrow_fonts = value;
}

void TerminalPane::update_rounded_corners(bool value) {
  style_.rounded_corners = value;
  frames_.clear();
}

PaneContents TerminalPane::pane_contents(std::optional<ClientId>, bool whole_scrollback,
                                         std::optional<std::size_t> line_limit) const {
  return grid_.pane_contents(whole_scrollback, line_limit);
}

PaneContents TerminalPane::pane_contents_with_ansi(std::optional<ClientId>, bool whole_scrollback,
                                                   std::optional<std::size_t> line_limit) const {
  return grid_.pane_contents_with_ansi(whole_scrollback, line_limit);
}

}  // namespace korrin::panes
