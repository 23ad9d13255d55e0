#include "panes/tiled_panes/stacked_panes.hpp"

#include <algorithm>

namespace korrin::panes {

namespace {
bool same_stack(const PaneGeom& a, const PaneGeom& b) {
  return a.stacked && a.stacked == b.stacked && a.x == b.x && a.cols == b.cols;
}
}  // namespace

Pane* StackedPanes::find(PaneId id) const {
  auto it = panes_->find(id);
  return it == panes_->end() ? nullptr : it->second;
}

Result<StackMembers> StackedPanes::positions_in_stack(PaneId id) const {
  Pane* pane = find(id);
  if (!pane) return Err(Error::msg("Failed to find stacked panes"));
  PaneGeom g = pane->position_and_size();
  StackMembers members;
  for (const auto& [pid, p] : *panes_) {
    const PaneGeom& pg = p->position_and_size();
    if (same_stack(pg, g)) members.emplace_back(pid, pg);
  }
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.second.y < b.second.y; });
  return members;
}

Result<std::size_t> StackedPanes::position_of_flexible_pane(const StackMembers& members) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].second.rows.constraint.is_percent()) return i;
  }
  return Err(Error::msg("Failed to find position of flexible pane"));
}

Result<std::size_t> StackedPanes::position_of_current_pane(const StackMembers& members, const Pane& pane) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].first == pane.pid()) return i;
  }
  return Err(Error::msg("Failed to find position of current pane"));
}

Result<std::size_t> StackedPanes::min_stack_height(PaneId id) const {
  auto members = positions_in_stack(id);
  if (!members) return Err(members.error().context("Failed to increase_stack_height"));
  return members->size();
}

std::optional<PaneGeom> StackedPanes::position_and_size_of_stack(PaneId id) const {
  auto members = positions_in_stack(id);
  if (!members) return std::nullopt;
  auto flexible = position_of_flexible_pane(*members);
  if (!flexible) return std::nullopt;
  const PaneGeom& first = members->front().second;
  const PaneGeom& last = members->back().second;
  PaneGeom rect;
  rect.x = first.x;
  rect.y = first.y;
  rect.cols = first.cols;
  rect.rows.constraint = (*members)[*flexible].second.rows.constraint;
  rect.rows.inner = last.y + last.rows.inner - first.y;
  return rect;
}

std::size_t StackedPanes::next_stack_id() const {
  std::optional<std::size_t> largest;
  for (const auto& [id, p] : *panes_) {
    auto s = p->position_and_size().stacked;
    if (s && (!largest || *s > *largest)) largest = *s;
  }
  return largest ? *largest + 1 : 0;
}

Result<std::vector<StackMembers>> StackedPanes::get_all_stacks() const {
  std::vector<PaneId> flexible;
  for (const auto& [id, p] : *panes_) {
    const auto& g = p->position_and_size();
    if (g.stacked && g.rows.constraint.is_percent()) flexible.push_back(id);
  }
  std::vector<StackMembers> stacks;
  for (PaneId id : flexible) {
    auto members = positions_in_stack(id);
    if (!members) return Err(members.error().context("Failed to get positions in stack"));
    stacks.push_back(std::move(*members));
  }
  return stacks;
}

Result<std::pair<std::set<PaneId>, std::set<PaneId>>>
StackedPanes::stacked_pane_ids_under_and_over_flexible_panes() const {
  std::set<PaneId> under, over, visited;
  std::vector<PaneId> stacked;
  for (const auto& [id, p] : *panes_) {
    if (p->position_and_size().stacked) stacked.push_back(id);
  }
  for (PaneId id : stacked) {
    if (visited.count(id)) continue;
    auto members = positions_in_stack(id);
    if (!members) return Err(members.error());
    bool above = true;
    for (const auto& [mid, g] : *members) {
      visited.insert(mid);
      if (g.rows.constraint.is_percent()) {
        above = false;
      } else {
        (above ? over : under).insert(mid);
      }
    }
    visited.insert(id);
  }
  return std::pair{std::move(under), std::move(over)};
}

Result<std::vector<PaneId>> StackedPanes::expand_pane(PaneId id) {
  auto members = positions_in_stack(id);
  if (!members) return Err(members.error().context("Failed to focus stacked pane"));
  auto f = position_of_flexible_pane(*members);
  if (!f) return Err(f.error().context("Failed to focus stacked pane"));
  std::vector<PaneId> ids;
  for (const auto& m : *members) ids.push_back(m.first);
  const auto& flexible = (*members)[*f];
  if (flexible.first == id) return ids;
  const std::size_t r = flexible.second.rows.inner;
  std::size_t i = 0;
  while ((*members)[i].first != id) ++i;
  Pane* pane = find(id);
  Pane* old_flexible = find(flexible.first);
  if (!pane || !old_flexible) return Err(Error::msg("Failed to focus stacked pane"));
  PaneGeom g = (*members)[i].second;
  g.rows = flexible.second.rows;
  pane->set_geom(g);
  old_flexible->set_geom(one_row(flexible.second));
  for (std::size_t j = 0; j < members->size(); ++j) {
    bool down = i < j && j <= *f;
    bool up = *f < j && j <= i;
    if (!down && !up) continue;
    Pane* m = find((*members)[j].first);
    if (!m) return Err(Error::msg("Failed to focus stacked pane"));
    PaneGeom mg = m->position_and_size();
    mg.y = down ? mg.y + (r - 1) : (mg.y > r - 1 ? mg.y - (r - 1) : 0);
    m->set_geom(mg);
  }
  return ids;
}

Status StackedPanes::make_lowest_pane_in_stack_flexible(PaneId id) {
  auto members = positions_in_stack(id);
  if (!members) return Err(members.error());
  auto f = position_of_flexible_pane(*members);
  if (!f) return Err(f.error());
  if (*f + 1 == members->size()) return {};
  const auto& flexible = (*members)[*f];
  const auto& last = members->back();
  const std::size_t r = flexible.second.rows.inner;
  Pane* last_pane = find(last.first);
  Pane* flexible_pane = find(flexible.first);
  if (!last_pane || !flexible_pane) return Err(Error::msg("Failed to make_lowest_pane_flexible"));
  PaneGeom g = last.second;
  g.rows = flexible.second.rows;
  last_pane->set_geom(g);
  flexible_pane->set_geom(one_row(flexible.second));
  for (std::size_t j = *f + 1; j < members->size(); ++j) {
    Pane* m = find((*members)[j].first);
    if (!m) return Err(Error::msg("Failed to make_lowest_pane_flexible"));
    PaneGeom mg = m->position_and_size();
    mg.y = mg.y > r - 1 ? mg.y - (r - 1) : 0;
    m->set_geom(mg);
  }
  return {};
}

Status StackedPanes::make_highest_pane_in_stack_flexible(PaneId id) {
  auto members = positions_in_stack(id);
  if (!members) return Err(members.error());
  auto f = position_of_flexible_pane(*members);
  if (!f) return Err(f.error());
  if (*f == 0) return {};
  const auto& flexible = (*members)[*f];
  const auto& top = members->front();
  const std::size_t r = flexible.second.rows.inner;
  const std::size_t t = top.second.y;
  Pane* top_pane = find(top.first);
  Pane* flexible_pane = find(flexible.first);
  if (!top_pane || !flexible_pane) return Err(Error::msg("Failed to make_lowest_pane_flexible"));
  PaneGeom g = top.second;
  g.rows = flexible.second.rows;
  top_pane->set_geom(g);
  flexible_pane->set_geom(one_row(flexible.second));
  for (std::size_t j = 1; j < members->size(); ++j) {
    Pane* m = find((*members)[j].first);
    if (!m) return Err(Error::msg("Failed to make_lowest_pane_flexible"));
    PaneGeom mg = m->position_and_size();
    mg.y = t + r - 1 + j;
    m->set_geom(mg);
  }
  return {};
}

Status StackedPanes::move_up(PaneId source, PaneId destination) {
  Pane* s = find(source);
  Pane* d = find(destination);
  if (!s || !d) return Err(Error::msg("Failed to move stacked pane focus up"));
  PaneGeom sg = s->position_and_size();
  PaneGeom dg = d->position_and_size();
  if (sg.stacked == dg.stacked) {
    PaneGeom moved = one_row(sg);
    moved.y = sg.y + sg.rows.inner - 1;
    s->set_geom(moved);
    PaneGeom taken = sg;
    taken.y = sg.y > 0 ? sg.y - 1 : 0;
    d->set_geom(taken);
    return {};
  }
  if (dg.stacked) return make_lowest_pane_in_stack_flexible(destination);
  return {};
}

Status StackedPanes::move_down(PaneId source, PaneId destination) {
  Pane* s = find(source);
  Pane* d = find(destination);
  if (!s || !d) return Err(Error::msg("Failed to move stacked pane focus down"));
  PaneGeom sg = s->position_and_size();
  PaneGeom dg = d->position_and_size();
  if (sg.stacked == dg.stacked) {
    s->set_geom(one_row(sg));
    PaneGeom taken = sg;
    taken.y = sg.y + 1;
    d->set_geom(taken);
    return {};
  }
  if (dg.stacked) return make_highest_pane_in_stack_flexible(destination);
  return {};
}

Status StackedPanes::resize_panes_in_stack(PaneId id, const PaneGeom& rect) {
  auto members = positions_in_stack(id);
  if (!members) return Err(members.error().context("Failed to resize panes in stack"));
  auto f = position_of_flexible_pane(*members);
  if (!f) return Err(f.error());
  const std::size_t n = members->size();
  const std::size_t extra = rect.rows.inner > n ? rect.rows.inner - n : 0;
  PaneGeom flexible = rect;
  flexible.rows.inner = extra + 1;
  flexible.stacked = (*members)[*f].second.stacked;
  flexible.logical_position = (*members)[*f].second.logical_position;
  for (std::size_t i = 0; i < n; ++i) {
    PaneGeom g = i == *f ? flexible : (*members)[i].second;
    g.cols = rect.cols;
    g.x = rect.x;
    g.y = rect.y + i + (i > *f ? extra : 0);
    Pane* m = find((*members)[i].first);
    if (!m) return Err(Error::msg("Failed to resize panes in stack"));
    m->set_geom(g);
  }
  return {};
}

}  // namespace korrin::panes
