// Adding tiled panes (by splitting a pane or joining a stack), splitting,
// replacing and closing them, and where the clients of a closed pane go.
#include <algorithm>

#include "log.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes {

namespace {
constexpr const char* MODULE = "korrin_server::panes::tiled_panes";
void log_error(const std::string& text) { log_at(LogLevel::Error, MODULE, text); }

SplitDirection other(SplitDirection d) {
  return d == SplitDirection::Vertical ? SplitDirection::Horizontal : SplitDirection::Vertical;
}
}  // namespace

std::optional<std::pair<PaneGeom, PaneGeom>> halve_geometry(const PaneGeom& g, SplitDirection direction) {
  const bool vertical = direction == SplitDirection::Vertical;
  const Dimension& d = vertical ? g.cols : g.rows;
  if (!d.constraint.is_percent()) return std::nullopt;
  Dimension half{Constraint::Percent(d.constraint.percent / 2.0), 1};
  PaneGeom first = g, second = g;
  (vertical ? first.cols : first.rows) = half;
  (vertical ? second.cols : second.rows) = half;
  (vertical ? second.x : second.y) += 1;
  second.logical_position.reset();
  return std::pair{first, second};
}

void TiledPanes::add_pane(PaneId id, std::unique_ptr<Pane> pane, bool should_relayout, std::optional<ClientId> client) {
  if (panes_.empty()) {
    insert(id, std::move(pane));
    return;
  }
  if (!client || !*cells_.stacked_resize || !cells_.connected_clients->count(*client)) {
    add_pane_without_stacked_resize(id, std::move(pane), should_relayout);
    return;
  }
  const std::size_t ratio = cell_aspect_ratio().value_or(4);
  auto g = grid();
  auto active = active_panes.get(*client);
  if (!active) {
    log_error("Could not find active pane id for client_id");
    return;
  }
  auto active_geom = g.get_pane_geom(*active);
  if (active_geom && active_geom->stacked) {
    auto room = g.make_room_in_stack_of_pane_id_for_pane(*active);
    if (room) {
      pane->set_geom(*room);
      insert(id, std::move(pane));
      expand_pane_in_stack(id);
      return;
    }
    add_pane_without_stacked_resize(id, std::move(pane), should_relayout);
    return;
  }
  Pane* a = active_geom ? get_pane(*active) : nullptr;
  if (a) {
    const std::size_t r = a->rows(), c = a->cols();
    std::optional<SplitDirection> cut;
    if (r * ratio > c && r > 20) {
      cut = SplitDirection::Horizontal;
    } else if (c > 60) {
      cut = SplitDirection::Vertical;
    }
    if (cut) {
      auto halves = halve_geometry(a->position_and_size(), *cut);
      if (!halves) return;  // a fixed size cannot be cut: the new pane is dropped
      a->set_geom(halves->first);
      pane->set_geom(halves->second);
      insert(id, std::move(pane));
      if (should_relayout) relayout(other(*cut));
      return;
    }
    (void)g.make_pane_stacked(*active);
    auto room = g.make_room_in_stack_of_pane_id_for_pane(*active);
    if (room) {
      pane->set_geom(*room);
      insert(id, std::move(pane));
      return;
    }
  }
  add_pane_without_stacked_resize(id, std::move(pane), should_relayout);
}

void TiledPanes::add_pane_without_stacked_resize(PaneId id, std::unique_ptr<Pane> pane, bool should_relayout) {
  auto g = grid();
  if (auto room = g.find_room_for_new_pane(cell_aspect_ratio())) {
    Pane* p = get_pane(room->first);
    auto halves = p ? halve_geometry(p->position_and_size(), room->second) : std::nullopt;
    if (!halves) return;
    p->set_geom(halves->first);
    pane->set_geom(halves->second);
    insert(id, std::move(pane));
    if (should_relayout) relayout(other(room->second));
    return;
  }
  auto join_stack = [&]() -> Result<PaneGeom> {
    auto stacks = StackedPanes::new_from_btreemap(panes_, panes_to_hide_).get_all_stacks();
    if (!stacks) return Err(stacks.error());
    for (const auto& members : *stacks) {
      bool has_room = std::any_of(members.begin(), members.end(), [](const auto& m) {
        return m.second.rows.constraint.is_percent() && m.second.rows.inner >= 6;
      });
      if (!has_room) continue;
      return g.make_room_in_stack_of_pane_id_for_pane(members.front().first);
    }
    return Err(Error::msg("Not enough room for another pane!"));
  };
  auto geom = join_stack();
  if (!geom) {
    log_error("Failed to add pane to stack: " + geom.error().debug());
    return;
  }
  pane->set_geom(*geom);
  insert(id, std::move(pane));
  expand_pane_in_stack(id);
}

void TiledPanes::add_pane_with_existing_geom(PaneId id, std::unique_ptr<Pane> pane) {
  if (draw_pane_frames_) pane->set_content_offset(ContentOffset::framed());
  insert(id, std::move(pane));
}

void TiledPanes::add_pane_to_stack(PaneId stack_member, std::unique_ptr<Pane> pane) {
  auto room = grid().make_room_in_stack_of_pane_id_for_pane(stack_member);
  if (!room) {
    PaneId own = pane->pid();
    add_pane_without_stacked_resize(own, std::move(pane), false);
    return;
  }
  pane->set_geom(*room);
  PaneId own = pane->pid();
  insert(own, std::move(pane));
  set_force_render();
}

bool TiledPanes::has_room_for_new_pane() const {
  auto g = grid();
  if (g.find_room_for_new_pane(cell_aspect_ratio())) return true;
  for (const auto& [id, pane] : *g.panes()) {
    const PaneGeom& c = pane->current_geom();
    if (pane->selectable() && c.stacked && c.rows.constraint.is_percent() && c.rows.inner > 5) return true;
  }
  return panes_.empty();
}

bool TiledPanes::can_split_by_pane_id(PaneId id, SplitDirection direction) const {
  Pane* p = get_pane(id);
  if (!p) return false;
  PaneGeom g = p->position_and_size();
  if (g.stacked) {
    auto rect = StackedPanes::new_from_btreemap(panes_, panes_to_hide_).position_and_size_of_stack(id);
    if (!rect) {
      log_error("Failed to find position and size of stack");
      return false;
    }
    g = *rect;
  }
  const Dimension& d = direction == SplitDirection::Horizontal ? g.rows : g.cols;
  return d.constraint.is_percent() && d.inner >= 10;
}

bool TiledPanes::can_split_pane_horizontally_by_pane_id(PaneId id) const {
  return can_split_by_pane_id(id, SplitDirection::Horizontal);
}
bool TiledPanes::can_split_pane_vertically_by_pane_id(PaneId id) const {
  return can_split_by_pane_id(id, SplitDirection::Vertical);
}

void TiledPanes::split_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, PaneId split,
                                  SplitDirection direction) {
  Pane* p = get_pane(split);
  if (!p) return;
  PaneGeom g = p->position_and_size();
  const bool stacked = g.stacked.has_value();
  auto stacks = StackedPanes::new_from_btreemap(panes_, panes_to_hide_);
  if (stacked) {
    if (auto rect = stacks.position_and_size_of_stack(split)) {
      g = *rect;
    } else {
      log_error("Failed to find position and size of stack");
    }
  }
  auto halves = halve_geometry(g, direction);
  if (!halves) return;
  if (stacked) {
    if (auto r = stacks.resize_panes_in_stack(split, halves->first); !r) {
      log_error("Failed to resize stack: " + r.error().display());
    }
  } else {
    p->set_geom(halves->first);
  }
  halves->second.stacked.reset();  // the new half stands beside the stack, not in it
  pane->set_geom(halves->second);
  insert(PaneId::terminal(terminal_id), std::move(pane));
  relayout(other(direction));
}

void TiledPanes::split_pane_horizontally_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane,
                                                    PaneId split) {
  split_by_pane_id(terminal_id, std::move(pane), split, SplitDirection::Horizontal);
}
void TiledPanes::split_pane_vertically_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane,
                                                  PaneId split) {
  split_by_pane_id(terminal_id, std::move(pane), split, SplitDirection::Vertical);
}
void TiledPanes::split_pane_horizontally(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, ClientId client) {
  if (auto active = active_panes.get(client)) {
    split_by_pane_id(terminal_id, std::move(pane), *active, SplitDirection::Horizontal);
  }
}
void TiledPanes::split_pane_vertically(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, ClientId client) {
  if (auto active = active_panes.get(client)) {
    split_by_pane_id(terminal_id, std::move(pane), *active, SplitDirection::Vertical);
  }
}

std::unique_ptr<Pane> TiledPanes::replace_pane(PaneId id, std::unique_ptr<Pane> replacement) {
  const PaneId w = replacement->pid();
  if (draw_pane_frames_ && !replacement->borderless()) replacement->set_content_offset(ContentOffset::framed());
  std::unique_ptr<Pane> removed;
  auto it = panes_.find(id);
  if (it != panes_.end()) {
    removed = std::move(it->second);
    panes_.erase(it);
    replacement->set_geom(removed->position_and_size());
    if (removed->geom_override()) {
      replacement->set_geom_override(*removed->geom_override());
    } else {
      replacement->reset_size_and_position_override();
    }
    insert(w, std::move(replacement));
    if (fullscreen_is_active_ == id) fullscreen_is_active_ = w;
  }
  move_clients_between_panes(id, w);
  set_pane_frames(draw_pane_frames_);
  return removed;
}

std::unique_ptr<Pane> TiledPanes::replace_active_pane(std::unique_ptr<Pane> replacement, ClientId client) {
  auto active = active_panes.get(client);
  if (!active) return nullptr;
  const PaneId w = replacement->pid();
  auto removed = replace_pane(*active, std::move(replacement));
  if (removed) move_clients_between_panes(removed->pid(), w);
  return removed;
}

void TiledPanes::move_clients_out_of_pane(PaneId id) {
  const auto pairs = active_panes.iter();
  if (std::none_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == id; })) return;
  std::vector<Pane*> candidates;
  for (const auto& [pid, pane] : panes_) {
    if (!panes_to_hide_.count(pid) && pane->selectable()) candidates.push_back(pane.get());
  }
  if (candidates.empty()) {
    active_panes.clear(panes_);
    return;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Pane* a, const Pane* b) { return a->active_at() < b->active_at(); });
  const PaneId next = candidates.back()->pid();
  if (candidates.back()->current_geom().stacked) expand_pane_in_stack(next);
  for (const auto& [client, pane] : pairs) {
    if (pane == id) active_panes.insert(client, next, panes_);
  }
}

std::unique_ptr<Pane> TiledPanes::remove_pane(PaneId id) {
  const bool filled = grid().fill_space_over_pane(id);
  std::unique_ptr<Pane> removed;
  if (auto it = panes_.find(id); it != panes_.end()) {
    removed = std::move(it->second);
    panes_.erase(it);
  }
  if (filled) {
    move_clients_out_of_pane(id);
    set_pane_frames(draw_pane_frames_);
  } else if (removed && removed->selectable()) {
    // Nothing took the space. The panes left are stretched over the hole and
    // every client that was in the closed pane moves to one of them, so no
    // client is left without a focused pane while panes remain.
    if (!panes_.empty()) {
      auto g = grid();
      (void)g.layout(SplitDirection::Horizontal, cells_.display_area->cols);
      (void)g.layout(SplitDirection::Vertical, cells_.display_area->rows);
      set_pane_frames(draw_pane_frames_);
    }
    move_clients_out_of_pane(id);
  }
  return removed;
}

void TiledPanes::relayout(SplitDirection direction) {
  const Size area = *cells_.display_area;
  auto laid = grid().layout(direction, direction == SplitDirection::Horizontal ? area.cols : area.rows);
  if (!laid) {
    const char* name = direction == SplitDirection::Horizontal ? "Horizontal" : "Vertical";
    non_fatal(Status(Err(laid.error().context(std::string(name) + " relayout of tab failed"))));
  }
  set_pane_frames(draw_pane_frames_);
}

}  // namespace korrin::panes
