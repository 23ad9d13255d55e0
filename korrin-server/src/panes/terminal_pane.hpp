// A pane that shows one program running on a pseudo-terminal: its grid, the
// parser that feeds it, its frames per client, and the re-encoding of the
// user's input for the modes the program switched on.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "panes/grid.hpp"
#include "notification_end.hpp"
#include "panes/pane_frame.hpp"
#include "panes/pane_state.hpp"
#include "panes/vt_parser.hpp"

namespace korrin::panes {

// What the panes of one screen share with every grid they make.
struct TerminalResources {
  std::shared_ptr<LinkHandler> link_handler = std::make_shared<LinkHandler>();
  SharedCellSize cell_size = std::make_shared<std::optional<SizeInPixels>>();
  SharedImageStore image_store = std::make_shared<SixelImageStore>();
};

struct HeldCommand {
  std::optional<int> exit_code;
  bool is_first_run = false;
  RunCommand command;
};

struct FrameColorOverride {
  PaletteColor color;
  std::optional<std::string> text;
};

struct TerminalPaneArgs {
  std::uint32_t pid = 0;
  PaneGeom geom;
  Style style;
  std::size_t pane_index = 0;
  std::string pane_name;
  TerminalResources resources;
  std::optional<std::string> initial_title;
  std::optional<Run> invoked_with;
  GridSettings grid_settings;
  std::unique_ptr<NotificationEnd> notification_end;
};

class TerminalPane : public PaneState {
 public:
  explicit TerminalPane(TerminalPaneArgs args);

  // ---- state, geometry and output
  void reset_size_and_position_override() override;
  void set_geom(const PaneGeom& geom) override;
  void set_geom_override(const PaneGeom& geom) override;
  void handle_pty_bytes(std::string_view bytes) override;
  std::optional<CursorCoordinates> cursor_coordinates(std::optional<ClientId> client) const override;
  bool is_mid_frame() const override;
  bool should_render() const override { return grid_.should_render; }
  void set_should_render(bool value) override { grid_.should_render = value; }
  Result<std::optional<RenderResult>> render(std::optional<ClientId> client) override;
  Result<std::optional<FrameRendering>> render_frame(ClientId client, const FrameParams& params,
                                                     InputMode mode) override;
  std::optional<std::string> render_fake_cursor(const PaletteColor& cursor, const PaletteColor& text) override;
  std::string render_terminal_title(InputMode mode) const override;
  void update_name(std::string_view text) override;
  PaneId pid() const override { return PaneId::terminal(pid_); }
  void clear_screen() override;
  std::string dump_screen(bool whole_scrollback, std::optional<ClientId> client) override;
  std::string dump_screen_with_ansi(bool whole_scrollback, std::optional<ClientId> client) override;
  void scroll_up(std::size_t count, ClientId client) override;
  void scroll_down(std::size_t count, ClientId client) override;
  void clear_scroll() override;
  bool is_scrolled() const override { return grid_.is_scrolled; }
  void set_frame(bool frame) override;
  void set_content_offset(ContentOffset offset) override;
  std::string cursor_shape_csi() const override;
  void start_selection(const Position& position, ClientId client) override;
  void update_selection(const Position& position, ClientId client) override;
  void end_selection(const Position& position, ClientId client) override;
  void reset_selection(std::optional<ClientId> client) override;
  std::optional<std::string> get_selected_text(ClientId client) const override;
  void set_pane_default_colors(std::optional<std::string> fg, std::optional<std::string> bg) override;
  std::pair<std::optional<std::string>, std::optional<std::string>> get_pane_default_colors() const override;
  void render_full_viewport() override;
  bool intercept_left_mouse_click(const Position& position, ClientId client) override;
  bool intercept_mouse_event_on_frame(const MouseEvent& event, ClientId client) override;
  void store_pane_name() override { stored_pane_name_ = pane_name_; }
  void load_pane_name() override { pane_name_ = stored_pane_name_; }
  void set_borderless(bool borderless) override;
  std::optional<std::size_t> get_line_number() const override;
  void update_search_term(std::string_view text) override;
  void search_down() override;
  void search_up() override;
  void toggle_search_case_sensitivity() override;
  void toggle_search_whole_words() override;
  void toggle_search_wrap() override;
  void clear_search() override;
  bool is_alternate_mode_active() const override { return grid_.is_alternate_screen(); }
  void set_title(std::string title) override { pane_title_ = std::move(title); }
  std::string layout_title() const override { return pane_title_; }
  std::string current_title() const override;
  std::optional<std::string> custom_title() const override;
  void rename(std::string_view bytes) override;
  void update_theme(const Styling& theme) override;
  void update_theme_owns_pane_defaults(bool value) override;
  void update_arrow_fonts(bool value) override;
  void update_rounded_corners(bool value) override;
  std::optional<std::set<std::pair<std::size_t, std::size_t>>> drain_fake_cursors() override;
  PaneContents pane_contents(std::optional<ClientId> client, bool whole_scrollback,
                             std::optional<std::size_t> line_limit) const override;
  PaneContents pane_contents_with_ansi(std::optional<ClientId> client, bool whole_scrollback,
                                       std::optional<std::size_t> line_limit) const override;

  // ---- input, mouse and replies
  std::optional<AdjustedInput> adjust_input_to_terminal(const std::optional<KeyWithModifier>& key,
                                                        std::string_view raw_bytes, bool raw_bytes_are_kitty,
                                                        std::optional<ClientId> client) override;
  std::vector<std::string> drain_messages_to_pty() override;
  std::vector<HostQuery> drain_forwarded_queries() override;
  void arm_forward_pause() override { forward_paused_ = true; }
  bool clear_forward_pause() override { return std::exchange(forward_paused_, false); }
  bool is_forward_paused() const override { return forward_paused_; }
  void push_color_palette_dsr(bool light) override;
  std::optional<std::string> drain_clipboard_update() override { return grid_.take_clipboard_update(); }
  std::vector<std::pair<std::string, std::string>> drain_desktop_notifications() override {
    return std::exchange(grid_.notifications, {});
  }
  std::optional<std::string> drain_osc7_cwd() override { return grid_.take_cwd_report(); }
  std::optional<std::string> mouse_event(const MouseEvent& event, ClientId client) override;
  std::optional<std::string> mouse_left_click(const Position& p, bool held) override;
  std::optional<std::string> mouse_left_click_release(const Position& p) override;
  std::optional<std::string> mouse_right_click(const Position& p, bool held) override;
  std::optional<std::string> mouse_right_click_release(const Position& p) override;
  std::optional<std::string> mouse_middle_click(const Position& p, bool held) override;
  std::optional<std::string> mouse_middle_click_release(const Position& p) override;
  std::optional<std::string> mouse_scroll_up(const Position& p) override;
  std::optional<std::string> mouse_scroll_down(const Position& p) override;
  std::optional<std::string> focus_event() override;
  std::optional<std::string> unfocus_event() override;
  bool terminal_emulator_wants_mouse() const override { return grid_.mouse_tracking != MouseTracking::Off; }

  // ---- held commands, completions, bells, frame colours and snapshots
  void hold(std::optional<int> exit_code, bool is_first_run, const RunCommand& command) override;
  bool has_bell() const override { return grid_.ring_bell; }
  void consume_bell() override { grid_.ring_bell = false; }
  void set_bell_notification(bool value) override { bell_notification_ = value; }
  bool get_bell_notification() const override { return bell_notification_; }
  void add_red_pane_frame_color_override(std::optional<std::string> text) override;
  void add_highlight_pane_frame_color_override(std::optional<std::string> text) override;
  void clear_pane_frame_color_override() override { frame_color_override_.reset(); }
  std::optional<PaletteColor> frame_color_override() const override;
  void begin_layout_transaction() override { in_layout_transaction_ = true; }
  void commit_layout_transaction() override;
  void rollback_layout_transaction() override { in_layout_transaction_ = false; }
  std::unique_ptr<NotificationEnd> attach_blocking_completion(std::unique_ptr<NotificationEnd> end) override;
  bool can_attach_blocking_completion() const override { return !notification_end_; }
  bool is_held() const override { return held_.has_value(); }
  bool exited() const override { return held_ && !held_->is_first_run; }
  std::optional<int> exit_status() const override { return held_ ? held_->exit_code : std::nullopt; }
  std::optional<std::string> serialize(std::optional<std::size_t> scrollback_lines) override;
  std::optional<RunCommand> rerun() override;
  void update_exit_status(int code) override;

  // ---- plugin highlights and hover
  void set_plugin_regex_highlights(std::uint32_t plugin_id, const std::vector<RegexHighlight>& highlights,
                                   const StyleDeclaration& declaration) override;
  void clear_plugin_highlights(std::uint32_t plugin_id) override;
  bool set_hover_position(std::optional<Position> position) override;
  std::optional<std::string> cached_hover_tooltip() const override { return grid_.cached_hover_tooltip(); }
  std::optional<PluginHighlightHit> plugin_highlight_at(const Position& position) const override;

  // Read access for the tab and for tests.
  const Grid& grid() const { return grid_; }
  Grid& grid() { return grid_; }
  const std::optional<std::string>& banner() const { return banner_; }
  const std::string& search_term() const { return search_term_; }
  const std::optional<HeldCommand>& held() const { return held_; }
  const NotificationEnd* notification_end() const { return notification_end_.get(); }
  // Stands in for the clock in tests of timed behaviour.
  void set_clock_for_tests(std::function<PaneTime()> clock) { now_ = std::move(clock); }

 protected:
  void reflow() override { reflow_lines(); }

 private:
  void reflow_lines();
  void mark_all_changed();
  std::string frame_title(ClientId client, const FrameParams& params, InputMode mode) const;
  void render_first_run_banner();
  void apply_completion_rule(int code);
  std::optional<AdjustedInput> leave_held_state(bool drop_to_shell);
  void take_held_and_reset();
  PaneTime now() const { return now_ ? now_() : PaneClock::now(); }

  Grid grid_;
  VtParser parser_;
  std::uint32_t pid_;
  Style style_;
  std::string pane_title_;
  std::string pane_name_;
  std::string stored_pane_name_;
  std::string search_term_;
  std::map<ClientId, PaneFrame> frames_;
  std::set<std::pair<std::size_t, std::size_t>> fake_cursor_cells_;
  PaneTime selection_scrolled_at_;
  std::optional<HeldCommand> held_;
  std::unique_ptr<NotificationEnd> notification_end_;
  std::optional<std::string> banner_;
  std::optional<FrameColorOverride> frame_color_override_;
  bool bell_notification_ = false;
  bool arrow_fonts_ = false;
  bool in_layout_transaction_ = false;
  bool forward_paused_ = false;
  std::function<PaneTime()> now_;
};

}  // namespace korrin::panes
