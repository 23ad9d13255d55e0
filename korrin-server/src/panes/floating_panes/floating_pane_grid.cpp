#include "panes/floating_panes/floating_pane_grid.hpp"

#include "panes/pane_set_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace korrin::panes {

namespace {

std::size_t sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

std::string debug_geom(const PaneGeom& g) {
  return "PaneGeom { x: " + std::to_string(g.x) + ", y: " + std::to_string(g.y) +
         ", rows: " + std::to_string(g.rows.inner) + ", cols: " + std::to_string(g.cols.inner) + " }";
}

PaneGeom candidate(std::size_t x, std::size_t y, std::size_t cols, std::size_t rows) {
  PaneGeom g;
  g.x = x;
  g.y = y;
  g.cols = Dimension::fixed(cols);
  g.rows = Dimension::fixed(rows);
  return g;
}

bool inside(const Viewport& v, const PaneGeom& g) {
  return g.x >= v.x && g.y >= v.y && g.x + g.cols.inner <= v.x + v.cols && g.y + g.rows.inner <= v.y + v.rows;
}

}  // namespace

bool same_place(const PaneGeom& a, const PaneGeom& b) {
  return a.x == b.x && a.y == b.y && a.rows == b.rows && a.cols == b.cols && a.stacked == b.stacked;
}

bool pane_geom_is_unoccupied_and_inside_viewport(const Viewport& v, const PaneGeom& c,
                                                 const std::vector<PaneGeom>& existing) {
  if (!inside(v, c)) return false;
  return std::none_of(existing.begin(), existing.end(), [&](const PaneGeom& e) { return same_place(e, c); });
}

Pane* FloatingPaneGrid::find(PaneId id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : it->second.get();
}

Status FloatingPaneGrid::set_pane_geom(PaneId id, const PaneGeom& geom) {
  Pane* pane = find(id);
  if (!pane) {
    return Err(Error::msg("no floating pane with ID " + id.debug() + " found")
                   .context("failed to set pane " + id.debug() + " geometry to " + debug_geom(geom)));
  }
  pane->set_geom(geom);
  desired_.insert_or_assign(id, geom);
  return {};
}

std::optional<PaneGeom> FloatingPaneGrid::find_room_for_new_pane() const {
  std::vector<PaneGeom> existing;
  for (const auto& [id, pane] : panes_) existing.push_back(pane->position_and_size());
  const Viewport& v = viewport_;
  const std::size_t r = v.rows, c = v.cols;
  auto quarter = [](std::size_t n) { return static_cast<std::size_t>(std::llround(static_cast<double>(n) / 4.0)); };
  using Make = std::function<PaneGeom(std::size_t)>;
  const std::size_t third_c = c / 3, third_r = r / 3;
  const std::vector<Make> runs = {
      [&](std::size_t o) { return candidate(v.x + quarter(c) + o, v.y + quarter(r) + o, c / 2, r / 2); },
      [&](std::size_t o) { return candidate(v.x + 2 + o, v.y + 2 + o, third_c, third_r); },
      [&](std::size_t o) { return candidate(sub(sub(v.x + c, third_c + 2), o), v.y + 2 + o, third_c, third_r); },
      [&](std::size_t o) { return candidate(v.x + 2 + o, sub(sub(v.y + r, third_r + 2), o), third_c, third_r); },
      [&](std::size_t o) {
        return candidate(sub(sub(v.x + c, third_c + 2), o), sub(sub(v.y + r, third_r + 2), o), third_c, third_r);
      },
  };
  for (const auto& make : runs) {
    for (std::size_t offset = 0;; offset += 2) {
      PaneGeom g = make(offset);
      if (g.rows.inner >= 5 && g.cols.inner >= 5 && pane_geom_is_unoccupied_and_inside_viewport(v, g, existing)) {
        return g;
      }
      if (!inside(v, g) || offset > 100) break;
    }
  }
  return std::nullopt;
}

Status FloatingPaneGrid::change_pane_size(PaneId id, const ResizeStrategy& strategy, std::size_t columns,
                                          std::size_t rows) {
  const std::string context = "failed to " + strategy.to_string() + " for pane " + id.debug();
  Pane* pane = find(id);
  if (!pane) return Err(Error::msg("no floating pane with ID " + id.debug() + " found").context(context));
  const Viewport& v = viewport_;
  PaneGeom g = pane->position_and_size();
  std::vector<Direction> borders;
  std::size_t dc = columns, dr = rows;
  if (strategy.direction) {
    borders.push_back(*strategy.direction);
  } else {
    borders = {Direction::Left, Direction::Right, Direction::Up, Direction::Down};
    dc /= 2;
    dr /= 2;
  }
  for (Direction border : borders) {
    std::size_t d = 0;
    if (strategy.resize == Resize::Increase) {
      switch (border) {
        case Direction::Left:
          d = std::min(dc, sub(g.x, v.x));
          g.x -= d;
          g.cols.inner += d;
          break;
        case Direction::Right:
          d = std::min(dc, sub(v.x + v.cols, g.x + g.cols.inner));
          g.cols.inner += d;
          break;
        case Direction::Up:
          d = std::min(dr, sub(g.y, v.y));
          g.y -= d;
          g.rows.inner += d;
          break;
        case Direction::Down:
          d = std::min(dr, sub(v.y + v.rows, g.y + g.rows.inner));
          g.rows.inner += d;
          break;
      }
      if (strategy.direction && d == 0) {
        ResizeStrategy inverse{Resize::Decrease, opposite(border), true};
        return change_pane_size(id, inverse, columns, rows);
      }
    } else {
      switch (border) {
        case Direction::Left:
          d = std::min(dc, sub(g.cols.inner, 5));
          g.x += d;
          g.cols.inner -= d;
          break;
        case Direction::Right:
          d = std::min(dc, sub(g.cols.inner, 5));
          g.cols.inner -= d;
          break;
        case Direction::Up:
          d = std::min(dr, sub(g.rows.inner, 5));
          g.y += d;
          g.rows.inner -= d;
          break;
        case Direction::Down:
          d = std::min(dr, sub(g.rows.inner, 5));
          g.rows.inner -= d;
          break;
      }
    }
  }
  auto stored = set_pane_geom(id, g);
  if (!stored) return Err(stored.error().context(context));
  return {};
}

std::vector<PaneId> FloatingPaneGrid::reading_order() const {
  PaneRefMap refs;
  for (const auto& [id, pane] : panes_) refs.emplace(id, pane.get());
  return selectable_in_reading_order(refs);
}

std::optional<PaneId> FloatingPaneGrid::next_selectable_pane_id(PaneId id) const {
  auto order = reading_order();
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return std::nullopt;
  return std::next(it) == order.end() ? order.front() : *std::next(it);
}

std::optional<PaneId> FloatingPaneGrid::previous_selectable_pane_id(PaneId id) const {
  auto order = reading_order();
  auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return std::nullopt;
  return it == order.begin() ? order.back() : *std::prev(it);
}

}  // namespace korrin::panes
