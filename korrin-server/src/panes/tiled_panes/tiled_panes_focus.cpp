// Which tiled pane each client works in, fullscreen, and swapping panes.
#include "log.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes {

bool TiledPanes::vertically_inside_viewport(const Pane& pane) const {
  const auto& v = *cells_.viewport;
  const PaneGeom& g = pane.current_geom();
  return g.y >= v.y && g.y + g.rows.inner <= v.y + v.rows;
}

void TiledPanes::focus_pane(PaneId id, ClientId client) {
  Pane* p = get_pane(id);
  if (!p || !p->selectable()) {
    log_at(LogLevel::Error, "korrin_server::panes::tiled_panes",
           "Cannot focus pane " + id.debug() + " as it is not selectable!");
    return;
  }
  if (panes_to_hide_.count(id)) unset_fullscreen();
  if (auto stack = p->current_geom().stacked) {
    (void)StackedPanes::new_from_btreemap(panes_, panes_to_hide_).expand_pane(id);
    focus_pane_for_all_clients_in_stack(id, *stack);
    set_pane_frames(draw_pane_frames_);
  }
  active_panes.insert(client, id, panes_);
  if (session_is_mirrored) {
    for (ClientId c : *cells_.connected_clients) active_panes.insert(c, id, panes_);
  }
  client_id_to_boundaries_.clear();
}

void TiledPanes::focus_next_pane(ClientId client) { cycle_focus(client, false); }
void TiledPanes::focus_previous_pane(ClientId client) { cycle_focus(client, true); }

void TiledPanes::cycle_focus(ClientId client, bool backwards) {
  auto active = active_panes.get(client);
  if (!active) return;
  auto g = grid();
  auto target = backwards ? g.previous_selectable_pane_id(*active) : g.next_selectable_pane_id(*active);
  if (!target) return;
  if (Pane* t = get_pane(*target); t && t->current_geom().stacked) {
    (void)StackedPanes::new_from_btreemap(panes_, panes_to_hide_).expand_pane(*target);
    set_pane_frames(draw_pane_frames_);
  }
  active_panes.insert(client, *target, panes_);
  stamp(*target);
  client_id_to_boundaries_.clear();
}

void TiledPanes::switch_next_pane_fullscreen(ClientId client) {
  unset_fullscreen();
  focus_next_pane(client);
  if (auto active = active_panes.get(client)) toggle_pane_fullscreen(*active);
}

void TiledPanes::switch_prev_pane_fullscreen(ClientId client) {
  unset_fullscreen();
  focus_previous_pane(client);
  if (auto active = active_panes.get(client)) toggle_pane_fullscreen(*active);
}

bool TiledPanes::move_focus_left(ClientId client) { return move_focus_sideways(client, true); }
bool TiledPanes::move_focus_right(ClientId client) { return move_focus_sideways(client, false); }

bool TiledPanes::move_focus_sideways(ClientId client, bool left) {
  auto active = active_panes.get(client);
  if (!active) return false;
  auto g = grid();
  auto target = left ? g.next_selectable_pane_id_to_the_left(*active) : g.next_selectable_pane_id_to_the_right(*active);
  if (!target) return false;
  refresh(*active);
  refresh(*target);
  focus_pane(*target, client);
  stamp(*target);
  return true;
}

bool TiledPanes::move_focus_up(ClientId client) { return move_focus_vertically(client, true); }
bool TiledPanes::move_focus_down(ClientId client) { return move_focus_vertically(client, false); }

bool TiledPanes::move_focus_vertically(ClientId client, bool up) {
  auto active = active_panes.get(client);
  if (!active) return false;
  auto g = grid();
  auto target = up ? g.next_selectable_pane_id_above(*active) : g.next_selectable_pane_id_below(*active);
  if (!target) target = up ? g.progress_stack_up_if_in_stack(*active) : g.progress_stack_down_if_in_stack(*active);
  if (!target) return false;
  refresh(*active);
  std::optional<std::size_t> stack;
  if (Pane* t = get_pane(*target)) stack = t->current_geom().stacked;
  refresh(*target);
  focus_pane(*target, client);
  stamp(*target);
  if (stack) {
    focus_pane_for_all_clients_in_stack(*target, *stack);
    set_pane_frames(draw_pane_frames_);
  }
  return true;
}

void TiledPanes::focus_pane_on_edge(Direction direction, ClientId client) {
  auto g = grid();
  std::optional<PaneId> picked;
  const Pane* best = nullptr;
  for (const auto& [id, pane] : *g.panes()) {
    if (!pane->selectable()) continue;
    bool better = false;
    if (!best) {
      better = true;
    } else if (pane->x() != best->x()) {
      better = direction == Direction::Left ? pane->x() > best->x() : pane->x() < best->x();
    } else {
      better = pane->active_at() > best->active_at();
    }
    if (better) {
      best = pane;
      picked = id;
    }
  }
  auto active = active_panes.get(client);
  if (!picked || !active) return;
  refresh(*active);
  refresh(*picked);
  focus_pane(*picked, client);
  stamp(*picked);
}

void TiledPanes::reapply_pane_focus() {
  std::vector<std::pair<PaneId, std::size_t>> stacked;
  for (ClientId client : *cells_.connected_clients) {
    auto pane = active_panes.get(client);
    if (!pane) pane = first_selectable_pane_id();
    if (!pane) continue;
    if (Pane* p = get_pane(*pane)) {
      if (auto s = p->current_geom().stacked) stacked.emplace_back(*pane, *s);
    }
    active_panes.insert(client, *pane, panes_);
    stamp(*pane);
  }
  for (const auto& [pane, stack] : stacked) {
    (void)StackedPanes::new_from_btreemap(panes_, panes_to_hide_).expand_pane(pane);
    focus_pane_for_all_clients_in_stack(pane, stack);
  }
  set_force_render();
  set_pane_frames(draw_pane_frames_);
}

void TiledPanes::toggle_pane_fullscreen(PaneId id) {
  if (fullscreen_is_active_) {
    unset_fullscreen();
    return;
  }
  std::set<PaneId> hide;
  for (const auto& [pid, pane] : panes_) {
    if (pid != id && vertically_inside_viewport(*pane)) hide.insert(pid);
  }
  panes_to_hide_ = hide;
  if (panes_to_hide_.empty()) return;
  for (auto& [pid, pane] : panes_) {
    if (!vertically_inside_viewport(*pane)) pane->set_geom_override(pane->position_and_size());
  }
  if (Pane* p = get_pane(id)) {
    const auto& v = *cells_.viewport;
    PaneGeom full;
    full.x = v.x;
    full.y = v.y;
    full.rows = Dimension::percent(100.0);
    full.cols = Dimension::percent(100.0);
    p->set_geom_override(full);
  }
  for (ClientId client : *cells_.connected_clients) focus_pane(id, client);
  set_force_render();
  resize(*cells_.display_area);
  fullscreen_is_active_ = id;
}

void TiledPanes::unset_fullscreen() {
  if (!fullscreen_is_active_) return;
  for (PaneId id : panes_to_hide_) {
    if (Pane* p = get_pane(id)) p->set_should_render(true);
  }
  for (auto& [pid, pane] : panes_) {
    if (!vertically_inside_viewport(*pane)) pane->reset_size_and_position_override();
  }
  panes_to_hide_.clear();
  if (Pane* p = get_pane(*fullscreen_is_active_)) p->reset_size_and_position_override();
  set_force_render();
  resize(*cells_.display_area);
  fullscreen_is_active_.reset();
}

void TiledPanes::swap_panes(PaneId pane_id, PaneId target_id) {
  Pane* p = get_pane(pane_id);
  Pane* t = get_pane(target_id);
  if (!p || !t) return;
  const PaneGeom p_geom = p->position_and_size();
  const auto p_override = p->geom_override();
  const PaneGeom t_geom = t->position_and_size();
  const auto t_override = t->geom_override();
  t->set_geom(p_geom);
  if (p_override) t->set_geom_override(*p_override);
  send_size(*t);
  t->set_should_render(true);
  p->set_geom(t_geom);
  if (t_override) p->set_geom_override(*t_override);
  send_size(*p);
  p->set_should_render(true);
  reapply_pane_focus();
  set_pane_frames(draw_pane_frames_);
}

void TiledPanes::move_pane(bool backwards, PaneId id) {
  auto g = grid();
  auto target = backwards ? g.previous_selectable_pane_id(id) : g.next_selectable_pane_id(id);
  if (!target) return;
  if (Pane* t = get_pane(*target); t && t->current_geom().stacked) {
    (void)StackedPanes::new_from_btreemap(panes_, panes_to_hide_).expand_pane(*target);
    set_pane_frames(draw_pane_frames_);
  }
  swap_panes(id, *target);
}

void TiledPanes::move_active_pane(bool backwards, ClientId client) {
  if (auto active = active_panes.get(client)) move_pane(backwards, *active);
}

void TiledPanes::move_pane_left(PaneId id) {
  if (auto t = grid().next_selectable_pane_id_to_the_left(id)) swap_panes(id, *t);
}
void TiledPanes::move_pane_right(PaneId id) {
  if (auto t = grid().next_selectable_pane_id_to_the_right(id)) swap_panes(id, *t);
}
void TiledPanes::move_pane_up(PaneId id) {
  auto g = grid();
  auto t = g.next_selectable_pane_id_above(id);
  if (!t) t = g.progress_stack_up_if_in_stack(id);
  if (t) swap_panes(id, *t);
}
void TiledPanes::move_pane_down(PaneId id) {
  auto g = grid();
  auto t = g.next_selectable_pane_id_below(id);
  if (!t) t = g.progress_stack_down_if_in_stack(id);
  if (t) swap_panes(id, *t);
}

}  // namespace korrin::panes
