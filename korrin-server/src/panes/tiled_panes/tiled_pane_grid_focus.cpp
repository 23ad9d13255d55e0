// Moving focus between tiled panes: by direction (the most recently active
// candidate wins), along a stack, and in reading order.
#include <algorithm>

#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_pane_grid.hpp"

namespace korrin::panes {

template <class Filter>
std::optional<PaneId> TiledPaneGrid::latest_active(Filter&& filter) const {
  std::optional<PaneId> best;
  PaneTime best_time{};
  for (const auto& [id, pane] : *panes_) {
    if (!pane->selectable() || !filter(*pane)) continue;
    if (!best || pane->active_at() >= best_time) {
      best = id;
      best_time = pane->active_at();
    }
  }
  return best;
}

std::optional<PaneId> TiledPaneGrid::next_selectable_pane_id_above(PaneId id) const {
  Pane* p = find(id);
  if (!p) return std::nullopt;
  return latest_active([&](const Pane& c) {
    return c.is_directly_above(*p) && c.vertically_overlaps_with(*p) && !c.current_geom().stacked;
  });
}

std::optional<PaneId> TiledPaneGrid::next_selectable_pane_id_below(PaneId id) const {
  Pane* p = find(id);
  if (!p) return std::nullopt;
  return latest_active([&](const Pane& c) {
    return c.is_directly_below(*p) && c.vertically_overlaps_with(*p) && !c.current_geom().stacked;
  });
}

namespace {
// A stacked winner stands for its stack's flexible pane.
std::optional<PaneId> flexible_of(const SharedPaneMap& panes, std::optional<PaneId> winner) {
  if (!winner) return std::nullopt;
  Pane* pane = panes->at(*winner);
  if (!pane->current_geom().stacked) return pane->pid();
  auto members = StackedPanes(panes).positions_in_stack(*winner);
  if (!members) return std::nullopt;
  for (const auto& [mid, g] : *members) {
    if (g.rows.constraint.is_percent()) return mid;
  }
  return std::nullopt;
}
}  // namespace

std::optional<PaneId> TiledPaneGrid::next_selectable_pane_id_to_the_left(PaneId id) const {
  Pane* p = find(id);
  if (!p) return std::nullopt;
  return flexible_of(panes_, latest_active([&](const Pane& c) {
                       return c.is_directly_left_of(*p) && c.horizontally_overlaps_with(*p);
                     }));
}

std::optional<PaneId> TiledPaneGrid::next_selectable_pane_id_to_the_right(PaneId id) const {
  Pane* p = find(id);
  if (!p) return std::nullopt;
  return flexible_of(panes_, latest_active([&](const Pane& c) {
                       return c.is_directly_right_of(*p) && c.horizontally_overlaps_with(*p);
                     }));
}

// Within one stack the flexible role moves one member along; from outside,
// the stack is entered at its near end.
std::optional<PaneId> TiledPaneGrid::progress_stack_up_if_in_stack(PaneId id) {
  Pane* source = find(id);
  if (!source) return std::nullopt;
  auto destination = latest_active([&](const Pane& c) {
    return c.is_directly_above(*source) && c.vertically_overlaps_with(*source) && c.current_geom().stacked;
  });
  if (!destination || !StackedPanes(panes_).move_up(id, *destination)) return std::nullopt;
  return destination;
}

std::optional<PaneId> TiledPaneGrid::progress_stack_down_if_in_stack(PaneId id) {
  Pane* source = find(id);
  if (!source) return std::nullopt;
  auto destination = latest_active([&](const Pane& c) {
    return c.is_directly_below(*source) && c.vertically_overlaps_with(*source) && c.current_geom().stacked;
  });
  if (!destination || !StackedPanes(panes_).move_down(id, *destination)) return std::nullopt;
  return destination;
}

namespace {
std::vector<PaneId> reading_order(const PaneRefMap& panes) {
  std::vector<std::pair<PaneId, Pane*>> selectable;
  for (const auto& [id, pane] : panes) {
    if (pane->selectable()) selectable.emplace_back(id, pane);
  }
  std::stable_sort(selectable.begin(), selectable.end(), [](const auto& a, const auto& b) {
    if (a.second->y() != b.second->y()) return a.second->y() < b.second->y();
    return a.second->x() < b.second->x();
  });
  std::vector<PaneId> ids;
  for (const auto& s : selectable) ids.push_back(s.first);
  return ids;
}
}  // namespace

std::optional<PaneId> TiledPaneGrid::next_selectable_pane_id(PaneId id) const {
  auto order = reading_order(*panes_);
  if (order.empty()) return std::nullopt;
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end() || std::next(it) == order.end()) return order.front();
  return *std::next(it);
}

std::optional<PaneId> TiledPaneGrid::previous_selectable_pane_id(PaneId id) const {
  auto order = reading_order(*panes_);
  if (order.empty()) return std::nullopt;
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end() || it == order.begin()) return order.back();
  return *std::prev(it);
}

}  // namespace korrin::panes
