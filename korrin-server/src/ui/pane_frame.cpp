#include "ui/pane_frame.hpp"

#include "panes/shared_types.hpp"
#include "text_util.hpp"

namespace korrin::ui {

using panes::AnsiCode;
using panes::CharacterStyles;
using panes::CharacterChunk;
using panes::RcCharacterStyles;
using panes::TerminalCharacter;

namespace {

std::u32string u32(std::string_view s) { return utf8_decode(s); }

void append(Cells& to, const Cells& from) { to.insert(to.end(), from.begin(), from.end()); }

const PaletteColor* player_color(const Styling& s, ClientId client) {
  const MultiplayerColors& m = s.multiplayer_user_colors;
  const PaletteColor* players[] = {&m.player_1, &m.player_2, &m.player_3, &m.player_4, &m.player_5,
                                   &m.player_6, &m.player_7, &m.player_8, &m.player_9, &m.player_10};
  if (client < 1 || client > 10) return nullptr;
  return players[client - 1];
}

Cells blank() { return Cells{TerminalCharacter::empty()}; }

}  // namespace

Cells foreground_color_styled(std::u32string_view text, const std::optional<PaletteColor>& fg,
                              const std::optional<PaletteColor>& bg, bool background_enabled, bool bold) {
  CharacterStyles s = CharacterStyles::make_reset(false);
  if (fg) s.fg = panes::to_ansi(*fg);
  if (bg && background_enabled) s.bg = panes::to_ansi(*bg);
  s.bold = bold ? AnsiCode::set() : AnsiCode::reset();
  RcCharacterStyles shared(s);
  Cells out;
  out.reserve(text.size());
  for (char32_t c : text) out.push_back(TerminalCharacter{c, panes::character_width(c), shared});
  return out;
}

Cells FrameDrawing::framed(std::u32string_view text, bool bold) const {
  return foreground_color_styled(text, f_.color, f_.style.colors.text_unselected.background,
                                 f_.style.theme_owns_pane_defaults, bold);
}

Cells FrameDrawing::keyed(std::u32string_view text) const {
  return coloured(text, f_.style.colors.text_unselected.emphasis_0);
}

Cells FrameDrawing::coloured(std::u32string_view text, const PaletteColor& fg) const {
  return foreground_color_styled(text, fg, f_.style.colors.text_unselected.background,
                                 f_.style.theme_owns_pane_defaults, true);
}

char32_t FrameDrawing::get_corner(char32_t corner) const {
  if (!f_.draws_frames && (corner == U'┌' || corner == U'┐')) return U'─';
  if (f_.stacked_under) {
    if (corner == U'┐') corner = U'┘';
    else if (corner == U'┌') corner = U'└';
  }
  if (f_.style.rounded_corners) {
    switch (corner) {
      case U'┐': return U'╮';
      case U'┌': return U'╭';
      case U'┘': return U'╯';
      case U'└': return U'╰';
      default: break;
    }
  }
  return corner;
}

Cells FrameDrawing::client_cursor(ClientId client) const {
  const PaletteColor* c = player_color(f_.style.colors, client);
  if (!c) return blank();
  CharacterStyles s = CharacterStyles::make_reset(false);
  s.bg = panes::to_ansi(*c);
  return Cells{TerminalCharacter{U' ', 1, RcCharacterStyles(s)}};
}

std::optional<Part> FrameDrawing::render_pinned_indication(size_t max) const {
  const std::u32string text = std::u32string(U" PIN ") + (f_.pinned ? U'◉' : U'○') + U" ";
  if (text.size() > max) return std::nullopt;
  return Part{framed(text), text.size()};
}

std::optional<Part> FrameDrawing::render_title_left_side(size_t max) const {
  if (max < 7 || f_.title.empty()) return std::nullopt;
  const std::u32string text = U" " + u32(f_.title) + U" ";
  size_t width = 0;
  for (char32_t c : text) width += panes::character_width(c);
  if (width <= max) return Part{framed(text), width};
  const size_t budget = (max - 4) / 2;
  std::u32string head, tail;
  size_t hw = 0, tw = 0;
  for (char32_t c : text) {
    const size_t w = panes::character_width(c);
    if (hw + w > budget) break;
    head += c;
    hw += w;
  }
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const size_t w = panes::character_width(*it);
    if (tw + w > budget) break;
    tail.insert(tail.begin(), *it);
    tw += w;
  }
  const std::u32string ellipsis = 4 + hw + tw < max ? U"[...]" : U"[..]";
  return Part{framed(head + ellipsis + tail), hw + ellipsis.size() + tw};
}

std::optional<Part> FrameDrawing::render_title_right_side(size_t max) const {
  if (f_.panel_drawer) {
    if (max >= 3 && f_.floating && f_.selectable) return Part{framed(U" x ", false), 3};
    return std::nullopt;
  }
  const auto& scroll = f_.scroll_state;
  if (f_.selectable && (scroll.offset != 0 || scroll.length != 0)) {
    std::optional<Part> pin = f_.floating ? render_pinned_indication(max) : std::nullopt;
    const size_t room = !pin ? max : (max > pin->second + 1 ? max - (pin->second + 1) : 0);
    const std::u32string full = u32(" " + std::to_string(scroll.offset) + "/" + std::to_string(scroll.length) + " ");
    const std::u32string brief = u32(" " + std::to_string(scroll.offset) + " ");
    std::optional<Part> shown;
    if (room >= full.size() + 9) shown = Part{framed(U" SCROLL: " + full), full.size() + 9};
    else if (room >= full.size()) shown = Part{framed(full), full.size()};
    else if (room >= brief.size()) shown = Part{framed(brief), brief.size()};
    if (shown && pin) {
      Cells c = shown->first;
      append(c, framed(U"|"));
      append(c, pin->first);
      return Part{c, shown->second + 1 + pin->second};
    }
    return shown ? shown : pin;
  }
  if (f_.floating && f_.selectable) return render_pinned_indication(max);
  return std::nullopt;
}

Part FrameDrawing::first_exited_held_title_part_full() const {
  if (!f_.exit_status) return Part{framed(U"─"), 1};
  const Styling& colours = f_.style.colors;
  Cells c = framed(U" [ ");
  if (const auto& code = f_.exit_status->code) {
    append(c, framed(U"EXIT CODE: "));
    const std::string digits = std::to_string(*code);
    append(c, coloured(u32(digits), *code == 0 ? colours.exit_code_success.base : colours.exit_code_error.base));
    append(c, framed(U" ] "));
    return Part{c, digits.size() + 17};
  }
  append(c, coloured(U"EXITED", colours.exit_code_error.base));
  append(c, framed(U" ] "));
  return Part{c, 12};
}

std::optional<Part> FrameDrawing::render_title_middle(size_t max) const {
  const auto& others = f_.other_focused_clients;
  const size_t n = others.size();
  auto form = [&](std::u32string_view label, bool with_clients, bool leading_blank) {
    Cells c = framed(U"┤");
    if (leading_blank) append(c, blank());
    append(c, framed(label));
    if (with_clients) {
      for (auto client : others) {
        append(c, blank());
        append(c, client_cursor(client));
      }
    }
    append(c, blank());
    append(c, framed(U"├"));
    return c;
  };
  if (f_.focused_by_viewer && n == 0) {
    if (!f_.multiple_users) return std::nullopt;
    if (12 <= max) return Part{form(U"MY FOCUS", false, true), 12};
    if (6 <= max) return Part{form(U"ME", false, true), 6};
    return std::nullopt;
  }
  if (f_.focused_by_viewer) {
    if (2 * n + 17 <= max) return Part{form(U"MY FOCUS AND:", true, true), 2 * n + 17};
    if (2 * n + 5 <= max) return Part{form(U"+", true, true), 2 * n + 5};
    return std::nullopt;
  }
  if (n > 0) {
    const std::u32string label = n == 1 ? U"FOCUSED USER:" : U"FOCUSED USERS:";
    if (label.size() + 2 * n + 4 <= max) return Part{form(label, true, true), label.size() + 2 * n + 4};
    if (2 * n + 6 <= max) return Part{form(U"U:", true, true), 2 * n + 6};
    if (2 * n + 3 <= max) return Part{form(U"", true, false), 2 * n + 3};
    return std::nullopt;
  }
  if ((f_.stacked_over || f_.stacked_under) && f_.exit_status) {
    Part p = first_exited_held_title_part_full();
    if (p.second <= max) return p;
  }
  return std::nullopt;
}

Cells FrameDrawing::title_line_without_middle() const {
  const size_t in = inner();
  Cells line = framed(std::u32string(1, get_corner(U'┌')));
  auto fill = [&](size_t n) { append(line, framed(std::u32string(n, U'─'))); };
  auto left = render_title_left_side(in);
  if (!left) {
    fill(in);
  } else {
    const size_t lw = left->second;
    auto right = render_title_right_side(lw + 1 > in ? 0 : in - (lw + 1));
    append(line, left->first);
    if (!right) {
      fill(in > lw ? in - lw : 0);
    } else {
      fill(in > lw + right->second ? in - lw - right->second : 0);
      append(line, right->first);
    }
  }
  append(line, framed(std::u32string(1, get_corner(U'┐'))));
  return line;
}

Cells FrameDrawing::title_line_with_middle(const Part& middle) const {
  const long cols = static_cast<long>(f_.area.cols);
  const long in = static_cast<long>(inner());
  const long mw = static_cast<long>(middle.second);
  const size_t side = static_cast<size_t>(std::max<long>(in - (mw + 2), 0) / 2);
  auto left = render_title_left_side(side);
  auto right = render_title_right_side(side);
  const long middle_at = in / 2 - mw / 2 + 1;
  Cells line;
  long c = 0;
  while (c < cols) {
    if (c == 0) {
      append(line, framed(std::u32string(1, get_corner(U'┌'))));
      ++c;
    } else if (c == cols - 1) {
      append(line, framed(std::u32string(1, get_corner(U'┐'))));
      break;
    } else if (c == 1 && left) {
      append(line, left->first);
      c += static_cast<long>(left->second);
    } else if (c == middle_at) {
      append(line, middle.first);
      c += mw;
    } else if (left && right && c == cols - 1 - static_cast<long>(right->second)) {
      append(line, right->first);
      c += static_cast<long>(right->second);
    } else {
      append(line, framed(U"─"));
      ++c;
    }
  }
  return line;
}

Cells FrameDrawing::title_line() const {
  if (auto middle = render_title_middle(inner())) return title_line_with_middle(*middle);
  return title_line_without_middle();
}

Cells FrameDrawing::empty_undertitle(size_t length) const {
  Cells c = framed(std::u32string(1, get_corner(U'└')));
  append(c, framed(std::u32string(length, U'─')));
  append(c, framed(std::u32string(1, get_corner(U'┘'))));
  return c;
}

Cells FrameDrawing::bottom_line() const {
  const size_t in = inner();
  const Cells left_corner = framed(std::u32string(1, get_corner(U'└')));
  const Cells right_corner = framed(std::u32string(1, get_corner(U'┘')));
  auto place = [&](const Cells& text, size_t w) {
    Cells line = left_corner;
    append(line, text);
    append(line, framed(std::u32string(in > w ? in - w : 0, U'─')));
    append(line, right_corner);
    return line;
  };
  if (f_.hover_tooltip && f_.focused_by_viewer) {
    const std::u32string t = U" Alt <Click> - " + u32(*f_.hover_tooltip) + U" ";
    if (t.size() > in) return empty_undertitle(in);
    return place(framed(t), t.size());
  }
  if (f_.resize_hint && f_.focused_by_viewer) {
    static const std::u32string TILED[] = {U" Ctrl <MouseScroll> or <drag borders> to resize ",
                                           U" <Ctrl MouseScroll>/<drag borders> resize ",
                                           U" <Ctrl MouseScroll>/<drag borders> "};
    static const std::u32string FLOATING[] = {U" Ctrl <MouseScroll> or Ctrl <drag borders> to resize ",
                                              U" <Ctrl MouseScroll/drag borders> resize ",
                                              U" <Ctrl MouseScroll/drag borders> "};
    for (const auto& hint : f_.floating ? FLOATING : TILED) {
      if (hint.size() <= in) return place(framed(hint), hint.size());
    }
    return empty_undertitle(in);
  }
  if (f_.hovered && !f_.focused_by_viewer) {
    const std::u32string hint = U" Alt <Click> - group, Alt <Right-Click> - ungroup all ";
    if (in < hint.size()) return empty_undertitle(in);
    return place(framed(hint), hint.size());
  }
  if (f_.exit_status || f_.first_run) {
    const Part p = first_exited_held_title_part_full();
    if (f_.focused_by_viewer) {
      Cells h = framed(f_.first_run ? U" <" : U"<");
      append(h, keyed(U"ENTER"));
      append(h, framed(f_.first_run ? U"> run, <" : U"> re-run, <"));
      append(h, keyed(U"ESC"));
      append(h, framed(U"> drop to shell, <"));
      append(h, keyed(U"Ctrl-c"));
      append(h, framed(U"> exit "));
      const size_t hw = f_.first_run ? 49 : 51;
      if (p.second + hw <= in) {
        Cells both = p.first;
        append(both, h);
        return place(both, p.second + hw);
      }
    }
    if (p.second <= in) return place(p.first, p.second);
    return empty_undertitle(in);
  }
  Cells line;
  for (size_t c = 0; c < f_.area.cols; ++c) {
    if (c == 0) append(line, left_corner);
    else if (c == f_.area.cols - 1) append(line, right_corner);
    else append(line, framed(U"─"));
  }
  return line;
}

Result<panes::FrameRendering> FrameDrawing::render() const {
  panes::FrameRendering out;
  const auto& a = f_.area;
  auto chunk = [](Cells cells, size_t x, size_t y) {
    CharacterChunk c;
    c.characters = std::move(cells);
    c.x = x;
    c.y = y;
    return c;
  };
  if (a.rows == 1 || !f_.draws_frames) {
    Cells line = title_line();
    if (f_.content_offset.right != 0 && !f_.draws_frames && !line.empty()) line.pop_back();
    size_t y = a.y;
    if (!f_.draws_frames && f_.stacked_under) y = a.y > f_.content_offset.bottom ? a.y - f_.content_offset.bottom : 0;
    out.chunks.push_back(chunk(std::move(line), a.x, y));
    return out;
  }
  for (size_t r = 0; r < a.rows; ++r) {
    if (r == 0) {
      out.chunks.push_back(chunk(title_line(), a.x, a.y));
    } else if (r + 1 < a.rows) {
      out.chunks.push_back(chunk(framed(U"│"), a.x, a.y + r));
      out.chunks.push_back(chunk(framed(U"│"), a.x + a.cols > 0 ? a.x + a.cols - 1 : 0, a.y + r));
    } else {
      out.chunks.push_back(chunk(bottom_line(), a.x, a.y + r));
    }
  }
  return out;
}

Result<panes::FrameRendering> draw_pane_frame(const panes::PaneFrame& frame) { return FrameDrawing(frame).render(); }

}  // namespace korrin::ui
