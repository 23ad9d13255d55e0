// Each attached client's group of marked panes. The screen owns it and hands
// it to every tab; a change that gives a client its first panes asks for the
// multiple-select plugin.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "data/pane_id.hpp"

namespace korrin {

class PaneGroups {
 public:
  using ClientId = std::uint16_t;
  using Groups = std::map<ClientId, std::vector<PaneId>>;

  // Each returns whether the multiple-select plugin should open.
  bool toggle_pane_id_in_group(PaneId pane, ClientId client);
  bool add_pane_id_to_group(PaneId pane, ClientId client);
  // Appends `group` (as given) and removes `ungroup`, for each listed client.
  bool group_and_ungroup(const std::vector<PaneId>& group, const std::vector<PaneId>& ungroup,
                         const std::vector<ClientId>& clients);
  void clear_pane_group(ClientId client);
  std::set<PaneId> get_client_pane_group(ClientId client) const;
  // Drops panes that no longer exist; gives the clients whose group is empty.
  std::vector<ClientId> retain_only_existing_panes(const std::function<bool(PaneId)>& exists);

  static bool should_launch_plugin(const Groups& previous, const Groups& now, ClientId client);

  const Groups& client_groups() const { return client_groups_; }

 private:
  Groups client_groups_;
};

// Where the multiple-select plugin opens: x, y, width, height.
struct LaunchGeometry {
  std::size_t x = 2, y = 0, width = 0, height = 0;
  friend bool operator==(const LaunchGeometry&, const LaunchGeometry&) = default;
};
LaunchGeometry multiple_select_geometry(std::size_t rows, std::size_t cols);

}  // namespace korrin
