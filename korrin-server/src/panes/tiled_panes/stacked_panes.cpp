#include "panes/tiled_panes/stacked_panes.hpp"

#include <algorithm>

#include "log.hpp"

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

namespace korrin::panes {

namespace {
constexpr const char* STACK_MODULE = "korrin_server::panes::tiled_panes::stacked_panes";

// Joins side-by-side rectangles along one axis; only shares can be added.
std::optional<PaneGeom> join(std::vector<PaneGeom> geoms, bool horizontally) {
  std::stable_sort(geoms.begin(), geoms.end(),
                   [&](const PaneGeom& a, const PaneGeom& b) { return horizontally ? a.x < b.x : a.y < b.y; });
  if (geoms.empty()) return std::nullopt;
  PaneGeom out = geoms.front();
  if (geoms.size() == 1) return out;
  double percent = 0;
  std::size_t inner = 0;
  for (const auto& g : geoms) {
    const Dimension& d = horizontally ? g.cols : g.rows;
    if (!d.constraint.is_percent()) {
      log_at(LogLevel::Error, "korrin_utils::pane_size", "Can't combine fixed panes");
      return std::nullopt;
    }
    percent += d.constraint.percent;
    inner += d.inner;
  }
  (horizontally ? out.cols : out.rows) = Dimension{Constraint::Percent(percent), inner};
  return out;
}
}  // namespace

std::optional<StackMembers> StackedPanes::positions_of_panes_and_their_stacks(const std::vector<PaneId>& ids) const {
  StackMembers out;
  for (PaneId id : ids) {
    Pane* p = find(id);
    if (!p) return std::nullopt;
    const PaneGeom& g = p->position_and_size();
    if (!g.stacked) {
      out.emplace_back(id, g);
      continue;
    }
    auto members = positions_in_stack(id);
    if (!members) return std::nullopt;
    out.insert(out.end(), members->begin(), members->end());
  }
  return out;
}

std::optional<std::pair<PaneGeom, StackMembers>> StackedPanes::extract_geoms_from_stack(PaneId id) const {
  Pane* p = find(id);
  if (!p) return std::nullopt;
  PaneGeom g = p->position_and_size();
  StackMembers mates;
  if (g.stacked) {
    auto members = positions_in_stack(id);
    if (!members) return std::nullopt;
    for (const auto& m : *members) {
      if (m.first != id) mates.push_back(m);
    }
    auto rect = position_and_size_of_stack(id);
    if (!rect) return std::nullopt;
    g = *rect;
  }
  return std::pair{g, mates};
}

Status StackedPanes::combine_vertically_aligned_panes_to_stack(PaneId root, const std::vector<PaneId>& group) {
  return combine_to_stack(root, group, true);
}

Status StackedPanes::combine_horizontally_aligned_panes_to_stack(PaneId root, const std::vector<PaneId>& group) {
  return combine_to_stack(root, group, false);
}

// `vertically`: the group lies above or below the root and the new stack is
// as wide as the root; otherwise beside it and as wide as both together.
Status StackedPanes::combine_to_stack(PaneId root, const std::vector<PaneId>& group, bool vertically) {
  auto extracted = extract_geoms_from_stack(root);
  if (!extracted) return Err(Error::msg("Failed to extract geoms from stack"));
  auto [r, mates] = *extracted;
  auto members = positions_of_panes_and_their_stacks(group);
  if (!members) return Err(Error::msg("Failed to get pane geoms"));
  if (members->empty()) return {};
  std::vector<PaneGeom> rects;
  for (const auto& [id, g] : *members) {
    std::optional<PaneGeom> rect = g;
    if (g.stacked) rect = position_and_size_of_stack(id);
    if (!rect) return {};
    if (std::none_of(rects.begin(), rects.end(), [&](const PaneGeom& x) { return x == *rect; })) rects.push_back(*rect);
  }
  auto b = join(rects, vertically);
  if (!b) {
    log_at(LogLevel::Error, STACK_MODULE,
           vertically ? "Failed to combine geoms horizontally" : "Failed to combine geoms vertically");
    return {};
  }
  // The root and the group joined across the other axis.
  auto both = join({r, *b}, !vertically);
  if (!both) return {};
  const PaneGeom& base = (vertically ? b->y < r.y : b->x < r.x) ? *b : r;
  const std::size_t id = next_stack_id();
  members->insert(members->end(), mates.begin(), mates.end());
  const std::size_t height = vertically ? r.rows.inner + b->rows.inner : base.rows.inner;
  const std::size_t flexible_rows = height > members->size() ? height - members->size() : 0;
  Pane* root_pane = find(root);
  if (!root_pane) return Err(Error::msg("Failed to find root geom"));
  members->emplace_back(root, root_pane->position_and_size());
  std::stable_sort(members->begin(), members->end(), [&](const auto& a, const auto& c) {
    return vertically ? std::pair{a.second.y, a.second.x} < std::pair{c.second.y, c.second.x}
                      : std::pair{a.second.x, a.second.y} < std::pair{c.second.x, c.second.y};
  });
  std::size_t cursor = base.y;
  for (auto& [mid, g] : *members) {
    Pane* p = find(mid);
    if (!p) continue;
    PaneGeom next = g;
    next.cols = vertically ? base.cols : both->cols;
    next.x = base.x;
    next.y = cursor;
    next.stacked = id;
    if (mid == root) {
      next.rows = Dimension{vertically ? both->rows.constraint : base.rows.constraint, flexible_rows};
      cursor += flexible_rows;
    } else {
      next.rows = Dimension::fixed(1);
      cursor += 1;
    }
    p->set_geom(next);
  }
  return {};
}

void StackedPanes::set_geom_of_broken_out_pane(PaneId id, PaneGeom& geom) {
  Pane* p = find(id);
  if (!p) return;
  geom.logical_position = p->current_geom().logical_position;
  geom.stacked.reset();
  p->set_geom(geom);
}

}  // namespace korrin::panes
