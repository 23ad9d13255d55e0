// The screen thread's whole state: the session's tabs, which tab each client
// looks at, the clients' sizes and modes, the render cycle to every client
// and the forwarding of pane queries to the host terminal. Only the screen
// thread touches it; other threads send it instructions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client_to_server_msg.hpp"
#include "data/mode_info.hpp"
#include "data/pane_id.hpp"
#include "input/layout.hpp"
#include "instruction_payloads.hpp"
#include "pane_groups.hpp"
#include "screen_forwarding.hpp"
#include "tab/tab.hpp"
#include "thread_bus.hpp"

namespace korrin {
class ServerOsApi;
}

namespace korrin::screen {

using tab::ClientId;
using tab::Tab;

// The view a client had when it left, given back when the same client returns.
struct RememberedClientView {
  std::vector<size_t> tab_history;
  std::optional<PaneId> focused_pane;
  size_t tab_index = 0;
};

// One row of the pane-list answer.
struct PaneListEntry {
  PaneInfo pane;
  std::string tab_name;
  size_t tab_index = 0;
  size_t tab_position = 0;
  std::optional<std::uint32_t> plugin_id;
};

struct ScreenSettings {
  tab::TabSettings tab;
  bool styled_underlines = true;
  bool osc8_hyperlinks = true;
  bool session_is_mirrored = false;
  bool visual_bell = true;
  std::optional<std::string> copy_command;
  std::optional<std::filesystem::path> layout_dir;
  std::optional<std::string> default_layout_name;
  // Handed to the background jobs with every session report.
  bool session_write_flag = true;
};

// Sends instructions to the screen after a delay, from one worker thread.
class DelayedSender {
 public:
  explicit DelayedSender(ThreadSenders senders);
  ~DelayedSender();
  DelayedSender(const DelayedSender&) = delete;
  DelayedSender& operator=(const DelayedSender&) = delete;
  // After `delay`, the screen receives an empty reply for `token`.
  void empty_reply_after(std::chrono::milliseconds delay, std::uint32_t token);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Screen {
 public:
  Screen(ThreadSenders senders, Size size, ScreenSettings settings, ModeInfo default_mode_info,
         std::string session_name = {});

  // ---- tabs and clients
  // Makes a pending tab; a layout fills it (`apply_layout_to_tab`).
  Result<size_t> new_tab(std::optional<std::string> name, std::optional<ClientId> client);
  // Places the terminals of a layout into a pending tab, activates it and
  // replays what waited for it.
  Status apply_layout_to_tab(size_t tab_index, const TiledPaneLayout& layout,
                             std::vector<std::pair<std::uint32_t, std::optional<Run>>> terminals,
                             std::optional<ClientId> client, PluginIdsByRun plugin_ids = {});
  Status add_client(ClientId client, bool is_web_client);
  void remove_client(ClientId client);
  Result<Tab*> get_active_tab(ClientId client);
  Tab* get_indexed_tab(size_t tab_index);
  Tab* tab_with_pane(PaneId pane);
  Status switch_active_tab(size_t new_position, ClientId client);
  // With a direction the client lands on the pane at that edge of the new tab.
  Status switch_active_tab(size_t new_position, std::optional<Direction> direction, bool update_mode_infos,
                           ClientId client);
  // Exchanges the positions of the tabs at positions `a` and `b`.
  void switch_tabs(size_t a, size_t b);
  // Focus moves within the tab, or to the neighbouring tab at its edge.
  Status move_focus_left_or_previous_tab(ClientId client);
  Status move_focus_right_or_next_tab(ClientId client);
  // Back to the tab the client looked at before this one.
  Status toggle_tab(ClientId client);
  Status go_to_tab_name(std::string_view name, ClientId client);
  std::optional<size_t> get_tab_position_by_id(size_t tab_index) const;
  Result<Tab*> tab_by_expected_identity(size_t tab_index, const std::string& expected_name,
                                        const std::string& expected_incarnation, const std::string& expected_instance);
  // Runs `f` on the client's active tab and renders; no tab is an error.
  template <class F>
  Status with_active_tab(ClientId client, F&& f) {
    auto tab = get_active_tab(client);
    if (!tab) return Err(std::move(tab.error()));
    auto r = f(**tab);
    render();
    if constexpr (requires { r.has_value(); }) {
      if (!r) return Err(std::move(r.error()));
    }
    return Ok();
  }

  // ---- state reports to plugins
  Status log_and_report_session_state();
  void update_active_pane_ids();
  Result<PaneManifest> generate_and_report_pane_state();
  Result<std::vector<TabInfo>> generate_and_report_tab_state();
  std::optional<TabInfo> get_tab_info(size_t tab_index) const;
  std::vector<PaneInfo> published_pane_infos(const std::set<std::uint32_t>& output_activity, const Tab& tab) const;
  std::vector<std::uint32_t> targeted_plugin_ids(ClientId client, EventType type) const;
  Status publish_session_infos();
  // The tab list by position, and the pane list by tab position, plugins
  // first, then by id; unselectable panes only when asked for.
  std::vector<TabInfo> collect_tab_list() const;
  std::vector<PaneListEntry> collect_pane_list(bool include_unselectable) const;

  // ---- returning clients
  void set_client_identity(ClientId client, std::string identity);
  // Kept when a client leaves, under its identity.
  void remember_client_view(ClientId client);
  Status restore_client_view(ClientId client);
  Status switch_tab_next(ClientId client);
  Status switch_tab_prev(ClientId client);
  Status close_tab_by_id(size_t tab_index);
  void set_client_size(ClientId client, Size size);
  Status recompute_tab_size(size_t tab_index);
  Status update_active_tab_name(std::string_view bytes, ClientId client);
  std::optional<ClientId> get_first_client_id() const;

  // ---- panes
  Status new_pane(tab::NewPaneRequest request, std::optional<size_t> tab_index);
  Status close_pane(PaneId pane);
  Status focus_pane_with_id(PaneId pane, bool should_float_if_hidden, bool should_be_in_place_if_hidden,
                            ClientId client);
  Status replace_pane(PaneId new_pane, std::optional<RunCommand> hold_for_command, std::optional<Run> invoked_with,
                      std::optional<std::string> pane_title, bool close_replaced_pane,
                      const ClientTabIndexOrPaneId& target);
  Status write_to_active_terminal(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                  ClientId client);
  Status handle_pty_bytes(std::uint32_t terminal_id, std::string bytes);

  // ---- the mouse: the client's active tab handles the event, the screen
  // applies pane groups, reports and renders. Failures are logged.
  void handle_mouse_event(const MouseEvent& event, ClientId client);

  // ---- modes
  Status change_mode(ModeInfo mode, ClientId client);
  // Sets the client's mode (and base mode) on its current mode info, leaving
  // search, scroll and renames as the new mode asks.
  Status change_mode(InputMode mode, std::optional<InputMode> base_mode, ClientId client);
  Status apply_theme_mode(HostTerminalThemeMode mode);
  void set_theme_owns_pane_defaults(bool owns);
  // A report from the host terminal; ignored once the user chose by hand.
  Status host_terminal_theme_changed(HostTerminalThemeMode mode);
  // A manual switch: `Dark`, `Light` or, without a mode, the other one.
  Status switch_theme_manually(std::optional<HostTerminalThemeMode> mode);
  void clear_bell_for_focused_pane(ClientId client);
  std::optional<Styling> dark_theme;
  std::optional<Styling> light_theme;
  bool theme_pinned = false;
  // The client's mode information, else the session's default.
  const ModeInfo& get_mode_info(ClientId client) const;
  std::optional<HostTerminalThemeMode> host_terminal_theme_mode;

  // ---- rendering
  void render();
  // The flashing of a bell ends.
  void stop_flash_pane_bell(const std::vector<PaneId>& panes);
  void stop_flash_tab_bell(size_t tab_index);
  Status render_to_clients(const std::set<size_t>& fenced_tab_indices = {});

  // ---- host-terminal queries
  void forward_host_query(PaneId pane, panes::HostQuery query);
  void forwarded_reply_from_host(std::uint32_t token, std::string reply);
  void resume_pane_after_forward(PaneId pane, const std::string& reply);
  HostQueryForwarder& forwarder() { return forwarder_; }
  void record_pixel_dimensions(const PixelDimensions& dimensions);

  const std::map<size_t, std::unique_ptr<Tab>>& tabs() const { return tabs_; }
  const std::map<ClientId, size_t>& active_tab_indices() const { return active_tab_indices_; }
  const std::map<ClientId, bool>& connected_clients() const { return *shared_.session_clients; }
  const std::shared_ptr<PaneGroups>& pane_groups() const { return shared_.pane_groups; }
  const Size& size() const { return size_; }

  std::shared_ptr<std::atomic<bool>> has_connected_clients = std::make_shared<std::atomic<bool>>(false);
  std::string session_incarnation;
  std::map<ClientId, std::string> client_identities;
  std::map<std::string, RememberedClientView> remembered_client_views;
  // Each client's focus history, the most recently focused pane last.
  std::map<ClientId, std::vector<PaneId>> active_pane_ids;
  std::map<std::pair<std::uint32_t, ClientId>, std::set<EventType>> plugin_event_subscriptions;
  std::map<std::string, SessionInfo> session_infos_on_machine;
  std::map<std::string, std::chrono::nanoseconds> resurrectable_sessions;
  std::vector<LayoutInfo> available_layouts;
  std::vector<LayoutWithError> layouts_with_errors;
  // The last frame each plugin drew for each client, replayed into panes
  // that show the plugin again.
  std::map<std::pair<std::uint32_t, ClientId>, std::shared_ptr<const panes::CachedPluginFrame>> plugin_render_assets;
  // Asked for clients whose output was dropped and need a full redraw.
  std::shared_ptr<ServerOsApi> os_api;
  // Terminals that printed since the last report.
  std::set<std::uint32_t> output_activity;
  size_t reattach_tab_index = 0;
  std::string session_name;

 private:
  void dispatch_forward(std::uint32_t token, const std::string& bytes);
  Status move_focus_or_tab(ClientId client, bool left);
  TabInfo tab_info(const Tab& tab, size_t tab_index, std::optional<ClientId> for_client) const;
  // The BEL for clients, and whether the session state must be reported.
  std::pair<bool, bool> process_bells();
  void replay_cached_plugin_frames();
  std::chrono::nanoseconds session_creation_age() const;
  void apply_forward_effects(ForwardEffects fx);
  std::optional<size_t> first_tab_at_position(size_t position) const;
  void renumber_positions();

  ThreadSenders senders_;
  Size size_;
  ScreenSettings settings_;
  ModeInfo default_mode_info_;
  std::map<ClientId, ModeInfo> mode_info_;
  tab::TabShared shared_;
  std::map<size_t, std::unique_ptr<Tab>> tabs_;
  std::map<ClientId, size_t> active_tab_indices_;
  std::map<ClientId, std::vector<size_t>> tab_history_;
  std::map<ClientId, Size> client_sizes_;
  std::optional<ClientId> owning_interactive_client_;
  size_t next_tab_index_ = 0;
  HostQueryForwarder forwarder_;
  std::unique_ptr<DelayedSender> forward_timer_;
};

}  // namespace korrin::screen
