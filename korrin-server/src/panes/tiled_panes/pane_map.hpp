// The panes one geometry operation works on: references into the tiled set's
// own map, shared by the grid, the stack view and the resizer of that one
// operation. Walks run in pane id order, which also fixes every tie-break
// that depends on the order of the walk.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "tab/pane.hpp"

namespace korrin::panes {

using PaneRefMap = std::map<PaneId, Pane*>;
using SharedPaneMap = std::shared_ptr<PaneRefMap>;
using OwnedPanes = std::map<PaneId, std::unique_ptr<Pane>>;

inline SharedPaneMap pane_refs(const OwnedPanes& panes, const std::set<PaneId>& hidden) {
  auto map = std::make_shared<PaneRefMap>();
  for (const auto& [id, pane] : panes) {
    if (!hidden.count(id)) map->emplace(id, pane.get());
  }
  return map;
}

inline PaneGeom one_row(PaneGeom g) {
  g.rows = Dimension::fixed(1);
  return g;
}

}  // namespace korrin::panes
