// Growing and shrinking tiled panes by percentage steps: the stored shares
// of the pane, its aligned runs and the neighbours across the moving border
// change, then one resizer pass turns shares into cells along that axis.
#include <cmath>
#include <cstdio>

#include "panes/tiled_panes/pane_resizer.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_pane_grid.hpp"

namespace korrin::panes {

namespace {

constexpr double MIN_PERCENT = 5.0;
constexpr std::size_t MIN_CELLS = 5;

Error no_pane(PaneId id) { return Error::msg("no floating pane with ID " + id.debug() + " found"); }

Error fixed_panes(std::vector<PaneId> ids) {
  return Error::typed(KorrinError(KorrinError::CantResizeFixedPanes{std::move(ids)}));
}

std::string real(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  std::string s = buf;
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  return s;
}

Direction opposite(Direction d) {
  switch (d) {
    case Direction::Left: return Direction::Right;
    case Direction::Right: return Direction::Left;
    case Direction::Up: return Direction::Down;
    case Direction::Down: return Direction::Up;
  }
  return d;
}

ResizeStrategy inverted(const ResizeStrategy& s) {
  ResizeStrategy out = s;
  out.resize = s.resize == Resize::Increase ? Resize::Decrease : Resize::Increase;
  if (s.direction) out.direction = opposite(*s.direction);
  out.invert_on_boundaries = true;
  return out;
}

bool is_sideways(Direction d) { return d == Direction::Left || d == Direction::Right; }

std::size_t cells_of(std::size_t full, double points) {
  double v = static_cast<double>(full) / 100.0 * points;
  if (!(v > 0)) return 0;
  return static_cast<std::size_t>(v);
}

}  // namespace

Result<bool> TiledPaneGrid::pane_is_flexible(SplitDirection axis, PaneId id) const {
  auto g = get_pane_geom(id);
  if (!g) {
    return Err(no_pane(id).context("failed to determine if pane " + id.debug() + " is flexible in " +
                                   (axis == SplitDirection::Horizontal ? "Horizontal" : "Vertical")));
  }
  return axis == SplitDirection::Horizontal ? g->cols.constraint.is_percent() : g->rows.constraint.is_percent();
}

Result<bool> TiledPaneGrid::can_reduce_pane_width(std::size_t full_width, PaneId id, double points) const {
  auto g = get_pane_geom(id);
  if (!g) {
    return Err(no_pane(id).context("failed to determine if pane " + id.debug() + " can reduce width by " +
                                   real(points) + " %"));
  }
  std::size_t cells = cells_of(full_width, points);
  std::size_t left = g->cols.inner > cells ? g->cols.inner - cells : 0;
  if (left < MIN_CELLS) return false;
  if (g->cols.constraint.is_fixed()) return false;
  return g->cols.constraint.percent - points >= MIN_PERCENT;
}

Result<bool> TiledPaneGrid::can_reduce_pane_height(std::size_t full_height, PaneId id, double points) const {
  auto g = get_pane_geom(id);
  if (!g) {
    return Err(no_pane(id).context("failed to determine if pane " + id.debug() + " can reduce height by " +
                                   real(points) + " %"));
  }
  std::size_t minimum = MIN_CELLS;
  if (g->stacked) {
    auto m = StackedPanes(panes_).min_stack_height(id);
    if (!m) return Err(m.error());
    minimum = *m;
  }
  std::size_t cells = cells_of(full_height, points);
  std::size_t left = g->rows.inner > cells ? g->rows.inner - cells : 0;
  if (left < minimum) return false;
  if (g->rows.constraint.is_fixed()) return false;
  return g->rows.constraint.percent - points >= MIN_PERCENT;
}

namespace {
// Applies a change to the pane, or to the right members of its stack.
template <class Change>
void change_stacked(const SharedPaneMap& panes, PaneId id, bool flexible_only, Change&& change) {
  auto it = panes->find(id);
  if (it == panes->end()) return;
  if (!it->second->current_geom().stacked) {
    change(*it->second);
    return;
  }
  StackedPanes stacks(panes);
  auto members = stacks.positions_in_stack(id);
  if (!members) return;
  if (flexible_only) {
    auto f = StackedPanes::position_of_flexible_pane(*members);
    if (!f) return;
    auto m = panes->find((*members)[*f].first);
    if (m != panes->end()) change(*m->second);
    return;
  }
  for (const auto& [mid, g] : *members) {
    auto m = panes->find(mid);
    if (m == panes->end()) return;
    change(*m->second);
  }
}
}  // namespace

void TiledPaneGrid::reduce_pane_width(std::size_t full_width, PaneId id, double points) {
  auto can = can_reduce_pane_width(full_width, id, points);
  if (!can || !*can) return;
  change_stacked(panes_, id, false, [&](Pane& p) { p.reduce_width(points); });
}

void TiledPaneGrid::reduce_pane_height(std::size_t full_height, PaneId id, double points) {
  auto can = can_reduce_pane_height(full_height, id, points);
  if (!can || !*can) return;
  change_stacked(panes_, id, true, [&](Pane& p) { p.reduce_height(points); });
}

void TiledPaneGrid::increase_pane_width(PaneId id, double points) {
  change_stacked(panes_, id, false, [&](Pane& p) { p.increase_width(points); });
}

void TiledPaneGrid::increase_pane_height(PaneId id, double points) {
  change_stacked(panes_, id, true, [&](Pane& p) { p.increase_height(points); });
}

Result<bool> TiledPaneGrid::can_change_pane_size(PaneId id, const ResizeStrategy& strategy, ResizeStep step) const {
  const std::string context = "failed to determine if pane " + id.debug() + " can " + strategy.to_string();
  if (!strategy.direction) return true;
  const Direction d = *strategy.direction;
  const SplitDirection axis = is_sideways(d) ? SplitDirection::Horizontal : SplitDirection::Vertical;
  auto flexible = pane_is_flexible(axis, id);
  if (!flexible || !*flexible) return Err(fixed_panes({id}).context(context));
  auto neighbours = neighbor_pane_ids(id, d);
  if (!neighbours) return Err(neighbours.error().context(context));
  std::vector<PaneId> fixed;
  for (PaneId n : *neighbours) {
    auto f = pane_is_flexible(axis, n);
    if (!f || !*f) fixed.push_back(n);
  }
  if (!fixed.empty()) return Err(fixed_panes(std::move(fixed)).context(context));
  if (neighbours->empty()) return false;
  auto can_reduce = [&](PaneId p) {
    return is_sideways(d) ? can_reduce_pane_width(display_area_.cols, p, step.first)
                          : can_reduce_pane_height(display_area_.rows, p, step.second);
  };
  if (strategy.resize == Resize::Decrease) {
    auto r = can_reduce(id);
    if (!r) return Err(r.error().context(context));
    return *r;
  }
  for (PaneId n : *neighbours) {
    auto r = can_reduce(n);
    if (!r) return Err(r.error().context(context));
    if (!*r) return false;
  }
  return true;
}

Result<bool> TiledPaneGrid::change_pane_size(PaneId id, const ResizeStrategy& request, ResizeStep step) {
  const std::string context = "failed to " + request.to_string() + " by (" + real(step.first) + ", " +
                              real(step.second) + ") for pane " + id.debug();
  std::vector<PaneId> fixed;
  auto test = [&](const ResizeStrategy& s) {
    auto r = can_change_pane_size(id, s, step);
    if (r) return *r;
    if (auto ids = cant_resize_fixed_panes(r.error())) fixed.insert(fixed.end(), ids->begin(), ids->end());
    return false;
  };
  const bool may_invert = request.resize == Resize::Increase && request.invert_on_boundaries && request.direction;
  const bool main = test(request);
  const bool inverse = may_invert && !main ? test(inverted(request)) : false;
  if (request.direction && !main && !inverse) return Err(fixed_panes(std::move(fixed)).context(context));
  const ResizeStrategy effective = main ? request : inverted(request);
  auto result = effective.direction ? resize_with_direction(id, effective, step)
                                    : resize_without_direction(id, effective, step);
  if (!result) return Err(result.error().context(context));
  return result;
}

Result<bool> TiledPaneGrid::resize_with_direction(PaneId id, const ResizeStrategy& strategy, ResizeStep step) {
  const Direction d = *strategy.direction;
  const bool sideways = is_sideways(d);
  auto next = pane_ids_directly_next_to(id, d);
  if (!next) return Err(next.error());
  if (next->empty()) return false;
  BorderSet borders;
  for (PaneId n : *next) {
    if (auto g = get_pane_geom(n)) borders.insert(sideways ? g->y : g->x);
  }
  auto r1 = contiguous_panes_with_alignment(id, borders, d, sideways ? Direction::Up : Direction::Left);
  if (!r1) return Err(r1.error());
  auto r2 = contiguous_panes_with_alignment(id, borders, d, sideways ? Direction::Down : Direction::Right);
  if (!r2) return Err(r2.error());
  const std::size_t b1 = r1->first, b2 = r2->first;
  std::vector<PaneId> neighbours;
  for (PaneId n : *next) {
    auto g = get_pane_geom(n);
    if (!g) continue;
    bool within = sideways ? (b1 <= g->y && g->y + g->rows.inner <= b2) : (b1 <= g->x && g->x + g->cols.inner <= b2);
    if (within) neighbours.push_back(n);
  }
  const double s = sideways ? step.first : step.second;
  auto grow = [&](PaneId p) { sideways ? increase_pane_width(p, s) : increase_pane_height(p, s); };
  auto shrink = [&](PaneId p) {
    sideways ? reduce_pane_width(display_area_.cols, p, s) : reduce_pane_height(display_area_.rows, p, s);
  };
  std::vector<PaneId> side{id};
  side.insert(side.end(), r1->second.begin(), r1->second.end());
  side.insert(side.end(), r2->second.begin(), r2->second.end());
  if (strategy.resize == Resize::Increase) {
    for (PaneId p : side) grow(p);
    for (PaneId n : neighbours) shrink(n);
  } else {
    for (PaneId p : side) shrink(p);
    for (PaneId n : neighbours) grow(n);
  }
  PaneResizer resizer(panes_);
  auto pass = sideways ? resizer.layout(SplitDirection::Horizontal, display_area_.cols)
                       : resizer.layout(SplitDirection::Vertical, display_area_.rows);
  if (!pass) return Err(pass.error());
  return true;
}

Result<bool> TiledPaneGrid::resize_without_direction(PaneId id, const ResizeStrategy& strategy, ResizeStep step) {
  auto p = get_pane_geom(id);
  if (!p) return Err(no_pane(id));
  struct Corners {
    std::optional<PaneId> below_right, below_left, above_right, above_left;
  } corners;
  for (Direction d : {Direction::Down, Direction::Up}) {
    auto next = pane_ids_directly_next_to(id, d);
    if (!next) continue;
    for (PaneId n : *next) {
      if (!is_inside_viewport(n)) continue;
      auto g = get_pane_geom(n);
      if (!g) return Err(no_pane(n));
      if (g->x == p->x + p->cols.inner) {
        (d == Direction::Down ? corners.below_right : corners.above_right) = n;
      } else if (g->x + g->cols.inner == p->x) {
        (d == Direction::Down ? corners.below_left : corners.above_left) = n;
      }
    }
  }
  struct Attempt {
    Direction first;
    std::optional<Direction> second;
    std::optional<PaneId> corner;
    Direction corner_direction;
  };
  const Attempt attempts[] = {
      {Direction::Right, Direction::Down, corners.below_right, Direction::Left},
      {Direction::Left, Direction::Down, corners.below_left, Direction::Right},
      {Direction::Right, Direction::Up, corners.above_right, Direction::Left},
      {Direction::Left, Direction::Up, corners.above_left, Direction::Right},
      {Direction::Right, std::nullopt, std::nullopt, Direction::Left},
      {Direction::Down, std::nullopt, std::nullopt, Direction::Left},
      {Direction::Left, std::nullopt, std::nullopt, Direction::Left},
      {Direction::Up, std::nullopt, std::nullopt, Direction::Left},
  };
  auto sub = [&](Direction d) { return ResizeStrategy{strategy.resize, d, false}; };
  for (const auto& a : attempts) {
    if (!a.second) {
      auto r = change_pane_size(id, sub(a.first), step);
      if (r && *r) return true;
      continue;
    }
    auto c1 = can_change_pane_size(id, sub(a.first), step);
    auto c2 = can_change_pane_size(id, sub(*a.second), step);
    if (!c1 || !*c1 || !c2 || !*c2) continue;
    auto r1 = change_pane_size(id, sub(a.first), step);
    if (!r1) return Err(r1.error());
    bool r2 = false;
    if (*r1) {
      auto r = change_pane_size(id, sub(*a.second), step);
      if (!r) return Err(r.error());
      r2 = *r;
    }
    if (!a.corner) return r2;
    if (!r2) return false;
    ResizeStrategy corner{strategy.resize == Resize::Increase ? Resize::Decrease : Resize::Increase,
                          a.corner_direction, false};
    auto r3 = change_pane_size(*a.corner, corner, step);
    if (!r3) return Err(r3.error());
    return *r3;
  }
  return false;
}

}  // namespace korrin::panes
