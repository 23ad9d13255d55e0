// Fitting the tiled set to a new display area, the plain resize of one pane,
// and the undo histories of the stacked resize.
#include "log.hpp"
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
