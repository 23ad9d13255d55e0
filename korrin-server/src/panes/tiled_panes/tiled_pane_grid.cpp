#include "panes/tiled_panes/tiled_pane_grid.hpp"

#include <algorithm>

#include "log.hpp"
#include "panes/tiled_panes/pane_resizer.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"

namespace korrin::panes {

namespace {
constexpr const char* MODULE = "korrin_server::panes::tiled_panes::tiled_pane_grid";

void log_error(const std::string& text) { log_at(LogLevel::Error, MODULE, text); }

Error no_pane(PaneId id) { return Error::msg("no floating pane with ID " + id.debug() + " found"); }

// Same rectangle, size rules and stack: a stack's members all report one.
bool same_rect(const PaneGeom& a, const PaneGeom& b) {
  return a.x == b.x && a.y == b.y && a.rows == b.rows && a.cols == b.cols && a.stacked == b.stacked;
}
}  // namespace

bool is_pane_size_unchanged(const Error& error) {
  auto* k = error.root_as<KorrinError>();
  return k && std::holds_alternative<KorrinError::PaneSizeUnchanged>(k->kind);
}

std::optional<std::vector<PaneId>> cant_resize_fixed_panes(const Error& error) {
  auto* k = error.root_as<KorrinError>();
  if (!k) return std::nullopt;
  auto* fixed = std::get_if<KorrinError::CantResizeFixedPanes>(&k->kind);
  if (!fixed) return std::nullopt;
  return fixed->pane_ids;
}

TiledPaneGrid::TiledPaneGrid(const OwnedPanes& panes, const std::set<PaneId>& hidden, Size display_area,
                             Viewport viewport)
    : panes_(pane_refs(panes, hidden)), display_area_(display_area), viewport_(viewport) {}

TiledPaneGrid::TiledPaneGrid(SharedPaneMap panes, Size display_area, Viewport viewport)
    : panes_(std::move(panes)), display_area_(display_area), viewport_(viewport) {}

Pane* TiledPaneGrid::find(PaneId id) const {
  auto it = panes_->find(id);
  return it == panes_->end() ? nullptr : it->second;
}

std::optional<PaneGeom> TiledPaneGrid::get_pane_geom(PaneId id) const {
  Pane* pane = find(id);
  if (!pane) return std::nullopt;
  PaneGeom g = pane->current_geom();
  if (!g.stacked) return g;
  auto rect = StackedPanes(panes_).position_and_size_of_stack(id);
  if (!rect) return std::nullopt;
  rect->stacked = g.stacked;
  return rect;
}

Status TiledPaneGrid::layout(SplitDirection direction, std::size_t space) {
  return PaneResizer(panes_).layout(direction, space);
}

// ---- 13.111: panes along an edge

Result<std::vector<PaneId>> TiledPaneGrid::pane_ids_directly_next_to(PaneId id, Direction d) const {
  auto fail = [&] {
    return Err(no_pane(id).context("failed to find panes " + std::string(to_string(d)) + " from pane " + id.debug()));
  };
  auto p = get_pane_geom(id);
  if (!p) return fail();
  std::vector<PaneId> out;
  std::vector<PaneGeom> seen;
  for (const auto& [other, pane] : *panes_) {
    auto g = get_pane_geom(other);
    if (!g) return fail();
    if (std::any_of(seen.begin(), seen.end(), [&](const PaneGeom& s) { return same_rect(s, *g); })) continue;
    seen.push_back(*g);
    bool listed = false;
    switch (d) {
      case Direction::Left: listed = g->x + g->cols.inner == p->x; break;
      case Direction::Right: listed = g->x == p->x + p->cols.inner; break;
      case Direction::Up: listed = g->y + g->rows.inner == p->y; break;
      case Direction::Down: listed = g->y == p->y + p->rows.inner; break;
    }
    if (listed) out.push_back(other);
  }
  return out;
}

Result<std::pair<std::size_t, std::vector<PaneId>>> TiledPaneGrid::contiguous_panes_with_alignment(
    PaneId id, const BorderSet& borders, Direction a, Direction d) const {
  const std::string outer = "failed to find contiguous panes " + std::string(to_string(d)) + " from pane " +
                            id.debug() + " with " + std::string(to_string(a)) + " alignment";
  auto p = get_pane_geom(id);
  if (!p) return Err(no_pane(id).context(outer));
  std::vector<std::pair<PaneId, PaneGeom>> candidates;
  std::vector<PaneGeom> seen;
  for (const auto& [other, pane] : *panes_) {
    auto g = get_pane_geom(other);
    if (!g) {
      return Err(no_pane(id)
                     .context("failed to find panes aligned " + std::string(to_string(a)) + " with " + id.debug())
                     .context(outer));
    }
    if (std::any_of(seen.begin(), seen.end(), [&](const PaneGeom& s) { return same_rect(s, *g); })) continue;
    if (other == id) continue;
    seen.push_back(*g);
    bool aligned = false;
    switch (a) {
      case Direction::Left: aligned = g->x == p->x; break;
      case Direction::Right: aligned = g->x + g->cols.inner == p->x + p->cols.inner; break;
      case Direction::Up: aligned = g->y == p->y; break;
      case Direction::Down: aligned = g->y + g->rows.inner == p->y + p->rows.inner; break;
    }
    if (aligned) candidates.emplace_back(other, *g);
  }
  bool vertical_edge = a == Direction::Left || a == Direction::Right;
  bool vertical_walk = d == Direction::Up || d == Direction::Down;
  if (vertical_edge != vertical_walk) {
    return Err(Error::msg("Invalid combination of alignment (" + std::string(to_string(a)) + ") and direction (" +
                          std::string(to_string(d)) + ")")
                   .context(outer));
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& l, const auto& r) {
    switch (d) {
      case Direction::Up: return l.second.y > r.second.y;
      case Direction::Down: return l.second.y < r.second.y;
      case Direction::Left: return l.second.x > r.second.x;
      case Direction::Right: return l.second.x < r.second.x;
    }
    return false;
  });
  std::vector<std::pair<PaneId, PaneGeom>> run;
  PaneGeom last = *p;
  for (const auto& c : candidates) {
    const PaneGeom& g = c.second;
    bool touches = false;
    switch (d) {
      case Direction::Up: touches = g.y + g.rows.inner == last.y; break;
      case Direction::Down: touches = g.y == last.y + last.rows.inner; break;
      case Direction::Left: touches = g.x + g.cols.inner == last.x; break;
      case Direction::Right: touches = g.x == last.x + last.cols.inner; break;
    }
    if (touches) {
      run.push_back(c);
      last = g;
    }
  }
  std::size_t limit = 0;
  switch (d) {
    case Direction::Left:
    case Direction::Up: limit = 0; break;
    case Direction::Right: limit = viewport_.x + viewport_.cols; break;
    case Direction::Down: limit = viewport_.y + viewport_.rows; break;
  }
  if (!borders.empty()) {
    for (const auto& [mid, m] : run) {
      std::size_t facing = 0;
      switch (d) {
        case Direction::Left: facing = m.x + m.cols.inner; break;
        case Direction::Right: facing = m.x; break;
        case Direction::Up: facing = m.y + m.rows.inner; break;
        case Direction::Down: facing = m.y; break;
      }
      if (!borders.count(facing)) continue;
      limit = (d == Direction::Left || d == Direction::Up) ? std::max(limit, facing) : std::min(limit, facing);
    }
  }
  std::vector<PaneId> kept;
  for (const auto& [mid, m] : run) {
    bool inside = false;
    switch (d) {
      case Direction::Left: inside = m.x >= limit; break;
      case Direction::Up: inside = m.y >= limit; break;
      case Direction::Right: inside = m.x + m.cols.inner <= limit; break;
      case Direction::Down: inside = m.y + m.rows.inner <= limit; break;
    }
    if (inside) kept.push_back(mid);
  }
  if (!kept.empty()) return std::pair{limit, kept};
  std::size_t own = 0;
  switch (d) {
    case Direction::Left: own = p->x; break;
    case Direction::Right: own = p->x + p->cols.inner; break;
    case Direction::Up: own = p->y; break;
    case Direction::Down: own = p->y + p->rows.inner; break;
  }
  return std::pair{own, std::vector<PaneId>{}};
}

Result<std::vector<PaneId>> TiledPaneGrid::neighbor_pane_ids(PaneId id, Direction d) const {
  const std::string context = "Failed to get neighboring panes";
  auto next = pane_ids_directly_next_to(id, d);
  if (!next) return Err(next.error().context(context));
  bool sideways = d == Direction::Left || d == Direction::Right;
  BorderSet borders;
  for (PaneId n : *next) {
    if (auto g = get_pane_geom(n)) borders.insert(sideways ? g->y : g->x);
  }
  Direction first = sideways ? Direction::Up : Direction::Left;
  Direction second = sideways ? Direction::Down : Direction::Right;
  auto r1 = contiguous_panes_with_alignment(id, borders, d, first);
  if (!r1) return Err(r1.error().context(context));
  auto r2 = contiguous_panes_with_alignment(id, borders, d, second);
  if (!r2) return Err(r2.error().context(context));
  std::size_t b1 = r1->first, b2 = r2->first;
  std::vector<PaneId> kept;
  for (PaneId n : *next) {
    auto g = get_pane_geom(n);
    if (!g) continue;
    bool within = sideways ? (b1 <= g->y && g->y + g->rows.inner <= b2) : (b1 <= g->x && g->x + g->cols.inner <= b2);
    if (within) kept.push_back(n);
  }
  return kept;
}

BorderSet TiledPaneGrid::horizontal_borders(const std::vector<PaneId>& ids) const {
  BorderSet out;
  for (PaneId id : ids) {
    Pane* pane = find(id);
    if (!pane) continue;
    PaneGeom g = pane->current_geom();
    if (g.stacked) {
      auto rect = StackedPanes(panes_).position_and_size_of_stack(id);
      if (!rect) continue;
      g = *rect;
    }
    out.insert(g.y);
    out.insert(g.y + g.rows.inner);
  }
  return out;
}

BorderSet TiledPaneGrid::vertical_borders(const std::vector<PaneId>& ids) const {
  BorderSet out;
  for (PaneId id : ids) {
    Pane* pane = find(id);
    if (!pane) continue;
    out.insert(pane->x());
    out.insert(pane->x() + pane->cols());
  }
  return out;
}

std::vector<std::size_t> TiledPaneGrid::get_horizontal_boundaries_of_pane(PaneId id) const {
  auto g = get_pane_geom(id);
  if (!g) {
    log_error("Could not find geom of pawne");
    return {};
  }
  return {g->y, g->y + g->rows.inner};
}

std::vector<std::size_t> TiledPaneGrid::get_vertical_boundaries_of_pane(PaneId id) const {
  auto g = get_pane_geom(id);
  if (!g) {
    log_error("Could not find geom of pawne");
    return {};
  }
  return {g->x, g->x + g->cols.inner};
}

bool TiledPaneGrid::is_inside_viewport(PaneId id) const {
  Pane* pane = find(id);
  if (!pane) return false;
  const PaneGeom& g = pane->current_geom();
  return g.y >= viewport_.y && g.y + g.rows.inner <= viewport_.y + viewport_.rows;
}

// ---- 13.101: direct neighbours whose edges meet both corners

std::vector<PaneId> TiledPaneGrid::direct_neighbors(PaneId id, Direction d) const {
  auto g = get_pane_geom(id);
  if (!g) {
    log_error("Could nto find root pane geom");
    return {};
  }
  auto found = neighbor_pane_ids(id, d);
  if (!found) {
    switch (d) {
      case Direction::Up: log_error("Could not find neighbor pane ids above"); break;
      case Direction::Down: log_error("Could not find neighbor pane ids below"); break;
      case Direction::Left: log_error("Could not find neighbor pane ids to the left"); break;
      case Direction::Right: log_error("Could not find neighbor pane ids to the right"); break;
    }
    return {};
  }
  bool sideways = d == Direction::Left || d == Direction::Right;
  std::vector<PaneId> kept;
  std::vector<std::size_t> boundaries;
  for (PaneId n : *found) {
    auto ng = get_pane_geom(n);
    if (!ng) continue;
    bool inside = sideways ? (ng->y >= g->y && ng->y + ng->rows.inner <= g->y + g->rows.inner)
                           : (ng->x >= g->x && ng->x + ng->cols.inner <= g->x + g->cols.inner);
    if (!inside) continue;
    kept.push_back(n);
    auto b = sideways ? get_horizontal_boundaries_of_pane(n) : get_vertical_boundaries_of_pane(n);
    boundaries.insert(boundaries.end(), b.begin(), b.end());
  }
  std::size_t from = sideways ? g->y : g->x;
  std::size_t to = sideways ? g->y + g->rows.inner : g->x + g->cols.inner;
  auto has = [&](std::size_t v) { return std::find(boundaries.begin(), boundaries.end(), v) != boundaries.end(); };
  if (has(from) && has(to)) return kept;
  return {};
}

std::vector<PaneId> TiledPaneGrid::direct_neighboring_pane_ids_above(PaneId id) const {
  return direct_neighbors(id, Direction::Up);
}
std::vector<PaneId> TiledPaneGrid::direct_neighboring_pane_ids_below(PaneId id) const {
  return direct_neighbors(id, Direction::Down);
}
std::vector<PaneId> TiledPaneGrid::direct_neighboring_pane_ids_to_the_left(PaneId id) const {
  return direct_neighbors(id, Direction::Left);
}
std::vector<PaneId> TiledPaneGrid::direct_neighboring_pane_ids_to_the_right(PaneId id) const {
  return direct_neighbors(id, Direction::Right);
}

}  // namespace korrin::panes
