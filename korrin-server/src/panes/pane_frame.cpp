#include "panes/pane_frame.hpp"

#include "ui/pane_frame.hpp"

#include <string>

#include "panes/terminal_character.hpp"
#include "text_util.hpp"

namespace korrin::panes {

PaneFrame PaneFrame::from_params(const FrameParams& p, const PaneGeom& geom, std::string title,
                                 ScrollState scroll) {
  PaneFrame f;
  f.area = FrameArea{geom.x, geom.y, geom.rows.inner, geom.cols.inner};
  f.title = std::move(title);
  f.scroll_state = scroll;
  f.style = p.style;
  f.color = p.color;
  f.focused_client = p.focused_client;
  f.focused_by_viewer = p.focused_by_viewer;
  f.other_focused_clients = p.other_focused_clients;
  f.multiple_users = p.multiple_users;
  f.stacked_under = p.stacked_under;
  f.stacked_over = p.stacked_over;
  f.draws_frames = p.draws_frames;
  f.pinned = geom.is_pinned;
  f.floating = p.floating;
  f.hovered = p.hovered;
  f.selectable = p.selectable;
  f.resize_hint = p.resize_hint;
  f.content_offset = p.content_offset;
  f.hover_tooltip = p.hover_tooltip;
  return f;
}


// The drawing itself lives with the rest of the output code.
Result<FrameRendering> render_pane_frame(const PaneFrame& f) { return ui::draw_pane_frame(f); }

}  // namespace korrin::panes
