#include "panes/tiled_panes/tiled_panes.hpp"

#include <algorithm>
#include <cmath>

#include "log.hpp"
#include "panes/chrome_plugins.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"

namespace korrin::panes {

namespace {
constexpr const char* MODULE = "korrin_server::panes::tiled_panes";
constexpr const char* STACK_MODULE = "korrin_server::panes::tiled_panes::stacked_panes";
void log_error(const std::string& text, const char* module = MODULE) { log_at(LogLevel::Error, module, text); }

std::string debug_run(const std::optional<Run>& run) {
  if (!run) return "None";
  if (const auto* c = run->command()) return "Some(Command(" + c->display() + "))";
  if (const auto* p = run->plugin()) return "Some(Plugin(" + p->location_string() + "))";
  return "Some(..)";
}
}  // namespace

TiledPanes::TiledPanes(TabCells cells, ModeInfo default_mode_info, Style style, bool session_is_mirrored,
                       bool draw_pane_frames, std::shared_ptr<PaneMessages> messages)
    : active_panes(messages),
      session_is_mirrored(session_is_mirrored),
      cells_(std::move(cells)),
      default_mode_info_(std::move(default_mode_info)),
      style_(std::move(style)),
      draw_pane_frames_(draw_pane_frames),
      messages_(messages ? std::move(messages) : std::make_shared<NoPaneMessages>()) {}

TiledPaneGrid TiledPanes::grid() const {
  return TiledPaneGrid(panes_, panes_to_hide_, *cells_.display_area, *cells_.viewport);
}

Pane* TiledPanes::get_pane(PaneId id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : it->second.get();
}

void TiledPanes::insert(PaneId id, std::unique_ptr<Pane> pane) { panes_.insert_or_assign(id, std::move(pane)); }

std::optional<std::size_t> TiledPanes::cell_aspect_ratio() const {
  const auto& size = *cells_.character_cell_size;
  if (!size || size->width == 0) return std::nullopt;
  double ratio = std::round(static_cast<double>(size->height) / static_cast<double>(size->width));
  return ratio <= 0 ? 0 : static_cast<std::size_t>(ratio);
}

void TiledPanes::send_size(Pane& pane) {
  if (!resize_effects_enabled) return;
  PaneId id = pane.pid();
  if (!id.is_plugin()) {
    ResizePty r;
    r.terminal_id = id.id;
    r.columns = static_cast<std::uint16_t>(pane.get_content_columns());
    r.rows = static_cast<std::uint16_t>(pane.get_content_rows());
    if (const auto& cell = *cells_.character_cell_size) {
      r.width_in_pixels = static_cast<std::uint16_t>(pane.get_content_columns() * cell->width);
      r.height_in_pixels = static_cast<std::uint16_t>(pane.get_content_rows() * cell->height);
    }
    auto sent = messages_->resize_pty(r);
    if (!sent) non_fatal(Status(Err(sent.error().context("Failed to send resize pty instruction"))));
  } else {
    std::uint32_t plugin_id = pane.plugin_runtime_id().value_or(id.id);
    auto sent = messages_->resize_plugin(plugin_id, pane.get_content_columns(), pane.get_content_rows());
    if (!sent) {
      non_fatal(Status(Err(sent.error().context("failed to resize plugin " + std::to_string(plugin_id)))));
    }
  }
}

void TiledPanes::refresh(PaneId id) {
  if (Pane* p = get_pane(id)) {
    p->set_should_render(true);
    p->render_full_viewport();
  }
}

void TiledPanes::stamp(PaneId id) {
  if (Pane* p = get_pane(id)) p->set_active_at(PaneClock::now());
}

// ---- the record and lookups

void TiledPanes::move_clients_between_panes(PaneId from, PaneId to) {
  for (const auto& [client, pane] : active_panes.iter()) {
    if (pane != from) continue;
    active_panes.remove(client, panes_);
    active_panes.insert(client, to, panes_);
  }
}

void TiledPanes::set_geom_for_pane_with_id(PaneId id, const PaneGeom& geom) {
  Pane* p = get_pane(id);
  if (!p) {
    log_error("Failed to find pane with id: " + id.debug());
    return;
  }
  p->set_geom(geom);
}

void TiledPanes::set_geom_for_pane_with_run(const std::optional<Run>& run, const PaneGeom& geom,
                                            std::optional<bool> borderless) {
  for (auto& [id, pane] : panes_) {
    if (pane->invoked_with() != run) continue;
    pane->set_geom(geom);
    if (borderless) {
      pane->set_borderless(*borderless);
      pane->set_content_offset(*borderless ? ContentOffset{} : ContentOffset::framed());
    } else if (draw_pane_frames_) {
      pane->set_content_offset(ContentOffset::framed());
    }
    return;
  }
  log_error("Failed to find pane with run: " + debug_run(run));
}

TiledPanesLayoutSnapshot TiledPanes::layout_snapshot() const {
  return TiledPanesLayoutSnapshot{tombstones_before_increase_, tombstones_before_decrease_, fullscreen_is_active_,
                                  active_panes,                panes_to_hide_,             resize_effects_enabled};
}

void TiledPanes::restore_layout_snapshot(TiledPanesLayoutSnapshot snapshot, OwnedPanes panes) {
  panes_ = std::move(panes);
  active_panes = std::move(snapshot.active_panes);
  panes_to_hide_ = std::move(snapshot.panes_to_hide);
  fullscreen_is_active_ = snapshot.fullscreen_is_active;
  tombstones_before_increase_ = std::move(snapshot.tombstones_before_increase);
  tombstones_before_decrease_ = std::move(snapshot.tombstones_before_decrease);
  resize_effects_enabled = snapshot.resize_effects_enabled;
  client_id_to_boundaries_.clear();
}

std::optional<PaneId> TiledPanes::first_selectable_pane_id() const {
  for (const auto& [id, pane] : panes_) {
    if (pane->selectable()) return id;
  }
  return std::nullopt;
}

std::optional<PaneId> TiledPanes::last_content_pane_id(ClientId client) const {
  auto last = active_panes.last_content(client);
  if (!last || panes_to_hide_.count(*last)) return std::nullopt;
  Pane* p = get_pane(*last);
  if (!p || !p->selectable() || is_parkable_chrome_plugin_run(p->invoked_with())) return std::nullopt;
  return last;
}

std::optional<PaneId> TiledPanes::get_plugin_pane_id(const RunPluginOrAlias& run) const {
  for (const auto& [id, pane] : panes_) {
    if (run.is_equivalent_to_run(pane->invoked_with())) return id;
  }
  return std::nullopt;
}

void TiledPanes::set_force_render() {
  for (auto& [id, pane] : panes_) {
    pane->set_should_render(true);
    pane->set_redraw_hint(true);
    pane->render_full_viewport();
  }
  client_id_to_boundaries_.clear();
}

void TiledPanes::update_pane_themes(const Styling& theme) {
  style_.colors = theme;
  for (auto& [id, pane] : panes_) pane->update_theme(theme);
}

void TiledPanes::update_pane_rounded_corners(bool on) {
  style_.rounded_corners = on;
  for (auto& [id, pane] : panes_) pane->update_rounded_corners(on);
}

void TiledPanes::update_pane_arrow_fonts(bool on) {
  for (auto& [id, pane] : panes_) pane->update_arrow_fonts(on);
}

// ---- stacks

std::vector<PaneGeom> TiledPanes::stack_panes(PaneId root, std::size_t count) {
  Pane* p = get_pane(root);
  if (!p || panes_to_hide_.count(root)) {
    log_error("Pane not found", STACK_MODULE);
    return {};
  }
  const PaneGeom r = p->position_and_size();
  const std::size_t id = StackedPanes::new_from_btreemap(panes_, panes_to_hide_).next_stack_id();
  std::vector<PaneGeom> out;
  for (std::size_t i = 0; i < count; ++i) {
    PaneGeom g = r;
    g.stacked = id;
    g.y = r.y + i;
    if (i + 1 < count) {
      g.rows = Dimension::fixed(1);
    } else {
      g.rows.inner = r.rows.inner > count - 1 ? r.rows.inner - (count - 1) : 0;
    }
    out.push_back(g);
  }
  return out;
}

std::optional<std::size_t> TiledPanes::room_left_in_stack_of_pane_id(PaneId id) {
  auto members = StackedPanes::new_from_btreemap(panes_, panes_to_hide_).positions_in_stack(id);
  if (!members) return std::nullopt;
  for (const auto& [mid, g] : *members) {
    if (g.rows.constraint.is_percent()) return g.rows.inner > 5 ? g.rows.inner - 5 : 0;
  }
  return std::nullopt;
}

std::vector<PaneId> TiledPanes::expand_pane_in_stack(PaneId id) {
  auto stacks = StackedPanes::new_from_btreemap(panes_, panes_to_hide_);
  auto members = stacks.expand_pane(id);
  if (!members) {
    log_error("Failed to expand pane in stack: " + members.error().debug());
    return {};
  }
  for (ClientId client : *cells_.connected_clients) {
    auto active = active_panes.get(client);
    if (active && std::find(members->begin(), members->end(), *active) != members->end()) {
      active_panes.insert(client, id, panes_);
      stamp(id);
    }
  }
  set_force_render();
  set_pane_frames(draw_pane_frames_);
  return *members;
}

void TiledPanes::add_pane_to_stack_of_pane_id(PaneId id, std::unique_ptr<Pane> pane, PaneId stack_under) {
  stack_pane_under(id, std::move(pane), stack_under, true);
}

void TiledPanes::add_pane_to_stack_of_active_pane(PaneId id, std::unique_ptr<Pane> pane, ClientId client) {
  auto active = active_panes.get(client);
  if (!active) {
    log_error("Could not find active pane id for client_id");
    return;
  }
  stack_pane_under(id, std::move(pane), *active, false);
}

void TiledPanes::stack_pane_under(PaneId id, std::unique_ptr<Pane> pane, PaneId under, bool log_stacking) {
  auto g = grid();
  auto geom = g.get_pane_geom(under);
  if (!geom || !geom->stacked) {
    auto made = g.make_pane_stacked(under);
    if (!made && log_stacking) log_error("Failed to make pane stacked: " + made.error().debug());
  }
  auto room = g.make_room_in_stack_of_pane_id_for_pane(under);
  if (!room) {
    log_error("Failed to add pane to stack: " + room.error().display());
    return;
  }
  pane->set_geom(*room);
  insert(id, std::move(pane));
  set_force_render();
}

void TiledPanes::focus_pane_for_all_clients_in_stack(PaneId id, std::size_t stack_id) {
  const auto clients = *cells_.connected_clients;
  std::vector<PaneId> members;
  for (const auto& [mid, pane] : panes_) {
    if (!panes_to_hide_.count(mid) && pane->current_geom().stacked == stack_id) members.push_back(mid);
  }
  Pane* p = get_pane(id);
  if (p && p->current_geom().stacked) {
    (void)StackedPanes::new_from_btreemap(panes_, panes_to_hide_).expand_pane(id);
  }
  for (ClientId client : clients) {
    auto active = active_panes.get(client);
    if (active && std::find(members.begin(), members.end(), *active) != members.end()) {
      active_panes.insert(client, id, panes_);
      stamp(id);
    }
  }
  set_force_render();
  set_pane_frames(draw_pane_frames_);
}

}  // namespace korrin::panes
