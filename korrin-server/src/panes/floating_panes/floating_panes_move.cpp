// Moving floating panes by steps and by mouse drags, resizing them by
// borders, swapping them in reading order, and focus by direction.
#include <algorithm>

#include "errors.hpp"
#include "log.hpp"
#include "panes/floating_panes/floating_panes.hpp"

namespace korrin::panes {

namespace {
constexpr const char* MODULE = "korrin_server::panes::floating_panes";
constexpr std::size_t STEP_COLUMNS = 10;
constexpr std::size_t STEP_ROWS = 5;
std::size_t sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }
}  // namespace

void FloatingPanes::move_by_step(PaneId id, Direction direction) {
  static constexpr const char* NAMES[] = {"left", "right", "up", "down"};
  const char* name = NAMES[static_cast<int>(direction)];
  const bool sideways = direction == Direction::Left || direction == Direction::Right;
  const std::size_t step = sideways ? STEP_COLUMNS : STEP_ROWS;
  const std::string outer = "failed to move pane " + id.debug() + " " + name;
  Status result;
  {
    auto g = grid();
    const Viewport& v = g.viewport();
    Pane* pane = g.find(id);
    if (!pane) {
      result = Err(Error::msg("no floating pane with ID " + id.debug() + " found")
                       .context("failed to determine if pane " + id.debug() + " can be moved " + name + " by " +
                                std::to_string(step) + (sideways ? " columns" : " rows"))
                       .context(outer));
    } else {
      std::size_t room = 0;
      switch (direction) {
        case Direction::Left: room = sub(pane->x(), v.x); break;
        case Direction::Right: room = sub(v.x + v.cols, pane->x() + pane->cols()); break;
        case Direction::Up: room = sub(pane->y(), v.y); break;
        case Direction::Down: room = sub(v.y + v.rows, pane->y() + pane->rows()); break;
      }
      const std::size_t move = std::min(room, step);
      if (move > 0) {
        PaneGeom geom = pane->position_and_size();
        switch (direction) {
          case Direction::Left: geom.x -= move; break;
          case Direction::Right: geom.x += move; break;
          case Direction::Up: geom.y -= move; break;
          case Direction::Down: geom.y += move; break;
        }
        if (auto stored = g.set_pane_geom(id, geom); !stored) {
          result = Err(stored.error()
                           .context("failed to move pane " + id.debug() + " " + name + " by " + std::to_string(move))
                           .context(outer));
        }
      }
    }
  }
  non_fatal(result);
  set_force_render();
}

void FloatingPanes::move_pane_left(PaneId id) { move_by_step(id, Direction::Left); }
void FloatingPanes::move_pane_right(PaneId id) { move_by_step(id, Direction::Right); }
void FloatingPanes::move_pane_up(PaneId id) { move_by_step(id, Direction::Up); }
void FloatingPanes::move_pane_down(PaneId id) { move_by_step(id, Direction::Down); }

bool FloatingPanes::move_pane_with_mouse(const Position& position) {
  if (drag_) {
    if (!move_pane_to_position(position)) return false;
    set_force_render();
    return true;
  }
  auto id = get_pane_id_at(position, false);
  if (!id) return false;
  Pane* pane = get_pane(*id);
  if (!pane || !pane->position_is_on_frame(position)) return false;
  if (!show_panes && !held_on_top(*pane)) return false;
  drag_ = Drag{pane->pid(), position, position};
  move_pane_to_position(position);
  set_force_render();
  return true;
}

bool FloatingPanes::move_pane_to_position(const Position& position) {
  if (!drag_) return false;
  const long long dx = static_cast<long long>(position.column) - static_cast<long long>(drag_->last.column);
  const long long dy = static_cast<long long>(position.line) - static_cast<long long>(drag_->last.line);
  if (dx == 0 && dy == 0) return false;
  Status result;
  {
    auto g = grid();
    const Viewport& v = g.viewport();
    Pane* pane = g.find(drag_->pane);
    if (!pane) {
      result = Err(Error::msg("no floating pane with ID " + drag_->pane.debug() + " found")
                       .context("failed to move pane " + drag_->pane.debug() + " by (" + std::to_string(dx) + ", " +
                                std::to_string(dy) + ")"));
    } else {
      PaneGeom geom = pane->position_and_size();
      auto clamp = [](long long value, long long low, long long high) { return std::min(std::max(value, low), high); };
      long long x = clamp(static_cast<long long>(geom.x) + dx, static_cast<long long>(v.x),
                          static_cast<long long>(v.x + v.cols) - static_cast<long long>(geom.cols.inner));
      long long y = clamp(static_cast<long long>(geom.y) + dy, static_cast<long long>(v.y),
                          static_cast<long long>(v.y + v.rows) - static_cast<long long>(geom.rows.inner));
      geom.x = static_cast<std::size_t>(std::max(x, 0LL));
      geom.y = static_cast<std::size_t>(std::max(y, 0LL));
      result = g.set_pane_geom(drag_->pane, geom);
    }
  }
  non_fatal(result);
  drag_->last = position;
  set_force_render();
  return true;
}

Status FloatingPanes::resize_pane_with_id(const ResizeStrategy& strategy, PaneId id) {
  const std::string context = "Failed to resize pane with id: " + id.debug();
  {
    auto g = grid();
    if (auto changed = g.change_pane_size(id, strategy, 5, 2); !changed) return Err(changed.error().context(context));
  }
  if (resize_effects_enabled) {
    for (auto& [pid, pane] : panes_) {
      if (auto sent = send_size(*pane); !sent) return Err(sent.error().context(context));
    }
  }
  set_force_render();
  return {};
}

void FloatingPanes::move_pane(bool backwards, PaneId id) {
  std::optional<PaneId> other;
  {
    auto g = grid();
    other = backwards ? g.previous_selectable_pane_id(id) : g.next_selectable_pane_id(id);
  }
  if (!other) return;
  Pane* pane = get_pane(id);
  if (!pane) {
    log_at(LogLevel::Error, MODULE, "Failed to find current position");
    return;
  }
  Pane* neighbour = get_pane(*other);
  if (!neighbour) {
    log_at(LogLevel::Error, MODULE, "Failed to find new position");
    return;
  }
  const PaneGeom here = pane->position_and_size();
  const auto here_override = pane->geom_override();
  const PaneGeom there = neighbour->position_and_size();
  const auto there_override = neighbour->geom_override();
  neighbour->set_geom(here);
  if (here_override) neighbour->set_geom_override(*here_override);
  neighbour->set_should_render(true);
  pane->set_geom(there);
  if (there_override) pane->set_geom_override(*there_override);
  pane->set_should_render(true);
  (void)set_pane_frames();
}

bool FloatingPanes::move_focus(ClientId client, const std::set<ClientId>& connected, Direction direction) {
  auto current_id = active_panes.get(client);
  if (!current_id) {
    active_panes.clear(panes_);
    z_indices_.clear();
    return false;
  }
  std::optional<PaneId> chosen;
  {
    Pane* current = get_pane(*current_id);
    const Pane* best = nullptr;
    for (const auto& [id, pane] : panes_) {
      if (!current || !pane->selectable()) continue;
      const Pane& c = *pane;
      bool candidate = false;
      switch (direction) {
        case Direction::Left: candidate = c.is_left_of(*current) && c.horizontally_overlaps_with(*current); break;
        case Direction::Right: candidate = c.is_right_of(*current) && c.horizontally_overlaps_with(*current); break;
        case Direction::Up: candidate = c.is_above(*current) && c.vertically_overlaps_with(*current); break;
        case Direction::Down: candidate = c.is_below(*current) && c.vertically_overlaps_with(*current); break;
      }
      if (!candidate) continue;
      bool better = !best;
      if (best) {
        switch (direction) {
          case Direction::Left:
            better = c.x() > best->x() || (c.x() == best->x() && c.y() >= best->y());
            break;
          case Direction::Right:
            better = c.x() < best->x() || (c.x() == best->x() && c.y() < best->y());
            break;
          case Direction::Up:
            better = c.y() > best->y() || (c.y() == best->y() && c.x() >= best->x());
            break;
          case Direction::Down:
            better = c.y() < best->y() || (c.y() == best->y() && c.x() < best->x());
            break;
        }
      }
      if (better) {
        best = &c;
        chosen = id;
      }
    }
  }
  if (chosen) {
    Pane* active = get_active_pane_mut(client);
    if (!active) {
      log_at(LogLevel::Error, MODULE, "Failed to get active pane");
      return false;
    }
    active->set_should_render(true);
    active->render_full_viewport();
    Pane* next = get_pane(*chosen);
    if (!next) {
      log_at(LogLevel::Error, MODULE, "Failed to get next active pane");
      return false;
    }
    next->set_should_render(true);
    next->render_full_viewport();
    for (ClientId c : connected) focus_pane(*chosen, c);
    next->set_active_at(PaneClock::now());
    set_force_render();
    return true;
  }
  for (ClientId c : connected) focus_pane(*current_id, c);
  if (Pane* p = get_pane(*current_id)) p->set_active_at(PaneClock::now());
  set_force_render();
  return false;
}

void FloatingPanes::focus_pane_on_edge(Direction direction, ClientId client) {
  const bool right_edge = direction == Direction::Left || direction == Direction::Up;
  const Pane* best = nullptr;
  for (const auto& [id, pane] : panes_) {
    if (!pane->selectable()) continue;
    const Pane& c = *pane;
    bool better = !best;
    if (best) {
      if (c.x() != best->x()) {
        better = right_edge ? c.x() > best->x() : c.x() < best->x();
      } else {
        better = c.y() >= best->y();
      }
    }
    if (better) best = &c;
  }
  if (!best) return;
  focus_pane(best->pid(), client);
  set_force_render();
}

}  // namespace korrin::panes
