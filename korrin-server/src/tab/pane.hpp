// The one interface through which the tab, the pane sets and the screen drive
// every pane, whatever it shows. Operations that do not apply to a pane kind
// do nothing or give a fixed answer here; each kind overrides what it does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/pane_id.hpp"
#include "data/permissions.hpp"
#include "data/style.hpp"
#include "input/command.hpp"
#include "pane_size.hpp"
#include "panes/host_query.hpp"
#include "notification_end.hpp"
#include "panes/output_types.hpp"
#include "panes/plugin_highlights.hpp"
#include "panes/shared_types.hpp"
#include "position.hpp"
#include "result.hpp"

namespace korrin {
using ClientId = std::uint16_t;
struct Run;
}  // namespace korrin

namespace korrin::panes {

using PaneClock = std::chrono::steady_clock;
using PaneTime = PaneClock::time_point;

struct FrameParams;
struct LoadingIndication;
struct PluginPermission;
struct CachedPluginFrame;

// Cells between a pane's outer rectangle and its content.
struct ContentOffset {
  std::size_t top = 0;
  std::size_t bottom = 0;
  std::size_t right = 0;
  std::size_t left = 0;
  static ContentOffset framed() { return {1, 1, 1, 1}; }
  friend bool operator==(const ContentOffset&, const ContentOffset&) = default;
};

enum class PaneCorner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// What a pane makes of the user's input.
namespace adjusted {
struct WriteBytes {
  std::string bytes;
  friend bool operator==(const WriteBytes&, const WriteBytes&) = default;
};
struct RerunCommand {
  korrin::RunCommand command;
  friend bool operator==(const RerunCommand&, const RerunCommand&) = default;
};
struct PermissionAnswer {
  std::vector<PermissionType> permissions;
  PermissionStatus status = PermissionStatus::Denied;
  friend bool operator==(const PermissionAnswer&, const PermissionAnswer&) = default;
};
struct ClosePane {
  friend bool operator==(const ClosePane&, const ClosePane&) = default;
};
struct DropToShell {
  std::optional<std::string> cwd;
  friend bool operator==(const DropToShell&, const DropToShell&) = default;
};
struct KeyToPlugin {
  KeyWithModifier key;
  friend bool operator==(const KeyToPlugin&, const KeyToPlugin&) = default;
};
}  // namespace adjusted
using AdjustedInput = std::variant<adjusted::WriteBytes, adjusted::RerunCommand, adjusted::PermissionAnswer,
                                   adjusted::ClosePane, adjusted::DropToShell, adjusted::KeyToPlugin>;

// A frame drawn for one client: its cells and text to write after them.
struct FrameRendering {
  std::vector<CharacterChunk> chunks;
  std::optional<std::string> raw;
};

struct CursorCoordinates {
  std::size_t column = 0;
  std::size_t line = 0;
  bool visible = true;
  friend bool operator==(const CursorCoordinates&, const CursorCoordinates&) = default;
};

class Pane {
 public:
  virtual ~Pane() = default;

  // ---- geometry: pure arithmetic over the current geometry and the offset
  std::size_t x() const { return current_geom().x; }
  std::size_t y() const { return current_geom().y; }
  std::size_t rows() const { return current_geom().rows.inner; }
  std::size_t cols() const { return current_geom().cols.inner; }
  std::size_t get_content_x() const { return x() + get_content_offset().left; }
  std::size_t get_content_y() const { return y() + get_content_offset().top; }
  std::size_t get_content_columns() const;
  std::size_t get_content_rows() const;
  virtual void reset_size_and_position_override() = 0;
  virtual void set_geom(const PaneGeom& geom) = 0;
  virtual void set_geom_override(const PaneGeom& geom) = 0;

  // ---- output
  virtual void handle_pty_bytes(std::string_view /*bytes*/) {}
  virtual void handle_plugin_bytes(ClientId /*client*/, std::string_view /*bytes*/) {}
  virtual void replay_cached_plugin_frame(ClientId /*client*/,
                                          const std::shared_ptr<const CachedPluginFrame>& /*frame*/) {}
  virtual void show_cursor(ClientId /*client*/, std::optional<std::pair<std::size_t, std::size_t>> /*cell*/) {}
  virtual std::optional<CursorCoordinates> cursor_coordinates(std::optional<ClientId> client) const = 0;
  virtual bool is_mid_frame() const { return false; }
  virtual std::optional<AdjustedInput> adjust_input_to_terminal(const std::optional<KeyWithModifier>& key,
                                                                std::string_view raw_bytes,
                                                                bool raw_bytes_are_kitty,
                                                                std::optional<ClientId> client) = 0;

  virtual const PaneGeom& position_and_size() const = 0;
  const PaneGeom& current_geom() const {
    const auto& o = geom_override();
    return o ? *o : position_and_size();
  }
  virtual const std::optional<PaneGeom>& geom_override() const = 0;
  virtual bool should_render() const = 0;
  virtual void set_should_render(bool value) = 0;
  virtual void set_redraw_hint(bool) {}
  virtual bool selectable() const = 0;
  virtual void set_selectable(bool value) = 0;
  virtual void request_permissions_from_user(const std::optional<PluginPermission>& /*permissions*/) {}
  virtual Result<std::optional<RenderResult>> render(std::optional<ClientId> client) = 0;
  virtual Result<std::optional<FrameRendering>> render_frame(ClientId client, const FrameParams& params,
                                                             InputMode mode) = 0;
  virtual std::optional<std::string> render_fake_cursor(const PaletteColor& /*cursor*/,
                                                        const PaletteColor& /*text*/) {
    return std::nullopt;
  }
  virtual std::string render_terminal_title(InputMode mode) const = 0;
  virtual void update_name(std::string_view text) = 0;
  virtual PaneId pid() const = 0;
  virtual std::optional<std::uint32_t> plugin_runtime_id() const { return std::nullopt; }
  virtual void bind_plugin_runtime_id(std::uint32_t) {}
  virtual void reduce_height(double percent) = 0;
  virtual void increase_height(double percent) = 0;
  virtual void reduce_width(double percent) = 0;
  virtual void increase_width(double percent) = 0;
  virtual void push_down(std::size_t count) = 0;
  virtual void push_right(std::size_t count) = 0;
  virtual void pull_left(std::size_t count) = 0;
  virtual void pull_up(std::size_t count) = 0;
  virtual void clear_screen() {}
  virtual std::string dump_screen(bool whole_scrollback, std::optional<ClientId> client) = 0;
  virtual std::string dump_screen_with_ansi(bool, std::optional<ClientId>) { return {}; }
  virtual void scroll_up(std::size_t count, ClientId client) = 0;
  virtual void scroll_down(std::size_t count, ClientId client) = 0;
  virtual void clear_scroll() {}
  virtual bool is_scrolled() const { return false; }
  virtual PaneTime active_at() const = 0;
  virtual void set_active_at(PaneTime time) = 0;
  virtual void set_frame(bool frame) = 0;
  virtual void set_content_offset(ContentOffset offset) = 0;
  virtual ContentOffset get_content_offset() const = 0;
  virtual std::string cursor_shape_csi() const { return "\x1b[0 q"; }
  bool contains(const Position& position) const;
  virtual void start_selection(const Position& position, ClientId client) = 0;
  virtual void update_selection(const Position& position, ClientId client) = 0;
  virtual void end_selection(const Position& position, ClientId client) = 0;
  virtual void reset_selection(std::optional<ClientId> client) = 0;
  virtual bool supports_mouse_selection() const { return true; }
  virtual std::optional<std::string> get_selected_text(ClientId client) const = 0;
  virtual void set_pane_default_colors(std::optional<std::string>, std::optional<std::string>) {}
  virtual std::pair<std::optional<std::string>, std::optional<std::string>> get_pane_default_colors() const {
    return {};
  }

  std::size_t right_boundary_x_coords() const { return x() + cols(); }
  std::size_t right_boundary_x_content_coords() const;
  std::size_t bottom_boundary_y_coords() const { return y() + rows(); }
  std::size_t bottom_boundary_y_content_coords() const;
  bool is_right_of(const Pane& other) const { return x() > other.x(); }
  bool is_directly_right_of(const Pane& other) const { return x() == other.x() + other.cols(); }
  bool is_left_of(const Pane& other) const { return x() < other.x(); }
  bool is_directly_left_of(const Pane& other) const { return x() + cols() == other.x(); }
  bool is_below(const Pane& other) const { return y() > other.y(); }
  bool is_directly_below(const Pane& other) const { return y() == other.y() + other.rows(); }
  bool is_above(const Pane& other) const { return y() < other.y(); }
  bool is_directly_above(const Pane& other) const { return y() + rows() == other.y(); }
  bool horizontally_overlaps_with(const Pane& other) const;
  std::size_t get_horizontal_overlap_with(const Pane& other) const;
  bool vertically_overlaps_with(const Pane& other) const;
  std::size_t get_vertical_overlap_with(const Pane& other) const;
  bool can_reduce_height_by(std::size_t count) const { return rows() > count && rows() - count >= min_height(); }
  bool can_reduce_width_by(std::size_t count) const { return cols() > count && cols() - count >= min_width(); }
  std::size_t min_width() const { return 5; }
  std::size_t min_height() const { return 5; }

  // ---- replies the pane's terminal owes its program
  virtual std::vector<std::string> drain_messages_to_pty() { return {}; }
  virtual std::vector<HostQuery> drain_forwarded_queries() { return {}; }
  virtual void arm_forward_pause() {}
  virtual bool clear_forward_pause() { return false; }
  virtual bool is_forward_paused() const { return false; }
  virtual void push_color_palette_dsr(bool /*light*/) {}
  virtual std::optional<std::string> drain_clipboard_update() { return std::nullopt; }
  virtual std::vector<std::pair<std::string, std::string>> drain_desktop_notifications() { return {}; }
  virtual std::optional<std::string> drain_osc7_cwd() { return std::nullopt; }
  virtual void render_full_viewport() = 0;
  Position relative_position(const Position& position) const;
  bool position_is_on_frame(const Position& position) const;
  std::optional<PaneCorner> get_edge_at_position(const Position& position) const;
  virtual bool intercept_left_mouse_click(const Position&, ClientId) { return false; }
  virtual bool intercept_mouse_event_on_frame(const MouseEvent&, ClientId) { return false; }
  virtual void store_pane_name() = 0;
  virtual void load_pane_name() = 0;
  virtual void set_borderless(bool borderless) = 0;
  virtual bool borderless() const = 0;
  virtual void set_exclude_from_sync(bool exclude) = 0;
  virtual bool exclude_from_sync() const = 0;
  virtual void handle_right_click(const Position&, ClientId) {}

  // ---- mouse reports for the pane's program
  virtual std::optional<std::string> mouse_event(const MouseEvent&, ClientId) { return std::nullopt; }
  virtual std::optional<std::string> mouse_left_click(const Position&, bool /*held*/) { return std::nullopt; }
  virtual std::optional<std::string> mouse_left_click_release(const Position&) { return std::nullopt; }
  virtual std::optional<std::string> mouse_right_click(const Position&, bool /*held*/) { return std::nullopt; }
  virtual std::optional<std::string> mouse_right_click_release(const Position&) { return std::nullopt; }
  virtual std::optional<std::string> mouse_middle_click(const Position&, bool /*held*/) { return std::nullopt; }
  virtual void click_middle_through(const Position&, ClientId) {}
  virtual std::optional<std::string> mouse_middle_click_release(const Position&) { return std::nullopt; }
  virtual std::optional<std::string> mouse_scroll_up(const Position&) { return std::nullopt; }
  virtual std::optional<std::string> mouse_scroll_down(const Position&) { return std::nullopt; }
  virtual std::optional<std::string> focus_event() { return std::nullopt; }
  virtual std::optional<std::string> unfocus_event() { return std::nullopt; }
  virtual std::optional<std::size_t> get_line_number() const { return std::nullopt; }

  // ---- search
  virtual void update_search_term(std::string_view) {}
  virtual void search_down() {}
  virtual void search_up() {}
  virtual void toggle_search_case_sensitivity() {}
  virtual void toggle_search_whole_words() {}
  virtual void toggle_search_wrap() {}
  virtual void clear_search() {}
  virtual bool is_alternate_mode_active() const { return false; }

  // ---- held commands, bells and frame colours
  virtual void hold(std::optional<int> /*exit_code*/, bool /*is_first_run*/, const RunCommand& /*command*/) {}
  virtual bool has_bell() const { return false; }
  virtual void consume_bell() {}
  virtual void set_bell_notification(bool) {}
  virtual bool get_bell_notification() const { return false; }
  virtual void add_red_pane_frame_color_override(std::optional<std::string> text) = 0;
  virtual void add_highlight_pane_frame_color_override(std::optional<std::string> text) = 0;
  virtual void clear_pane_frame_color_override() = 0;
  virtual std::optional<PaletteColor> frame_color_override() const = 0;
  virtual const std::optional<Run>& invoked_with() const = 0;
  virtual void set_title(std::string title) = 0;
  virtual std::string layout_title() const = 0;
  virtual void begin_layout_transaction() = 0;
  virtual void commit_layout_transaction() = 0;
  virtual void rollback_layout_transaction() = 0;
  // Takes over a command-line caller's completion; a refused one comes back.
  virtual std::unique_ptr<NotificationEnd> attach_blocking_completion(std::unique_ptr<NotificationEnd> end) {
    return end;
  }
  virtual bool can_attach_blocking_completion() const { return false; }
  virtual void update_loading_indication(const LoadingIndication&) {}
  virtual void start_loading_indication(const LoadingIndication&) {}
  virtual void progress_animation_offset() {}
  virtual std::string current_title() const = 0;
  virtual std::optional<std::string> custom_title() const = 0;
  virtual bool is_held() const { return false; }
  virtual bool exited() const { return false; }
  virtual std::optional<int> exit_status() const { return std::nullopt; }
  virtual void rename(std::string_view bytes) = 0;
  virtual std::optional<std::string> serialize(std::optional<std::size_t> /*scrollback_lines*/) {
    return std::nullopt;
  }
  virtual std::optional<RunCommand> rerun() { return std::nullopt; }
  virtual void update_theme(const Styling& theme) = 0;
  virtual void update_theme_owns_pane_defaults(bool value) = 0;
  virtual void update_arrow_fonts(bool value) = 0;
  virtual void update_rounded_corners(bool value) = 0;
  virtual void set_should_be_suppressed(bool) {}
  virtual bool query_should_be_suppressed() const { return false; }
  virtual std::optional<std::set<std::pair<std::size_t, std::size_t>>> drain_fake_cursors() {
    return std::nullopt;
  }
  virtual void toggle_pinned() = 0;
  virtual void set_pinned(bool pinned) = 0;
  virtual void reset_logical_position() = 0;
  virtual void set_mouse_selection_support(bool) {}
  virtual PaneContents pane_contents(std::optional<ClientId> client, bool whole_scrollback,
                                     std::optional<std::size_t> line_limit) const = 0;
  virtual PaneContents pane_contents_with_ansi(std::optional<ClientId> client, bool whole_scrollback,
                                               std::optional<std::size_t> line_limit) const = 0;
  virtual void update_exit_status(int) {}
  virtual void set_plugin_regex_highlights(std::uint32_t /*plugin_id*/, const std::vector<RegexHighlight>&,
                                           const StyleDeclaration&) {}
  virtual void clear_plugin_highlights(std::uint32_t /*plugin_id*/) {}
  virtual bool set_hover_position(std::optional<Position>) { return false; }
  virtual std::optional<std::string> cached_hover_tooltip() const { return std::nullopt; }
  virtual std::optional<PluginHighlightHit> plugin_highlight_at(const Position&) const { return std::nullopt; }
  virtual bool terminal_emulator_wants_mouse() const { return false; }
};

using PanePtr = std::unique_ptr<Pane>;

}  // namespace korrin::panes
