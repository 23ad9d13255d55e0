// Tab-level moves of the screen: swapping tab positions, focus that crosses
// into the neighbouring tab, focusing or replacing a pane wherever it lives,
// and the views that returning clients get back.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "plugins/plugin_instruction.hpp"
#include "screen.hpp"

namespace korrin::screen {

namespace {

void non_fatal(const Error& e) { spdlog::error("{}", e.context("a non-fatal error occured").debug()); }

// Quoted and escaped, so that names differing in invisible bytes show it.
std::string escaped_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      static const char* HEX = "0123456789abcdef";
      out += "\\u{";
      if (c >= 16) out += HEX[c >> 4];
      out += HEX[c & 15];
      out += '}';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::optional<size_t> Screen::get_tab_position_by_id(size_t tab_index) const {
  auto it = tabs_.find(tab_index);
  if (it == tabs_.end()) return std::nullopt;
  return it->second->position;
}

void Screen::switch_tabs(size_t a, size_t b) {
  auto first = first_tab_at_position(a);
  if (!first) {
    spdlog::error("Failed to find active tab at position: {}", a);
    return;
  }
  auto second = first_tab_at_position(b);
  if (!second) {
    spdlog::error("Failed to find tab to switch to at position: {}", b);
    return;
  }
  std::swap(tabs_.at(*first)->position, tabs_.at(*second)->position);
}

// Leaving a tab on one side enters the next one on its opposite edge.
Status Screen::move_focus_or_tab(ClientId client, bool left) {
  auto tab = get_active_tab(client);
  if (!tab) return Err(std::move(tab.error()).context(left ? "failed to move focus left" : "failed to move focus right"));
  auto moved = left ? (*tab)->move_focus_left(client) : (*tab)->move_focus_right(client);
  if (!moved) return Err(std::move(moved.error()));
  if (*moved) {
    render();
    return Ok();
  }
  const size_t n = tabs_.size(), p = (*tab)->position;
  if (n < 2) return Ok();
  const size_t target = left ? (p == 0 ? n - 1 : p - 1) : (p + 1) % n;
  return switch_active_tab(target, left ? Direction::Right : Direction::Left, true, client);
}

Status Screen::move_focus_left_or_previous_tab(ClientId client) { return move_focus_or_tab(client, true); }
Status Screen::move_focus_right_or_next_tab(ClientId client) { return move_focus_or_tab(client, false); }

Status Screen::toggle_tab(ClientId client) {
  auto history = tab_history_.find(client);
  if (history == tab_history_.end()) return Ok();
  while (!history->second.empty() && !tabs_.count(history->second.back())) history->second.pop_back();
  if (history->second.empty()) return Ok();
  auto position = get_tab_position_by_id(history->second.back());
  if (!position) return Ok();
  return switch_active_tab(*position, std::nullopt, true, client);
}

Status Screen::go_to_tab_name(std::string_view name, ClientId client) {
  for (const auto& [index, tab] : tabs_) {
    if (tab->name == name) return switch_active_tab(tab->position, std::nullopt, true, client);
  }
  return Err(Error::msg("no tab named '" + std::string(name) + "'"));
}

Result<Tab*> Screen::tab_by_expected_identity(size_t tab_index, const std::string& expected_name,
                                              const std::string& expected_incarnation,
                                              const std::string& expected_instance) {
  const std::string id = std::to_string(tab_index);
  if (expected_incarnation != session_incarnation) {
    return Err(Error::msg("refusing to close tab ID " + id + ": expected session incarnation " +
                          escaped_text(expected_incarnation) + ", current " + escaped_text(session_incarnation)));
  }
  Tab* tab = get_indexed_tab(tab_index);
  if (!tab) return Err(Error::msg("failed to find tab with ID: " + id));
  if (expected_instance != tab->instance_id) {
    return Err(Error::msg("refusing to close tab ID " + id + ": expected tab instance " + escaped_text(expected_instance) +
                          ", found " + escaped_text(tab->instance_id)));
  }
  if (expected_name != tab->name) {
    return Err(Error::msg("refusing to close tab ID " + id + ": expected name " + escaped_text(expected_name) +
                          ", found " + escaped_text(tab->name)));
  }
  return tab;
}

Status Screen::focus_pane_with_id(PaneId pane, bool should_float_if_hidden, bool should_be_in_place_if_hidden,
                                  ClientId client) {
  std::optional<size_t> position;
  for (const auto& [index, tab] : tabs_) {
    if (tab->has_pane_with_pid(pane)) {
      position = tab->position;
      break;
    }
  }
  if (!position) {
    spdlog::error("Could not find pane with id: {}", pane.debug());
    return Ok();
  }
  if (auto r = switch_active_tab(*position, std::nullopt, true, client); !r) return r;
  auto index = first_tab_at_position(*position);
  if (!index) {
    non_fatal(Error::msg("failed to focus_plugin_pane"));
    return Ok();
  }
  Tab* tab = get_indexed_tab(*index);
  if (auto r = tab->focus_pane_with_id(pane, should_float_if_hidden, should_be_in_place_if_hidden, client); !r) {
    spdlog::error("{}", r.error().debug());
  }
  render();
  return Ok();
}

Status Screen::replace_pane(PaneId new_pane, std::optional<RunCommand> hold_for_command,
                            std::optional<Run> invoked_with, std::optional<std::string> pane_title,
                            bool close_replaced_pane, const ClientTabIndexOrPaneId& target) {
  Tab* tab = nullptr;
  std::optional<PaneId> old;
  if (const auto* c = std::get_if<ClientTabIndexOrPaneId::ClientId>(&target.target)) {
    auto active = get_active_tab(c->id);
    if (!active) {
      non_fatal(active.error());
      return Ok();
    }
    tab = *active;
    old = tab->get_active_pane_id(c->id);
    if (!old) {
      spdlog::error("Failed to find active pane for client id: {}", c->id);
      return Ok();
    }
  } else if (const auto* p = std::get_if<PaneId>(&target.target)) {
    tab = tab_with_pane(*p);
    if (!tab) {
      spdlog::error("Could not find pane with id: {}", p->debug());
      return Ok();
    }
    old = *p;
  } else {
    spdlog::error("Cannot replace pane with tab index");
    return Ok();
  }
  (void)tab->suppress_pane_and_replace_with_pid(*old, new_pane, close_replaced_pane, std::move(invoked_with),
                                                std::nullopt);
  if (pane_title) (void)tab->rename_pane(*pane_title, new_pane);
  if (hold_for_command) tab->hold_pane(new_pane, std::nullopt, true, *hold_for_command);
  render();
  return Ok();
}

// ---------------------------------------------------------- returning clients

void Screen::set_client_identity(ClientId client, std::string identity) {
  client_identities[client] = std::move(identity);
}

void Screen::remember_client_view(ClientId client) {
  auto identity = client_identities.find(client);
  auto active = active_tab_indices_.find(client);
  if (identity == client_identities.end() || active == active_tab_indices_.end()) return;
  RememberedClientView view;
  view.tab_index = active->second;
  if (auto history = tab_history_.find(client); history != tab_history_.end()) view.tab_history = history->second;
  if (Tab* tab = get_indexed_tab(active->second)) view.focused_pane = tab->get_active_pane_id(client);
  remembered_client_views[identity->second] = std::move(view);
}

Status Screen::restore_client_view(ClientId client) {
  auto identity = client_identities.find(client);
  if (identity == client_identities.end()) return Ok();
  auto remembered = remembered_client_views.find(identity->second);
  if (remembered == remembered_client_views.end()) return Ok();
  const RememberedClientView view = remembered->second;
  Tab* tab = get_indexed_tab(view.tab_index);
  if (!tab) return Ok();
  std::optional<PaneId> focused = view.focused_pane;
  if (focused && !tab->has_pane_with_pid(*focused)) focused.reset();
  if (auto r = switch_active_tab(tab->position, std::nullopt, true, client); !r) return r;
  if (focused) {
    if (auto r = focus_pane_with_id(*focused, true, false, client); !r) return r;
  }
  std::vector<size_t> history;
  for (size_t index : view.tab_history)
    if (tabs_.count(index)) history.push_back(index);
  tab_history_[client] = std::move(history);
  return Ok();
}

}  // namespace korrin::screen

namespace korrin::screen {

void Screen::handle_mouse_event(const MouseEvent& event, ClientId client) {
  auto tab = get_active_tab(client);
  if (!tab) {
    spdlog::error("Failed to process MouseEvent: {}", tab.error().debug());
    return;
  }
  auto effect = (*tab)->handle_mouse_event(event, client);
  if (!effect) {
    spdlog::error("Failed to process MouseEvent: {}", effect.error().debug());
    return;
  }
  if (settings_.tab.mouse.advanced_mouse_actions) {
    if (effect->group_toggle) shared_.pane_groups->toggle_pane_id_in_group(*effect->group_toggle, client);
    if (effect->group_add) shared_.pane_groups->add_pane_id_to_group(*effect->group_add, client);
    if (effect->ungroup) shared_.pane_groups->clear_pane_group(client);
  }
  const bool plain_motion = event.event_type == MouseEventType::Motion && !event.left && !event.right &&
                            !event.middle && !event.wheel_up && !event.wheel_down;
  if (effect->state_changed && !plain_motion) {
    if (auto r = log_and_report_session_state(); !r) non_fatal(r.error());
  }
  if (effect->skip_input_notification || plain_motion) {
    if (effect->state_changed || effect->group_toggle) render();
    return;
  }
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  for (std::uint32_t plugin : targeted_plugin_ids(client, EventType::InputReceived))
    events.emplace_back(plugin, client, Event{ev::InputReceived{}});
  if (!events.empty()) (void)senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
  render();
}

}  // namespace korrin::screen
