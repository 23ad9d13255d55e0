// A short-lived view over a tab's tiled panes that knows the stack rules: a
// stack is a column of panes sharing a stack id, x and cols; one member (the
// flexible one) has percent-sized rows, the others one row each.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "panes/tiled_panes/pane_map.hpp"

namespace korrin::panes {

using StackMembers = std::vector<std::pair<PaneId, PaneGeom>>;

class StackedPanes {
 public:
  explicit StackedPanes(SharedPaneMap panes) : panes_(std::move(panes)) {}
  static StackedPanes new_from_btreemap(const OwnedPanes& panes, const std::set<PaneId>& hidden) {
    return StackedPanes(pane_refs(panes, hidden));
  }

  Result<StackMembers> positions_in_stack(PaneId id) const;
  static Result<std::size_t> position_of_flexible_pane(const StackMembers& members);
  static Result<std::size_t> position_of_current_pane(const StackMembers& members, const Pane& pane);
  Result<std::size_t> min_stack_height(PaneId id) const;
  std::optional<PaneGeom> position_and_size_of_stack(PaneId id) const;
  std::size_t next_stack_id() const;
  Result<std::vector<StackMembers>> get_all_stacks() const;
  // (under, over): one-row members below and above their flexible pane.
  Result<std::pair<std::set<PaneId>, std::set<PaneId>>> stacked_pane_ids_under_and_over_flexible_panes() const;
  Result<std::vector<PaneId>> expand_pane(PaneId id);
  Status make_lowest_pane_in_stack_flexible(PaneId id);
  Status make_highest_pane_in_stack_flexible(PaneId id);
  Status move_up(PaneId source, PaneId destination);
  Status move_down(PaneId source, PaneId destination);
  Status resize_panes_in_stack(PaneId id, const PaneGeom& rect);

  // Folding a root pane and the panes beside it into one new stack with the
  // root expanded; taking a pane out of its stack.
  std::optional<StackMembers> positions_of_panes_and_their_stacks(const std::vector<PaneId>& ids) const;
  std::optional<std::pair<PaneGeom, StackMembers>> extract_geoms_from_stack(PaneId id) const;
  Status combine_vertically_aligned_panes_to_stack(PaneId root, const std::vector<PaneId>& group);
  Status combine_horizontally_aligned_panes_to_stack(PaneId root, const std::vector<PaneId>& group);
  void set_geom_of_broken_out_pane(PaneId id, PaneGeom& geom);

 private:
  Pane* find(PaneId id) const;
  Status combine_to_stack(PaneId root, const std::vector<PaneId>& group, bool vertically);
  SharedPaneMap panes_;
};

}  // namespace korrin::panes
