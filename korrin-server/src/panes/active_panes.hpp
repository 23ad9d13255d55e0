// Each client's active pane within one pane set, with the focus reports a
// change sends straight to the terminals, and each client's last pane of
// real work (not a bar or manager) to come back to.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "panes/pane_messages.hpp"
#include "panes/tiled_panes/pane_map.hpp"
#include "tab/pane.hpp"

namespace korrin::panes {

using PaneMap = OwnedPanes;

class ActivePanes {
 public:
  explicit ActivePanes(std::shared_ptr<PaneMessages> os = std::make_shared<NoPaneMessages>())
      : os_(std::move(os)) {}

  void insert(ClientId client, PaneId pane_id, const PaneMap& panes);
  void remove(ClientId client, const PaneMap& panes);
  void clear(const PaneMap& panes);
  void focus_pane(PaneId pane_id, const PaneMap& panes);
  void unfocus_pane(PaneId pane_id, const PaneMap& panes);

  std::optional<PaneId> get(ClientId client) const;
  std::optional<PaneId> last_content(ClientId client) const;
  std::vector<std::pair<ClientId, PaneId>> iter() const;
  bool contains_key(ClientId client) const { return active_by_client_.count(client) != 0; }
  std::size_t len() const { return active_by_client_.size(); }
  std::unordered_map<ClientId, PaneId> clone_active_panes() const { return active_by_client_; }

  bool focus_events_enabled = true;

 private:
  void report(PaneId pane_id, const PaneMap& panes, bool focus);

  std::unordered_map<ClientId, PaneId> active_by_client_;
  std::unordered_map<ClientId, PaneId> last_content_by_client_;
  std::shared_ptr<PaneMessages> os_;
};

}  // namespace korrin::panes
