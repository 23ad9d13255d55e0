#include "panes/pane_frame.hpp"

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


// A plain box with the title in the top line; the full frame drawing of the
// output code takes this place once it is wired in.
Result<FrameRendering> render_pane_frame(const PaneFrame& f) {
  FrameRendering out;
  const auto& a = f.area;
  if (a.rows == 0 || a.cols == 0) return out;
  CharacterStyles cs = CharacterStyles::reset_styles();
  if (f.color) cs.fg = to_ansi(*f.color);
  cs.bold = AnsiCode::set();
  RcCharacterStyles style(cs);
  bool rounded = f.style.rounded_corners;
  auto cell = [&](char32_t c) { return TerminalCharacter::of(c, style); };

  CharacterChunk top{{}, a.x, a.y, {}, {}, {}, {}};
  std::u32string title = utf8_decode(f.title);
  bool title_line_only = !f.draws_frames || a.rows == 1;
  if (!title_line_only) top.characters.push_back(cell(rounded ? U'╭' : U'┌'));
  size_t inner = title_line_only ? a.cols : (a.cols >= 2 ? a.cols - 2 : 0);
  std::u32string text = title.empty() ? U"" : U" " + title + U" ";
  size_t used = 0;
  for (char32_t c : text) {
    auto w = character_width(c);
    if (used + w > inner) break;
    top.characters.push_back(cell(c));
    used += w;
  }
  for (; used < inner; ++used) top.characters.push_back(cell(title_line_only ? U' ' : U'─'));
  if (!title_line_only && a.cols >= 2) top.characters.push_back(cell(rounded ? U'╮' : U'┐'));
  out.chunks.push_back(std::move(top));
  if (title_line_only) return out;

  for (size_t r = 1; r + 1 < a.rows; ++r) {
    out.chunks.push_back(CharacterChunk{{cell(U'│')}, a.x, a.y + r, {}, {}, {}, {}});
    if (a.cols >= 2) out.chunks.push_back(CharacterChunk{{cell(U'│')}, a.x + a.cols - 1, a.y + r, {}, {}, {}, {}});
  }
  if (a.rows >= 2) {
    CharacterChunk bottom{{}, a.x, a.y + a.rows - 1, {}, {}, {}, {}};
    bottom.characters.push_back(cell(rounded ? U'╰' : U'└'));
    for (size_t c = 0; c < inner; ++c) bottom.characters.push_back(cell(U'─'));
    if (a.cols >= 2) bottom.characters.push_back(cell(rounded ? U'╯' : U'┘'));
    out.chunks.push_back(std::move(bottom));
  }
  return out;
}

}  // namespace korrin::panes
