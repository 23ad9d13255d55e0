// Drawing the floating panes over the tiled ones, in z-order.
#include <algorithm>

#include "panes/floating_panes/floating_panes.hpp"
#include "panes/pane_frame.hpp"
#include "panes/pane_set_helpers.hpp"

namespace korrin::panes {

std::optional<output::FloatingPanesStack> FloatingPanes::stack() const {
  output::FloatingPanesStack stack;
  if (show_panes) {
    for (PaneId id : z_indices_) {
      if (!dormant.empty() && dormant.count(id)) continue;
      if (Pane* p = get_pane(id)) stack.layers.push_back(p->position_and_size());
    }
    return stack;
  }
  if (!has_pinned_panes()) return std::nullopt;
  for (PaneId id : z_indices_) {
    Pane* p = get_pane(id);
    if (p && held_on_top(*p)) stack.layers.push_back(p->position_and_size());
  }
  return stack;
}

Status FloatingPanes::render(output::Output& output, std::optional<ClientId> extra_client,
                             const std::map<ClientId, bool>& hover_marks,
                             const std::map<ClientId, PaneId>& mouse_hover_pane_id) {
  const bool pinned = has_pinned_panes();
  if (!((show_panes && active_panes.len() > 0) || pinned)) return {};
  std::set<ClientId> client_set = *cells_.connected_clients;
  if (extra_client) client_set.insert(*extra_client);
  const std::vector<ClientId> clients(client_set.begin(), client_set.end());
  std::map<ClientId, PaneId> active;
  if (show_panes) {
    for (const auto& [client, pane] : active_panes.iter()) {
      if (cells_.connected_clients->count(client)) active.emplace(client, pane);
    }
  }
  for (auto& [id, pane] : panes_) report_pane_contents(output, *pane, clients);
  std::vector<Pane*> to_draw;
  for (const auto& [id, pane] : panes_) {
    bool draw = show_panes ? !dormant.count(id) : held_on_top(*pane);
    if (draw) to_draw.push_back(pane.get());
  }
  auto z_of = [&](const Pane* p) -> long long {
    auto z = find_z_index(p->pid());
    return z ? static_cast<long long>(*z) : -1;
  };
  std::stable_sort(to_draw.begin(), to_draw.end(), [&](const Pane* a, const Pane* b) { return z_of(a) < z_of(b); });
  const bool multiple_users = cells_.connected_clients_in_app->size() > 1;
  const std::string failed = "failed to render output";
  std::size_t z_index = 0;
  for (Pane* pane : to_draw) {
    ++z_index;
    const PaneId id = pane->pid();
    bool hovered_mark = false;
    for (const auto& [client, pid] : active) {
      auto mark = hover_marks.find(client);
      hovered_mark = hovered_mark || (pid == id && mark != hover_marks.end() && mark->second);
    }
    for (ClientId client : clients) {
      InputMode mode = default_mode_info_.mode;
      if (auto it = cells_.mode_info->find(client); it != cells_.mode_info->end()) mode = it->second.mode;
      auto a = active.find(client);
      const bool focused = a != active.end() && a->second == id;
      FrameParams params;
      params.focused_client = focused ? std::optional<ClientId>(client) : std::nullopt;
      params.focused_by_viewer = focused;
      params.style = style_;
      params.color = focused ? std::optional<PaletteColor>(style_.colors.frame_selected.base)
                             : (style_.colors.frame_unselected
                                    ? std::optional<PaletteColor>(style_.colors.frame_unselected->base)
                                    : std::nullopt);
      params.multiple_users = multiple_users && !session_is_mirrored;
      params.floating = true;
      params.content_offset = pane->get_content_offset();
      params.selectable = pane->selectable();
      auto hover = mouse_hover_pane_id.find(client);
      params.hovered = (hover != mouse_hover_pane_id.end() && hover->second == id) || hovered_mark;
      auto frame = pane->render_frame(client, params, mode);
      if (!frame) return Err(frame.error().context(failed));
      if (*frame) {
        if (auto added = output.add_character_chunks_to_client(client, (*frame)->chunks, z_index); !added) {
          return Err(added.error().context(failed));
        }
      }
      if (id.is_plugin()) {
        auto contents = pane->render(client);
        if (!contents) return Err(contents.error().context(failed));
        if (*contents) {
          if (auto added = output.add_character_chunks_to_client(client, (*contents)->chunks, z_index); !added) {
            return Err(added.error().context(failed));
          }
        }
      }
      if (focused) {
        std::string title = pane->render_terminal_title(mode);
        if (!window_title || *window_title != title) {
          window_title = title;
          output.add_post_vte_instruction_to_client(client, title);
        }
      }
    }
    if (!id.is_plugin()) {
      auto contents = pane->render(std::nullopt);
      if (!contents) return Err(contents.error().context(failed));
      if (*contents) {
        for (ClientId client : clients) {
          if (auto added = output.add_character_chunks_to_client(client, (*contents)->chunks, z_index); !added) {
            return Err(added.error().context(failed));
          }
          if (!(*contents)->images.empty()) {
            output.add_sixel_image_chunks_to_client(client, (*contents)->images, z_index);
          }
        }
      }
    }
  }
  return {};
}

}  // namespace korrin::panes
