#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marrowick_terminal/event.hpp"
#include "marrowick_terminal/graphics.hpp"
#include "marrowick_terminal/grid.hpp"
#include "marrowick_terminal/kitty.hpp"
#include "marrowick_terminal/selection.hpp"
#include "vte_graphics/ansi.hpp"

namespace marrowick_terminal {

namespace ansi = vte_graphics::ansi;

using TermMode = std::uint32_t;
namespace mode {
constexpr TermMode NONE = 0;
constexpr TermMode SHOW_CURSOR = 0x1;
constexpr TermMode APP_CURSOR = 0x2;
constexpr TermMode APP_KEYPAD = 0x4;
constexpr TermMode MOUSE_REPORT_CLICK = 0x8;
constexpr TermMode BRACKETED_PASTE = 0x10;
constexpr TermMode SGR_MOUSE = 0x20;
constexpr TermMode MOUSE_MOTION = 0x40;
constexpr TermMode LINE_WRAP = 0x80;
constexpr TermMode LINE_FEED_NEW_LINE = 0x100;
constexpr TermMode ORIGIN = 0x200;
constexpr TermMode INSERT = 0x400;
constexpr TermMode FOCUS_IN_OUT = 0x800;
constexpr TermMode ALT_SCREEN = 0x1000;
constexpr TermMode MOUSE_DRAG = 0x2000;
constexpr TermMode UTF8_MOUSE = 0x4000;
constexpr TermMode ALTERNATE_SCROLL = 0x8000;
constexpr TermMode VI = 0x10000;
constexpr TermMode URGENCY_HINTS = 0x20000;
constexpr TermMode DISAMBIGUATE_ESC_CODES = 0x40000;
constexpr TermMode REPORT_EVENT_TYPES = 0x80000;
constexpr TermMode REPORT_ALTERNATE_KEYS = 0x100000;
constexpr TermMode REPORT_ALL_KEYS_AS_ESC = 0x200000;
constexpr TermMode REPORT_ASSOCIATED_TEXT = 0x400000;
constexpr TermMode SIXEL_DISPLAY = 0x10000000;
constexpr TermMode SIXEL_PRIV_PALETTE = 0x20000000;
constexpr TermMode SIXEL_CURSOR_TO_THE_RIGHT = 0x80000000;
constexpr TermMode MOUSE_MODE = 0x2048;
constexpr TermMode KITTY_KEYBOARD_PROTOCOL = 0x7c0000;
constexpr TermMode ANY = 0xffffffff;
constexpr TermMode DEFAULT = 0x20028081;
}  // namespace mode
std::string term_mode_text(TermMode m);

enum class Osc52 : std::uint8_t { Disabled = 0, OnlyCopy = 1, OnlyPaste = 2, CopyPaste = 3 };
std::string_view osc52_text(Osc52 v);
std::optional<Osc52> osc52_from_text(std::string_view s);

struct TermOptions {
  std::string semantic_escape_chars = ",│`|:\"' ()[]{}<>\t";
  std::size_t scrolling_history = 10000;
  ansi::CursorStyle default_cursor_style{};
  std::optional<ansi::CursorStyle> vi_mode_cursor_style;
  bool kitty_keyboard = true;
  Osc52 osc52 = Osc52::OnlyCopy;
};

// The window's text area: the terminal reads its lines, columns and cell size.
struct SizeInfo {
  std::size_t screen_lines = 24;
  std::size_t columns = 80;
  float cell_width = 8.0f;
  float cell_height = 16.0f;
};

struct LineDamageBounds {
  std::size_t line = 0;
  std::size_t left = 0;
  std::size_t right = 0;
  bool is_damaged() const { return left <= right; }
  void expand(std::size_t l, std::size_t r) {
    left = std::min(left, l);
    right = std::max(right, r);
  }
};

struct DamageState {
  std::vector<LineDamageBounds> lines;
  Point last_cursor{};
  bool full = true;
};

// Answer of Term::damage: everything, or the damaged line bounds.
struct DamageReport {
  bool full = false;
  std::vector<LineDamageBounds> lines;
};

struct ViModeCursor {
  Point point{};
};

enum class ScrollKind : std::uint8_t { Delta, PageUp, PageDown, Top, Bottom };
struct Scroll {
  ScrollKind kind = ScrollKind::Delta;
  std::int32_t delta = 0;
  static Scroll by(std::int32_t n) { return {ScrollKind::Delta, n}; }
};

struct SearchMatch {
  Point start;
  Point end;
  bool operator==(const SearchMatch&) const = default;
};

class RegexSearch;

class Term final : public ansi::Handler {
 public:
  static constexpr std::size_t MAX_STACK_DEPTH = 4096;
  // A title longer than this is cut (at a character boundary); the saved
  // titles together hold at most TITLE_STACK_BYTES.
  static constexpr std::size_t MAX_TITLE_BYTES = 4096;
  static constexpr std::size_t TITLE_STACK_BYTES = 1024 * 1024;
  static constexpr std::size_t COLOR_COUNT = 269;

  Term(TermOptions options, const SizeInfo& size, std::shared_ptr<event::EventListener> listener);
  ~Term() override;
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  // Accessors.
  TermMode mode() const { return mode_; }
  const Grid& grid() const { return *grid_; }
  Grid& grid_mut() { return *grid_; }
  std::size_t columns() const { return grid_->columns(); }
  std::size_t screen_lines() const { return grid_->screen_lines(); }
  std::size_t history_size() const { return grid_->history_size(); }
  Line top_line() const { return grid_->top_line(); }
  Line bottom_line() const { return grid_->bottom_line(); }
  Column last_column() const { return grid_->last_column(); }
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<Selection>& selection() const { return selection_; }
  std::optional<Selection>& selection_mut() { return selection_; }
  const ViModeCursor& vi_cursor() const { return vi_cursor_; }
  ViModeCursor& vi_cursor_mut() { return vi_cursor_; }
  const std::array<std::optional<Rgb>, COLOR_COUNT>& colors() const { return color_overrides_; }
  std::optional<ansi::CursorStyle> cursor_style() const { return cursor_style_; }
  const TermOptions& options() const { return options_; }
  bool focused() const { return focused_; }
  void set_focused(bool f) { focused_ = f; }
  bool tab_stop(Column c) const { return c < tab_stops_.size() && tab_stops_[c]; }
  std::pair<Line, Line> scrolling_region() const { return {region_top_, region_bottom_}; }
  const std::vector<ansi::KeyboardModes>& keyboard_mode_stack() const { return keyboard_mode_stack_; }
  const std::vector<std::optional<std::string>>& title_stack() const { return title_stack_; }
  graphics::Graphics& graphics() { return graphics_; }
  const graphics::Graphics& graphics() const { return graphics_; }
  ansi::CharsetIndex active_charset() const { return active_charset_; }
  const DamageState& damage_state() const { return damage_; }

  // Window-side operations.
  void resize(const SizeInfo& size);
  void set_options(TermOptions options);
  void swap_alt();
  DamageReport damage();
  void reset_damage();
  void scroll_display(Scroll scroll);
  void scroll_to_point(Point p);
  void scroll_up_relative(Line origin, std::size_t lines);
  void scroll_down_relative(Line origin, std::size_t lines);
  void exit();
  void toggle_vi_mode();
  void vi_mode_recompute_selection();

  // Text.
  std::string line_to_string(Line line, Column start, Column end, bool include_wrapped_wide) const;
  std::string bounds_to_string(Point start, Point end) const;
  std::optional<std::string> selection_to_string() const;
  Point expand_wide(Point p, Direction direction) const;
  void skip_fullwidth(GridIterator& iter, const Cell*& cell, Direction direction) const;

  // Search.
  std::optional<SearchMatch> search_next(RegexSearch& search, Point origin, Direction direction, CellSide side,
                                         std::optional<std::size_t> max_lines) const;
  std::vector<SearchMatch> regex_matches(RegexSearch& search, Point start, Point end, Direction direction) const;
  std::optional<Point> bracket_search(Point p) const;
  struct InlineResult {
    bool found;
    Point point;
  };
  InlineResult inline_search_right(Point p, std::u32string_view needles) const;
  InlineResult inline_search_left(Point p, std::u32string_view needles) const;
  Point semantic_search_left(Point p) const;
  Point semantic_search_right(Point p) const;
  Point wrapped_run_start(Line line) const;
  Point wrapped_run_end(Line line) const;

  // Handler operations.
  void input(char32_t c) override;
  void input_ascii(const std::uint8_t* s, std::size_t n) override;
  void goto_(std::int32_t line, std::size_t col) override;
  void goto_line(std::int32_t line) override;
  void goto_col(std::size_t col) override;
  void insert_blank(std::size_t count) override;
  void move_up(std::size_t n) override;
  void move_down(std::size_t n) override;
  void identify_terminal(std::optional<char> intermediate) override;
  void device_status(std::size_t arg) override;
  void move_forward(std::size_t n) override;
  void move_backward(std::size_t n) override;
  void move_down_and_cr(std::size_t n) override;
  void move_up_and_cr(std::size_t n) override;
  void put_tab(std::uint16_t count) override;
  void backspace() override;
  void carriage_return() override;
  void linefeed() override;
  void bell() override;
  void substitute() override;
  void newline() override;
  void set_horizontal_tabstop() override;
  void scroll_up(std::size_t n) override;
  void scroll_down(std::size_t n) override;
  void insert_blank_lines(std::size_t n) override;
  void delete_lines(std::size_t n) override;
  void erase_chars(std::size_t n) override;
  void delete_chars(std::size_t n) override;
  void move_backward_tabs(std::uint16_t n) override;
  void move_forward_tabs(std::uint16_t n) override;
  void save_cursor_position() override;
  void restore_cursor_position() override;
  void clear_line(ansi::LineClearMode mode) override;
  void clear_screen(ansi::ClearMode mode) override;
  void clear_tabs(ansi::TabulationClearMode mode) override;
  void reset_state() override;
  void reverse_index() override;
  void terminal_attribute(const ansi::Attr& attr) override;
  void set_mode(ansi::Mode m) override;
  void unset_mode(ansi::Mode m) override;
  void report_mode(ansi::Mode m) override;
  void set_private_mode(ansi::PrivateMode m) override;
  void unset_private_mode(ansi::PrivateMode m) override;
  void report_private_mode(ansi::PrivateMode m) override;
  void set_scrolling_region(std::size_t top, std::optional<std::size_t> bottom) override;
  void set_keypad_application_mode() override { mode_ |= mode::APP_KEYPAD; }
  void unset_keypad_application_mode() override { mode_ &= ~mode::APP_KEYPAD; }
  void set_active_charset(ansi::CharsetIndex index) override { active_charset_ = index; }
  void configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) override;
  void set_color(std::size_t index, Rgb color) override;
  void dynamic_color_sequence(std::string prefix, std::size_t index, std::string_view terminator) override;
  void reset_color(std::size_t index) override;
  void clipboard_store(std::uint8_t selector, std::span<const std::uint8_t> data) override;
  void clipboard_load(std::uint8_t selector, std::string_view terminator) override;
  void decaln() override;
  void push_title() override;
  void pop_title() override;
  void set_title(std::optional<std::string> title) override;
  void set_cursor_style(std::optional<ansi::CursorStyle> style) override;
  void set_cursor_shape(ansi::CursorShape shape) override;
  void set_hyperlink(std::optional<ansi::Hyperlink> link) override;
  void text_area_size_pixels() override;
  void text_area_size_chars() override;
  void push_keyboard_mode(ansi::KeyboardModes m) override;
  void pop_keyboard_modes(std::uint16_t n) override;
  void set_keyboard_mode(ansi::KeyboardModes m, ansi::KeyboardModeApply apply) override;
  void report_keyboard_mode() override;
  void dcs_hook(const vte_graphics::Params& params, std::span<const std::uint8_t> intermediates, bool ignore,
                char32_t action) override;
  void dcs_put(std::uint8_t byte) override;
  void dcs_unhook() override;
  void apc_start() override;
  void apc_put(std::uint8_t byte) override;
  void apc_end() override;
  void graphics_attribute(std::uint16_t item, std::uint16_t action) override;

  // Places a decoded image at the cursor (sixel and kitty paths); gives the
  // texture its pieces share, or nothing when the image was not placed.
  std::shared_ptr<const graphics::TextureRef> insert_graphic(graphics::GraphicData graphic, std::optional<std::vector<Rgb>> palette,
                      graphics::GraphicSource source, bool move_cursor);

  void send(event::Event e) { listener_->send_event(std::move(e)); }
  const graphics::kitty::KittyState& kitty_state();

 private:
  Cursor& cursor() { return grid_->cursor; }
  const Cursor& cursor() const { return grid_->cursor; }
  void damage_point(Point p) { damage_cell(p.line, p.column, p.column); }
  void damage_cell(Line line, Column left, Column right);
  void damage_cursor() { damage_point(cursor().point); }
  void mark_fully_damaged() { damage_.full = true; }
  void reset_damage_lines();
  void write_at_cursor(char32_t c, Flags flags);
  void wrapline();
  void goto_clamped(std::int64_t line, Column col);
  void set_keyboard_mode_bits(ansi::KeyboardModes m);
  void rotate_selection(Line top, Line bottom, std::int32_t delta);
  bool selection_touches(Line from, Line to) const;
  void reset_tab_stops(std::size_t columns);
  void column_mode_side_effects();
  std::optional<std::string> place_kitty_image(std::uint32_t id, const graphics::kitty::KittyCommand& command);
  void kitty_delete(graphics::kitty::DeleteTarget target, const graphics::kitty::KittyCommand& command);

  std::shared_ptr<event::EventListener> listener_;
  std::unique_ptr<Grid> grid_;
  std::unique_ptr<Grid> standby_grid_;
  std::vector<bool> tab_stops_;
  std::vector<std::optional<std::string>> title_stack_;
  std::size_t title_stack_bytes_ = 0;
  graphics::Graphics graphics_;
  std::vector<ansi::KeyboardModes> keyboard_mode_stack_;
  std::vector<ansi::KeyboardModes> standby_keyboard_mode_stack_;
  DamageState damage_;
  TermOptions options_;
  std::optional<std::string> title_;
  std::optional<Selection> selection_;
  ViModeCursor vi_cursor_;
  Line region_top_ = 0;
  Line region_bottom_ = 0;
  std::array<std::optional<Rgb>, COLOR_COUNT> color_overrides_{};
  TermMode mode_ = mode::DEFAULT;
  std::optional<ansi::CursorStyle> cursor_style_;
  bool focused_ = false;
  ansi::CharsetIndex active_charset_ = ansi::CharsetIndex::G0;

 public:
  // Inline-graphics protocol state, owned by the terminal (sixel data being
  // received, kitty APC bytes and image store).
  struct GraphicsProtocols;
  GraphicsProtocols& protocols();

 private:
  std::unique_ptr<GraphicsProtocols> protocols_;
};

std::uint32_t version_number(std::string_view text);

}  // namespace marrowick_terminal
