// A pane that shows what a plugin renders: one grid per client, since every
// client may see a different rendering. Input becomes plugin events or keys
// handed back to the caller.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "panes/grid.hpp"
#include "panes/pane_frame.hpp"
#include "panes/pane_messages.hpp"
#include "panes/pane_state.hpp"
#include "panes/terminal_pane.hpp"
#include "panes/vt_parser.hpp"
#include "ui/loading_indication.hpp"

namespace korrin::panes {

struct PluginPermission {
  std::string name;
  std::vector<PermissionType> permissions;
};

// A plugin's latest rendering for one client, shared with the screen's cache.
struct CachedPluginFrame {
  std::string bytes;
};

struct PluginPaneArgs {
  std::uint32_t pid = 0;
  PaneGeom geom;
  std::string title;
  std::string pane_name;
  TerminalResources resources;
  std::vector<ClientId> connected_clients;
  Style style;
  std::optional<Run> invoked_with;
  GridSettings grid_settings;
  std::shared_ptr<PaneMessages> messages;
};

class PluginPane : public PaneState {
 public:
  explicit PluginPane(PluginPaneArgs args);

  void reset_size_and_position_override() override;
  void set_geom(const PaneGeom& geom) override;
  void set_geom_override(const PaneGeom& geom) override;
  void handle_plugin_bytes(ClientId client, std::string_view bytes) override;
  void handle_plugin_bytes_for_all_clients(std::string_view bytes);
  void replay_cached_plugin_frame(ClientId client, const std::shared_ptr<const CachedPluginFrame>& frame) override;
  void show_cursor(ClientId client, std::optional<std::pair<std::size_t, std::size_t>> cell) override;
  std::optional<CursorCoordinates> cursor_coordinates(std::optional<ClientId> client) const override;
  std::optional<AdjustedInput> adjust_input_to_terminal(const std::optional<KeyWithModifier>& key,
                                                        std::string_view raw_bytes, bool raw_bytes_are_kitty,
                                                        std::optional<ClientId> client) override;
  bool should_render() const override;
  void set_should_render(bool value) override;
  void request_permissions_from_user(const std::optional<PluginPermission>& permissions) override;
  Result<std::optional<RenderResult>> render(std::optional<ClientId> client) override;
  Result<std::optional<FrameRendering>> render_frame(ClientId client, const FrameParams& params,
                                                     InputMode mode) override;
  std::string render_terminal_title(InputMode mode) const override;
  void update_name(std::string_view text) override;
  PaneId pid() const override { return PaneId::plugin(pid_); }
  std::optional<std::uint32_t> plugin_runtime_id() const override { return runtime_id_; }
  void bind_plugin_runtime_id(std::uint32_t id) override;
  std::string dump_screen(bool whole_scrollback, std::optional<ClientId> client) override;
  void scroll_up(std::size_t count, ClientId client) override;
  void scroll_down(std::size_t count, ClientId client) override;
  void set_frame(bool frame) override;
  void set_content_offset(ContentOffset offset) override;
  void start_selection(const Position& position, ClientId client) override;
  void update_selection(const Position& position, ClientId client) override;
  void end_selection(const Position& position, ClientId client) override;
  void reset_selection(std::optional<ClientId> client) override;
  bool supports_mouse_selection() const override { return mouse_selection_support_; }
  void set_mouse_selection_support(bool on) override;
  std::optional<std::string> get_selected_text(ClientId client) const override;
  void render_full_viewport() override;
  void store_pane_name() override { stored_pane_name_ = pane_name_; }
  void load_pane_name() override { pane_name_ = stored_pane_name_; }
  void set_borderless(bool borderless) override;
  void handle_right_click(const Position& position, ClientId client) override;
  std::optional<std::string> mouse_event(const MouseEvent& event, ClientId client) override;
  void click_middle_through(const Position& position, ClientId client) override;
  void add_red_pane_frame_color_override(std::optional<std::string> text) override;
  void add_highlight_pane_frame_color_override(std::optional<std::string> text) override;
  void clear_pane_frame_color_override() override { frame_color_override_.reset(); }
  std::optional<PaletteColor> frame_color_override() const override;
  void set_title(std::string title) override { title_ = std::move(title); }
  std::string layout_title() const override { return title_; }
  void begin_layout_transaction() override { in_layout_transaction_ = true; }
  void commit_layout_transaction() override;
  void rollback_layout_transaction() override { in_layout_transaction_ = false; }
  void update_loading_indication(const LoadingIndication& indication) override;
  void start_loading_indication(const LoadingIndication& indication) override;
  void progress_animation_offset() override;
  std::string current_title() const override { return pane_name_.empty() ? title_ : pane_name_; }
  std::optional<std::string> custom_title() const override;
  void rename(std::string_view bytes) override;
  void update_theme(const Styling& theme) override;
  void update_theme_owns_pane_defaults(bool value) override;
  void update_arrow_fonts(bool value) override;
  void update_rounded_corners(bool value) override;
  void set_should_be_suppressed(bool value) override { should_be_suppressed_ = value; }
  bool query_should_be_suppressed() const override { return should_be_suppressed_; }
  PaneContents pane_contents(std::optional<ClientId> client, bool whole_scrollback,
                             std::optional<std::size_t> line_limit) const override;
  PaneContents pane_contents_with_ansi(std::optional<ClientId> client, bool whole_scrollback,
                                       std::optional<std::size_t> line_limit) const override;

  const Grid* grid(ClientId client) const;
  const std::optional<PluginPermission>& pending_permission_request() const { return pending_permission_; }

 protected:
  void reflow() override;

 private:
  Grid& grid_for(ClientId client);
  void mark_all_clients();
  void redraw_loading_indication();
  std::string permission_prompt() const;
  void send_event(std::optional<ClientId> client, Event event);
  void send_mouse(ClientId client, PluginMouse::Kind kind, const Position& p, std::size_t lines = 0);

  std::uint32_t pid_;
  std::uint32_t runtime_id_;
  std::string title_;
  std::string pane_name_;
  std::string stored_pane_name_;
  LoadingIndication loading_indication_;
  std::optional<PluginPermission> pending_permission_;
  std::optional<std::string> paste_buffer_;
  std::optional<FrameColorOverride> frame_color_override_;
  std::map<ClientId, bool> should_render_;
  std::map<ClientId, VtParser> parsers_;
  std::map<ClientId, Grid> grids_;
  std::map<ClientId, std::weak_ptr<const CachedPluginFrame>> replayed_frames_;
  std::map<ClientId, std::optional<std::pair<std::size_t, std::size_t>>> plugin_cursors_;
  std::map<ClientId, PaneFrame> frames_;
  TerminalResources resources_;
  Style style_;
  GridSettings grid_settings_;
  std::shared_ptr<PaneMessages> messages_;
  bool should_be_suppressed_ = false;
  bool mouse_selection_support_ = false;
  bool in_layout_transaction_ = false;
};

}  // namespace korrin::panes
