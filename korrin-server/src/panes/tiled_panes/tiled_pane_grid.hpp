// A short-lived geometry view over one tab's visible tiled panes: built for
// one question or one change, then dropped. Changes act on the panes. A pane
// in a stack is measured as its whole stack.
#pragma once

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "input/layout.hpp"
#include "panes/tiled_panes/pane_map.hpp"

namespace korrin::panes {

using BorderSet = std::set<std::size_t>;
using ResizeStep = std::pair<double, double>;  // horizontal, vertical percentage points

class TiledPaneGrid {
 public:
  TiledPaneGrid(const OwnedPanes& panes, const std::set<PaneId>& hidden, Size display_area, Viewport viewport);
  TiledPaneGrid(SharedPaneMap panes, Size display_area, Viewport viewport);

  const SharedPaneMap& panes() const { return panes_; }
  std::optional<PaneGeom> get_pane_geom(PaneId id) const;
  Status layout(SplitDirection direction, std::size_t space);

  // ---- neighbours, aligned runs and borders
  std::vector<PaneId> direct_neighboring_pane_ids_above(PaneId id) const;
  std::vector<PaneId> direct_neighboring_pane_ids_below(PaneId id) const;
  std::vector<PaneId> direct_neighboring_pane_ids_to_the_left(PaneId id) const;
  std::vector<PaneId> direct_neighboring_pane_ids_to_the_right(PaneId id) const;
  Result<std::vector<PaneId>> pane_ids_directly_next_to(PaneId id, Direction direction) const;
  Result<std::pair<std::size_t, std::vector<PaneId>>> contiguous_panes_with_alignment(PaneId id,
                                                                                        const BorderSet& borders,
                                                                                        Direction alignment,
                                                                                        Direction direction) const;
  Result<std::vector<PaneId>> neighbor_pane_ids(PaneId id, Direction direction) const;
  BorderSet horizontal_borders(const std::vector<PaneId>& ids) const;
  BorderSet vertical_borders(const std::vector<PaneId>& ids) const;
  std::vector<std::size_t> get_horizontal_boundaries_of_pane(PaneId id) const;
  std::vector<std::size_t> get_vertical_boundaries_of_pane(PaneId id) const;
  bool is_inside_viewport(PaneId id) const;

  // ---- focus by direction and in reading order
  std::optional<PaneId> next_selectable_pane_id_above(PaneId id) const;
  std::optional<PaneId> next_selectable_pane_id_below(PaneId id) const;
  std::optional<PaneId> next_selectable_pane_id_to_the_left(PaneId id) const;
  std::optional<PaneId> next_selectable_pane_id_to_the_right(PaneId id) const;
  std::optional<PaneId> progress_stack_up_if_in_stack(PaneId id);
  std::optional<PaneId> progress_stack_down_if_in_stack(PaneId id);
  std::optional<PaneId> next_selectable_pane_id(PaneId id) const;
  std::optional<PaneId> previous_selectable_pane_id(PaneId id) const;

  // ---- closing panes and room for new ones
  bool fill_space_over_pane(PaneId id);
  Result<std::vector<PaneId>> fill_geom_holes_horizontally_upwards(const std::vector<PaneId>& ids);
  Result<std::vector<PaneId>> fill_geom_holes_horizontally_downwards(const std::vector<PaneId>& ids);
  Result<std::vector<PaneId>> fill_geom_holes_vertically_to_the_left(const std::vector<PaneId>& ids);
  Result<std::vector<PaneId>> fill_geom_holes_vertically_to_the_right(const std::vector<PaneId>& ids);
  std::optional<std::pair<PaneId, SplitDirection>> find_room_for_new_pane(std::optional<std::size_t> ratio) const;
  Status make_pane_stacked(PaneId id);
  Result<PaneGeom> make_room_in_stack_of_pane_id_for_pane(PaneId id);

  // ---- resizing by direction and percentage
  Result<bool> change_pane_size(PaneId id, const ResizeStrategy& strategy, ResizeStep step);
  Result<bool> can_change_pane_size(PaneId id, const ResizeStrategy& strategy, ResizeStep step) const;
  Result<bool> pane_is_flexible(SplitDirection axis, PaneId id) const;
  Result<bool> can_reduce_pane_width(std::size_t full_width, PaneId id, double points) const;
  Result<bool> can_reduce_pane_height(std::size_t full_height, PaneId id, double points) const;
  void reduce_pane_width(std::size_t full_width, PaneId id, double points);
  void reduce_pane_height(std::size_t full_height, PaneId id, double points);
  void increase_pane_width(PaneId id, double points);
  void increase_pane_height(PaneId id, double points);

  Size display_area() const { return display_area_; }

 private:
  Pane* find(PaneId id) const;
  template <class Filter>
  std::optional<PaneId> latest_active(Filter&& filter) const;
  std::vector<PaneId> direct_neighbors(PaneId id, Direction direction) const;
  enum class HoleSide { Up, Down, Left, Right };
  Result<std::vector<PaneId>> fill_geom_holes(const std::vector<PaneId>& ids, HoleSide side);
  Result<bool> resize_with_direction(PaneId id, const ResizeStrategy& strategy, ResizeStep step);
  Result<bool> resize_without_direction(PaneId id, const ResizeStrategy& strategy, ResizeStep step);

  SharedPaneMap panes_;
  Size display_area_;
  Viewport viewport_;
};

// Whether an error carries the kind that says a layout changed nothing.
bool is_pane_size_unchanged(const Error& error);
// The ids of the fixed panes a resize error names, if it is that kind.
std::optional<std::vector<PaneId>> cant_resize_fixed_panes(const Error& error);

}  // namespace korrin::panes
