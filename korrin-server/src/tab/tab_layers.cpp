// The two layers of a tab seen together: showing and hiding the floating
// layer, placing panes in it, moving focus, panes and sizes in whichever
// layer the user sees, and the toggles between the layers.
#include <spdlog/spdlog.h>

#include "background_job.hpp"
#include "errors.hpp"
#include "input/utf8_check.hpp"
#include "pty_instruction.hpp"
#include "shared.hpp"
#include "tab/tab.hpp"

namespace korrin::tab {

namespace {

Error context(Error e, const std::string& text) { return std::move(e).context(text); }

}  // namespace

// ------------------------------------------------------------ visibility

void Tab::redraw_both_layers() {
  should_clear_display_before_rendering = true;
  tiled_panes_->set_force_render();
  floating_panes_->set_force_render();
}

void Tab::show_floating_panes() {
  auto& floating = *floating_panes_;
  floating.dormant.clear();
  floating.window_title.reset();
  floating.show_panes = true;
  for (const auto& [client, pane] : floating.active_panes.iter()) floating.active_panes.focus_pane(pane, floating.panes());
  for (const auto& [client, pane] : tiled_panes_->active_panes.iter())
    tiled_panes_->active_panes.unfocus_pane(pane, tiled_panes_->panes());
  redraw_both_layers();
}

void Tab::hide_floating_panes() {
  auto& floating = *floating_panes_;
  floating.dormant.clear();
  floating.window_title.reset();
  floating.show_panes = false;
  for (const auto& [client, pane] : floating.active_panes.iter())
    floating.active_panes.unfocus_pane(pane, floating.panes());
  for (const auto& [client, pane] : tiled_panes_->active_panes.iter())
    tiled_panes_->active_panes.focus_pane(pane, tiled_panes_->panes());
  redraw_both_layers();
}

void Tab::activate_floating_pane_only(PaneId id) {
  floating_panes_->activate_only(id);
  for (const auto& [client, pane] : tiled_panes_->active_panes.iter())
    tiled_panes_->active_panes.unfocus_pane(pane, tiled_panes_->panes());
  redraw_both_layers();
}

// ------------------------------------------------------- adding floating

Status Tab::add_floating_pane(PanePtr pane, PaneId pid, std::optional<FloatingPaneCoordinates> coordinates,
                              bool should_focus) {
  if (auto room = floating_panes_->find_room_for_new_pane()) {
    PaneGeom geom = *room;
    if (coordinates) {
      if (coordinates->pinned) pane->set_pinned(*coordinates->pinned);
      geom.adjust_coordinates(*coordinates, *cells_.viewport);
      is_floating_damaged = true;
    }
    pane->set_active_at(panes::PaneClock::now());
    pane->set_geom(geom);
    if (!coordinates || !coordinates->borderless.value_or(false)) {
      pane->set_content_offset(panes::ContentOffset::framed());
      pane->render_full_viewport();
    } else {
      pane->set_content_offset(panes::ContentOffset{});
      pane->set_borderless(true);
    }
    if (auto told = tell_pane_size(*pane); !told) return Err(context(std::move(told.error()), "failed to add floating pane"));
    floating_panes_->add_pane(pid, std::move(pane));
    if (should_focus) floating_panes_->focus_pane_for_all_clients(pid);
  }
  // Relayouts through swap layouts come with the swap-layout machinery; the
  // mark still records that the floating arrangement is the default one.
  if (settings_.auto_layout && !is_floating_damaged) is_floating_damaged = true;
  return Ok();
}

// ------------------------------------------------------------------ focus

Result<bool> Tab::move_focus(ClientId client, Direction direction) {
  if (floating_panes_->show_panes) {
    std::set<ClientId> connected = *cells_.connected_clients;
    return floating_panes_->move_focus(client, connected, direction);
  }
  if (!has_selectable_panes()) return false;
  auto tiled_move = [&]() {
    switch (direction) {
      case Direction::Left:
        return tiled_panes_->move_focus_left(client);
      case Direction::Right:
        return tiled_panes_->move_focus_right(client);
      case Direction::Up:
        return tiled_panes_->move_focus_up(client);
      case Direction::Down:
        return tiled_panes_->move_focus_down(client);
    }
    return false;
  };
  if (tiled_panes_->fullscreen_is_active().has_value()) {
    tiled_panes_->unset_fullscreen();
    const bool moved = tiled_move();
    if (auto active = tiled_panes_->get_active_pane_id(client)) tiled_panes_->toggle_pane_fullscreen(*active);
    return moved;
  }
  return tiled_move();
}

Result<bool> Tab::move_focus_with_context(ClientId client, Direction direction, const char* word) {
  auto r = move_focus(client, direction);
  if (!r) {
    return Err(context(std::move(r.error()),
                       std::string("failed to move focus ") + word + " for client " + std::to_string(client)));
  }
  return r;
}

Result<bool> Tab::move_focus_left(ClientId client) { return move_focus_with_context(client, Direction::Left, "left"); }
Result<bool> Tab::move_focus_right(ClientId client) {
  return move_focus_with_context(client, Direction::Right, "right");
}
Result<bool> Tab::move_focus_up(ClientId client) { return move_focus_with_context(client, Direction::Up, "up"); }
Result<bool> Tab::move_focus_down(ClientId client) { return move_focus_with_context(client, Direction::Down, "down"); }

void Tab::focus_next_pane(ClientId client) {
  if (!has_selectable_panes() || tiled_panes_->fullscreen_is_active().has_value()) return;
  tiled_panes_->focus_next_pane(client);
}

void Tab::focus_previous_pane(ClientId client) {
  if (!has_selectable_panes() || tiled_panes_->fullscreen_is_active().has_value()) return;
  tiled_panes_->focus_previous_pane(client);
}

// ----------------------------------------------------------------- moving

void Tab::swap_active_pane(ClientId client, bool backwards) {
  if (!has_selectable_panes() || tiled_panes_->fullscreen_is_active().has_value()) return;
  if (!floating_panes_->show_panes) {
    tiled_panes_->move_active_pane(backwards, client);
  } else if (auto active = floating_panes_->active_panes.get(client)) {
    floating_panes_->move_pane(backwards, *active);
  }
}

void Tab::move_active_pane(ClientId client) { swap_active_pane(client, false); }
void Tab::move_active_pane_backwards(ClientId client) { swap_active_pane(client, true); }

namespace {

// Both layers name their four moves alike.
template <class Layer>
void move_in_layer(Layer& layer, PaneId id, Direction d) {
  switch (d) {
    case Direction::Left:
      return layer.move_pane_left(id);
    case Direction::Right:
      return layer.move_pane_right(id);
    case Direction::Up:
      return layer.move_pane_up(id);
    case Direction::Down:
      return layer.move_pane_down(id);
  }
}

}  // namespace

void Tab::move_active_pane_in(ClientId client, Direction direction) {
  if (floating_panes_->show_panes) {
    if (auto active = floating_panes_->active_panes.get(client)) move_in_layer(*floating_panes_, *active, direction);
    is_floating_damaged = true;
    redraw_both_layers();
    return;
  }
  if (!has_selectable_panes() || tiled_panes_->fullscreen_is_active().has_value()) return;
  if (auto active = tiled_panes_->get_active_pane_id(client)) move_in_layer(*tiled_panes_, *active, direction);
}

void Tab::move_pane_in(PaneId id, Direction direction) {
  if (floating_panes_->show_panes) {
    move_in_layer(*floating_panes_, id, direction);
    is_floating_damaged = true;
    redraw_both_layers();
    return;
  }
  if (!has_selectable_panes() || tiled_panes_->fullscreen_is_active().has_value()) return;
  move_in_layer(*tiled_panes_, id, direction);
}

void Tab::move_active_pane_up(ClientId client) { move_active_pane_in(client, Direction::Up); }
void Tab::move_active_pane_down(ClientId client) { move_active_pane_in(client, Direction::Down); }
void Tab::move_active_pane_left(ClientId client) { move_active_pane_in(client, Direction::Left); }
void Tab::move_active_pane_right(ClientId client) { move_active_pane_in(client, Direction::Right); }
void Tab::move_pane_left(PaneId id) { move_pane_in(id, Direction::Left); }
void Tab::move_pane_right(PaneId id) { move_pane_in(id, Direction::Right); }
void Tab::move_pane_up(PaneId id) { move_pane_in(id, Direction::Up); }
void Tab::move_pane_down(PaneId id) { move_pane_in(id, Direction::Down); }

// --------------------------------------------------------------- resizing

Status Tab::handle_fixed_pane_error(Error error) {
  const auto* korrin = error.root_as<KorrinError>();
  const auto* fixed = korrin ? std::get_if<KorrinError::CantResizeFixedPanes>(&korrin->kind) : nullptr;
  if (!fixed) {
    spdlog::error("{}", error.debug());
    return Ok();
  }
  auto sent = senders_.send_to_background_jobs(
      background_jobs::BackgroundJob(background_jobs::job::DisplayPaneError{fixed->pane_ids, "FIXED!"}));
  if (!sent) return Err(context(std::move(sent.error()), "unable to resize pane"));
  return Ok();
}

Status Tab::resize(ClientId client, const ResizeStrategy& strategy) {
  if (floating_panes_->show_panes) {
    auto active = floating_panes_->active_panes.get(client);
    if (!active) return Ok();
    if (auto r = floating_panes_->resize_pane_with_id(strategy, *active); !r)
      return Err(context(std::move(r.error()), "unable to resize pane"));
    is_floating_damaged = true;
    redraw_both_layers();
    return Ok();
  }
  if (auto active = tiled_panes_->get_active_pane_id(client)) {
    if (!strategy.direction && *cells_.stacked_resize) {
      auto r = tiled_panes_->stacked_resize_pane_with_id(*active, strategy, std::nullopt);
      if (!r) return handle_fixed_pane_error(std::move(r.error()));
      tiled_panes_->set_pane_frames(tiled_panes_->draw_pane_frames());
    } else {
      auto r = tiled_panes_->resize_pane_with_id(strategy, *active, std::nullopt);
      if (!r) return handle_fixed_pane_error(std::move(r.error()));
    }
  }
  is_tiled_damaged = true;
  return Ok();
}

Status Tab::resize_pane_with_id(const ResizeStrategy& strategy, PaneId id) {
  if (floating_panes_->get_pane(id)) {
    if (auto r = floating_panes_->resize_pane_with_id(strategy, id); !r)
      return Err(context(std::move(r.error()), "unable to resize pane"));
    is_floating_damaged = true;
    is_tiled_damaged = true;
    redraw_both_layers();
    return Ok();
  }
  if (tiled_panes_->get_pane(id)) {
    auto r = tiled_panes_->resize_pane_with_id(strategy, id, std::nullopt);
    if (!r) return handle_fixed_pane_error(std::move(r.error()));
    return Ok();
  }
  for (const auto& [key, entry] : suppressed_panes_) {
    if (entry.second->pid() == id) {
      spdlog::error("Cannot resize suppressed panes");
      return Ok();
    }
  }
  return Ok();
}

// ----------------------------------------------------------- focus by id

Status Tab::focus_pane_with_id(PaneId id, bool should_float_if_hidden, bool should_be_in_place_if_hidden,
                               ClientId client) {
  if (tiled_panes_->get_pane(id)) {
    tiled_panes_->focus_pane(id, client);
    if (Pane* p = tiled_panes_->get_pane(id)) p->set_active_at(panes::PaneClock::now());
    hide_floating_panes();
    return Ok();
  }
  if (floating_panes_->get_pane(id)) {
    activate_floating_pane_only(id);
    floating_panes_->focus_pane(id, client);
    return Ok();
  }
  auto it = std::find_if(suppressed_panes_.begin(), suppressed_panes_.end(),
                         [&](const auto& entry) { return entry.second.second->pid() == id; });
  if (it == suppressed_panes_.end()) return Ok();
  PanePtr pane = std::move(it->second.second);
  suppressed_panes_.erase(it);
  pane->set_selectable(true);
  if (should_float_if_hidden) {
    activate_floating_pane_only(id);
    return add_floating_pane(std::move(pane), id, std::nullopt, true);
  }
  if (!should_be_in_place_if_hidden) {
    hide_floating_panes();
    return add_tiled_pane(std::move(pane), id, client);
  }
  PanePtr replaced;
  if (floating_panes_->show_panes) {
    auto r = floating_panes_->replace_active_pane(std::move(pane), client);
    if (r) replaced = std::move(*r);
  } else {
    replaced = tiled_panes_->replace_active_pane(std::move(pane), client);
  }
  if (!replaced) {
    spdlog::error("Could not find pane to replace, aborting.");
    return Ok();
  }
  suppressed_panes_[id] = {false, std::move(replaced)};
  return Ok();
}

// ------------------------------------------------------- layer toggles

Status Tab::toggle_floating_panes(std::optional<ClientId> client, std::optional<TerminalAction> default_shell,
                                  std::optional<NotificationEnd> completion) {
  if (floating_panes_->show_panes) {
    hide_floating_panes();
    return Ok();
  }
  show_floating_panes();
  if (auto last = floating_panes_->last_selectable_floating_pane_id()) {
    if (!client) {
      floating_panes_->focus_pane_for_all_clients(*last);
    } else if (!floating_panes_->active_panes.get(*client)) {
      floating_panes_->focus_pane(*last, *client);
    }
  } else {
    pty_instr::SpawnTerminal spawn{std::move(default_shell),
                                   std::nullopt,
                                   NewPanePlacement{NewPanePlacement::Floating{}},
                                   false,
                                   client ? ClientTabIndexOrPaneId::client(*client) : ClientTabIndexOrPaneId::tab(id),
                                   std::move(completion),
                                   false};
    auto sent = senders_.send_to_pty(PtyInstruction(std::move(spawn)));
    if (!sent) return Err(context(std::move(sent.error()), "failed to open a floating pane for client"));
  }
  redraw_both_layers();
  return Ok();
}

Status Tab::toggle_pane_embed_or_floating(ClientId client) {
  if (tiled_panes_->fullscreen_is_active().has_value()) tiled_panes_->unset_fullscreen();
  if (floating_panes_->show_panes) {
    auto active = floating_panes_->active_panes.get(client);
    if (!active || !tiled_panes_->has_room_for_new_pane()) return Ok();
    auto pane = extract_pane(*active, true);
    if (!pane) {
      return Err(Error::msg("failed to find floating pane (ID: " + active->debug() + ") to embed for client " +
                            std::to_string(client))
                     .context("failed to toggle embedded/floating pane for client " + std::to_string(client)));
    }
    hide_floating_panes();
    return add_tiled_pane(std::move(*pane), *active, client);
  }
  auto active = tiled_panes_->get_active_pane_id(client);
  if (!active || get_selectable_tiled_panes_count() <= 1) return Ok();
  auto pane = extract_pane(*active, true);
  if (!pane) return Ok();
  activate_floating_pane_only(*active);
  return add_floating_pane(std::move(*pane), *active, std::nullopt, true);
}

Status Tab::toggle_pane_embed_or_floating_for_pane_id(PaneId id, std::optional<ClientId> client) {
  if (tiled_panes_->fullscreen_is_active().has_value()) tiled_panes_->unset_fullscreen();
  if (floating_panes_->get_pane(id)) {
    if (!tiled_panes_->has_room_for_new_pane()) return Ok();
    auto pane = extract_pane(id, true);
    if (!pane) {
      return Err(Error::msg("failed to find floating pane (ID: " + id.debug() + ") to embed")
                     .context("failed to toggle embedded/floating pane for pane_id " + id.debug()));
    }
    return add_tiled_pane(std::move(*pane), id, client);
  }
  if (tiled_panes_->get_pane(id)) {
    if (get_selectable_tiled_panes_count() <= 1) {
      spdlog::error("Cannot float the last tiled pane...");
      return Ok();
    }
    auto pane = extract_pane(id, true);
    if (!pane) return Ok();
    return add_floating_pane(std::move(*pane), id, std::nullopt, true);
  }
  return Ok();
}

void Tab::toggle_active_pane_fullscreen(ClientId client) {
  if (floating_panes_->show_panes) return;
  if (auto active = tiled_panes_->get_active_pane_id(client)) tiled_panes_->toggle_pane_fullscreen(*active);
}

void Tab::toggle_pane_fullscreen(PaneId id) {
  if (tiled_panes_->get_pane(id)) {
    tiled_panes_->toggle_pane_fullscreen(id);
    return;
  }
  spdlog::error("No tiled pane with id: {} found", id.debug());
}

// -------------------------------------------------------- pane attributes

void Tab::set_pane_selectable(PaneId id, bool selectable) {
  if (is_pending) {
    pending_instructions.emplace_back(buffered::MarkSelectable{id, selectable});
    return;
  }
  if (Pane* p = tiled_panes_->get_pane(id)) {
    p->set_selectable(selectable);
    if (!selectable) tiled_panes_->move_clients_out_of_pane(id);
  } else if (Pane* f = floating_panes_->get_pane(id)) {
    f->set_selectable(selectable);
    if (!selectable) {
      floating_panes_->move_clients_out_of_pane(id);
      if (!floating_panes_->has_selectable_panes()) hide_floating_panes();
    }
  }
}

Status Tab::update_active_pane_name(std::string bytes, ClientId client) {
  const std::string ctx =
      "failed to update name of active pane to '" + bytes + "' for client " + std::to_string(client);
  if (!is_valid_utf8(bytes)) return Err(Error::msg("invalid utf-8 in the pane name").context(ctx));
  Pane* pane = get_active_pane(client);
  if (!pane) return Err(Error::msg("no active pane found for client " + std::to_string(client)));
  const bool erase = bytes.size() == 1 && (bytes[0] == 8 || bytes[0] == 127);
  pane->update_name(erase ? bytes : clean_string_from_control_and_linebreak(bytes));
  return Ok();
}

Status Tab::undo_active_rename_pane(ClientId client) {
  auto active = get_active_pane_id(client);
  if (!active || active->is_plugin()) return Ok();
  Pane* pane = floating_panes_->show_panes ? floating_panes_->get_pane(*active) : tiled_panes_->get_pane(*active);
  if (!pane) return Err(Error::msg("failed to undo rename of active pane for client " + std::to_string(client)));
  pane->load_pane_name();
  return Ok();
}

namespace {

template <class F>
void with_pane_by_own_id(panes::TiledPanes& tiled, panes::FloatingPanes& floating,
                         std::map<PaneId, std::pair<bool, PanePtr>>& suppressed, PaneId id, F&& f) {
  if (Pane* p = tiled.get_pane(id)) return f(*p);
  if (Pane* p = floating.get_pane(id)) return f(*p);
  for (auto& [key, entry] : suppressed)
    if (entry.second->pid() == id) return f(*entry.second);
}

}  // namespace

void Tab::add_highlight_pane_frame_color_override(PaneId id, std::optional<std::string> text) {
  with_pane_by_own_id(*tiled_panes_, *floating_panes_, suppressed_panes_, id,
                      [&](Pane& p) { p.add_highlight_pane_frame_color_override(std::move(text)); });
}

void Tab::clear_pane_frame_color_override(PaneId id) {
  with_pane_by_own_id(*tiled_panes_, *floating_panes_, suppressed_panes_, id,
                      [](Pane& p) { p.clear_pane_frame_color_override(); });
}

}  // namespace korrin::tab

namespace korrin::tab {

void Tab::update_theme(const Styling& styling) {
  settings_.style.colors = styling;
  tiled_panes_->update_pane_themes(styling);
  floating_panes_->update_pane_themes(styling);
  for (auto& [key, entry] : suppressed_panes_) entry.second->update_theme(styling);
}

void Tab::set_theme_owns_pane_defaults(bool owns) {
  settings_.style.theme_owns_pane_defaults = owns;
  for (auto& [id, pane] : floating_panes_->panes()) pane->update_theme_owns_pane_defaults(owns);
  for (auto& [id, pane] : tiled_panes_->panes()) pane->update_theme_owns_pane_defaults(owns);
  for (auto& [key, entry] : suppressed_panes_) entry.second->update_theme_owns_pane_defaults(owns);
}

}  // namespace korrin::tab
