// Fitting the tiled set to a new display area, the plain resize of one pane,
// and the undo histories of the stacked resize.
#include "log.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes {

void TiledPanes::resize(Size new_size) {
  Size& display = *cells_.display_area;
  Viewport& viewport = *cells_.viewport;
  if (new_size.rows != display.rows || new_size.cols != display.cols) clear_tombstones();
  auto g = grid();
  auto take_cols = [&] {
    viewport.cols = viewport.cols + new_size.cols >= display.cols ? viewport.cols + new_size.cols - display.cols : 0;
    display.cols = new_size.cols;
  };
  auto take_rows = [&] {
    viewport.rows = viewport.rows + new_size.rows >= display.rows ? viewport.rows + new_size.rows - display.rows : 0;
    display.rows = new_size.rows;
  };
  auto horizontal = g.layout(SplitDirection::Horizontal, new_size.cols);
  bool vertical_done = false;
  if (horizontal) {
    take_cols();
  } else if (!is_pane_size_unchanged(horizontal.error())) {
    log_at(LogLevel::Warn, "korrin_server::panes::tiled_panes",
           "Failed to resize horizontally, attempting to first resize vertically");
    auto vertical = g.layout(SplitDirection::Vertical, new_size.rows);
    vertical_done = true;
    if (vertical || is_pane_size_unchanged(vertical.error())) {
      if (vertical) take_rows();
      if (g.layout(SplitDirection::Horizontal, new_size.cols)) take_cols();
    } else {
      log_at(LogLevel::Error, "korrin_server::panes::tiled_panes", "Failed to resize vertically, will not attempt again.");
    }
  }
  if (!vertical_done) {
    if (g.layout(SplitDirection::Vertical, new_size.rows)) take_rows();
  }
  display = new_size;
  set_pane_frames(draw_pane_frames_);
}

Result<bool> TiledPanes::resize_pane_with_id(const ResizeStrategy& strategy, PaneId id,
                                             std::optional<ResizeStep> step) {
  auto g = grid();
  const std::string context = "failed to resize pand with id: " + id.debug();
  auto first = g.change_pane_size(id, strategy, step.value_or(ResizeStep{5.0, 5.0}));
  bool changed = false;
  if (!first) {
    if (!is_pane_size_unchanged(first.error())) return Err(first.error().context(context));
    auto second = g.change_pane_size(id, strategy, ResizeStep{10.0, 10.0});
    if (!second) {
      if (!is_pane_size_unchanged(second.error())) return Err(second.error().context(context));
      non_fatal(Status(Err(second.error().context(context))));
    }
  } else {
    changed = *first;
  }
  for (auto& [pid, pane] : panes_) send_size(*pane);
  client_id_to_boundaries_.clear();
  return changed;
}

void TiledPanes::clear_tombstones() {
  tombstones_before_increase_.reset();
  tombstones_before_decrease_.reset();
}

void TiledPanes::update_tombstones(std::optional<Tombstones>& history, PaneId id, GeomSnapshot snapshot) {
  auto restart = [&] {
    clear_tombstones();
    history = Tombstones{id, {std::move(snapshot)}};
  };
  if (!history) return restart();
  if (!history->snapshots.empty() && history->snapshots.back() == snapshot) return;
  if (history->pane_id == id && !history->snapshots.empty() &&
      history->snapshots.back().size() == snapshot.size()) {
    history->snapshots.push_back(std::move(snapshot));
    return;
  }
  restart();
}

void TiledPanes::update_tombstones_before_increase(PaneId id, GeomSnapshot snapshot) {
  update_tombstones(tombstones_before_increase_, id, std::move(snapshot));
}

void TiledPanes::update_tombstones_before_decrease(PaneId id, GeomSnapshot snapshot) {
  update_tombstones(tombstones_before_decrease_, id, std::move(snapshot));
}

}  // namespace korrin::panes

namespace korrin::panes {

GeomSnapshot TiledPanes::geometry_snapshot() const {
  GeomSnapshot snapshot;
  for (const auto& [id, pane] : panes_) snapshot.emplace(id, pane->current_geom());
  return snapshot;
}

// Puts every pane back where the newest snapshot of the history has it.
bool TiledPanes::apply_tombstone(std::optional<Tombstones>& history, PaneId id) {
  if (!history || history->pane_id != id || history->snapshots.empty()) return false;
  GeomSnapshot snapshot = std::move(history->snapshots.back());
  history->snapshots.pop_back();
  if (snapshot.size() != panes_.size()) {
    history.reset();
    return false;
  }
  for (auto& [pid, pane] : panes_) {
    if (auto it = snapshot.find(pid); it != snapshot.end()) pane->set_geom(it->second);
  }
  set_pane_frames(draw_pane_frames_);
  return true;
}

// Where the neighbours on a side cannot give room, they and the pane become
// one stack with the pane expanded. Neighbours not lined up are first made
// to line up.
bool TiledPanes::stack_with_neighbours(PaneId id, Direction side) {
  auto g = grid();
  std::vector<PaneId> candidates;
  switch (side) {
    case Direction::Up: candidates = g.direct_neighboring_pane_ids_above(id); break;
    case Direction::Down: candidates = g.direct_neighboring_pane_ids_below(id); break;
    case Direction::Left: candidates = g.direct_neighboring_pane_ids_to_the_left(id); break;
    case Direction::Right: candidates = g.direct_neighboring_pane_ids_to_the_right(id); break;
  }
  auto key = [&](PaneId n) -> std::optional<std::size_t> {
    auto it = g.panes()->find(n);
    if (it == g.panes()->end()) return std::nullopt;
    const PaneGeom& pg = it->second->position_and_size();
    switch (side) {
      case Direction::Up: return pg.y;
      case Direction::Down: return pg.rows.inner;
      case Direction::Left: return pg.x;
      case Direction::Right: return pg.cols.inner;
    }
    return std::nullopt;
  };
  bool aligned = true;
  std::optional<std::size_t> first;
  for (PaneId n : candidates) {
    auto k = key(n);
    if (!k) continue;
    if (!first) first = k;
    aligned = aligned && *k == *first;
  }
  if (!aligned) {
    Result<std::vector<PaneId>> filled = std::vector<PaneId>{};
    const char* failure = "";
    switch (side) {
      case Direction::Up:
        filled = g.fill_geom_holes_horizontally_upwards(candidates);
        failure = "Failed to fill_geom_holes_horizontally upwards: ";
        break;
      case Direction::Down:
        filled = g.fill_geom_holes_horizontally_downwards(candidates);
        failure = "Failed to fill_geom_holes_horizontally downwards: ";
        break;
      case Direction::Left:
        filled = g.fill_geom_holes_vertically_to_the_left(candidates);
        failure = "Failed to fill_geom_holes_vertically_to_the_left: ";
        break;
      case Direction::Right:
        filled = g.fill_geom_holes_vertically_to_the_right(candidates);
        failure = "Failed to fill_geom_holes_vertically_to_the_right: ";
        break;
    }
    if (!filled) {
      log_at(LogLevel::Error, "korrin_server::panes::tiled_panes", failure + filled.error().debug());
      return false;
    }
    candidates = *filled;
  }
  if (candidates.empty()) return false;
  for (PaneId n : candidates) {
    auto it = g.panes()->find(n);
    if (it == g.panes()->end() || !it->second->selectable()) return false;
  }
  StackedPanes stacks(g.panes());
  const bool vertical = side == Direction::Up || side == Direction::Down;
  non_fatal(vertical ? stacks.combine_vertically_aligned_panes_to_stack(id, candidates)
                     : stacks.combine_horizontally_aligned_panes_to_stack(id, candidates));
  auto expanded = stacks.expand_pane(id);
  if (!expanded) non_fatal(Status(Err(expanded.error())));
  if (Pane* p = get_pane(id)) send_size(*p);
  return true;
}

Result<bool> TiledPanes::stacked_resize_pane_with_id(PaneId id, const ResizeStrategy& strategy,
                                                     std::optional<ResizeStep> step) {
  const ResizeStep side_step = step.value_or(ResizeStep{30.0, 30.0});
  if (strategy.resize == Resize::Increase) {
    if (apply_tombstone(tombstones_before_decrease_, id)) return true;
    GeomSnapshot before = geometry_snapshot();
    auto g = grid();
    const std::pair<Direction, std::vector<PaneId>> sides[] = {
        {Direction::Up, g.direct_neighboring_pane_ids_above(id)},
        {Direction::Down, g.direct_neighboring_pane_ids_below(id)},
        {Direction::Left, g.direct_neighboring_pane_ids_to_the_left(id)},
        {Direction::Right, g.direct_neighboring_pane_ids_to_the_right(id)},
    };
    for (const auto& [direction, neighbours] : sides) {
      if (neighbours.empty()) continue;
      if (resize_pane_with_id(ResizeStrategy{Resize::Increase, direction, false}, id, side_step)) {
        update_tombstones_before_increase(id, std::move(before));
        return true;
      }
      if (stack_with_neighbours(id, direction)) {
        update_tombstones_before_increase(id, std::move(before));
        return true;
      }
    }
    auto plain = resize_pane_with_id(strategy, id, std::nullopt);
    if (!plain) return Err(plain.error());
    if (*plain) {
      update_tombstones_before_increase(id, std::move(before));
      return true;
    }
    if (fullscreen_is_active_) return false;
    toggle_pane_fullscreen(id);
    return fullscreen_is_active_.has_value();
  }
  if (fullscreen_is_active_) {
    unset_fullscreen();
    return true;
  }
  if (apply_tombstone(tombstones_before_increase_, id)) return true;
  GeomSnapshot before = geometry_snapshot();
  for (std::optional<ResizeStep> attempt : {std::optional<ResizeStep>(side_step), std::optional<ResizeStep>()}) {
    auto plain = resize_pane_with_id(strategy, id, attempt);
    if (!plain) return Err(plain.error());
    if (*plain) {
      update_tombstones_before_decrease(id, std::move(before));
      set_pane_frames(draw_pane_frames_);
      return true;
    }
  }
  return false;
}

}  // namespace korrin::panes
