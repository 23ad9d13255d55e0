#include "panes/floating_panes/floating_panes.hpp"

#include <algorithm>

#include "log.hpp"
#include "panes/pane_set_helpers.hpp"

namespace korrin::panes {

namespace {
constexpr const char* MODULE = "korrin_server::panes::floating_panes";
}

bool default_is_panels_layer_pane(const Pane& pane) {
  if (!pane.selectable()) return false;
  const auto& run = pane.invoked_with();
  if (run && run->plugin()) {
    auto location = run->plugin()->location_string();
    return location == "about" || location == "korrin:about" || location == "hy-loom:about";
  }
  return true;
}

FloatingPanes::FloatingPanes(TabCells cells, ModeInfo default_mode_info, Style style, bool session_is_mirrored,
                             std::shared_ptr<PaneMessages> messages)
    : active_panes(messages),
      session_is_mirrored(session_is_mirrored),
      cells_(std::move(cells)),
      default_mode_info_(std::move(default_mode_info)),
      style_(std::move(style)),
      messages_(messages ? std::move(messages) : std::make_shared<NoPaneMessages>()) {}

FloatingPaneGrid FloatingPanes::grid() {
  return FloatingPaneGrid(panes_, desired_, *cells_.display_area, *cells_.viewport);
}

Pane* FloatingPanes::get_pane(PaneId id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : it->second.get();
}

bool FloatingPanes::held_on_top(const Pane& pane) const {
  if (!pane.position_and_size().is_pinned) return false;
  return !(panels_visited && is_panels_layer_pane(pane));
}

std::optional<std::size_t> FloatingPanes::find_z_index(PaneId id) const {
  auto it = std::find(z_indices_.begin(), z_indices_.end(), id);
  if (it == z_indices_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - z_indices_.begin());
}

std::size_t FloatingPanes::z_index_of(PaneId id) const { return find_z_index(id).value_or(0); }

Status FloatingPanes::send_size(Pane& pane) {
  return send_pane_size(*messages_, pane, *cells_.character_cell_size);
}

// ---- z-order and pinning

void FloatingPanes::make_sure_pinned_panes_are_on_top() {
  std::stable_sort(z_indices_.begin(), z_indices_.end(), [&](PaneId a, PaneId b) {
    auto pinned = [&](PaneId id) {
      Pane* p = get_pane(id);
      return p && p->position_and_size().is_pinned;
    };
    return !pinned(a) && pinned(b);
  });
}

void FloatingPanes::add_pane(PaneId id, std::unique_ptr<Pane> pane) {
  desired_.insert_or_assign(id, pane->position_and_size());
  panes_.insert_or_assign(id, std::move(pane));
  z_indices_.push_back(id);
  make_sure_pinned_panes_are_on_top();
}

std::unique_ptr<Pane> FloatingPanes::remove_pane(PaneId id) {
  z_indices_.erase(std::remove(z_indices_.begin(), z_indices_.end(), id), z_indices_.end());
  desired_.erase(id);
  dormant.erase(id);
  auto it = panes_.find(id);
  if (it == panes_.end()) return nullptr;
  auto pane = std::move(it->second);
  panes_.erase(it);
  return pane;
}

OwnedPanes FloatingPanes::drain() {
  z_indices_.clear();
  desired_.clear();
  return std::exchange(panes_, {});
}

Result<std::unique_ptr<Pane>> FloatingPanes::replace_pane(PaneId id, std::unique_ptr<Pane> with_pane) {
  const PaneId new_id = with_pane->pid();
  with_pane->set_content_offset(ContentOffset::framed());
  Result<std::unique_ptr<Pane>> result = Err(Error::msg("failed to remove unknown pane with ID " + id.debug()));
  auto it = panes_.find(id);
  if (it != panes_.end()) {
    auto removed = std::move(it->second);
    panes_.erase(it);
    const PaneId old_id = removed->pid();
    with_pane->set_geom(removed->current_geom());
    panes_.insert_or_assign(new_id, std::move(with_pane));
    auto z = std::find(z_indices_.begin(), z_indices_.end(), old_id);
    if (z != z_indices_.end()) {
      *z = new_id;
      make_sure_pinned_panes_are_on_top();
      result = std::move(removed);
    } else {
      result = Err(Error::msg("no z-index found for the pane to remove: " + old_id.debug())
                       .context("failed to replace pane " + id.debug() + " with pane"));
    }
  }
  if (auto d = desired_.find(id); d != desired_.end()) {
    PaneGeom g = d->second;
    desired_.erase(d);
    desired_.insert_or_assign(new_id, g);
  }
  for (const auto& [client, pane] : active_panes.iter()) {
    if (pane != id) continue;
    active_panes.remove(client, panes_);
    active_panes.insert(client, new_id, panes_);
  }
  (void)set_pane_frames();
  return result;
}

Result<std::unique_ptr<Pane>> FloatingPanes::replace_active_pane(std::unique_ptr<Pane> with_pane, ClientId client) {
  const std::string context = "failed to replace active pane for client " + std::to_string(client);
  auto active = active_panes.get(client);
  if (!active) {
    return Err(Error::msg("failed to determine active pane for client " + std::to_string(client)).context(context));
  }
  auto replaced = replace_pane(*active, std::move(with_pane));
  if (!replaced) return Err(replaced.error().context(context));
  return replaced;
}

// ---- focus and activation

void FloatingPanes::focus_pane_for_all_clients(PaneId id) {
  dormant.erase(id);
  const auto clients = *cells_.connected_clients;
  for (ClientId c : clients) active_panes.insert(c, id, panes_);
  z_indices_.erase(std::remove(z_indices_.begin(), z_indices_.end(), id), z_indices_.end());
  z_indices_.push_back(id);
  make_sure_pinned_panes_are_on_top();
  if (Pane* p = get_pane(id)) p->set_active_at(PaneClock::now());
  set_force_render();
}

void FloatingPanes::focus_pane(PaneId id, ClientId client) {
  Pane* p = get_pane(id);
  if (!p || !p->selectable()) {
    log_at(LogLevel::Error, MODULE, "Cannot focus pane " + id.debug() + " as it is not selectable!");
    return;
  }
  active_panes.insert(client, id, panes_);
  focus_pane_for_all_clients(id);
}

void FloatingPanes::activate_only(PaneId id) {
  if (!show_panes) {
    std::set<PaneId> held_back;
    for (const auto& [pid, pane] : panes_) {
      if (pid != id && !held_on_top(*pane)) held_back.insert(pid);
    }
    dormant = std::move(held_back);
    window_title.reset();
    show_panes = true;
    for (const auto& [client, pane] : active_panes.iter()) active_panes.focus_pane(pane, panes_);
  }
  dormant.erase(id);
}

bool FloatingPanes::activation_exhausted() const {
  if (dormant.empty() || !show_panes) return false;
  if (panes_.empty()) return true;
  for (const auto& [id, pane] : panes_) {
    if (dormant.count(id)) continue;
    if (pane->selectable() && !held_on_top(*pane)) return false;
  }
  return true;
}

void FloatingPanes::move_clients_out_of_pane(PaneId id) {
  const auto entries = active_panes.iter();
  std::vector<Pane*> candidates;
  for (const auto& [pid, pane] : panes_) {
    if (pane->selectable() && !dormant.count(pid)) candidates.push_back(pane.get());
  }
  if (!candidates.empty()) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Pane* a, const Pane* b) { return a->active_at() < b->active_at(); });
    const PaneId next = candidates.back()->pid();
    for (const auto& [client, pane] : entries) {
      if (pane != id) continue;
      active_panes.insert(client, next, panes_);
      focus_pane(next, client);
    }
    return;
  }
  for (const auto& [client, pane] : entries) {
    if (pane == id) active_panes.remove(client, panes_);
  }
  set_force_render();
}

// ---- queries

Pane* FloatingPanes::get_active_pane_mut(ClientId client) const {
  auto id = active_panes.get(client);
  return id ? get_pane(*id) : nullptr;
}

std::optional<PaneId> FloatingPanes::get_pane_id_at(const Position& position, bool search_selectable) const {
  std::vector<Pane*> candidates;
  for (const auto& [id, pane] : panes_) {
    if (search_selectable && !pane->selectable()) continue;
    if (!dormant.empty() && dormant.count(id)) continue;
    candidates.push_back(pane.get());
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Pane* a, const Pane* b) { return z_index_of(a->pid()) > z_index_of(b->pid()); });
  for (Pane* p : candidates) {
    if (p->contains(position)) return p->pid();
  }
  return std::nullopt;
}

std::optional<PaneId> FloatingPanes::get_pinned_pane_id_at(const Position& position, bool search_selectable) const {
  std::vector<Pane*> candidates;
  for (const auto& [id, pane] : panes_) {
    if (!held_on_top(*pane) || (search_selectable && !pane->selectable())) continue;
    candidates.push_back(pane.get());
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Pane* a, const Pane* b) { return z_index_of(a->pid()) > z_index_of(b->pid()); });
  for (Pane* p : candidates) {
    if (p->contains(position)) return p->pid();
  }
  return std::nullopt;
}

std::optional<PaneId> FloatingPanes::get_plugin_pane_id(const RunPluginOrAlias& run) const {
  for (const auto& [id, pane] : panes_) {
    if (run.is_equivalent_to_run(pane->invoked_with())) return id;
  }
  return std::nullopt;
}

bool FloatingPanes::has_selectable_panes() const {
  return std::any_of(panes_.begin(), panes_.end(), [](const auto& p) { return p.second->selectable(); });
}

bool FloatingPanes::has_pinned_panes() const {
  return std::any_of(panes_.begin(), panes_.end(), [&](const auto& p) { return held_on_top(*p.second); });
}

std::optional<PaneId> FloatingPanes::last_selectable_floating_pane_id() const {
  for (auto it = panes_.rbegin(); it != panes_.rend(); ++it) {
    if (it->second->selectable()) return it->first;
  }
  return std::nullopt;
}

FloatingPanesLayoutSnapshot FloatingPanes::layout_snapshot() const {
  return FloatingPanesLayoutSnapshot{z_indices_, active_panes, desired_, dormant, show_panes, resize_effects_enabled};
}

void FloatingPanes::restore_layout_snapshot(FloatingPanesLayoutSnapshot snapshot, OwnedPanes panes) {
  panes_ = std::move(panes);
  desired_ = std::move(snapshot.desired_pane_positions);
  z_indices_ = std::move(snapshot.z_indices);
  active_panes = std::move(snapshot.active_panes);
  dormant = std::move(snapshot.dormant);
  show_panes = snapshot.show_panes;
  resize_effects_enabled = snapshot.resize_effects_enabled;
}

// ---- frames and settings

Status FloatingPanes::set_pane_frames() {
  for (auto& [id, pane] : panes_) {
    if (pane->borderless()) {
      pane->set_content_offset(ContentOffset{});
    } else {
      pane->set_frame(true);
      pane->set_content_offset(ContentOffset::framed());
    }
    if (!resize_effects_enabled) continue;
    if (auto sent = send_size(*pane); !sent) {
      return Err(sent.error().context("failed to activate frame on pane " + id.debug()));
    }
  }
  return {};
}

void FloatingPanes::set_force_render() {
  for (auto& [id, pane] : panes_) {
    pane->set_should_render(true);
    pane->render_full_viewport();
  }
}

void FloatingPanes::update_pane_themes(const Styling& theme) {
  style_.colors = theme;
  for (auto& [id, pane] : panes_) pane->update_theme(theme);
}

void FloatingPanes::update_pane_rounded_corners(bool on) {
  style_.rounded_corners = on;
  for (auto& [id, pane] : panes_) pane->update_rounded_corners(on);
}

void FloatingPanes::update_pane_arrow_fonts(bool on) {
  for (auto& [id, pane] : panes_) pane->update_arrow_fonts(on);
}

}  // namespace korrin::panes
