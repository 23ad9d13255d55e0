// A geometry view over a tab's floating panes for one operation: where a new
// floating pane goes, setting a pane's geometry (which is also where the
// user wants it), resizing by borders and reading order.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "panes/tiled_panes/pane_map.hpp"

namespace korrin::panes {

using DesiredPositions = std::map<PaneId, PaneGeom>;

class FloatingPaneGrid {
 public:
  FloatingPaneGrid(OwnedPanes& panes, DesiredPositions& desired, Size display_area, Viewport viewport)
      : panes_(panes), desired_(desired), display_area_(display_area), viewport_(viewport) {}

  Status set_pane_geom(PaneId id, const PaneGeom& geom);
  std::optional<PaneGeom> find_room_for_new_pane() const;
  Status change_pane_size(PaneId id, const ResizeStrategy& strategy, std::size_t columns, std::size_t rows);
  std::optional<PaneId> next_selectable_pane_id(PaneId id) const;
  std::optional<PaneId> previous_selectable_pane_id(PaneId id) const;
  const Viewport& viewport() const { return viewport_; }
  Pane* find(PaneId id) const;

 private:
  std::vector<PaneId> reading_order() const;

  OwnedPanes& panes_;
  DesiredPositions& desired_;
  Size display_area_;
  Viewport viewport_;
};

// Geometries equal in position, sizes and stack; pinning and logical
// position do not count.
bool same_place(const PaneGeom& a, const PaneGeom& b);

bool pane_geom_is_unoccupied_and_inside_viewport(const Viewport& viewport, const PaneGeom& candidate,
                                                 const std::vector<PaneGeom>& existing);

}  // namespace korrin::panes
