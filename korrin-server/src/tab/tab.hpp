// One tab of a session: its tiled layer, the panes it keeps alive but hides,
// the clients that look at it and the settings it copied from the screen.
// Only the screen thread touches a tab.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/mode_info.hpp"
#include "layout_transaction_types.hpp"
#include "data/pane_id.hpp"
#include "data/style.hpp"
#include "input/layout.hpp"
#include "output/output.hpp"
#include "pane_size.hpp"
#include "panes/floating_panes/floating_panes.hpp"
#include "panes/terminal_pane.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"
#include "pane_groups.hpp"
#include "result.hpp"
#include "tab/copy_command.hpp"
#include "tab/mouse_handler.hpp"
#include "tab/pane.hpp"
#include "thread_bus.hpp"

namespace korrin::tab {

using ClientId = std::uint16_t;
using panes::Pane;
using panes::PanePtr;

using SharedClients = std::shared_ptr<std::set<ClientId>>;
using SharedModes = std::shared_ptr<std::map<ClientId, ModeInfo>>;
using SharedFlags = std::shared_ptr<std::map<ClientId, bool>>;

// Settings a tab copies from the screen when it is made.
struct TabSettings {
  Style style;
  bool draw_pane_frames = true;
  bool auto_layout = true;
  bool copy_on_select = true;
  panes::GridSettings grid_settings;
  std::filesystem::path default_shell;
  std::optional<std::filesystem::path> default_editor;
  bool web_clients_allowed = false;
  WebSharing web_sharing = WebSharing::Off;
  std::optional<IpAddr> web_server_ip;
  std::uint16_t web_server_port = 8082;
  std::optional<size_t> max_panes;
  bool mirror_session = false;
  ClipboardProvider clipboard_provider{Clipboard::System};
  MouseOptions mouse;
};

// Objects a tab shares with the screen.
struct TabShared {
  SharedFlags session_clients = std::make_shared<std::map<ClientId, bool>>();
  SharedFlags marking_pane_group = std::make_shared<std::map<ClientId, bool>>();
  std::shared_ptr<PaneGroups> pane_groups = std::make_shared<PaneGroups>();
  panes::TerminalResources resources;
};

// What a pending tab keeps for later, replayed in arrival order.
namespace buffered {
struct MarkSelectable {
  PaneId pane_id;
  bool selectable = false;
};
struct PaneOutput {
  std::uint32_t terminal_id = 0;
  std::string bytes;
};
struct HoldExitedPane {
  PaneId pane_id;
  std::optional<int> exit_status;
  bool first_run = false;
  RunCommand command;
};
}  // namespace buffered
using BufferedTabInstruction = std::variant<buffered::MarkSelectable, buffered::PaneOutput, buffered::HoldExitedPane>;

// A new pane handed to the tab after its program exists.
struct NewPaneRequest {
  PaneId pid;
  std::optional<std::string> initial_pane_title;
  std::optional<Run> invoked_with;
  bool start_suppressed = false;
  bool should_focus_pane = true;
  NewPanePlacement placement;
  std::optional<ClientId> client_id;
};

// A tab's cursor, remembered so that unchanged cursors cost no bytes.
struct CursorSent {
  size_t x = 0, y = 0;
  std::string shape;
  friend bool operator==(const CursorSent&, const CursorSent&) = default;
};

class Tab {
 public:
  Tab(size_t id, size_t position, const std::string& name, Size size, TabSettings settings, TabShared shared,
      ThreadSenders senders, ModeInfo default_mode_info, const std::map<ClientId, ModeInfo>& mode_info);

  // ---- identity
  size_t id;
  size_t position;
  std::string name;
  std::string initial_name;
  std::optional<std::string> previous_name;
  std::string instance_id;
  Size size;

  // ---- lookups
  std::optional<PaneId> get_active_pane_id(ClientId client) const;
  Pane* get_active_pane(ClientId client);
  Pane* get_pane_with_id(PaneId id);
  bool has_pane_with_pid(PaneId id) const;
  std::vector<PaneId> get_tiled_pane_ids() const;
  std::vector<PaneId> get_static_and_floating_pane_ids() const;
  std::vector<PaneId> get_all_pane_ids() const;
  std::vector<std::uint32_t> get_plugin_ids() const;
  size_t get_next_terminal_position() const;
  size_t get_selectable_tiled_panes_count() const;
  size_t get_selectable_floating_panes_count() const;
  bool has_selectable_panes() const {
    return get_selectable_tiled_panes_count() > 0 || get_selectable_floating_panes_count() > 0;
  }
  bool has_no_panes() const;

  // ---- opening and closing panes
  Status new_pane(NewPaneRequest request);
  Status add_tiled_pane(PanePtr pane, PaneId pid, std::optional<ClientId> client);
  Status close_down_to_max_terminals();
  Status add_floating_pane(PanePtr pane, PaneId pid, std::optional<FloatingPaneCoordinates> coordinates,
                           bool should_focus);

  // ---- the floating layer's visibility
  void show_floating_panes();
  void hide_floating_panes();
  void activate_floating_pane_only(PaneId id);
  bool are_floating_panes_visible() const { return floating_panes_->show_panes; }

  // ---- focus, moving and resizing
  Result<bool> move_focus_left(ClientId client);
  Result<bool> move_focus_right(ClientId client);
  Result<bool> move_focus_up(ClientId client);
  Result<bool> move_focus_down(ClientId client);
  Result<bool> move_focus(ClientId client, Direction direction);
  void focus_next_pane(ClientId client);
  void focus_previous_pane(ClientId client);
  void move_active_pane(ClientId client);
  void move_active_pane_backwards(ClientId client);
  void move_active_pane_up(ClientId client);
  void move_active_pane_down(ClientId client);
  void move_active_pane_left(ClientId client);
  void move_active_pane_right(ClientId client);
  void move_pane_left(PaneId id);
  void move_pane_right(PaneId id);
  void move_pane_up(PaneId id);
  void move_pane_down(PaneId id);
  Status resize(ClientId client, const ResizeStrategy& strategy);
  Status resize_pane_with_id(const ResizeStrategy& strategy, PaneId id);
  Status focus_pane_with_id(PaneId id, bool should_float_if_hidden, bool should_be_in_place_if_hidden,
                            ClientId client);

  // ---- the floating layer, fullscreen and pane attributes
  Status toggle_floating_panes(std::optional<ClientId> client, std::optional<TerminalAction> default_shell,
                               std::optional<NotificationEnd> completion);
  Status toggle_pane_embed_or_floating(ClientId client);
  Status toggle_pane_embed_or_floating_for_pane_id(PaneId id, std::optional<ClientId> client);
  void toggle_active_pane_fullscreen(ClientId client);
  void toggle_pane_fullscreen(PaneId id);
  void set_pane_selectable(PaneId id, bool selectable);
  Status update_active_pane_name(std::string bytes, ClientId client);
  Status undo_active_rename_pane(ClientId client);
  void add_highlight_pane_frame_color_override(PaneId id, std::optional<std::string> text);
  void clear_pane_frame_color_override(PaneId id);

  // ---- colours
  void update_theme(const Styling& styling);
  void set_theme_owns_pane_defaults(bool owns);

  // ---- the mouse
  // Chooses one action for the event, carries it out and says what changed.
  Result<MouseEffect> handle_mouse_event(const MouseEvent& event, ClientId client);
  MouseAction choose_mouse_action(const MouseEvent& event, ClientId client);
  Result<MouseEffect> execute_mouse_action(const MouseAction& action, ClientId client);
  std::optional<PaneId> get_pane_id_at(const Position& position, bool selectable_only) const;
  std::optional<PaneId> get_pane_at(const Position& position) const;
  Status focus_pane_at(const Position& position, ClientId client);
  std::optional<PaneId> mouse_selection_pane() const { return mouse_selection_pane_; }
  const std::map<ClientId, PaneId>& hover_pane_by_client() const { return hover_pane_by_client_; }

  // ---- scrolling and dumps
  Status scroll_active_terminal_up(ClientId client);
  Status scroll_active_terminal_down(ClientId client);
  Status scroll_active_terminal_to_bottom(ClientId client);
  Status scroll_active_terminal_to_top(ClientId client);
  Status scroll_active_terminal_up_page(ClientId client);
  Status scroll_active_terminal_by(ClientId client, long lines);
  Status scroll_active_terminal_down_page(ClientId client);
  Status scroll_active_terminal_up_half_page(ClientId client);
  Status scroll_active_terminal_down_half_page(ClientId client);
  Status update_search_term(std::string_view bytes, ClientId client);
  // Dumps go to `path` or, without one, to a fresh private temporary file.
  Status dump_active_terminal_screen(std::optional<std::filesystem::path> path, ClientId client, bool full);
  Status dump_with_ansi_active_terminal_screen(std::optional<std::filesystem::path> path, ClientId client, bool full);
  Status dump_terminal_screen(std::optional<std::filesystem::path> path, PaneId id, bool full);
  Status dump_with_ansi_terminal_screen(std::optional<std::filesystem::path> path, PaneId id, bool full);
  std::optional<std::uint32_t> detached_dump_pane_id();
  // Takes the pane off its layer; a suppressed pane stands in for it again
  // unless told otherwise. Tells the plugins and the screen.
  std::optional<PanePtr> close_pane(PaneId id, bool ignore_suppressed_panes);
  // With an exit status, the closed pane settles a completion it holds.
  std::optional<PanePtr> close_pane(PaneId id, bool ignore_suppressed_panes, std::optional<int> exit_status);
  std::optional<PanePtr> extract_pane(PaneId id, bool dont_swap_suppressed);
  // Puts a new pane where `old_id` was; the old pane is closed or kept out
  // of sight under the new pane's id, to come back when the new one closes.
  Status suppress_pane_and_replace_with_pid(PaneId old_id, PaneId new_id, bool close_replaced, std::optional<Run> run,
                                            std::optional<bool> borderless);
  Status close_focused_pane(ClientId client);
  void hold_pane(PaneId id, std::optional<int> exit_status, bool first_run, const RunCommand& command);
  Status rename_pane(std::string_view bytes, PaneId id);

  // ---- the layout applier: fills the tiled layer from a layout
  // Plugin slots take the ids reserved for their plugin, in layout order.
  Status apply_layout(const TiledPaneLayout& layout, std::vector<std::pair<std::uint32_t, std::optional<Run>>> terminals,
                      std::optional<ClientId> client, PluginIdsByRun plugin_ids = {});

  // ---- input
  Result<bool> write_to_active_terminal(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                        ClientId client);
  Result<bool> write_to_pane_id(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                PaneId id, std::optional<ClientId> client);
  Result<bool> write_to_terminals_on_current_tab(const std::optional<KeyWithModifier>& key, std::string_view bytes,
                                                 bool kitty, ClientId client);
  Status paste_to_pane_id(std::string_view bytes, PaneId id);
  Status update_input_modes();

  // ---- output
  Result<bool> handle_pty_bytes(std::uint32_t terminal_id, std::string bytes);
  Status process_pty_bytes(std::uint32_t terminal_id, std::string_view bytes);
  Status process_pending_vte_events(std::uint32_t terminal_id);
  Status apply_buffered_instructions();
  Status clear_active_terminal_scroll(ClientId client);

  // ---- clipboard
  Status write_selection_to_clipboard(const std::string& text);
  Status copy_text_to_clipboard(const std::string& text);

  // ---- rendering
  Status render(output::Output& output, std::optional<ClientId> extra_client);

  // ---- clients and visibility
  Status add_client(ClientId client, std::optional<ModeInfo> mode);
  Status add_multiple_clients(const std::vector<std::pair<ClientId, ModeInfo>>& clients);
  std::vector<std::pair<ClientId, ModeInfo>> drain_connected_clients(
      const std::optional<std::vector<ClientId>>& clients);
  Status visible(bool is_visible);
  Status resize_whole_tab(Size new_size);
  void set_force_render();

  // ---- sizes
  Status tell_pane_size(Pane& pane);

  const std::set<ClientId>& connected_clients() const { return *cells_.connected_clients; }
  const SharedClients& shared_connected_clients() const { return cells_.connected_clients; }
  panes::TiledPanes& tiled_panes() { return *tiled_panes_; }
  const panes::TiledPanes& tiled_panes() const { return *tiled_panes_; }
  panes::FloatingPanes& floating_panes() { return *floating_panes_; }
  const panes::FloatingPanes& floating_panes() const { return *floating_panes_; }
  const TabSettings& settings() const { return settings_; }
  const std::map<PaneId, std::pair<bool, PanePtr>>& suppressed_panes() const { return suppressed_panes_; }
  const std::shared_ptr<PaneGroups>& pane_groups() const { return shared_.pane_groups; }
  std::map<ClientId, ModeInfo>& mode_info() { return *cells_.mode_info; }
  const Viewport& viewport() const { return *cells_.viewport; }
  const Size& display_area() const { return *cells_.display_area; }

  bool is_pending = true;
  bool synchronize_is_active = false;
  bool should_clear_display_before_rendering = false;
  std::optional<PaneId> focus_pane_id;
  bool is_tiled_damaged = false;
  bool is_floating_damaged = false;
  bool has_bell_notification = false;
  bool is_flashing_bell = false;
  // Panes whose bell is being flashed on their frames.
  std::set<PaneId> flashing_panes;
  std::vector<BufferedTabInstruction> pending_instructions;

  // Chunks held while a pane is scrolled; at this count the pane is scrolled
  // back down and they are replayed.
  static constexpr size_t MAX_PENDING_VTE_EVENTS = 7000;

 private:
  PanePtr make_plugin_pane(std::uint32_t plugin_id, const std::optional<std::string>& title, const Run& run);
  PanePtr make_terminal_pane(std::uint32_t terminal_id, const std::optional<std::string>& title,
                             const std::string& pane_name, std::optional<Run> invoked_with);
  Pane* find_terminal(std::uint32_t terminal_id);
  void drop_plain_shell(std::optional<Run>& run) const;
  Status split_for_client(NewPaneRequest request, Direction direction);
  Status forward_desktop_notifications(std::uint32_t terminal_id,
                                       const std::vector<std::pair<std::string, std::string>>& notifications);
  void focus_front_facing_tiled_pane(PaneId fallback, ClientId client);
  Status handle_fixed_pane_error(Error error);
  void redraw_both_layers();
  bool clear_hover_for_client(ClientId client);
  bool clear_hover_of_pane(PaneId id);
  std::optional<PaneId> unselectable_pane_at_position(const Position& position) const;
  Result<MouseEffect> execute_focus_pane(const Position& position, ClientId client);
  Result<MouseEffect> execute_focus_pane_and_click_through(PaneId id, const Position& position,
                                                           const MouseEvent& event, ClientId client);
  Result<MouseEffect> execute_end_selection(const Position& position, ClientId client);
  Result<MouseEffect> execute_stop_moving_floating_pane(const Position& position, ClientId client);
  Result<MouseEffect> handle_scrollwheel(const Position& position, std::size_t lines, bool up, ClientId client);
  MouseEffect execute_update_hover(std::optional<PaneId> pane, std::optional<Position> position, ClientId client);
  Result<MouseEffect> execute_focus_on_hover(PaneId pane, const Position& position, ClientId client);
  Result<MouseEffect> send_to_terminal(PaneId pane, const MouseEvent& event, ClientId client);
  // The pane kept out of sight under `id`, sized to take `leaving`'s place.
  PanePtr take_suppressed_in_place_of(PaneId id, const Pane& leaving);
  void move_active_pane_in(ClientId client, Direction direction);
  void swap_active_pane(ClientId client, bool backwards);
  Result<bool> move_focus_with_context(ClientId client, Direction direction, const char* word);
  void move_pane_in(PaneId id, Direction direction);
  void offset_viewport();

  TabSettings settings_;
  TabShared shared_;
  ThreadSenders senders_;
  ModeInfo default_mode_info_;
  panes::TabCells cells_;
  std::unique_ptr<panes::TiledPanes> tiled_panes_;
  std::unique_ptr<panes::FloatingPanes> floating_panes_;
  // Keyed by the id of the pane standing in the suppressed pane's place.
  std::map<PaneId, std::pair<bool, PanePtr>> suppressed_panes_;
  std::map<std::uint32_t, std::vector<std::string>> pending_vte_events_;
  std::set<std::uint32_t> terminals_awaiting_resize_;
  std::map<ClientId, CursorSent> cursor_positions_and_shapes_;
  std::map<ClientId, PaneId> hover_pane_by_client_;
  std::map<ClientId, bool> hover_mark_by_client_;
  std::optional<PaneId> mouse_selection_pane_;
  std::map<ClientId, std::chrono::steady_clock::time_point> mouse_report_time_by_client_;
};

// 32 lowercase hexadecimal digits of a fresh random version-4 UUID.
std::string new_instance_id();

// Rewrites an OSC 99 notification's metadata so that the host terminal's
// answers can be routed back to the pane.
std::string namespace_notification_id(std::uint32_t terminal_id, std::string_view metadata);

}  // namespace korrin::tab
