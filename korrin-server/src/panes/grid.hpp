// One pane's terminal screen: rows, cursor, scrollback, modes and the queues
// of what the program asked for. It is the receiver of the escape-sequence
// parser and belongs to the screen thread.
#pragma once

#include <array>
#include <chrono>
#include <set>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "panes/host_query.hpp"
#include "panes/hyperlink_tracker.hpp"
#include "panes/link_handler.hpp"
#include "panes/output_types.hpp"
#include "panes/row.hpp"
#include "panes/search.hpp"
#include "panes/selection.hpp"
#include "panes/shared_types.hpp"
#include "panes/sixel.hpp"
#include "panes/terminal_character.hpp"
#include "panes/vt_parser.hpp"

namespace re2 {
class RE2;
}

namespace korrin::panes {

enum class CursorShape : uint8_t {
  HostDefault = 0,
  Block,
  BlinkingBlock,
  Underscore,
  BlinkingUnderscore,
  Beam,
  BlinkingBeam
};
enum class Charset : uint8_t { Ascii, Uk, DecSpecial };

struct Cursor {
  size_t x = 0;
  size_t y = 0;
  RcCharacterStyles pending_styles;
  CursorShape shape = CursorShape::HostDefault;
  std::array<Charset, 4> charsets{Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
};


enum class MouseTracking : uint8_t { Off, Normal, ButtonEvent, AnyEvent };
enum class MouseEncoding : uint8_t { Default, Utf8, Sgr };

struct AlternateScreenState {
  std::deque<Row> lines_above;
  std::deque<Row> viewport;
  Cursor cursor;
  std::map<uint32_t, PixelRect> sixel_locations;
  bool kitty_keyboard = false;
};

struct CompiledHighlight {
  std::shared_ptr<const re2::RE2> regex;
  std::optional<AnsiCode> foreground;
  std::optional<AnsiCode> background;
  bool on_hover = false, bold = false, italic = false, underline = false;
  HighlightLayer layer = HighlightLayer::Hint;
  std::optional<std::string> tooltip_text;
  std::map<std::string, std::string> context;
  bool has_visible_effect() const { return foreground || background || bold || italic || underline; }
};

struct GridSettings {
  bool debug = false;
  bool arrow_fonts = false;
  bool styled_underlines = false;
  bool serialize_flag = false;
  bool kitty_keyboard_disabled = false;
};

// Draws a plugin UI component as terminal output text; supplied by the
// output code. The grid only parses and dispatches.
struct UiComponentRequest {
  std::string name;
  struct Coordinates {
    size_t x = 0, y = 0;
    std::optional<size_t> width, height;
  };
  std::optional<Coordinates> coordinates;
  std::vector<std::string> items;
  std::optional<size_t> columns, rows;  // tables
};
struct UiParseResult {
  std::optional<UiComponentRequest> request;
  std::string error;
};
// Reads a UI component description: name, optional coordinates and items.
UiParseResult parse_ui_component(std::string_view bytes);

using UiComponentRenderer = std::function<std::string(const UiComponentRequest&, const Style&, bool arrow_fonts)>;

using Clock = std::chrono::steady_clock;

void set_scrollback_limit(size_t limit);  // first setting wins
size_t scrollback_limit();
// For tests only: allows the limit to be set again.
void reset_scrollback_limit_for_tests();

class Grid : public VtPerformer {
 public:
  Grid(size_t rows, size_t columns, std::shared_ptr<LinkHandler> link_handler, SharedCellSize cell_size,
       SharedImageStore image_store, Style style, GridSettings settings);

  // --- parser callbacks
  void print(char32_t c) override;
  void print_ascii(const char* s, size_t n) override;
  void execute(uint8_t byte) override;
  void esc_dispatch(Bytes intermediates, uint8_t final_byte) override;
  void csi_dispatch(const CsiParams& params, Bytes intermediates, char32_t final_char) override;
  void osc_dispatch(const std::vector<Bytes>& params, bool bell_terminated) override;
  void hook(const CsiParams& params, Bytes intermediates, uint8_t final_byte) override;
  void put(uint8_t byte) override;
  void unhook() override;

  // --- writing
  void add_character(TerminalCharacter c);
  void add_character_at_cursor_position(TerminalCharacter c, bool insert);
  void add_canonical_line();

  // --- cursor placement and padding
  void move_cursor_to(size_t x, size_t y, const TerminalCharacter& pad);
  void move_cursor_to_line(size_t y);
  void pad_lines_until(size_t y, const TerminalCharacter& pad);
  void pad_current_line_until(size_t x, const TerminalCharacter& pad);
  void set_scroll_region(size_t top, std::optional<size_t> bottom);
  void save_cursor_position();
  void restore_cursor_position();

  // --- tab stops
  void advance_to_next_tabstop(const RcCharacterStyles& styles);
  void clear_tabstop(size_t x) { tab_stops.erase(x); }
  void clear_all_tabstops() { tab_stops.clear(); }

  // --- erasing
  void replace_characters_in_line_after_cursor(const TerminalCharacter& c);
  void replace_characters_in_line_before_cursor(const TerminalCharacter& c);
  void clear_cursor_line();
  void clear_all_after_cursor(const TerminalCharacter& c);
  void clear_all_before_cursor(const TerminalCharacter& c);
  void clear_all();
  void clear_lines_above();
  void replace_with_empty_chars(size_t count, const RcCharacterStyles& styles);
  void fill_viewport(const TerminalCharacter& c);

  // --- scrolling
  void rotate_scroll_region_down(size_t count);
  bool scroll_up_one_line();
  bool scroll_down_one_line();
  void reset_viewport();
  void reset_terminal_state();

  // --- store operations
  void bounded_push(Row row);
  // A row leaving the scrollback gives its cell storage to the next row the
  // screen scrolls in, so a scrolling screen allocates nothing per line.
  void recycle_row(Row&& row);
  Row fresh_row(bool canonical);
  void transfer_rows_from_viewport_to_lines_above(size_t count);
  size_t transfer_rows_from_lines_above_to_viewport(size_t count);
  struct LogicalLine {
    std::string text;
    size_t first_row;
    size_t row_count;
    std::vector<std::pair<size_t, size_t>> row_starts;  // (viewport index, byte offset)
  };
  std::optional<LogicalLine> collect_and_build_logical_line(size_t y) const;
  void mark_logical_line_dirty(size_t y);

  // --- resize
  void change_size(size_t rows, size_t columns);

  // --- rendering and contents
  std::optional<RenderResult> render(size_t content_x, size_t content_y, const Style& style);
  std::optional<RenderResult> render_at(size_t content_x, size_t content_y, const Style& style,
                                        Clock::time_point now);
  PaneContents pane_contents(bool include_scrollback, std::optional<size_t> scrollback_limit) const;
  PaneContents pane_contents_with_ansi(bool include_scrollback, std::optional<size_t> scrollback_limit) const;
  std::string dump_screen(bool full) const;
  std::vector<HighlightSelection> compute_plugin_highlight_selections() const;

  // --- selection
  void start_selection(Position position);
  void start_selection_at(Position position, Clock::time_point now);
  void update_selection(Position position);
  void end_selection(Position position);
  void reset_selection();
  std::optional<std::pair<Position, Position>> word_around_position(Position position) const;
  void update_selected_lines(const Selection& old_selection, const Selection& new_selection);
  std::optional<std::string> get_selected_text() const;

  // --- search
  void search_viewport();
  void search_scrollbuffer(SearchDirection direction);
  void reset_search();
  void set_search_term(std::string_view text);
  void toggle_ignore_case();
  void toggle_whole_words();
  void toggle_wrap_around() { search_results.wrap_around = !search_results.wrap_around; }

  // --- hyperlinks and hover
  void set_hover_position(std::optional<Position> p) { hover_position = p; }
  void set_plugin_highlights(uint32_t plugin_id, std::vector<std::pair<std::string, CompiledHighlight>> list);
  void recompute_hover_tooltip();
  struct HighlightHit {
    uint32_t plugin_id;
    std::string pattern;
    std::string text;
    const CompiledHighlight* highlight;
  };
  // The plugin highlight of the highest layer whose match covers a cell.
  std::optional<HighlightHit> plugin_highlight_at(Position position) const;
  const std::optional<std::string>& cached_hover_tooltip() const { return hover_tooltip; }

  // --- mouse reports
  std::optional<std::string> mouse_left_click_signal(Position p, bool held) const;
  std::optional<std::string> mouse_right_click_signal(Position p, bool held) const;
  std::optional<std::string> mouse_middle_click_signal(Position p, bool held) const;
  std::optional<std::string> mouse_left_click_release_signal(Position p) const;
  std::optional<std::string> mouse_right_click_release_signal(Position p) const;
  std::optional<std::string> mouse_middle_click_release_signal(Position p) const;
  std::optional<std::string> mouse_scroll_up_signal(Position p) const;
  std::optional<std::string> mouse_scroll_down_signal(Position p) const;
  std::optional<std::string> mouse_event_signal(const MouseEvent& event) const;
  void set_pane_default_colors(std::optional<std::string_view> fg, std::optional<std::string_view> bg);

  // --- titles
  void push_current_title_to_stack();
  void pop_title_from_stack();

  // --- drained by the pane
  std::vector<std::string> drain_messages_to_pty();
  std::optional<HostQuery> drain_forwarded_query();
  std::optional<std::string> take_cwd_report() { return std::exchange(cwd_report, std::nullopt); }
  std::optional<std::string> take_clipboard_update() { return std::exchange(clipboard_update, std::nullopt); }

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  bool is_alternate_screen() const { return alternate_screen_state.has_value(); }
  const Row* viewport_row(size_t y) const { return y < viewport.size() ? &viewport[y] : nullptr; }

  // --- state (read directly by the pane and by tests)
  std::pair<size_t, size_t> scroll_region{0, 0};
  std::set<size_t> tab_stops;
  std::deque<Row> lines_above;
  std::deque<Row> viewport;
  std::deque<Row> lines_below;
  size_t scrollback_buffer_lines = 0;
  std::vector<std::vector<TerminalCharacter>> spare_rows;
  bool is_scrolled = false;
  Cursor cursor;
  std::optional<Cursor> saved_cursor;
  uint8_t active_charset = 0;
  std::optional<TerminalCharacter> preceding_character;
  std::optional<AlternateScreenState> alternate_screen_state;

  bool cursor_key_mode = false;
  bool bracketed_paste = false;
  bool origin_mode = false;
  bool sixel_display_mode = false;
  bool insert_mode = false;
  bool wrap_disabled = false;
  bool newline_mode = false;
  bool cursor_hidden = false;
  bool focus_events = false;
  bool theme_notifications = false;
  bool synchronized_update = false;
  std::optional<Clock::time_point> synchronized_update_start;
  bool kitty_keyboard = false;
  MouseTracking mouse_tracking = MouseTracking::Off;
  MouseEncoding mouse_encoding = MouseEncoding::Default;

  bool should_render = true;
  bool ring_bell = false;
  OutputBuffer output_buffer;
  std::optional<std::string> title;
  std::vector<std::string> title_stack;
  std::deque<PendingPtyReply> pending_replies;
  std::optional<std::string> clipboard_update;
  std::optional<std::string> cwd_report;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::optional<std::vector<uint8_t>> ui_component_bytes;
  std::optional<PaletteChanges> palette_changes;
  std::optional<std::array<uint8_t, 3>> pane_default_foreground;
  std::optional<std::array<uint8_t, 3>> pane_default_background;

  std::shared_ptr<LinkHandler> link_handler;
  SixelGrid sixel_grid;

  Selection selection;
  size_t click_count = 0;
  Position last_click_position;
  std::optional<Clock::time_point> last_click_time;

  SearchResult search_results;

  HyperlinkTracker hyperlink_tracker;
  std::optional<Position> hover_position;
  std::map<uint32_t, std::vector<std::pair<std::string, CompiledHighlight>>> plugin_highlights;
  std::optional<std::string> hover_tooltip;

  Style style;
  GridSettings settings;
  UiComponentRenderer ui_renderer;

  // Bounds on what a program can make the grid hold.
  static constexpr size_t MAX_UI_COMPONENT_BYTES = 1u << 20;
  static constexpr size_t MAX_TITLE_STACK = 1000;
  // A title longer than this is cut; the stack keeps at most
  // MAX_TITLE_STACK_BYTES of titles, dropping the oldest.
  static constexpr size_t MAX_TITLE_BYTES = 4096;
  static constexpr size_t MAX_TITLE_STACK_BYTES = 1u << 20;

 private:
  Cursor new_cursor() const;
  // Whatever changed a row asks for a render.
  void note_changes() {
    if (output_buffer.has_changes()) should_render = true;
  }
  void execute_control(uint8_t byte);
  void esc_sequence(Bytes intermediates, uint8_t final_byte);
  void csi_sequence(const CsiParams& params, Bytes intermediates, char32_t final_char);
  void osc_command(const std::vector<Bytes>& params, bool bell_terminated);
  TerminalCharacter erase_character() const;
  TerminalCharacter pending_blank() const { return TerminalCharacter::blank(cursor.pending_styles); }
  void clamp_cursor();
  bool cursor_in_scroll_region() const {
    return scroll_region.first <= cursor.y && cursor.y <= scroll_region.second;
  }
  void print_char(char32_t c);
  void write_ascii_run(const char* s, size_t n);
  void wrap_line();
  void default_tab_stops();
  void set_private_mode(uint16_t mode, bool on);
  void enter_alternate_screen(bool fresh_cursor);
  void leave_alternate_screen(bool restore_cursor);
  void reverse_index();
  void insert_lines(size_t n);
  void remove_row_and_open_at_bottom(size_t row, size_t bottom);
  void remove_bottom_and_open_at(size_t at, size_t bottom);
  void trim_to_height();
  void delete_lines(size_t n);
  void delete_characters(size_t n);
  void scroll_down_region(size_t n);
  void report_modes(const CsiParams& params);
  void debug_unhandled(const std::string& text) const;
  void add_reply(std::string bytes) { pending_replies.emplace_back(std::move(bytes)); }
  void add_query(HostQuery q) { pending_replies.emplace_back(q); }
  void osc_palette(const std::vector<Bytes>& params, Terminator t);
  void osc_palette_reset(const std::vector<Bytes>& params);
  void osc_dynamic_colours(const std::vector<Bytes>& params, Terminator t);
  void osc_hyperlink(const std::vector<Bytes>& params);
  void finish_ui_component();
  void finish_sixel();
  void cut_sixel_cell(size_t x, size_t y);
  size_t count_scrollback_lines(size_t w) const;
  void search_after_scroll_up(bool& found);
  bool search_after_scroll_down();
  void shift_matches(Line delta);
  void mark_match_lines(const Selection& s) { output_buffer.update_lines(s.start.line, s.end.line); }
  const Row* row_for_selection_line(Line line, Row& blank) const;

  size_t width_;
  size_t height_;
};

// The coordinate pair of a legacy mouse report.
std::string utf8_mouse_coordinates(size_t x, size_t y);

// Feeds bytes through a parser into a grid.
inline void feed(VtParser& parser, Grid& grid, std::string_view bytes) { parser.advance(bytes, grid); }

}  // namespace korrin::panes
