// Giving a closed pane's space to its neighbours, lining neighbours up so a
// stack can form, and finding room for a new pane.
#include <algorithm>

#include "panes/tiled_panes/pane_resizer.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_pane_grid.hpp"

namespace korrin::panes {

namespace {

// The stack cases: a closing member's rows go to its stack mates.
bool fill_space_in_stack(const SharedPaneMap& panes, Pane& p) {
  StackedPanes stacks(panes);
  auto members = stacks.positions_in_stack(p.pid());
  if (!members) return false;
  auto i = StackedPanes::position_of_current_pane(*members, p);
  if (!i) return false;
  const std::size_t n = members->size();
  auto find = [&](PaneId id) -> Pane* {
    auto it = panes->find(id);
    return it == panes->end() ? nullptr : it->second;
  };
  const PaneGeom own = p.position_and_size();
  if (own.rows.constraint.is_percent()) {
    PaneGeom g = own;
    g.rows.inner += 1;
    std::optional<PaneId> taker;
    if (*i + 1 < n) {
      taker = (*members)[*i + 1].first;
    } else if (*i > 0) {
      taker = (*members)[*i - 1].first;
      g.y = g.y > 0 ? g.y - 1 : 0;
    } else {
      return false;
    }
    if (n == 2) g.stacked.reset();
    Pane* t = find(*taker);
    if (!t) return false;
    t->set_geom(g);
    return true;
  }
  auto f = StackedPanes::position_of_flexible_pane(*members);
  if (!f) return false;
  Pane* flexible = find((*members)[*f].first);
  if (!flexible) return false;
  PaneGeom fg = flexible->position_and_size();
  fg.rows.inner += 1;
  flexible->set_geom(fg);
  for (std::size_t j = 0; j < n; ++j) {
    bool up = *i < *f && *i < j && j <= *f;
    bool down = *i > *f && *f < j && j < *i;
    if (!up && !down) continue;
    Pane* m = find((*members)[j].first);
    if (!m) return false;
    PaneGeom g = m->position_and_size();
    g.y = up ? (g.y > 0 ? g.y - 1 : 0) : g.y + 1;
    m->set_geom(g);
  }
  return true;
}

}  // namespace

bool TiledPaneGrid::fill_space_over_pane(PaneId id) {
  Pane* p = find(id);
  if (!p) return false;
  const PaneGeom own = p->position_and_size();
  if (p->current_geom().stacked && fill_space_in_stack(panes_, *p)) return true;
  if (!own.cols.constraint.is_percent() || !own.rows.constraint.is_percent()) {
    panes_->erase(id);
    PaneResizer resizer(panes_);
    (void)resizer.layout(SplitDirection::Horizontal, display_area_.cols);
    (void)resizer.layout(SplitDirection::Vertical, display_area_.rows);
    return true;
  }
  const std::size_t x = p->x(), y = p->y(), width = p->cols(), height = p->rows();
  for (Direction side : {Direction::Left, Direction::Right, Direction::Up, Direction::Down}) {
    auto next = pane_ids_directly_next_to(id, side);
    if (!next) continue;
    std::vector<PaneId> n;
    for (PaneId c : *next) {
      if (find(c)->selectable()) n.push_back(c);
    }
    bool sideways = side == Direction::Left || side == Direction::Right;
    BorderSet b = sideways ? horizontal_borders(n) : vertical_borders(n);
    bool works = sideways ? (b.count(y) && b.count(y + height)) : (b.count(x) && b.count(x + width));
    if (!works) continue;
    for (PaneId c : n) {
      auto g = get_pane_geom(c);
      if (!g) continue;
      bool inside = sideways ? (g->y >= y && g->y + g->rows.inner <= y + height)
                             : (g->x >= x && g->x + g->cols.inner <= x + width);
      if (!inside) continue;
      if (sideways) {
        increase_pane_width(c, own.cols.constraint.percent);
      } else {
        increase_pane_height(c, own.rows.constraint.percent);
      }
    }
    panes_->erase(id);
    PaneResizer resizer(panes_);
    if (sideways) {
      (void)resizer.layout(SplitDirection::Horizontal, display_area_.cols);
    } else {
      (void)resizer.layout(SplitDirection::Vertical, display_area_.rows);
    }
    return true;
  }
  return false;
}

Result<std::vector<PaneId>> TiledPaneGrid::fill_geom_holes(const std::vector<PaneId>& ids, HoleSide side) {
  static constexpr const char* FAILURES[] = {
      "Failed to fill_geom_holes_horizontally_upwards", "Failed to fill_geom_holes_horizontally_downwards",
      "Failed to fill_geom_holes_vertically_to_the_left", "Failed to fill_geom_holes_vertically_to_the_right"};
  const std::string failure = FAILURES[static_cast<int>(side)];
  const bool horizontal = side == HoleSide::Up || side == HoleSide::Down;  // neighbours above or below
  auto depth_of = [&](const PaneGeom& g) -> std::size_t {
    switch (side) {
      case HoleSide::Up: return g.y;
      case HoleSide::Down: return g.rows.inner;
      case HoleSide::Left: return g.x;
      case HoleSide::Right: return g.cols.inner;
    }
    return 0;
  };
  // Larger is better above and to the left, smaller below and to the right.
  const bool larger_wins = side == HoleSide::Up || side == HoleSide::Left;
  using Entry = std::pair<PaneId, PaneGeom>;
  std::vector<Entry> shallow, deep;
  std::optional<std::size_t> best;
  for (PaneId id : ids) {
    Pane* pane = find(id);
    if (!pane) continue;
    PaneGeom g = pane->position_and_size();
    std::size_t v = depth_of(g);
    if (!best) best = larger_wins ? 0 : v;
    bool beats = larger_wins ? v > *best : v < *best;
    if (beats) {
      deep.insert(deep.end(), shallow.begin(), shallow.end());
      shallow.clear();
      best = v;
    }
    if (beats || v == *best) {
      shallow.emplace_back(id, g);
    } else {
      deep.emplace_back(id, g);
    }
  }
  auto key = [&](const Entry& e) { return horizontal ? e.second.x : e.second.y; };
  auto by_key = [&](const Entry& a, const Entry& b) { return key(a) < key(b); };
  std::stable_sort(shallow.begin(), shallow.end(), by_key);
  std::stable_sort(deep.begin(), deep.end(), by_key);

  auto hand_over = [&](Entry s, Entry d, bool take_start) -> Status {
    Dimension& s_cross = horizontal ? s.second.cols : s.second.rows;
    const Dimension& d_cross = horizontal ? d.second.cols : d.second.rows;
    if (take_start) (horizontal ? s.second.x : s.second.y) = key(d);
    s_cross.inner += d_cross.inner;
    const Dimension& s_depth = horizontal ? s.second.rows : s.second.cols;
    if (!s_depth.constraint.is_percent()) return Err(Error::msg(failure));
    Dimension& d_depth = horizontal ? d.second.rows : d.second.cols;
    d_depth.reduce_by(s_depth.constraint.percent, s_depth.inner);
    if (side == HoleSide::Down) d.second.y += s.second.rows.inner;
    if (side == HoleSide::Right) d.second.x += s.second.cols.inner;
    Pane* sp = find(s.first);
    Pane* dp = find(d.first);
    if (!sp || !dp) return Err(Error::msg(failure));
    sp->set_geom(s.second);
    dp->set_geom(d.second);
    return {};
  };
  std::optional<Entry> unmatched;
  for (const auto& d : deep) {
    auto s = std::find_if(shallow.begin(), shallow.end(), [&](const Entry& e) { return key(e) >= key(d); });
    if (s == shallow.end()) {
      unmatched = d;
      continue;
    }
    if (auto r = hand_over(*s, d, true); !r) return Err(r.error());
  }
  if (unmatched && !shallow.empty()) {
    if (auto r = hand_over(shallow.back(), *unmatched, false); !r) return Err(r.error());
  }
  std::vector<PaneId> out;
  for (const auto& s : shallow) out.push_back(s.first);
  return out;
}

Result<std::vector<PaneId>> TiledPaneGrid::fill_geom_holes_horizontally_upwards(const std::vector<PaneId>& ids) {
  return fill_geom_holes(ids, HoleSide::Up);
}
Result<std::vector<PaneId>> TiledPaneGrid::fill_geom_holes_horizontally_downwards(const std::vector<PaneId>& ids) {
  return fill_geom_holes(ids, HoleSide::Down);
}
Result<std::vector<PaneId>> TiledPaneGrid::fill_geom_holes_vertically_to_the_left(const std::vector<PaneId>& ids) {
  return fill_geom_holes(ids, HoleSide::Left);
}
Result<std::vector<PaneId>> TiledPaneGrid::fill_geom_holes_vertically_to_the_right(const std::vector<PaneId>& ids) {
  return fill_geom_holes(ids, HoleSide::Right);
}

std::optional<std::pair<PaneId, SplitDirection>> TiledPaneGrid::find_room_for_new_pane(
    std::optional<std::size_t> ratio) const {
  const std::size_t r = ratio.value_or(4);
  std::optional<std::pair<PaneId, Pane*>> chosen;
  std::size_t best_weight = 0;
  for (const auto& [id, pane] : *panes_) {
    if (!pane->selectable() || pane->current_geom().stacked) continue;
    std::size_t h = pane->rows(), w = pane->cols();
    bool qualifies = w >= 5 && h >= 5 && (w > 2 * pane->min_width() || h > 2 * pane->min_height());
    if (!qualifies) continue;
    std::size_t weight = h * r * w;
    if (!chosen || weight > best_weight) {
      chosen = std::pair{id, pane};
      best_weight = weight;
    }
  }
  if (!chosen) return std::nullopt;
  Pane* pane = chosen->second;
  std::size_t h = pane->rows(), w = pane->cols();
  if (h * r > w && h > 2 * pane->min_height()) return std::pair{chosen->first, SplitDirection::Horizontal};
  if (w > 2 * pane->min_width()) return std::pair{chosen->first, SplitDirection::Vertical};
  return std::nullopt;
}

Status TiledPaneGrid::make_pane_stacked(PaneId id) {
  auto g = get_pane_geom(id);
  if (!g) return Err(Error::msg("Failed to get pane geom"));
  g->stacked = StackedPanes(panes_).next_stack_id();
  Pane* pane = find(id);
  if (!pane) return Err(Error::msg("Failed to get pane geom"));
  pane->set_geom(*g);
  return {};
}

Result<PaneGeom> TiledPaneGrid::make_room_in_stack_of_pane_id_for_pane(PaneId id) {
  StackedPanes stacks(panes_);
  auto members = stacks.positions_in_stack(id);
  if (!members) return Err(members.error().context("Failed to add pane to stack"));
  auto room = std::find_if(members->begin(), members->end(), [](const auto& m) {
    return m.second.rows.constraint.is_percent() && m.second.rows.inner > 5;
  });
  if (room == members->end()) return Err(Error::msg("Not enough room for another pane!"));
  if (auto r = stacks.make_lowest_pane_in_stack_flexible(room->first); !r) return Err(r.error());
  auto again = stacks.positions_in_stack(id);
  if (!again) return Err(again.error());
  auto f = StackedPanes::position_of_flexible_pane(*again);
  if (!f) return Err(f.error());
  if (*f >= again->size()) return Err(Error::msg("Failed to add pane to stack"));
  const auto& [flex_id, flex] = (*again)[*f];
  Pane* flexible = find(flex_id);
  if (!flexible) return Err(Error::msg("Failed to add pane to stack"));
  flexible->set_geom(one_row(flex));
  PaneGeom result = flex;
  result.y += 1;
  result.rows.inner = flex.rows.inner > 0 ? flex.rows.inner - 1 : 0;
  return result;
}

}  // namespace korrin::panes
