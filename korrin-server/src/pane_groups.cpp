#include "pane_groups.hpp"

#include <algorithm>

namespace korrin {

bool PaneGroups::should_launch_plugin(const Groups& previous, const Groups& now, ClientId client) {
  if (!previous.count(client)) return true;
  for (const auto& [c, list] : now) {
    auto before = previous.find(c);
    const bool was_empty = before == previous.end() || before->second.empty();
    if (was_empty && !list.empty()) return true;
  }
  return false;
}

bool PaneGroups::toggle_pane_id_in_group(PaneId pane, ClientId client) {
  const Groups previous = client_groups_;
  auto& list = client_groups_[client];
  if (std::find(list.begin(), list.end(), pane) != list.end()) {
    list.erase(std::remove(list.begin(), list.end(), pane), list.end());
  } else {
    list.push_back(pane);
  }
  return should_launch_plugin(previous, client_groups_, client);
}

bool PaneGroups::add_pane_id_to_group(PaneId pane, ClientId client) {
  const Groups previous = client_groups_;
  auto& list = client_groups_[client];
  if (std::find(list.begin(), list.end(), pane) == list.end()) list.push_back(pane);
  return should_launch_plugin(previous, client_groups_, client);
}

bool PaneGroups::group_and_ungroup(const std::vector<PaneId>& group, const std::vector<PaneId>& ungroup,
                                   const std::vector<ClientId>& clients) {
  const Groups previous = client_groups_;
  bool launch = false;
  for (ClientId c : clients) {
    auto& list = client_groups_[c];
    list.insert(list.end(), group.begin(), group.end());
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](PaneId p) { return std::find(ungroup.begin(), ungroup.end(), p) != ungroup.end(); }),
               list.end());
  }
  for (ClientId c : clients) launch = launch || should_launch_plugin(previous, client_groups_, c);
  return launch;
}

void PaneGroups::clear_pane_group(ClientId client) {
  auto it = client_groups_.find(client);
  if (it != client_groups_.end()) it->second.clear();
}

std::set<PaneId> PaneGroups::get_client_pane_group(ClientId client) const {
  auto it = client_groups_.find(client);
  if (it == client_groups_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::vector<PaneGroups::ClientId> PaneGroups::retain_only_existing_panes(const std::function<bool(PaneId)>& exists) {
  std::vector<ClientId> emptied;
  for (auto& [c, list] : client_groups_) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](PaneId p) { return !exists(p); }), list.end());
    if (list.empty()) emptied.push_back(c);
  }
  return emptied;
}

LaunchGeometry multiple_select_geometry(std::size_t rows, std::size_t cols) {
  LaunchGeometry g;
  g.height = std::max<std::size_t>(static_cast<std::size_t>(static_cast<double>(rows) * 0.3), 10);
  g.width = std::max<std::size_t>(static_cast<std::size_t>(static_cast<double>(cols) * 0.3), 48);
  g.y = rows >= g.height + 2 ? rows - (g.height + 2) : 0;
  g.x = 2;
  return g;
}

}  // namespace korrin
