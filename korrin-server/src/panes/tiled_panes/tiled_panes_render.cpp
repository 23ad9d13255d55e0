// What the clients see of the tiled panes: frames or the boundary lines
// between panes, the panes' contents, and the window title.
#include "panes/pane_frame.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes {

void TiledPanes::set_pane_frames(bool draw_pane_frames) {
  draw_pane_frames_ = draw_pane_frames;
  const Viewport v = *cells_.viewport;
  auto stacks = StackedPanes::new_from_btreemap(panes_, panes_to_hide_);
  std::map<std::size_t, PaneGeom> stack_rects;
  bool all_found = true;
  for (const auto& [id, pane] : panes_) {
    auto s = pane->position_and_size().stacked;
    if (!s || stack_rects.count(*s)) continue;
    auto rect = stacks.position_and_size_of_stack(pane->pid());
    if (!rect) {
      all_found = false;
      break;
    }
    stack_rects.emplace(*s, *rect);
  }
  if (!all_found) stack_rects.clear();
  for (auto& [id, pane] : panes_) {
    if (!pane->borderless()) pane->set_frame(draw_pane_frames);
    ContentOffset offset;
    const PaneGeom& g = pane->current_geom();
    const bool inside = !(g.y < v.y || g.y + g.rows.inner > v.y + v.rows);
    if (draw_pane_frames) {
      if (!pane->borderless()) offset = ContentOffset::framed();
    } else if (inside) {
      PaneGeom r = g;
      if (g.stacked) {
        auto it = stack_rects.find(*g.stacked);
        if (it != stack_rects.end()) r = it->second;
      }
      offset.right = r.x + r.cols.inner < v.cols ? 1 : 0;
      offset.bottom = r.y + r.rows.inner < v.rows ? 1 : 0;
      const PaneGeom& own = pane->position_and_size();
      offset.top = own.stacked && own.rows.constraint.is_percent() ? 1 : 0;
    }
    pane->set_content_offset(offset);
    send_size(*pane);
  }
  client_id_to_boundaries_.clear();
}

namespace {

std::optional<PaletteColor> frame_colour(const Style& style, bool focused) {
  if (focused) return style.colors.frame_selected.base;
  if (style.colors.frame_unselected) return style.colors.frame_unselected->base;
  return std::nullopt;
}

}  // namespace

Status TiledPanes::render(output::Output& output, const TiledRenderArgs& args) {
  const std::string failed = "failed to render tiled panes";
  std::set<ClientId> client_set = *cells_.connected_clients;
  if (args.extra_client) client_set.insert(*args.extra_client);
  const std::vector<ClientId> clients(client_set.begin(), client_set.end());
  const bool multiple_users = cells_.connected_clients_in_app->size() > 1;
  std::map<ClientId, PaneId> active_for_drawing;
  if (!args.floating_panes_are_visible) {
    for (const auto& [client, pane] : active_panes.iter()) {
      if (client_set.count(client)) active_for_drawing.emplace(client, pane);
    }
  }
  auto stacks = StackedPanes::new_from_btreemap(panes_, panes_to_hide_);
  auto under_over = stacks.stacked_pane_ids_under_and_over_flexible_panes();
  if (!under_over) return Err(under_over.error().context(failed));
  auto all_stacks = stacks.get_all_stacks();
  if (!all_stacks) return Err(all_stacks.error().context(failed));
  std::set<PaneId> top_of_stack, bottom_of_stack;
  for (const auto& s : *all_stacks) {
    if (s.empty()) continue;
    top_of_stack.insert(s.front().first);
    bottom_of_stack.insert(s.back().first);
  }
  std::size_t selectable_count = 0;
  for (const auto& [id, pane] : panes_) selectable_count += pane->selectable() ? 1 : 0;
  std::map<ClientId, ui::Boundaries> canvases;

  for (auto& [id, pane] : panes_) {
    if (id.is_plugin()) {
      for (ClientId c : clients) {
        output.pane_render_report.add_pane_contents({c}, pane->pid(), pane->pane_contents(c, false, std::nullopt));
        if (output.collect_ansi_contents) {
          output.pane_render_report.add_pane_contents_with_ansi({c}, pane->pid(),
                                                                pane->pane_contents_with_ansi(c, false, std::nullopt));
        }
      }
    } else {
      output.pane_render_report.add_pane_contents(clients, pane->pid(),
                                                  pane->pane_contents(std::nullopt, false, std::nullopt));
      if (output.collect_ansi_contents) {
        output.pane_render_report.add_pane_contents_with_ansi(
            clients, pane->pid(), pane->pane_contents_with_ansi(std::nullopt, false, std::nullopt));
      }
    }
    if (panes_to_hide_.count(pane->pid())) continue;
    const PaneGeom& g = pane->current_geom();
    const bool under = under_over->first.count(id) != 0;
    const bool over = under_over->second.count(id) != 0;
    const bool stacked = g.stacked.has_value();
    const bool one_line = stacked && g.rows.constraint.is_fixed();

    auto draw_contents = [&](std::optional<ClientId> client) -> Status {
      auto rendered = pane->render(client);
      if (!rendered) return Err(rendered.error());
      if (!*rendered) return {};
      auto targets = client ? std::vector<ClientId>{*client} : clients;
      for (ClientId c : targets) {
        auto added = output.add_character_chunks_to_client(c, (*rendered)->chunks, std::nullopt);
        if (!added) return Err(added.error());
        if (!(*rendered)->images.empty()) output.add_sixel_image_chunks_to_client(c, (*rendered)->images, std::nullopt);
        if (!(*rendered)->extra.empty()) output.add_post_vte_instruction_to_client(c, (*rendered)->extra);
      }
      return {};
    };

    for (ClientId client : clients) {
      const std::string for_client = "failed to render tiled panes for client " + std::to_string(client);
      if (id.is_plugin() && !one_line) {
        if (auto r = draw_contents(client); !r) return Err(r.error().context(for_client));
      }
      InputMode mode = default_mode_info_.mode;
      if (auto it = cells_.mode_info->find(client); it != cells_.mode_info->end()) mode = it->second.mode;
      auto focused_it = active_for_drawing.find(client);
      const bool focused = focused_it != active_for_drawing.end() && focused_it->second == id;
      FrameParams params;
      params.focused_client = focused ? std::optional<ClientId>(client) : std::nullopt;
      params.focused_by_viewer = focused;
      params.style = style_;
      params.color = frame_colour(style_, focused);
      params.multiple_users = multiple_users && !session_is_mirrored;
      params.stacked_under = under;
      params.stacked_over = over;
      params.draws_frames = draw_pane_frames_;
      params.content_offset = pane->get_content_offset();
      params.selectable = pane->selectable();
      auto hover = args.mouse_hover_pane_id.find(client);
      params.hovered = hover != args.mouse_hover_pane_id.end() && hover->second == id;
      if (!session_is_mirrored) {
        for (const auto& [other, pid] : active_for_drawing) {
          if (other != client && pid == id) params.other_focused_clients.push_back(other);
        }
      }
      if (draw_pane_frames_ || stacked) {
        auto frame = pane->render_frame(client, params, mode);
        if (!frame) return Err(frame.error().context(for_client));
        if (*frame) {
          auto added = output.add_character_chunks_to_client(client, (*frame)->chunks, std::nullopt);
          if (!added) return Err(added.error().context(for_client));
        }
      }
      if (!draw_pane_frames_) {
        auto canvas = canvases.find(client);
        if (canvas == canvases.end()) canvas = canvases.emplace(client, ui::Boundaries(*cells_.viewport)).first;
        ui::FrameColor colour;
        if (auto c = frame_colour(style_, focused)) colour = std::pair{*c, focused ? std::size_t{3} : std::size_t{0}};
        canvas->second.add_pane_outline(ui::OutlinedPane{g, pane->get_content_offset().bottom}, colour, under,
                                        top_of_stack.count(id) != 0, bottom_of_stack.count(id) != 0);
      }
      if (focused) {
        std::string title = pane->render_terminal_title(mode);
        if (!window_title_ || *window_title_ != title) {
          window_title_ = title;
          output.add_post_vte_instruction_to_client(client, title);
        }
      }
    }
    if (!id.is_plugin() && !one_line) {
      if (auto r = draw_contents(std::nullopt); !r) return Err(r.error().context(failed));
    }
  }

  for (auto& [client, canvas] : canvases) {
    auto previous = client_id_to_boundaries_.find(client);
    std::optional<ui::Boundaries> last;
    if (previous != client_id_to_boundaries_.end()) last = previous->second;
    auto chunks = canvas.render_changes(last);
    client_id_to_boundaries_.insert_or_assign(client, canvas);
    auto added = output.add_character_chunks_to_client(client, std::move(chunks), std::nullopt);
    if (!added) return Err(added.error().context(failed));
  }
  if (args.floating_panes_are_visible) window_title_.reset();
  return {};
}

}  // namespace korrin::panes
