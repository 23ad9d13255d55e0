#include "panes/active_panes.hpp"

#include "panes/chrome_plugins.hpp"

namespace korrin::panes {

void ActivePanes::insert(ClientId client, PaneId pane_id, const PaneMap& panes) {
  auto it = panes.find(pane_id);
  if (it != panes.end() && it->second->selectable() && !is_parkable_chrome_plugin_run(it->second->invoked_with())) {
    last_content_by_client_[client] = pane_id;
  }
  if (auto current = get(client)) unfocus_pane(*current, panes);
  active_by_client_[client] = pane_id;
  focus_pane(pane_id, panes);
}

void ActivePanes::remove(ClientId client, const PaneMap& panes) {
  if (auto current = get(client)) unfocus_pane(*current, panes);
  last_content_by_client_.erase(client);
  active_by_client_.erase(client);
}

void ActivePanes::clear(const PaneMap& panes) {
  for (const auto& [client, pane] : active_by_client_) unfocus_pane(pane, panes);
  active_by_client_.clear();
  last_content_by_client_.clear();
}

void ActivePanes::focus_pane(PaneId pane_id, const PaneMap& panes) { report(pane_id, panes, true); }
void ActivePanes::unfocus_pane(PaneId pane_id, const PaneMap& panes) { report(pane_id, panes, false); }

void ActivePanes::report(PaneId pane_id, const PaneMap& panes, bool focus) {
  if (!focus_events_enabled || pane_id.is_plugin()) return;
  auto it = panes.find(pane_id);
  if (it == panes.end()) return;
  auto bytes = focus ? it->second->focus_event() : it->second->unfocus_event();
  if (!bytes) return;
  (void)os_->write_to_tty_stdin(pane_id.id, *bytes);  // a failed write loses only the report
}

std::optional<PaneId> ActivePanes::get(ClientId client) const {
  auto it = active_by_client_.find(client);
  if (it == active_by_client_.end()) return std::nullopt;
  return it->second;
}

std::optional<PaneId> ActivePanes::last_content(ClientId client) const {
  auto it = last_content_by_client_.find(client);
  if (it == last_content_by_client_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<ClientId, PaneId>> ActivePanes::iter() const {
  return {active_by_client_.begin(), active_by_client_.end()};
}

}  // namespace korrin::panes
