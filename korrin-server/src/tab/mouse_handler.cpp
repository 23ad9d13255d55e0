// One mouse event of a client: the context gathered once, one action chosen
// by an ordered list of rules, and that action carried out on the tab.
#include "tab/mouse_handler.hpp"

#include <spdlog/spdlog.h>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "tab/tab.hpp"

namespace korrin::tab {

namespace {

Error context(Error e, const std::string& text) { return std::move(e).context(text); }

std::string position_debug(const Position& p) {
  return "Position { line: " + std::to_string(p.line) + ", column: " + std::to_string(p.column) + " }";
}

constexpr std::size_t WHEEL_LINES = 3;

MouseEvent plain_motion_at(Position position) {
  MouseEvent e;
  e.event_type = MouseEventType::Motion;
  e.position = position;
  return e;
}

}  // namespace

std::string mouse_action_name(const MouseAction& action) {
  static const char* NAMES[] = {"GroupToggle",
                                "GroupAdd",
                                "Ungroup",
                                "HighlightOpenExternal",
                                "FocusPane",
                                "FocusPaneAndClickThrough",
                                "ShowFloatingPanesAndFocus",
                                "StartSelection",
                                "UpdateSelection",
                                "EndSelection",
                                "StartMovingFloatingPane",
                                "ContinueMovingFloatingPane",
                                "StopMovingFloatingPane",
                                "ScrollUp",
                                "ScrollDown",
                                "UpdateHover",
                                "FocusOnHover",
                                "SendToTerminal",
                                "FrameIntercepted",
                                "NoAction"};
  static_assert(std::size(NAMES) == std::variant_size_v<MouseAction>);
  return NAMES[action.index()];
}

// ------------------------------------------------------------ lookups

std::optional<PaneId> Tab::get_pane_id_at(const Position& position, bool selectable_only) const {
  for (const auto& [id, pane] : tiled_panes_->panes()) {
    if (tiled_panes_->panes_to_hide().count(id)) continue;
    if (selectable_only && !pane->selectable()) continue;
    if (pane->contains(position)) return id;
  }
  return std::nullopt;
}

std::optional<PaneId> Tab::get_pane_at(const Position& position) const {
  std::optional<PaneId> found;
  if (floating_panes_->show_panes) {
    found = floating_panes_->get_pane_id_at(position, false);
  } else if (floating_panes_->has_pinned_panes()) {
    found = floating_panes_->get_pinned_pane_id_at(position, false);
  }
  if (found && floating_panes_->get_pane(*found)) return found;
  return get_pane_id_at(position, false);
}

Status Tab::focus_pane_at(const Position& position, ClientId client) {
  if (floating_panes_->show_panes) {
    if (auto id = floating_panes_->get_pane_id_at(position, true)) {
      floating_panes_->focus_pane(*id, client);
      if (Pane* p = floating_panes_->get_pane(*id)) p->set_active_at(panes::PaneClock::now());
      return Ok();
    }
  } else if (floating_panes_->has_pinned_panes()) {
    if (auto id = floating_panes_->get_pinned_pane_id_at(position, false)) {
      activate_floating_pane_only(*id);
      floating_panes_->focus_pane(*id, client);
      if (Pane* p = floating_panes_->get_pane(*id)) p->set_active_at(panes::PaneClock::now());
      return Ok();
    }
  }
  if (auto id = get_pane_id_at(position, true)) {
    const bool was_floating = floating_panes_->show_panes;
    tiled_panes_->focus_pane(*id, client);
    if (Pane* p = tiled_panes_->get_pane(*id)) p->set_active_at(panes::PaneClock::now());
    if (was_floating) hide_floating_panes();
  }
  return Ok();
}

std::optional<PaneId> Tab::unselectable_pane_at_position(const Position& position) const {
  if (floating_panes_->show_panes) {
    if (auto id = floating_panes_->get_pane_id_at(position, false)) {
      Pane* p = floating_panes_->get_pane(*id);
      return p && !p->selectable() ? id : std::nullopt;
    }
  }
  auto id = get_pane_id_at(position, false);
  if (!id) return std::nullopt;
  Pane* p = tiled_panes_->get_pane(*id);
  return p && !p->selectable() ? id : std::nullopt;
}

// The pointer left this pane: its program and its hover highlight learn so.
bool Tab::clear_hover_of_pane(PaneId id) {
  Pane* pane = get_pane_with_id(id);
  if (!pane) return false;
  (void)pane->mouse_event(plain_motion_at(Position{-1, 0}), 0);
  return pane->set_hover_position(std::nullopt);
}

bool Tab::clear_hover_for_client(ClientId client) {
  auto it = hover_pane_by_client_.find(client);
  if (it == hover_pane_by_client_.end()) return false;
  const PaneId id = it->second;
  hover_pane_by_client_.erase(it);
  (void)clear_hover_of_pane(id);
  return true;
}

// ------------------------------------------------------- choosing an action

MouseAction Tab::choose_mouse_action(const MouseEvent& event, ClientId client) {
  using namespace mouse_action;
  const Position pos = event.position;
  const auto p = get_pane_at(pos);
  Pane* pane = p ? get_pane_with_id(*p) : nullptr;
  const auto active = get_active_pane_id(client);
  bool on_frame = false, intercepts = false, takes_clicks = false;
  if (pane) {
    on_frame = pane->position_is_on_frame(pos);
    if (on_frame) intercepts = pane->intercept_mouse_event_on_frame(event, client);
    takes_clicks = p == active && pane->mouse_left_click(pane->relative_position(pos), false).has_value();
  }
  std::optional<PaneId> selectable_pinned;
  bool any_pinned = false;
  if (!floating_panes_->show_panes) {
    selectable_pinned = floating_panes_->get_pinned_pane_id_at(pos, true);
    any_pinned = floating_panes_->get_pinned_pane_id_at(pos, false).has_value();
  }
  const bool over_active = p && p == active;
  const bool press = event.event_type == MouseEventType::Press;
  const bool release = event.event_type == MouseEventType::Release;
  const bool motion = event.event_type == MouseEventType::Motion;

  if (mouse_selection_pane_) {
    if (release && event.left) return EndSelection{pos};
    if (motion && event.left) return UpdateSelection{pos};
    return NoAction{};
  }
  if (floating_panes_->is_dragging()) {
    if (release && event.left) return StopMovingFloatingPane{pos};
    if (motion && event.left) return ContinueMovingFloatingPane{pos};
    return NoAction{};
  }
  if (event.alt) {
    if (event.left && p && press) {
      return event.shift ? MouseAction{HighlightOpenExternal{*p, pos}} : GroupToggle{*p, pos};
    }
    if (event.left && p && motion) return GroupAdd{*p};
    return event.right ? MouseAction{Ungroup{}} : NoAction{};
  }
  if (event.wheel_up || event.wheel_down) {
    if (!p || event.ctrl) return NoAction{};  // resizing with the wheel is not offered
    if (event.wheel_up) return ScrollUp{*p, WHEEL_LINES, pos};
    return ScrollDown{*p, WHEEL_LINES, pos};
  }
  if (event.ctrl && event.left && press) {
    if (event.shift && p) return HighlightOpenExternal{*p, pos};
    if (p && on_frame && intercepts) return FrameIntercepted{*p};
    return NoAction{};
  }
  auto no_left = [&]() -> MouseAction {
    if (event.right) return over_active ? MouseAction{SendToTerminal{*p, event}} : NoAction{};
    if (event.middle) {
      if (press && p && p->is_plugin()) return FocusPaneAndClickThrough{*p, pos, event};
      return over_active ? MouseAction{SendToTerminal{*p, event}} : NoAction{};
    }
    if (!motion) return NoAction{};
    if (!p) return UpdateHover{std::nullopt, std::nullopt};
    if (over_active) return SendToTerminal{*p, event};
    if (settings_.mouse.focus_follows_mouse) return FocusOnHover{*p, pos};
    return UpdateHover{*p, pos};
  };
  if (event.left && press && !event.ctrl) {
    if (!p) return NoAction{};
    if (on_frame && intercepts) return FrameIntercepted{*p};
    if (on_frame && (floating_panes_->show_panes || selectable_pinned == p)) return StartMovingFloatingPane{pos};
    if (over_active) return takes_clicks ? MouseAction{SendToTerminal{*active, event}} : StartSelection{*active, pos};
    if (!floating_panes_->show_panes) {
      if (selectable_pinned) return ShowFloatingPanesAndFocus{*selectable_pinned};
      if (any_pinned) return NoAction{};
    }
    if (p->is_plugin()) return FocusPaneAndClickThrough{*p, pos, event};
    if (settings_.mouse.mouse_click_through && !settings_.mouse.focus_follows_mouse) {
      return FocusPaneAndClickThrough{*p, pos, event};
    }
    return FocusPane{*p, pos};
  }
  if (event.left && (release || motion)) {
    if (event.right || event.middle) return no_left();
    return over_active && takes_clicks ? MouseAction{SendToTerminal{*p, event}} : NoAction{};
  }
  return no_left();
}

// --------------------------------------------------------- carrying it out

Result<MouseEffect> Tab::handle_mouse_event(const MouseEvent& event, ClientId client) {
  const MouseAction action = choose_mouse_action(event, client);
  const auto* send = std::get_if<mouse_action::SendToTerminal>(&action);
  const bool keeps_mark = std::holds_alternative<mouse_action::UpdateHover>(action) ||
                          (send && send->event.event_type == MouseEventType::Motion);
  if (!keeps_mark) hover_mark_by_client_.erase(client);
  auto effect = execute_mouse_action(action, client);
  if (!effect) {
    return Err(context(std::move(effect.error()),
                       "failed to execute mouse action " + mouse_action_name(action) + " for client " +
                           std::to_string(client)));
  }
  return effect;
}

Result<MouseEffect> Tab::execute_mouse_action(const MouseAction& action, ClientId client) {
  using namespace mouse_action;
  auto highlight = [&](PaneId id, const Position& pos, bool open_external) -> bool {
    Pane* pane = get_pane_with_id(id);
    if (!pane) return false;
    auto hit = pane->plugin_highlight_at(pane->relative_position(pos));
    if (!hit) return false;
    plugin_instr::HighlightClicked clicked;
    clicked.plugin_id = hit->plugin_id;
    clicked.client_id = client;
    clicked.pane_id = id;
    clicked.pattern = hit->pattern;
    clicked.matched_string = hit->matched_text;
    if (open_external) clicked.context["hy_open_external"] = "true";
    (void)senders_.send_to_plugin(PluginInstruction(std::move(clicked)));
    return true;
  };
  return std::visit(
      [&](const auto& a) -> Result<MouseEffect> {
        using A = std::decay_t<decltype(a)>;
        MouseEffect effect;
        if constexpr (std::is_same_v<A, GroupToggle>) {
          if (!highlight(a.pane_id, a.position, false)) effect.group_toggle = a.pane_id;
          effect.state_changed = true;
        } else if constexpr (std::is_same_v<A, GroupAdd>) {
          effect.group_add = a.pane_id;
          effect.state_changed = true;
        } else if constexpr (std::is_same_v<A, Ungroup>) {
          effect.ungroup = true;
          effect.state_changed = true;
        } else if constexpr (std::is_same_v<A, HighlightOpenExternal>) {
          (void)highlight(a.pane_id, a.position, true);
        } else if constexpr (std::is_same_v<A, FocusPane>) {
          return execute_focus_pane(a.position, client);
        } else if constexpr (std::is_same_v<A, FocusPaneAndClickThrough>) {
          return execute_focus_pane_and_click_through(a.pane_id, a.position, a.event, client);
        } else if constexpr (std::is_same_v<A, ShowFloatingPanesAndFocus>) {
          activate_floating_pane_only(a.pane_id);
          floating_panes_->focus_pane(a.pane_id, client);
          effect.state_changed = true;
        } else if constexpr (std::is_same_v<A, StartSelection>) {
          Pane* pane = get_pane_with_id(a.pane_id);
          if (!pane) return Err(Error::msg("Failed to find pane " + a.pane_id.debug()));
          pane->start_selection(pane->relative_position(a.position), client);
          if (pane->supports_mouse_selection()) mouse_selection_pane_ = a.pane_id;
          effect.skip_input_notification = true;
        } else if constexpr (std::is_same_v<A, UpdateSelection>) {
          Pane* pane = mouse_selection_pane_ ? get_pane_with_id(*mouse_selection_pane_) : nullptr;
          if (pane) {
            Position r = pane->relative_position(a.position);
            const auto last_display_line =
                static_cast<Line>(cells_.display_area->rows ? cells_.display_area->rows - 1 : 0);
            const auto content_rows = static_cast<Line>(pane->get_content_rows());
            if (a.position.line <= 0 && r.line == 0) {
              r.line = -1;  // dragged past the top: keep scrolling up
            } else if (a.position.line >= last_display_line && r.line == content_rows - 1) {
              r.line = content_rows;
            }
            pane->update_selection(r, client);
          }
        } else if constexpr (std::is_same_v<A, EndSelection>) {
          return execute_end_selection(a.position, client);
        } else if constexpr (std::is_same_v<A, StartMovingFloatingPane> || std::is_same_v<A, ContinueMovingFloatingPane>) {
          const bool moved = floating_panes_->move_pane_with_mouse(a.position);
          if (moved) {
            is_floating_damaged = true;
            redraw_both_layers();
          }
          effect.state_changed = moved;
        } else if constexpr (std::is_same_v<A, StopMovingFloatingPane>) {
          return execute_stop_moving_floating_pane(a.position, client);
        } else if constexpr (std::is_same_v<A, ScrollUp>) {
          return handle_scrollwheel(a.position, a.lines, true, client);
        } else if constexpr (std::is_same_v<A, ScrollDown>) {
          return handle_scrollwheel(a.position, a.lines, false, client);
        } else if constexpr (std::is_same_v<A, UpdateHover>) {
          return execute_update_hover(a.pane_id, a.position, client);
        } else if constexpr (std::is_same_v<A, FocusOnHover>) {
          return execute_focus_on_hover(a.pane_id, a.position, client);
        } else if constexpr (std::is_same_v<A, SendToTerminal>) {
          return send_to_terminal(a.pane_id, a.event, client);
        } else if constexpr (std::is_same_v<A, FrameIntercepted>) {
          redraw_both_layers();
          effect.state_changed = true;
        }
        return effect;
      },
      action);
}

}  // namespace korrin::tab

namespace korrin::tab {

Result<MouseEffect> Tab::execute_focus_pane(const Position& position, ClientId client) {
  clear_hover_for_client(client);
  const auto before = get_active_pane_id(client);
  if (!before) return Err(Error::msg("Failed to find active pane"));
  if (auto r = focus_pane_at(position, client); !r) return Err(context(std::move(r.error()), "failed to focus pane"));
  if (auto unselectable = unselectable_pane_at_position(position)) {
    Pane* pane = get_pane_with_id(*unselectable);
    pane->start_selection(pane->relative_position(position), client);
  } else if (Pane* active = get_active_pane(client); active && active->pid().is_plugin() && active->contains(position)) {
    active->start_selection(active->relative_position(position), client);
  }
  bool dragging = false;
  if (floating_panes_->show_panes) dragging = floating_panes_->move_pane_with_mouse(position);
  const auto after = get_active_pane_id(client);
  if (!after) return Err(Error::msg("Failed to find active pane"));
  MouseEffect effect;
  effect.state_changed = after != before || dragging;
  return effect;
}

Result<MouseEffect> Tab::execute_focus_pane_and_click_through(PaneId id, const Position& position,
                                                              const MouseEvent& event, ClientId client) {
  clear_hover_for_client(client);
  auto click_into = [&](Pane& pane) {
    const Position r = pane.relative_position(position);
    if (event.middle) {
      pane.click_middle_through(r, client);
    } else {
      pane.start_selection(r, client);
    }
  };
  if (Pane* target = get_pane_with_id(id); target && id.is_plugin() && !target->selectable()) {
    click_into(*target);
    return MouseEffect{};
  }
  const std::string ctx = "failed to focus pane and click through";
  if (auto r = focus_pane_at(position, client); !r) return Err(context(std::move(r.error()), ctx));
  if (auto unselectable = unselectable_pane_at_position(position)) click_into(*get_pane_with_id(*unselectable));
  const auto active = get_active_pane_id(client);
  if (!active) return Err(Error::msg("Failed to find active pane"));
  Pane* pane = get_pane_with_id(*active);
  if (!pane) return Err(Error::msg("Failed to find pane " + active->debug()));
  if (pane->terminal_emulator_wants_mouse()) {
    MouseEvent relative = event;
    relative.position = pane->relative_position(position);
    if (auto report = pane->mouse_event(relative, client); report && !pane->position_is_on_frame(position)) {
      if (auto w = write_to_active_terminal(std::nullopt, *report, false, client); !w) {
        return Err(context(std::move(w.error()), ctx));
      }
    }
  } else if (event.middle) {
    pane->click_middle_through(pane->relative_position(position), client);
  } else {
    pane->start_selection(pane->relative_position(position), client);
    if (pane->supports_mouse_selection()) mouse_selection_pane_ = *active;
  }
  MouseEffect effect;
  effect.state_changed = true;
  return effect;
}

Result<MouseEffect> Tab::execute_end_selection(const Position& position, ClientId client) {
  MouseEffect effect;
  if (!mouse_selection_pane_) return effect;
  Pane* pane = get_pane_with_id(*mouse_selection_pane_);
  if (!pane) {
    mouse_selection_pane_.reset();
    return effect;
  }
  const Position r = pane->relative_position(position);
  Position clamped{std::min<Line>(std::max<Line>(r.line, 0), static_cast<Line>(pane->get_content_rows())),
                   std::min(r.column, pane->get_content_columns())};
  const std::string ctx = "failed to end selection";
  if (auto report = pane->mouse_left_click_release(clamped)) {
    auto w = write_to_active_terminal(std::nullopt, *report, false, client);
    if (!w) {
      mouse_selection_pane_.reset();
      return Err(context(std::move(w.error()), ctx));
    }
  } else {
    pane->end_selection(r, client);
    if (pane->supports_mouse_selection() && settings_.copy_on_select) {
      if (auto text = pane->get_selected_text(client)) {
        if (auto c = write_selection_to_clipboard(*text); !c) {
          mouse_selection_pane_.reset();
          return Err(context(std::move(c.error()), ctx));
        }
        effect.skip_input_notification = true;
      }
    }
  }
  mouse_selection_pane_.reset();
  return effect;
}

Result<MouseEffect> Tab::execute_stop_moving_floating_pane(const Position& position, ClientId client) {
  auto start = floating_panes_->drag_start();
  if (!start) return MouseEffect{};
  if (*start == position) {
    floating_panes_->stop_drag();
    floating_panes_->set_force_render();
    const auto active = get_active_pane_id(client);
    if (!active) return Err(Error::msg("Failed to find active pane"));
    const auto under = get_pane_at(position);
    if (!under) return Err(Error::msg("Failed to find pane at position"));
    if (*under != *active) {
      if (auto r = focus_pane_at(position, client); !r) {
        return Err(context(std::move(r.error()), "failed to stop moving floating pane"));
      }
    }
    return MouseEffect{};
  }
  floating_panes_->move_pane_to_position(position);
  floating_panes_->stop_drag();
  floating_panes_->set_force_render();
  return MouseEffect{};
}

Result<MouseEffect> Tab::handle_scrollwheel(const Position& position, std::size_t lines, bool up, ClientId client) {
  const std::string ctx = std::string("failed to handle scrollwheel ") + (up ? "up" : "down") + " at position " +
                          position_debug(position) + " for client " + std::to_string(client);
  const auto id = get_pane_at(position);
  Pane* pane = id ? get_pane_with_id(*id) : nullptr;
  if (!pane) return MouseEffect{};
  const Position r = pane->relative_position(position);
  auto write = [&](const std::string& bytes) -> Status {
    auto w = write_to_pane_id(std::nullopt, bytes, false, *id, client);
    if (!w) return Err(context(std::move(w.error()), ctx));
    return Ok();
  };
  if (auto report = up ? pane->mouse_scroll_up(r) : pane->mouse_scroll_down(r)) {
    if (auto w = write(*report); !w) return Err(std::move(w.error()));
  } else if (pane->is_alternate_mode_active()) {
    for (std::size_t i = 0; i < lines; ++i) {
      if (auto w = write(up ? "\x1b[A" : "\x1b[B"); !w) return Err(std::move(w.error()));
    }
  } else if (up) {
    pane->scroll_up(lines, client);
  } else {
    pane->scroll_down(lines, client);
    if (!pane->is_scrolled() && !id->is_plugin()) {
      if (auto r2 = process_pending_vte_events(id->id); !r2) {
        return Err(context(context(std::move(r2.error()), "failed to handle scrollwheel down in pane " + id->debug() +
                                                              " at " + position_debug(position)),
                           ctx));
      }
    }
  }
  return MouseEffect{};
}

MouseEffect Tab::execute_update_hover(std::optional<PaneId> pane, std::optional<Position> position, ClientId client) {
  MouseEffect effect;
  effect.skip_input_notification = true;
  std::optional<PaneId> old;
  if (auto it = hover_pane_by_client_.find(client); it != hover_pane_by_client_.end()) old = it->second;
  Pane* hovered = pane ? get_pane_with_id(*pane) : nullptr;
  if (hovered) {
    const auto& m = settings_.mouse;
    if (m.advanced_mouse_actions) {
      if (m.mouse_hover_effects && hovered->selectable()) {
        hover_pane_by_client_[client] = *pane;
      } else {
        hover_pane_by_client_.erase(client);
      }
    } else if (!m.mouse_hover_effects) {
      hover_pane_by_client_.erase(client);
    }
  } else {
    hover_pane_by_client_.erase(client);
  }
  bool changed = false;
  if (old && old != pane) changed = clear_hover_of_pane(*old) || changed;
  const auto active = get_active_pane_id(client);
  if (active && pane != active && old != active) changed = clear_hover_of_pane(*active) || changed;
  if (hovered && position && pane != active) (void)hovered->mouse_event(plain_motion_at(hovered->relative_position(*position)), client);
  if (hover_mark_by_client_.erase(client)) changed = true;
  effect.state_changed = changed;
  return effect;
}

Result<MouseEffect> Tab::execute_focus_on_hover(PaneId id, const Position& position, ClientId client) {
  Pane* pane = get_pane_with_id(id);
  const bool floating = floating_panes_->get_pane(id) != nullptr;
  const bool collapsed = pane && !floating && pane->position_and_size().rows.constraint.is_fixed() &&
                         pane->position_and_size().stacked.has_value();
  if (pane && pane->selectable() && (floating || !floating_panes_->show_panes) && !collapsed &&
      get_active_pane_id(client) != id) {
    if (auto r = focus_pane_at(position, client); !r) {
      return Err(context(std::move(r.error()), "failed to focus pane on hover for client " + std::to_string(client)));
    }
    clear_hover_for_client(client);
    MouseEffect effect;
    effect.state_changed = true;
    return effect;
  }
  return execute_update_hover(id, position, client);
}

Result<MouseEffect> Tab::send_to_terminal(PaneId id, const MouseEvent& event, ClientId client) {
  const auto active = get_active_pane_id(client);
  if (!active) return Err(Error::msg("Failed to find active pane"));
  if (id != *active) return MouseEffect{};
  Pane* pane = get_pane_with_id(id);
  if (!pane) return Err(Error::msg("Failed to find pane " + id.debug()));
  const std::string ctx = "failed to send to terminal for pane " + id.debug();
  MouseEvent relative = event;
  relative.position = pane->relative_position(event.position);
  if (auto report = pane->mouse_event(relative, client); report && !pane->position_is_on_frame(event.position)) {
    if (auto w = write_to_active_terminal(std::nullopt, *report, false, client); !w) {
      return Err(context(std::move(w.error()), ctx));
    }
  }
  bool changed = clear_hover_for_client(client);
  if (event.event_type == MouseEventType::Motion && !pane->terminal_emulator_wants_mouse()) {
    changed = pane->set_hover_position(relative.position) || changed;
  }
  if (settings_.mouse.mouse_hover_effects) {
    mouse_report_time_by_client_[client] = std::chrono::steady_clock::now();
    auto [it, inserted] = hover_mark_by_client_.try_emplace(client, true);
    if (inserted || !it->second) changed = true;
    it->second = true;
    auto sent = senders_.send_to_background_jobs(
        background_jobs::BackgroundJob(background_jobs::job::ClearHelpText{client}));
    if (!sent) return Err(context(std::move(sent.error()), ctx));
  }
  MouseEffect effect;
  effect.state_changed = changed;
  return effect;
}

}  // namespace korrin::tab
