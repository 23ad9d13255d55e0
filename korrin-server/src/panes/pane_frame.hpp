// The per-client description of a pane's frame and the one call that draws
// it. Panes keep the last frame drawn for each client and draw again only
// when the new one differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/style.hpp"
#include "result.hpp"
#include "tab/pane.hpp"

namespace korrin::panes {

// What the renderer of a pane's contents hands the pane for one client.
struct FrameParams {
  std::optional<ClientId> focused_client;
  bool focused_by_viewer = false;
  std::vector<ClientId> other_focused_clients;
  Style style;
  std::optional<PaletteColor> color;
  bool multiple_users = false;
  bool stacked_under = false;
  bool stacked_over = false;
  bool draws_frames = true;
  bool floating = false;
  ContentOffset content_offset;
  bool hovered = false;
  bool selectable = true;
  bool resize_hint = false;
  std::optional<std::string> hover_tooltip;
  friend bool operator==(const FrameParams&, const FrameParams&) = default;
};

struct ExitIndication {
  std::optional<int> code;  // none: the command ended without reporting one
  friend bool operator==(const ExitIndication&, const ExitIndication&) = default;
};

struct FrameArea {
  std::size_t x = 0, y = 0, rows = 0, cols = 0;
  friend bool operator==(const FrameArea&, const FrameArea&) = default;
};

struct ScrollState {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

struct PaneFrame {
  FrameArea area;
  std::string title;
  ScrollState scroll_state;
  Style style;
  std::optional<PaletteColor> color;
  std::optional<ClientId> focused_client;
  bool focused_by_viewer = false;
  std::vector<ClientId> other_focused_clients;
  bool multiple_users = false;
  std::optional<ExitIndication> exit_status;
  bool first_run = false;
  bool stacked_under = false;
  bool stacked_over = false;
  bool draws_frames = true;
  bool pinned = false;
  bool panel_drawer = false;
  bool floating = false;
  bool hovered = false;
  bool selectable = true;
  bool resize_hint = false;
  ContentOffset content_offset;
  std::optional<std::string> hover_tooltip;

  // Every field but those the pane fills from its own state.
  static PaneFrame from_params(const FrameParams& params, const PaneGeom& geom, std::string title,
                               ScrollState scroll);
  friend bool operator==(const PaneFrame&, const PaneFrame&) = default;
};

// Draws a frame as cells. The one place panes call for frame drawing.
Result<FrameRendering> render_pane_frame(const PaneFrame& frame);

}  // namespace korrin::panes
