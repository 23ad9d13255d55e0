// Input modes per client and the session's colours: following the host
// terminal between a dark and a light theme, or the user's own choice.
#include <spdlog/spdlog.h>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen.hpp"

namespace korrin::screen {

using panes::Pane;

namespace {

const char* mode_word(HostTerminalThemeMode mode) { return mode == HostTerminalThemeMode::Light ? "Light" : "Dark"; }

bool is_search_mode(InputMode m) {
  return m == InputMode::Scroll || m == InputMode::EnterSearch || m == InputMode::Search;
}

}  // namespace

Status Screen::change_mode(InputMode mode, std::optional<InputMode> base_mode, ClientId client) {
  ModeInfo info = mode_info_.count(client) ? mode_info_.at(client) : default_mode_info_;
  const InputMode previous = info.mode;
  info.mode = mode;
  info.base_mode = base_mode;
  info.session_name = session_name;
  auto tab = get_active_tab(client);
  if (tab) {
    Pane* focused = (*tab)->get_active_pane(client);
    if (is_search_mode(previous) && !is_search_mode(mode) && focused) focused->clear_search();
    if (previous == InputMode::Scroll && (mode == InputMode::Normal || mode == InputMode::Locked)) {
      if (auto r = (*tab)->clear_active_terminal_scroll(client); !r) {
        return Err(std::move(r.error()).context("failed to change from mode '" + std::string(to_string(previous)) +
                                                "' to mode '" + std::string(to_string(mode)) + "' for client " +
                                                std::to_string(client)));
      }
    }
    if (mode == InputMode::RenameTab) (*tab)->previous_name = (*tab)->name;
    if (mode == InputMode::RenamePane && focused) focused->store_pane_name();
  }
  mode_info_[client] = info;
  for (auto& [index, t] : tabs_) {
    t->mode_info()[client] = info;
    if (Pane* p = t->get_active_pane(client)) p->set_should_render(true);
    if (auto r = t->update_input_modes(); !r) return r;
  }
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  for (const auto& [key, types] : plugin_event_subscriptions) {
    if (key.second == client && types.count(EventType::ModeUpdate)) events.emplace_back(key.first, client, Event{ev::ModeUpdate{info}});
  }
  if (!events.empty()) {
    auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
    if (!sent) return Err(std::move(sent.error()).context("failed to update background plugins with mode info"));
  }
  return Ok();
}

Status Screen::apply_theme_mode(HostTerminalThemeMode mode) {
  const std::string ctx = "Failed to update host terminal theme mode";
  if (host_terminal_theme_mode == mode) return Ok();
  host_terminal_theme_mode = mode;
  if (dark_theme && light_theme) {
    const Styling& styling = mode == HostTerminalThemeMode::Dark ? *dark_theme : *light_theme;
    settings_.tab.style.colors = styling;
    default_mode_info_.style.colors = styling;
    for (auto& [index, tab] : tabs_) tab->update_theme(styling);
    for (const auto& [client, index] : active_tab_indices_) {
      auto [entry, inserted] = mode_info_.try_emplace(client, default_mode_info_);
      entry->second.style.colors = styling;
      for (auto& [i, tab] : tabs_) {
        tab->mode_info()[client] = entry->second;
        if (Pane* p = tab->get_active_pane(client)) p->set_should_render(true);
      }
    }
    for (auto& [index, tab] : tabs_) {
      if (auto r = tab->update_input_modes(); !r) return Err(std::move(r.error()).context(ctx));
      tab->should_clear_display_before_rendering = true;
      tab->set_force_render();
    }
  }
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  events.emplace_back(std::nullopt, std::nullopt, Event{ev::HostTerminalThemeChanged{mode}});
  if (auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)})); !sent) {
    return Err(std::move(sent.error()).context(ctx));
  }
  // Programs that asked for colour-scheme reports learn of the change.
  std::vector<std::pair<std::uint32_t, std::string>> replies;
  for (auto& [index, tab] : tabs_) {
    for (PaneId id : tab->get_all_pane_ids()) {
      if (id.is_plugin()) continue;
      Pane* pane = tab->get_pane_with_id(id);
      if (!pane) {
        for (const auto& [key, entry] : tab->suppressed_panes())
          if (entry.second->pid() == id) pane = entry.second.get();
      }
      if (!pane) continue;
      pane->push_color_palette_dsr(mode == HostTerminalThemeMode::Light);
      for (auto& bytes : pane->drain_messages_to_pty()) replies.emplace_back(id.id, std::move(bytes));
    }
  }
  for (auto& [terminal, bytes] : replies) {
    (void)senders_.send_to_pty_writer(
        PtyWriteInstruction(pty_write_instr::Write{Bytes(bytes.begin(), bytes.end()), terminal, std::nullopt}));
  }
  render();
  return Ok();
}

void Screen::set_theme_owns_pane_defaults(bool owns) {
  settings_.tab.style.theme_owns_pane_defaults = owns;
  default_mode_info_.style.theme_owns_pane_defaults = owns;
  for (auto& [client, info] : mode_info_) info.style.theme_owns_pane_defaults = owns;
  for (auto& [index, tab] : tabs_) tab->set_theme_owns_pane_defaults(owns);
}

Status Screen::host_terminal_theme_changed(HostTerminalThemeMode mode) {
  if (theme_pinned) {
    spdlog::debug("ignoring host terminal theme report {}: frame theme is pinned to {}", mode_word(mode),
                  host_terminal_theme_mode ? std::string("Some(") + mode_word(*host_terminal_theme_mode) + ")"
                                           : std::string("None"));
    return Ok();
  }
  return apply_theme_mode(mode);
}

Status Screen::switch_theme_manually(std::optional<HostTerminalThemeMode> mode) {
  if (!dark_theme || !light_theme) {
    return Err(Error::msg(
        "Manual theme switching requires both `theme_dark` and `theme_light` to be configured."));
  }
  theme_pinned = true;
  const HostTerminalThemeMode target =
      mode ? *mode
           : (host_terminal_theme_mode == HostTerminalThemeMode::Light ? HostTerminalThemeMode::Dark
                                                                      : HostTerminalThemeMode::Light);
  return apply_theme_mode(target);
}

void Screen::clear_bell_for_focused_pane(ClientId client) {
  auto tab = get_active_tab(client);
  if (!tab) return;
  auto id = (*tab)->get_active_pane_id(client);
  if (!id || !(*tab)->flashing_panes.count(*id)) return;
  const bool tab_was_flashing = (*tab)->is_flashing_bell;
  (*tab)->flashing_panes.erase(*id);
  if (Pane* p = (*tab)->get_pane_with_id(*id)) {
    p->set_bell_notification(false);
    p->clear_pane_frame_color_override();
  }
  (*tab)->is_flashing_bell = false;
  (void)senders_.send_to_background_jobs(
      background_jobs::BackgroundJob(background_jobs::job::StopFlashPaneBell{{*id}}));
  if (tab_was_flashing) {
    (void)senders_.send_to_background_jobs(
        background_jobs::BackgroundJob(background_jobs::job::StopFlashTabBell{(*tab)->id}));
  }
}

}  // namespace korrin::screen
