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
#include "pane_groups.hpp"
#include "screen_forwarding.hpp"
#include "tab/tab.hpp"
#include "thread_bus.hpp"

namespace korrin::screen {

using tab::ClientId;
using tab::Tab;

struct ScreenSettings {
  tab::TabSettings tab;
  bool styled_underlines = true;
  bool osc8_hyperlinks = true;
  bool session_is_mirrored = false;
  bool visual_bell = true;
  std::optional<std::string> copy_command;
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
  Status write_to_active_terminal(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                  ClientId client);
  Status handle_pty_bytes(std::uint32_t terminal_id, std::string bytes);

  // ---- modes
  Status change_mode(ModeInfo mode, ClientId client);
  std::optional<HostTerminalThemeMode> host_terminal_theme_mode;

  // ---- rendering
  void render();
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
  size_t reattach_tab_index = 0;
  std::string session_name;

 private:
  void dispatch_forward(std::uint32_t token, const std::string& bytes);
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
