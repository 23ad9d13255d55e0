// Mouse reports for programs that track the mouse, and the pane's default
// colours.
#include <fmt/format.h>

#include "panes/grid.hpp"
#include "panes/marrowick_functions.hpp"

namespace korrin::panes {

namespace {

enum class Button : uint8_t { Left, Right, Middle };

unsigned sgr_button(Button b) { return b == Button::Left ? 0 : b == Button::Right ? 2 : 1; }
unsigned legacy_button(Button b) { return b == Button::Left ? 32 : b == Button::Right ? 34 : 33; }

std::string legacy(const Grid& g, unsigned button_byte, Position p) {
  std::string bytes = "\x1b[M";
  bytes += static_cast<char>(button_byte);
  (void)g;
  return bytes + utf8_mouse_coordinates(p.column + 1, static_cast<size_t>(p.line + 1));
}

std::string sgr(unsigned button, Position p, char final_char) {
  return fmt::format("\x1b[<{};{};{}{}", button, p.column + 1, p.line + 1, final_char);
}

std::optional<std::string> press(const Grid& g, Button b, Position p, bool held) {
  if (g.mouse_tracking == MouseTracking::Off) return std::nullopt;
  const bool sgr_form = g.mouse_encoding == MouseEncoding::Sgr;
  if (g.mouse_tracking == MouseTracking::Normal && held) return std::nullopt;
  const unsigned motion = held ? 32 : 0;
  if (sgr_form) return sgr(sgr_button(b) + motion, p, 'M');
  return legacy(g, legacy_button(b) + motion, p);
}

std::optional<std::string> release(const Grid& g, Button b, Position p) {
  if (g.mouse_tracking == MouseTracking::Off) return std::nullopt;
  if (g.mouse_encoding == MouseEncoding::Sgr) return sgr(sgr_button(b), p, 'm');
  return legacy(g, 35, p);
}

std::optional<std::string> wheel(const Grid& g, bool up, Position p) {
  if (g.mouse_tracking == MouseTracking::Off) return std::nullopt;
  if (g.mouse_encoding == MouseEncoding::Sgr) return sgr(up ? 64 : 65, p, 'M');
  return legacy(g, up ? 96 : 97, p);
}

std::optional<std::array<uint8_t, 3>> colour_from_text(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  std::optional<AnsiCode> c;
  if ((*text)[0] == '#') {
    c = parse_legacy_color(text->substr(1));
  } else if (text->size() > 3 && text->substr(0, 4) == "rgb:") {
    c = parse_rgb_color(text->substr(4));
  }
  if (!c) return std::nullopt;
  return std::array<uint8_t, 3>{c->a, c->b, c->c};
}

}  // namespace

std::string utf8_mouse_coordinates(size_t x, size_t y) {
  std::string bytes;
  for (size_t v : {x, y}) {
    if (v < 96) {
      bytes += static_cast<char>(v + 32);
    } else {
      const size_t cp = v + 32;
      bytes += static_cast<char>((0xC0 + (cp >> 6)) & 0xFF);
      bytes += static_cast<char>(0x80 + (cp & 0x3F));
    }
  }
  return lossy_utf8(bytes);
}

std::optional<std::string> Grid::mouse_left_click_signal(Position p, bool held) const {
  return press(*this, Button::Left, p, held);
}
std::optional<std::string> Grid::mouse_right_click_signal(Position p, bool held) const {
  return press(*this, Button::Right, p, held);
}
std::optional<std::string> Grid::mouse_middle_click_signal(Position p, bool held) const {
  return press(*this, Button::Middle, p, held);
}
std::optional<std::string> Grid::mouse_left_click_release_signal(Position p) const {
  return release(*this, Button::Left, p);
}
std::optional<std::string> Grid::mouse_right_click_release_signal(Position p) const {
  return release(*this, Button::Right, p);
}
std::optional<std::string> Grid::mouse_middle_click_release_signal(Position p) const {
  return release(*this, Button::Middle, p);
}
std::optional<std::string> Grid::mouse_scroll_up_signal(Position p) const { return wheel(*this, true, p); }
std::optional<std::string> Grid::mouse_scroll_down_signal(Position p) const { return wheel(*this, false, p); }

std::optional<std::string> Grid::mouse_event_signal(const MouseEvent& e) const {
  if (mouse_tracking == MouseTracking::Off) return std::nullopt;
  const bool any_button = e.left || e.right || e.middle || e.wheel_up || e.wheel_down;
  const bool reported = mouse_tracking == MouseTracking::AnyEvent || e.event_type != MouseEventType::Motion ||
                        (mouse_tracking == MouseTracking::ButtonEvent && any_button);
  if (!reported) return std::nullopt;
  enum { None, Left, Middle, Right, Up, Down } button = None;
  if (e.left) {
    button = Left;
  } else if (e.middle) {
    button = Middle;
  } else if (e.right) {
    button = Right;
  } else if (e.wheel_up) {
    button = Up;
  } else if (e.wheel_down) {
    button = Down;
  }
  const unsigned modifiers = (e.shift ? 4 : 0) + (e.alt ? 8 : 0) + (e.ctrl ? 16 : 0);
  const unsigned motion = e.event_type == MouseEventType::Motion ? 32 : 0;
  if (mouse_encoding == MouseEncoding::Sgr) {
    static constexpr unsigned SGR[] = {3, 0, 1, 2, 64, 65};
    return sgr(SGR[button] + motion + modifiers, e.position, e.event_type == MouseEventType::Release ? 'm' : 'M');
  }
  if (e.event_type == MouseEventType::Release) return legacy(*this, 35, e.position);
  static constexpr unsigned LEGACY[] = {35, 32, 33, 34, 96, 97};
  return legacy(*this, LEGACY[button] + motion + modifiers, e.position);
}

void Grid::set_pane_default_colors(std::optional<std::string_view> fg, std::optional<std::string_view> bg) {
  pane_default_foreground = colour_from_text(fg);
  pane_default_background = colour_from_text(bg);
  output_buffer.update_all_lines();
}

}  // namespace korrin::panes
