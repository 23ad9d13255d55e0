// Drawing a pane's frame for one client: the title line with its focus,
// scroll and pin indications, the sides, and the bottom line with its hints.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/pane_frame.hpp"

namespace korrin::ui {

using Cells = std::vector<panes::TerminalCharacter>;
// A part of the title line and its width in cells.
using Part = std::pair<Cells, size_t>;

class FrameDrawing {
 public:
  explicit FrameDrawing(const panes::PaneFrame& frame) : f_(frame) {}

  Result<panes::FrameRendering> render() const;

  std::optional<Part> render_title_left_side(size_t max) const;
  std::optional<Part> render_title_right_side(size_t max) const;
  std::optional<Part> render_title_middle(size_t max) const;
  std::optional<Part> render_pinned_indication(size_t max) const;
  Cells title_line_with_middle(const Part& middle) const;
  Cells title_line_without_middle() const;
  Part first_exited_held_title_part_full() const;
  Cells empty_undertitle(size_t length) const;
  Cells bottom_line() const;
  char32_t get_corner(char32_t corner) const;
  Cells client_cursor(ClientId client) const;

 private:
  Cells framed(std::u32string_view text, bool bold = true) const;
  Cells keyed(std::u32string_view text) const;
  Cells coloured(std::u32string_view text, const PaletteColor& fg) const;
  Cells title_line() const;
  size_t inner() const { return f_.area.cols >= 2 ? f_.area.cols - 2 : 0; }

  const panes::PaneFrame& f_;
};

// Every character of the text as a cell with the given colours.
Cells foreground_color_styled(std::u32string_view text, const std::optional<PaletteColor>& fg,
                              const std::optional<PaletteColor>& bg, bool background_enabled, bool bold);

Result<panes::FrameRendering> draw_pane_frame(const panes::PaneFrame& frame);

}  // namespace korrin::ui
