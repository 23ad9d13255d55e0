// Draws one pane into a render's output for the clients that see it: its
// contents, its frame in each client's colour, other users' cursors and the
// host window title. Built per pane and render, then dropped.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/input_mode.hpp"
#include "output/output.hpp"
#include "tab/pane.hpp"
#include "ui/boundaries.hpp"

namespace korrin::ui {

class PaneContentsAndUi {
 public:
  PaneContentsAndUi(panes::Pane& pane, output::Output& output, Style style, bool multiple_users,
                    std::optional<size_t> z_index, std::map<ClientId, std::vector<PaneId>> pane_groups,
                    bool stacked_under = false, bool stacked_over = false, bool draws_frames = true,
                    bool resize_hint = false);

  PaneContentsAndUi& with_active_panes(const std::map<ClientId, PaneId>& active_panes);
  PaneContentsAndUi& with_mouse_hover_pane_id(const std::map<ClientId, PaneId>& hover);

  Status render_pane_frame(ClientId client, InputMode mode, bool mirrored, bool floating, bool selectable);
  Status render_pane_contents_for_client(ClientId client);
  Status render_pane_contents_to_multiple_clients(const std::vector<ClientId>& clients);
  void render_terminal_title_if_needed(ClientId client, InputMode mode, std::optional<std::string>& last_title);
  Status render_fake_cursor_if_needed(ClientId client);
  FrameColor frame_color(ClientId client, InputMode mode, bool mirrored) const;

  const std::vector<ClientId>& focused_clients() const { return focused_clients_; }

 private:
  std::string positioned(const std::string& text) const;

  panes::Pane& pane_;
  output::Output& output_;
  Style style_;
  bool multiple_users_;
  std::optional<size_t> z_index_;
  std::map<ClientId, std::vector<PaneId>> pane_groups_;
  bool stacked_under_, stacked_over_, draws_frames_, resize_hint_;
  std::vector<ClientId> focused_clients_;
  std::set<ClientId> hovering_clients_;
};

// A client's multiplayer colour, ids 1 to 10.
std::optional<PaletteColor> multiplayer_color(const Styling& colors, ClientId client);

}  // namespace korrin::ui
