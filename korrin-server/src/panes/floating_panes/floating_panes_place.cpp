// Where floating panes go: a free place for a new one, a layout's
// coordinates, explicit coordinates, and following the terminal's size.
#include <algorithm>

#include "errors.hpp"
#include "panes/floating_panes/floating_panes.hpp"

namespace korrin::panes {

namespace {
std::size_t sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

std::string debug_size(const Size& s) {
  return "Size { rows: " + std::to_string(s.rows) + ", cols: " + std::to_string(s.cols) + " }";
}
}  // namespace

std::optional<PaneGeom> FloatingPanes::find_room_for_new_pane() { return grid().find_room_for_new_pane(); }

Result<PaneGeom> FloatingPanes::position_floating_pane_layout(const FloatingPaneLayout& layout) {
  auto found = grid().find_room_for_new_pane();
  if (!found) return Err(Error::msg("failed to find position for floating pane"));
  const Viewport v = *cells_.viewport;
  PaneGeom g = *found;
  if (layout.width) g.cols = Dimension::fixed(layout.width->to_fixed(v.cols));
  if (layout.height) g.rows = Dimension::fixed(layout.height->to_fixed(v.rows));
  if (layout.x) {
    g.x = layout.x->to_fixed(v.cols);
  } else if (layout.width) {
    g.x = sub(v.cols, g.cols.inner) / 2;
  }
  if (layout.y) {
    g.y = layout.y->to_fixed(v.rows);
  } else if (layout.height) {
    g.y = sub(v.rows, g.rows.inner) / 2;
  }
  if (layout.pinned) g.is_pinned = *layout.pinned;
  if (layout.logical_position) g.logical_position = layout.logical_position;
  if (g.rows.inner > v.rows) g.rows = Dimension::fixed(v.rows);
  if (g.y + g.rows.inner > v.rows) g.y = sub(g.y, g.y + g.rows.inner - v.rows);
  if (g.cols.inner > v.cols) g.cols = Dimension::fixed(v.cols);
  if (g.x + g.cols.inner > v.cols) g.x = sub(g.x, g.x + g.cols.inner - v.cols);
  return g;
}

Status FloatingPanes::change_pane_coordinates(PaneId id, const FloatingPaneCoordinates& coordinates) {
  Pane* pane = get_pane(id);
  if (!pane) return Err(Error::msg("Failed to change_pane_coordinates"));
  PaneGeom g = pane->position_and_size();
  if (coordinates.pinned) pane->set_pinned(*coordinates.pinned);
  if (coordinates.borderless) pane->set_borderless(*coordinates.borderless);
  g.is_pinned = pane->position_and_size().is_pinned;
  g.adjust_coordinates(coordinates, *cells_.viewport);
  pane->set_geom(g);
  pane->set_should_render(true);
  bool focused = false;
  for (const auto& [client, active] : active_panes.iter()) focused = focused || active == id;
  if (focused) {
    z_indices_.erase(std::remove(z_indices_.begin(), z_indices_.end(), id), z_indices_.end());
    z_indices_.push_back(id);
    make_sure_pinned_panes_are_on_top();
  }
  desired_.insert_or_assign(id, g);
  (void)set_pane_frames();
  return {};
}

namespace {

// Brings one axis of a squeezed pane back inside [low, high) and, when there
// is room again, towards where the user wanted it.
void fit_axis(std::size_t& pos, std::size_t& size, std::size_t current_pos, std::size_t current_size,
              std::size_t wanted_pos, std::size_t wanted_size, std::size_t low, std::size_t high) {
  const std::size_t end = current_pos + current_size;
  const std::size_t excess = sub(end, high);
  const std::size_t extra = sub(high, end);
  if (excess > 0) {
    if (current_pos >= excess && current_pos - excess > low) {
      pos = current_pos - excess;
    } else if (current_size > excess && current_size - excess > 5) {
      size = current_size - excess;
    } else {
      std::size_t slack = sub(current_pos, low);
      size = std::max(sub(current_size, sub(excess, slack)), std::size_t{5});
      pos = low;
    }
  }
  if (extra > 0) {
    if (pos < wanted_pos) {
      if (wanted_pos + size <= high) {
        pos = wanted_pos;
      } else if (pos + size + extra < high) {
        pos += extra;
      } else {
        pos = sub(high, size);
      }
    }
    if (size < wanted_size) {
      if (pos + wanted_size <= high) {
        size = wanted_size;
      } else if (pos + size + extra < high) {
        size += extra;
      } else {
        size = sub(high, pos);
      }
    }
  }
}

}  // namespace

void FloatingPanes::resize(Size new_size) {
  const Size d = *cells_.display_area;
  const Viewport v = *cells_.viewport;
  Viewport n{v.x, v.y, sub(new_size.rows, sub(d.rows, v.rows)), sub(new_size.cols, sub(d.cols, v.cols))};
  const std::size_t right = n.x + n.cols, bottom = n.y + n.rows;
  Status failure;
  for (auto& [id, pane] : panes_) {
    auto wanted = desired_.find(id);
    if (wanted == desired_.end()) {
      failure = Err(Error::msg("failed to acquire desired pane geometry for pane " + id.debug())
                        .context("failed to resize from " + debug_size(d) + " to " + debug_size(new_size)));
      break;
    }
    const PaneGeom c = pane->current_geom();
    const PaneGeom& w = wanted->second;
    const bool fits = w.x >= n.x && w.y >= n.y && w.x + w.cols.inner <= right && w.y + w.rows.inner <= bottom;
    if (fits) {
      if (!same_place(c, w)) pane->set_geom(w);
      continue;
    }
    PaneGeom g = c;
    fit_axis(g.x, g.cols.inner, c.x, c.cols.inner, w.x, w.cols.inner, n.x, right);
    fit_axis(g.y, g.rows.inner, c.y, c.rows.inner, w.y, w.rows.inner, n.y, bottom);
    pane->set_geom(g);
  }
  non_fatal(failure);
  set_force_render();
}

}  // namespace korrin::panes
