// Modes, reports, keyboard modes, titles, colours, clipboard, links and the
// cursor style.
#include <charconv>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "marrowick_terminal/base64.hpp"
#include "marrowick_terminal/term.hpp"
#include "vte_graphics/parser.hpp"

namespace marrowick_terminal {

using ansi::NamedPrivateMode;

void Term::set_mode(ansi::Mode m) {
  spdlog::trace("Setting public mode: {}", m.number);
  if (m.named && m.number == 4) {
    mode_ |= mode::INSERT;
  } else if (m.named && m.number == 20) {
    mode_ |= mode::LINE_FEED_NEW_LINE;
  } else {
    spdlog::debug("Ignoring unknown mode {} in set_mode", m.number);
  }
}

void Term::unset_mode(ansi::Mode m) {
  spdlog::trace("Setting public mode: {}", m.number);
  if (m.named && m.number == 4) {
    mode_ &= ~mode::INSERT;
    mark_fully_damaged();
  } else if (m.named && m.number == 20) {
    mode_ &= ~mode::LINE_FEED_NEW_LINE;
  } else {
    spdlog::debug("Ignoring unknown mode {} in unset_mode", m.number);
  }
}

void Term::report_mode(ansi::Mode m) {
  spdlog::trace("Reporting mode {}", m.number);
  int state = 0;
  if (m.named && m.number == 4) state = (mode_ & mode::INSERT) ? 1 : 2;
  if (m.named && m.number == 20) state = (mode_ & mode::LINE_FEED_NEW_LINE) ? 1 : 2;
  send(event::PtyWrite{fmt::format("\x1b[{};{}$y", m.number, state)});
}

void Term::column_mode_side_effects() {
  set_scrolling_region(1, std::nullopt);
  const Cell templ = cursor().template_cell;
  for (Line l = 0; l < static_cast<Line>(screen_lines()); ++l) (*grid_)[l].reset(templ);
  mark_fully_damaged();
}

void Term::set_private_mode(ansi::PrivateMode m) {
  if (m.named) spdlog::trace("Setting private mode: {}", m.debug());
  auto mouse = [&](TermMode flag) {
    mode_ &= ~mode::MOUSE_MODE;
    mode_ |= flag;
    send(event::MouseCursorDirty{});
  };
  switch (m.number) {
    case 1: mode_ |= mode::APP_CURSOR; return;
    case 3: column_mode_side_effects(); return;
    case 6:
      mode_ |= mode::ORIGIN;
      goto_(0, 0);
      return;
    case 7: mode_ |= mode::LINE_WRAP; return;
    case 12: {
      ansi::CursorStyle s = cursor_style_.value_or(options_.default_cursor_style);
      s.blinking = true;
      cursor_style_ = s;
      send(event::CursorBlinkingChange{});
      return;
    }
    case 25: mode_ |= mode::SHOW_CURSOR; return;
    case 1000: mouse(mode::MOUSE_REPORT_CLICK); return;
    case 1002: mouse(mode::MOUSE_DRAG); return;
    case 1003: mouse(mode::MOUSE_MOTION); return;
    case 1004: mode_ |= mode::FOCUS_IN_OUT; return;
    case 1005: mode_ = (mode_ & ~(mode::UTF8_MOUSE | mode::SGR_MOUSE)) | mode::UTF8_MOUSE; return;
    case 1006: mode_ = (mode_ & ~(mode::UTF8_MOUSE | mode::SGR_MOUSE)) | mode::SGR_MOUSE; return;
    case 1007: mode_ |= mode::ALTERNATE_SCROLL; return;
    case 1042: mode_ |= mode::URGENCY_HINTS; return;
    case 47:
    case 1047:
    case 1049:
      if (!(mode_ & mode::ALT_SCREEN)) swap_alt();
      return;
    case 2004: mode_ |= mode::BRACKETED_PASTE; return;
    case 2026: return;
    case 1048: save_cursor_position(); return;
    case 80: mode_ |= mode::SIXEL_DISPLAY; return;
    case 1070: mode_ |= mode::SIXEL_PRIV_PALETTE; return;
    case 8452: mode_ |= mode::SIXEL_CURSOR_TO_THE_RIGHT; return;
    default: spdlog::debug("Ignoring unknown mode {} in set_private_mode", m.number); return;
  }
}

void Term::unset_private_mode(ansi::PrivateMode m) {
  if (m.named) spdlog::trace("Unsetting private mode: {}", m.debug());
  auto mouse = [&](TermMode flag) {
    mode_ &= ~flag;
    send(event::MouseCursorDirty{});
  };
  switch (m.number) {
    case 1: mode_ &= ~mode::APP_CURSOR; return;
    case 3: column_mode_side_effects(); return;
    case 6: mode_ &= ~mode::ORIGIN; return;
    case 7: mode_ &= ~mode::LINE_WRAP; return;
    case 12: {
      ansi::CursorStyle s;
      s.shape = cursor_style_ ? cursor_style_->shape : options_.default_cursor_style.shape;
      s.blinking = false;
      cursor_style_ = s;
      send(event::CursorBlinkingChange{});
      return;
    }
    case 25: mode_ &= ~mode::SHOW_CURSOR; return;
    case 1000: mouse(mode::MOUSE_REPORT_CLICK); return;
    case 1002: mouse(mode::MOUSE_DRAG); return;
    case 1003: mouse(mode::MOUSE_MOTION); return;
    case 1004: mode_ &= ~mode::FOCUS_IN_OUT; return;
    case 1005: mode_ &= ~mode::UTF8_MOUSE; return;
    case 1006: mode_ &= ~mode::SGR_MOUSE; return;
    case 1007: mode_ &= ~mode::ALTERNATE_SCROLL; return;
    case 1042: mode_ &= ~mode::URGENCY_HINTS; return;
    case 47:
    case 1047:
    case 1049:
      if (mode_ & mode::ALT_SCREEN) swap_alt();
      return;
    case 2004: mode_ &= ~mode::BRACKETED_PASTE; return;
    case 2026: return;
    case 1048: restore_cursor_position(); return;
    case 80: mode_ &= ~mode::SIXEL_DISPLAY; return;
    case 1070:
      mode_ &= ~mode::SIXEL_PRIV_PALETTE;
      graphics_.sixel_shared_palette.reset();
      return;
    case 8452: mode_ &= ~mode::SIXEL_CURSOR_TO_THE_RIGHT; return;
    default: spdlog::debug("Ignoring unknown mode {} in unset_private_mode", m.number); return;
  }
}

void Term::report_private_mode(ansi::PrivateMode m) {
  spdlog::trace("Reporting private mode {}", m.debug());
  auto flag = [&](TermMode f) { return (mode_ & f) ? 1 : 2; };
  int state = 0;
  switch (m.number) {
    case 1: state = flag(mode::APP_CURSOR); break;
    case 6: state = flag(mode::ORIGIN); break;
    case 7: state = flag(mode::LINE_WRAP); break;
    case 12:
      if (!cursor_style_) cursor_style_ = options_.default_cursor_style;
      state = cursor_style_->blinking ? 1 : 2;
      break;
    case 25: state = flag(mode::SHOW_CURSOR); break;
    case 1000: state = flag(mode::MOUSE_REPORT_CLICK); break;
    case 1002: state = flag(mode::MOUSE_DRAG); break;
    case 1003: state = flag(mode::MOUSE_MOTION); break;
    case 1004: state = flag(mode::FOCUS_IN_OUT); break;
    case 1005: state = flag(mode::UTF8_MOUSE); break;
    case 1006: state = flag(mode::SGR_MOUSE); break;
    case 1007: state = flag(mode::ALTERNATE_SCROLL); break;
    case 1042: state = flag(mode::URGENCY_HINTS); break;
    case 47:
    case 1047:
    case 1049: state = flag(mode::ALT_SCREEN); break;
    case 2004: state = flag(mode::BRACKETED_PASTE); break;
    case 2026: state = 2; break;
    case 1048: state = 1; break;
    default: state = 0; break;
  }
  send(event::PtyWrite{fmt::format("\x1b[?{};{}$y", m.number, state)});
}

void Term::device_status(std::size_t arg) {
  spdlog::trace("Reporting device status: {}", arg);
  if (arg == 5) {
    send(event::PtyWrite{"\x1b[0n"});
  } else if (arg == 6) {
    const Point p = cursor().point;
    send(event::PtyWrite{fmt::format("\x1b[{};{}R", p.line + 1, p.column + 1)});
  } else {
    spdlog::debug("unknown device status query: {}", arg);
  }
}

std::uint32_t version_number(std::string_view text) {
  if (const auto dash = text.rfind('-'); dash != std::string_view::npos) text = text.substr(0, dash);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    pieces.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  std::uint32_t sum = 0, scale = 1;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it, scale *= 100) {
    std::string_view piece = *it;
    if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
    std::uint32_t value = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || r.ec != std::errc() || r.ptr != piece.data() + piece.size()) value = 0;
    sum += value * scale;
  }
  return sum;
}

void Term::identify_terminal(std::optional<char> intermediate) {
  if (!intermediate) {
    spdlog::trace("Reporting primary device attributes");
    send(event::PtyWrite{"\x1b[?62;4;6;22c"});
  } else if (*intermediate == '>') {
    spdlog::trace("Reporting secondary device attributes");
    send(event::PtyWrite{fmt::format("\x1b[>0;{};1c", version_number("0.26.1-dev"))});
  } else {
    spdlog::debug("Unsupported device attributes intermediate");
  }
}

void Term::text_area_size_chars() {
  send(event::PtyWrite{fmt::format("\x1b[8;{};{}t", screen_lines(), columns())});
}

void Term::text_area_size_pixels() {
  auto f = std::make_shared<std::function<std::string(WindowSize)>>([](WindowSize s) {
    const auto height = static_cast<std::uint16_t>(s.num_lines * s.cell_height);
    const auto width = static_cast<std::uint16_t>(s.num_cols * s.cell_width);
    return fmt::format("\x1b[4;{};{}t", height, width);
  });
  send(event::TextAreaSizeRequest{std::move(f)});
}

void Term::push_keyboard_mode(ansi::KeyboardModes m) {
  if (!options_.kitty_keyboard) return;
  spdlog::trace("Pushing `{}` keyboard mode into the stack", ansi::keyboard_modes_text(m));
  if (keyboard_mode_stack_.size() >= MAX_STACK_DEPTH) {
    spdlog::trace("Removing '{}' from bottom of keyboard mode stack that exceeds its maximum depth",
                  ansi::keyboard_modes_text(keyboard_mode_stack_.front()));
    keyboard_mode_stack_.erase(keyboard_mode_stack_.begin());
  }
  keyboard_mode_stack_.push_back(m);
  set_keyboard_mode_bits(m);
}

void Term::pop_keyboard_modes(std::uint16_t n) {
  if (!options_.kitty_keyboard) return;
  spdlog::trace("Attempting to pop {} keyboard modes from the stack", n);
  keyboard_mode_stack_.resize(keyboard_mode_stack_.size() - std::min<std::size_t>(n, keyboard_mode_stack_.size()));
  set_keyboard_mode_bits(keyboard_mode_stack_.empty() ? 0 : keyboard_mode_stack_.back());
}

void Term::set_keyboard_mode(ansi::KeyboardModes m, ansi::KeyboardModeApply apply) {
  if (!options_.kitty_keyboard) return;
  const auto active = static_cast<ansi::KeyboardModes>((mode_ & mode::KITTY_KEYBOARD_PROTOCOL) >> 18);
  ansi::KeyboardModes result = m;
  switch (apply) {
    case ansi::KeyboardModeApply::Replace: result = m; break;
    case ansi::KeyboardModeApply::Union: result = active | m; break;
    case ansi::KeyboardModeApply::Difference: result = static_cast<ansi::KeyboardModes>(active & ~m); break;
  }
  set_keyboard_mode_bits(result);
}

void Term::report_keyboard_mode() {
  if (!options_.kitty_keyboard) return;
  spdlog::trace("Reporting active keyboard mode");
  const unsigned top = keyboard_mode_stack_.empty() ? 0 : keyboard_mode_stack_.back();
  send(event::PtyWrite{fmt::format("\x1b[?{}u", top)});
}

void Term::set_title(std::optional<std::string> t) {
  if (t && t->size() > MAX_TITLE_BYTES) {
    std::size_t cut = MAX_TITLE_BYTES;
    while (cut > 0 && (static_cast<unsigned char>((*t)[cut]) & 0xC0) == 0x80) --cut;
    t->resize(cut);
  }
  spdlog::trace("Setting title to '{}'", t.value_or(""));
  title_ = t;
  if (t) {
    send(event::Title{*t});
  } else {
    send(event::ResetTitle{});
  }
}

void Term::push_title() {
  spdlog::trace("Pushing '{}' onto title stack", title_.value_or(""));
  const std::size_t bytes = title_ ? title_->size() : 0;
  std::size_t drop = 0;
  while (drop < title_stack_.size() &&
         (title_stack_.size() - drop >= MAX_STACK_DEPTH || title_stack_bytes_ + bytes > TITLE_STACK_BYTES)) {
    spdlog::trace("Removing '{}' from bottom of title stack that exceeds its maximum depth",
                  title_stack_[drop].value_or(""));
    title_stack_bytes_ -= title_stack_[drop] ? title_stack_[drop]->size() : 0;
    ++drop;
  }
  title_stack_.erase(title_stack_.begin(), title_stack_.begin() + static_cast<std::ptrdiff_t>(drop));
  title_stack_.push_back(title_);
  title_stack_bytes_ += bytes;
}

void Term::pop_title() {
  spdlog::trace("Attempting to pop title from stack...");
  if (title_stack_.empty()) return;
  auto t = std::move(title_stack_.back());
  title_stack_.pop_back();
  title_stack_bytes_ -= t ? t->size() : 0;
  spdlog::trace("Title '{}' popped from stack", t.value_or(""));
  set_title(std::move(t));
}

void Term::set_color(std::size_t index, Rgb color) {
  if (index >= COLOR_COUNT) return;
  spdlog::trace("Setting color[{}] = {}", index, color.debug());
  if (index != 258 && color_overrides_[index] != color) mark_fully_damaged();
  color_overrides_[index] = color;
}

void Term::reset_color(std::size_t index) {
  if (index >= COLOR_COUNT) return;
  spdlog::trace("Resetting color[{}]", index);
  if (index != 258 && color_overrides_[index]) mark_fully_damaged();
  color_overrides_[index].reset();
}

void Term::dynamic_color_sequence(std::string prefix, std::size_t index, std::string_view terminator) {
  spdlog::trace("Requested write of escape sequence for color code {}: color[{}]", prefix, index);
  auto f = std::make_shared<std::function<std::string(Rgb)>>(
      [prefix = std::move(prefix), terminator = std::string(terminator)](Rgb c) {
        return fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", prefix, c.r, c.r, c.g, c.g, c.b,
                           c.b, terminator);
      });
  send(event::ColorRequest{index, std::move(f)});
}

namespace {

std::optional<ClipboardType> clipboard_type(std::uint8_t selector) {
  switch (selector) {
    case 'c': return ClipboardType::Clipboard;
    case 'p':
    case 's': return ClipboardType::Selection;
    default: return std::nullopt;
  }
}

}  // namespace

void Term::clipboard_store(std::uint8_t selector, std::span<const std::uint8_t> data) {
  if (options_.osc52 != Osc52::OnlyCopy && options_.osc52 != Osc52::CopyPaste) {
    spdlog::debug("Denied osc52 store");
    return;
  }
  const auto type = clipboard_type(selector);
  if (!type) return;
  const auto bytes = base64_decode(data);
  if (!bytes || !vte_graphics::check_utf8(bytes->data(), bytes->size()).ok) return;
  send(event::ClipboardStore{*type, std::string(bytes->begin(), bytes->end())});
}

void Term::clipboard_load(std::uint8_t selector, std::string_view terminator) {
  if (options_.osc52 != Osc52::OnlyPaste && options_.osc52 != Osc52::CopyPaste) {
    spdlog::debug("Denied osc52 load");
    return;
  }
  const auto type = clipboard_type(selector);
  if (!type) return;
  auto f = std::make_shared<std::function<std::string(const std::string&)>>(
      [selector, terminator = std::string(terminator)](const std::string& text) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return fmt::format("\x1b]52;{};{}{}", static_cast<char>(selector), base64_encode(bytes), terminator);
      });
  send(event::ClipboardLoad{*type, std::move(f)});
}

void Term::set_hyperlink(std::optional<ansi::Hyperlink> link) {
  spdlog::trace("Setting hyperlink: {}", link ? link->uri : std::string("None"));
  if (link) {
    cursor().template_cell.set_hyperlink(Hyperlink::from(link->id, link->uri));
  } else {
    cursor().template_cell.set_hyperlink(std::nullopt);
  }
}

void Term::set_cursor_style(std::optional<ansi::CursorStyle> style) {
  spdlog::trace("Setting cursor style {}", style ? static_cast<int>(style->shape) : -1);
  cursor_style_ = style;
  send(event::CursorBlinkingChange{});
}

void Term::set_cursor_shape(ansi::CursorShape shape) {
  spdlog::trace("Setting cursor shape {}", static_cast<int>(shape));
  if (!cursor_style_) cursor_style_ = options_.default_cursor_style;
  cursor_style_->shape = shape;
}

}  // namespace marrowick_terminal
