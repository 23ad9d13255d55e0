// What plugins and the session metadata learn of the session after each
// change: per-client tab lists and pane manifests, this session's record and
// the list of sessions on the machine.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "background_job.hpp"
#include "consts.hpp"
#include "plugins/plugin_instruction.hpp"
#include "screen.hpp"
#include "tab/pane_info.hpp"

namespace korrin::screen {

namespace {

using Batch = std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>>;

}  // namespace

TabInfo Screen::tab_info(const Tab& tab, size_t tab_index, std::optional<ClientId> for_client) const {
  TabInfo info;
  info.position = tab.position;
  info.name = tab.name;
  bool anyone_here = false;
  for (const auto& [client, index] : active_tab_indices_) {
    if (index != tab_index) continue;
    anyone_here = true;
    if (for_client && (client == *for_client || settings_.session_is_mirrored)) continue;
    info.other_focused_clients.push_back(client);
  }
  std::optional<size_t> own_tab;
  if (for_client) {
    if (auto it = active_tab_indices_.find(*for_client); it != active_tab_indices_.end()) own_tab = it->second;
  }
  info.active = for_client ? own_tab == tab_index : anyone_here;
  info.panes_to_hide = tab.tiled_panes().panes_to_hide().size();
  info.is_fullscreen_active = tab.tiled_panes().fullscreen_is_active().has_value();
  info.is_sync_panes_active = tab.synchronize_is_active;
  info.are_floating_panes_visible = tab.are_floating_panes_visible();
  info.viewport_rows = tab.viewport().rows;
  info.viewport_columns = tab.viewport().cols;
  info.display_area_rows = tab.display_area().rows;
  info.display_area_columns = tab.display_area().cols;
  info.selectable_tiled_panes_count = tab.get_selectable_tiled_panes_count();
  info.selectable_floating_panes_count = tab.get_selectable_floating_panes_count();
  info.tab_id = tab_index;
  info.has_bell_notification = tab.has_bell_notification && !info.active;
  info.is_flashing_bell = tab.is_flashing_bell && !info.active;
  return info;
}

std::optional<TabInfo> Screen::get_tab_info(size_t tab_index) const {
  auto it = tabs_.find(tab_index);
  if (it == tabs_.end()) return std::nullopt;
  return tab_info(*it->second, tab_index, std::nullopt);
}

void Screen::update_active_pane_ids() {
  for (const auto& [client, is_web] : *shared_.session_clients) {
    auto index = active_tab_indices_.find(client);
    if (index == active_tab_indices_.end()) continue;
    auto tab = tabs_.find(index->second);
    if (tab == tabs_.end()) continue;
    auto pane = tab->second->get_active_pane_id(client);
    if (!pane) continue;
    auto& history = active_pane_ids[client];
    history.erase(std::remove(history.begin(), history.end(), *pane), history.end());
    history.push_back(*pane);
  }
}

std::vector<PaneInfo> Screen::published_pane_infos(const std::set<std::uint32_t>& activity, const Tab& tab) const {
  const auto groups = tab.pane_groups()->client_groups();
  std::vector<PaneInfo> out;
  const auto& tiled = tab.tiled_panes();
  for (const auto& [id, pane] : tiled.panes()) {
    PaneInfo info = tab::pane_info_for_pane(id, *pane, groups);
    for (const auto& [client, active] : tiled.active_panes.iter()) info.is_focused = info.is_focused || active == id;
    info.is_fullscreen = info.is_focused && tiled.fullscreen_is_active().has_value();
    out.push_back(std::move(info));
  }
  const auto& floating = tab.floating_panes();
  for (const auto& [id, pane] : floating.panes()) {
    PaneInfo info = tab::pane_info_for_pane(id, *pane, groups);
    info.is_floating = true;
    for (const auto& [client, active] : floating.active_panes.iter()) info.is_focused = info.is_focused || active == id;
    info.is_suppressed = floating.dormant.count(id) != 0;
    out.push_back(std::move(info));
  }
  for (const auto& [key, entry] : tab.suppressed_panes()) {
    PaneInfo info = tab::pane_info_for_pane(entry.second->pid(), *entry.second, groups);
    info.is_suppressed = true;
    out.push_back(std::move(info));
  }
  for (auto& info : out) info.has_output_activity = !info.is_plugin && activity.count(info.id) != 0;
  return out;
}

std::vector<std::uint32_t> Screen::targeted_plugin_ids(ClientId client, EventType type) const {
  std::vector<std::uint32_t> ids;
  if (auto index = active_tab_indices_.find(client); index != active_tab_indices_.end()) {
    if (auto tab = tabs_.find(index->second); tab != tabs_.end()) ids = tab->second->get_plugin_ids();
  }
  for (const auto& [key, types] : plugin_event_subscriptions) {
    if (key.second != client || !types.count(type)) continue;
    if (std::find(ids.begin(), ids.end(), key.first) == ids.end()) ids.push_back(key.first);
  }
  return ids;
}

Result<PaneManifest> Screen::generate_and_report_pane_state() {
  PaneManifest manifest;
  for (const auto& [index, tab] : tabs_) manifest.panes[tab->position] = published_pane_infos(output_activity, *tab);
  Batch batch;
  for (const auto& [client, index] : active_tab_indices_) {
    for (std::uint32_t plugin : targeted_plugin_ids(client, EventType::PaneUpdate))
      batch.emplace_back(plugin, client, Event{ev::PaneUpdate{manifest}});
  }
  if (!batch.empty()) {
    auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(batch)}));
    if (!sent) return Err(std::move(sent.error()).context("failed to update pane state"));
  }
  return manifest;
}

Result<std::vector<TabInfo>> Screen::generate_and_report_tab_state() {
  std::map<size_t, TabInfo> by_position;
  for (const auto& [index, tab] : tabs_) by_position[tab->position] = tab_info(*tab, index, std::nullopt);
  Batch batch;
  for (const auto& [client, active] : active_tab_indices_) {
    std::vector<TabInfo> list;
    for (const auto& [index, tab] : tabs_) list.push_back(tab_info(*tab, index, client));
    std::stable_sort(list.begin(), list.end(), [](const TabInfo& a, const TabInfo& b) { return a.position < b.position; });
    for (std::uint32_t plugin : targeted_plugin_ids(client, EventType::TabUpdate))
      batch.emplace_back(plugin, client, Event{ev::TabUpdate{list}});
  }
  auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(batch)}));
  if (!sent) return Err(std::move(sent.error()).context("failed to update tabs"));
  std::vector<TabInfo> out;
  for (auto& [position, info] : by_position) out.push_back(std::move(info));
  return out;
}

std::vector<TabInfo> Screen::collect_tab_list() const {
  std::vector<TabInfo> list;
  for (const auto& [index, tab] : tabs_) list.push_back(tab_info(*tab, index, std::nullopt));
  std::stable_sort(list.begin(), list.end(), [](const TabInfo& a, const TabInfo& b) { return a.position < b.position; });
  return list;
}

std::vector<PaneListEntry> Screen::collect_pane_list(bool include_unselectable) const {
  std::vector<PaneListEntry> rows;
  for (const auto& [index, tab] : tabs_) {
    for (auto& info : published_pane_infos(output_activity, *tab)) {
      if (!include_unselectable && !info.is_selectable) continue;
      std::optional<std::uint32_t> plugin = info.is_plugin ? std::optional<std::uint32_t>(info.id) : std::nullopt;
      rows.push_back(PaneListEntry{std::move(info), tab->name, index, tab->position, plugin});
    }
  }
  auto key = [](const PaneListEntry& e) { return std::tuple(e.tab_position, !e.pane.is_plugin, e.pane.id); };
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return rows;
}

std::chrono::nanoseconds Screen::session_creation_age() const {
  struct stat st {};
  const auto path = korrin_sock_dir() / session_name;
  if (session_name.empty() || ::stat(path.c_str(), &st) != 0) return std::chrono::nanoseconds{0};
  const auto made = std::chrono::system_clock::time_point{std::chrono::seconds{st.st_mtim.tv_sec}};
  const auto now = std::chrono::system_clock::now();
  if (made > now) return std::chrono::nanoseconds{0};
  return std::chrono::duration_cast<std::chrono::seconds>(now - made);
}

Status Screen::log_and_report_session_state() {
  const std::string ctx = "Failed to log and report session state";
  update_active_pane_ids();
  auto manifest = generate_and_report_pane_state();
  if (!manifest) return Err(std::move(manifest.error()));
  auto tab_list = generate_and_report_tab_state();
  if (!tab_list) return Err(std::move(tab_list.error()));
  if (available_layouts.empty()) {
    std::tie(available_layouts, layouts_with_errors) =
        Layout::list_available_layouts(settings_.layout_dir, settings_.default_layout_name);
  }
  SessionInfo info;
  info.name = session_name;
  info.tabs = std::move(*tab_list);
  info.panes = std::move(*manifest);
  info.connected_clients = active_tab_indices_.size();
  info.is_current_session = true;
  info.available_layouts = available_layouts;
  info.web_clients_allowed = settings_.tab.web_sharing == WebSharing::On;
  for (const auto& [client, is_web] : *shared_.session_clients) info.web_client_count += is_web ? 1 : 0;
  for (const auto& [client, history] : tab_history_) info.tab_history[client] = {history.begin(), history.end()};
  info.pane_history = active_pane_ids;
  info.session_incarnation = session_incarnation;
  if (auto known = session_infos_on_machine.find(session_name); known != session_infos_on_machine.end()) {
    info.rail_order = known->second.rail_order;
  }
  info.creation_time = session_creation_age();
  auto reported = senders_.send_to_background_jobs(background_jobs::BackgroundJob(
      background_jobs::job::ReportSessionInfo{session_name, info, settings_.session_write_flag}));
  if (!reported) return Err(std::move(reported.error()).context(ctx));
  if (auto known = session_infos_on_machine.find(session_name); known != session_infos_on_machine.end()) {
    info.plugins = known->second.plugins;
  }
  session_infos_on_machine[session_name] = std::move(info);
  std::vector<SessionInfo> sessions;
  for (const auto& [name, session] : session_infos_on_machine) {
    sessions.push_back(session);
    sessions.back().is_current_session = name == session_name;
  }
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> resurrectable(resurrectable_sessions.begin(),
                                                                              resurrectable_sessions.end());
  Batch batch;
  batch.emplace_back(std::nullopt, std::nullopt, Event{ev::SessionUpdate{std::move(sessions), std::move(resurrectable)}});
  if (auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(batch)})); !sent) {
    return Err(std::move(sent.error()).context(ctx));
  }
  auto queried = senders_.send_to_background_jobs(
      background_jobs::BackgroundJob(background_jobs::job::QueryKorrinWebServerStatus{}));
  if (!queried) return Err(std::move(queried.error()).context(ctx));
  return Ok();
}

Status Screen::publish_session_infos() {
  std::vector<SessionInfo> sessions;
  for (const auto& [name, session] : session_infos_on_machine) sessions.push_back(session);
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> resurrectable(resurrectable_sessions.begin(),
                                                                              resurrectable_sessions.end());
  Batch batch;
  batch.emplace_back(std::nullopt, std::nullopt, Event{ev::SessionUpdate{std::move(sessions), std::move(resurrectable)}});
  if (auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(batch)})); !sent) {
    return Err(std::move(sent.error()).context("failed to update session info"));
  }
  return Ok();
}

}  // namespace korrin::screen
