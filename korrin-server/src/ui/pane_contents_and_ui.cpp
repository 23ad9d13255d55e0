#include "ui/pane_contents_and_ui.hpp"

#include <algorithm>

#include "panes/pane_frame.hpp"

namespace korrin::ui {

std::optional<PaletteColor> multiplayer_color(const Styling& s, ClientId client) {
  const MultiplayerColors& m = s.multiplayer_user_colors;
  switch (client) {
    case 1: return m.player_1;
    case 2: return m.player_2;
    case 3: return m.player_3;
    case 4: return m.player_4;
    case 5: return m.player_5;
    case 6: return m.player_6;
    case 7: return m.player_7;
    case 8: return m.player_8;
    case 9: return m.player_9;
    case 10: return m.player_10;
    default: return std::nullopt;
  }
}

PaneContentsAndUi::PaneContentsAndUi(panes::Pane& pane, output::Output& output, Style style, bool multiple_users,
                                     std::optional<size_t> z_index,
                                     std::map<ClientId, std::vector<PaneId>> pane_groups, bool stacked_under,
                                     bool stacked_over, bool draws_frames, bool resize_hint)
    : pane_(pane),
      output_(output),
      style_(std::move(style)),
      multiple_users_(multiple_users),
      z_index_(z_index),
      pane_groups_(std::move(pane_groups)),
      stacked_under_(stacked_under),
      stacked_over_(stacked_over),
      draws_frames_(draws_frames),
      resize_hint_(resize_hint) {}

PaneContentsAndUi& PaneContentsAndUi::with_active_panes(const std::map<ClientId, PaneId>& active) {
  focused_clients_.clear();
  const PaneId me = pane_.pid();
  for (const auto& [c, p] : active)
    if (p == me) focused_clients_.push_back(c);
  std::sort(focused_clients_.begin(), focused_clients_.end());
  return *this;
}

PaneContentsAndUi& PaneContentsAndUi::with_mouse_hover_pane_id(const std::map<ClientId, PaneId>& hover) {
  hovering_clients_.clear();
  const PaneId me = pane_.pid();
  for (const auto& [c, p] : hover)
    if (p == me) hovering_clients_.insert(c);
  return *this;
}

FrameColor PaneContentsAndUi::frame_color(ClientId client, InputMode mode, bool mirrored) const {
  const Styling& colors = style_.colors;
  const bool focused = std::find(focused_clients_.begin(), focused_clients_.end(), client) != focused_clients_.end();
  bool grouped = false;
  if (auto it = pane_groups_.find(client); it != pane_groups_.end()) {
    grouped = std::find(it->second.begin(), it->second.end(), pane_.pid()) != it->second.end();
  }
  auto override_color = pane_.frame_color_override();
  if (!grouped && override_color) return std::pair{*override_color, size_t{4}};
  if (grouped) return std::pair{focused ? colors.frame_highlight.emphasis_1 : colors.frame_highlight.emphasis_0,
                                focused ? size_t{3} : size_t{2}};
  if (focused) {
    if (mode != InputMode::Normal && mode != InputMode::Locked) return std::pair{colors.frame_highlight.base, size_t{3}};
    if (mirrored || !multiple_users_) return std::pair{colors.frame_selected.base, size_t{3}};
    if (auto c = multiplayer_color(colors, client)) return std::pair{*c, size_t{3}};
    return std::nullopt;
  }
  if (hovering_clients_.count(client)) return std::pair{colors.frame_highlight.base, size_t{1}};
  if (colors.frame_unselected) return std::pair{colors.frame_unselected->base, size_t{0}};
  return std::nullopt;
}

Status PaneContentsAndUi::render_pane_frame(ClientId client, InputMode mode, bool mirrored, bool floating,
                                            bool selectable) {
  const bool by_viewer = std::find(focused_clients_.begin(), focused_clients_.end(), client) != focused_clients_.end();
  std::vector<ClientId> others;
  for (ClientId c : focused_clients_)
    if (c != client) others.push_back(c);
  panes::FrameParams params;
  params.focused_by_viewer = by_viewer;
  params.focused_client = by_viewer ? std::optional<ClientId>(client)
                                    : (others.empty() ? std::nullopt : std::optional<ClientId>(others.front()));
  params.other_focused_clients = mirrored ? std::vector<ClientId>{} : others;
  params.style = style_;
  if (auto c = frame_color(client, mode, mirrored)) params.color = c->first;
  params.multiple_users = mirrored ? false : multiple_users_;
  params.stacked_under = stacked_under_;
  params.stacked_over = stacked_over_;
  params.draws_frames = draws_frames_;
  params.floating = floating;
  params.content_offset = pane_.get_content_offset();
  params.hovered = hovering_clients_.count(client) != 0;
  params.selectable = selectable;
  params.resize_hint = resize_hint_;
  params.hover_tooltip = pane_.cached_hover_tooltip();
  const std::string ctx = "failed to render pane frame for client " + std::to_string(client);
  auto drawn = pane_.render_frame(client, params, mode);
  if (!drawn) return Err(std::move(drawn.error()).context(ctx));
  if (!*drawn) return Ok();
  if (auto added = output_.add_character_chunks_to_client(client, std::move((*drawn)->chunks), z_index_); !added) {
    return Err(std::move(added.error()).context(ctx));
  }
  if ((*drawn)->raw) output_.add_post_vte_instruction_to_client(client, *(*drawn)->raw);
  return Ok();
}

std::string PaneContentsAndUi::positioned(const std::string& text) const {
  return "\x1b[" + std::to_string(pane_.y() + 1) + ";" + std::to_string(pane_.x() + 1) + "H\x1b[m" + text;
}

Status PaneContentsAndUi::render_pane_contents_for_client(ClientId client) {
  const std::string ctx = "failed to render pane contents for client " + std::to_string(client);
  auto rendered = pane_.render(client);
  if (!rendered) return Err(std::move(rendered.error()).context(ctx));
  if (!*rendered) return Ok();
  auto& r = **rendered;
  if (auto added = output_.add_character_chunks_to_client(client, std::move(r.chunks), z_index_); !added) {
    return Err(std::move(added.error()).context(ctx));
  }
  output_.add_sixel_image_chunks_to_client(client, std::move(r.images), z_index_);
  output_.add_post_vte_instruction_to_client(client, positioned(r.extra));
  return Ok();
}

Status PaneContentsAndUi::render_pane_contents_to_multiple_clients(const std::vector<ClientId>& clients) {
  const std::string ctx = "failed to render pane contents to multiple clients";
  (void)pane_.drain_fake_cursors();
  auto rendered = pane_.render(std::nullopt);
  if (!rendered) return Err(std::move(rendered.error()).context(ctx));
  if (!*rendered) return Ok();
  auto& r = **rendered;
  for (ClientId c : clients) {
    if (auto added = output_.add_character_chunks_to_client(c, r.chunks, z_index_); !added) {
      return Err(std::move(added.error()).context("failed to add character chunks for multiple clients").context(ctx));
    }
  }
  if (output_.character_cell_size && output_.character_cell_size->has_value()) {
    auto images = r.images;
    if (output_.floating_panes_stack) {
      const auto cell = **output_.character_cell_size;
      images = output_.floating_panes_stack->visible_sixel_image_chunks(std::move(images), z_index_, cell.height,
                                                                         cell.width);
    }
    for (ClientId c : clients) {
      auto& list = output_.sixel_chunks[c];
      list.insert(list.end(), images.begin(), images.end());
    }
  }
  if (!r.extra.empty()) {
    const std::string text = positioned(r.extra);
    for (ClientId c : clients) output_.add_post_vte_instruction_to_client(c, text);
  }
  return Ok();
}

void PaneContentsAndUi::render_terminal_title_if_needed(ClientId client, InputMode mode,
                                                       std::optional<std::string>& last_title) {
  if (std::find(focused_clients_.begin(), focused_clients_.end(), client) == focused_clients_.end()) return;
  std::string title = pane_.render_terminal_title(mode);
  if (last_title && *last_title == title) return;
  last_title = title;
  output_.add_post_vte_instruction_to_client(client, title);
}

Status PaneContentsAndUi::render_fake_cursor_if_needed(ClientId client) {
  if (std::find(focused_clients_.begin(), focused_clients_.end(), client) != focused_clients_.end()) return Ok();
  std::optional<ClientId> other;
  for (ClientId c : focused_clients_)
    if (c != client) {
      other = c;
      break;
    }
  if (!other) return Ok();
  auto colour = multiplayer_color(style_.colors, *other);
  if (!colour) return Ok();
  auto cursor = pane_.cursor_coordinates(*other);
  if (!cursor || !cursor->visible) return Ok();
  const size_t cx = pane_.x() + cursor->column, cy = pane_.y() + cursor->line;
  output_.cursor_position = std::pair{cx, cy};
  if (const auto& stack = output_.floating_panes_stack) {
    for (size_t k = z_index_.value_or(0); k < stack->layers.size(); ++k) {
      const PaneGeom& g = stack->layers[k];
      const size_t right = g.x + (g.cols.inner > 0 ? g.cols.inner - 1 : 0);
      const size_t bottom = g.y + (g.rows.inner > 0 ? g.rows.inner - 1 : 0);
      if (g.x <= cx && cx <= right && g.y <= cy && cy <= bottom) return Ok();
    }
  }
  if (auto text = pane_.render_fake_cursor(*colour, PaletteColor::eight_bit(16))) {
    output_.add_post_vte_instruction_to_client(client, positioned(*text));
  }
  return Ok();
}

}  // namespace korrin::ui
