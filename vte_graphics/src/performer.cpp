#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "vte_graphics/processor.hpp"

namespace vte_graphics::ansi {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::string_view as_text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

bool valid_utf8(Bytes b) { return check_utf8(b.data(), b.size()).ok; }

std::string int_list(Bytes bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

// An OSC colour index: one or more decimal digits, at most 255.
std::optional<std::size_t> parse_index(Bytes b) {
  if (b.empty()) return std::nullopt;
  std::size_t v = 0;
  for (std::uint8_t c : b) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > 255) return std::nullopt;
  }
  return v;
}

constexpr std::array<std::string_view, 34> CURSOR_ICONS = {
    "default", "context-menu", "help", "pointer", "progress", "wait", "cell", "crosshair", "text",
    "vertical-text", "alias", "copy", "move", "no-drop", "not-allowed", "grab", "grabbing", "e-resize",
    "n-resize", "ne-resize", "nw-resize", "s-resize", "se-resize", "sw-resize", "w-resize", "ew-resize",
    "ns-resize", "nesw-resize", "nwse-resize", "col-resize", "row-resize", "all-scroll", "zoom-in",
    "zoom-out"};

std::string lossy_utf8(Bytes b) {
  std::string out;
  std::size_t i = 0;
  while (i < b.size()) {
    const Utf8Check c = check_utf8(b.data() + i, b.size() - i);
    out.append(reinterpret_cast<const char*>(b.data() + i), c.valid_up_to);
    if (c.ok) break;
    out += "\xEF\xBF\xBD";
    i += c.valid_up_to + std::max<std::size_t>(c.error_len, 1);
    if (c.error_len == 0) break;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void Handler::osc_unhandled(std::span<const std::span<const std::uint8_t>> params, std::string_view) {
  std::string text;
  for (const auto& p : params) {
    text += '[';
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i) text += ", ";
      text += fmt::format("'{}'", static_cast<char>(p[i]));
    }
    text += "],";
  }
  spdlog::debug("[osc_unhandled]: [{}]", text);
}

void Performer::print(char32_t c) {
  handler_.input(c);
  state_.preceding_char = c;
}

void Performer::print_ascii(const std::uint8_t* s, std::size_t n) {
  if (n == 0) return;
  handler_.input_ascii(s, n);
  state_.preceding_char = s[n - 1];
}

void Performer::execute(std::uint8_t byte) {
  switch (byte) {
    case 0x07: handler_.bell(); break;
    case 0x08: handler_.backspace(); break;
    case 0x09: handler_.put_tab(1); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: handler_.linefeed(); break;
    case 0x0D: handler_.carriage_return(); break;
    case 0x0E: handler_.set_active_charset(CharsetIndex::G1); break;
    case 0x0F: handler_.set_active_charset(CharsetIndex::G0); break;
    case 0x1A: handler_.substitute(); break;
    default: spdlog::debug("[unhandled] execute byte={:02x}", byte); break;
  }
}

void Performer::hook(const Params& params, std::span<const std::uint8_t> intermediates, bool ignore,
                     char32_t action) {
  handler_.dcs_hook(params, intermediates, ignore, action);
}

void Performer::esc_dispatch(std::span<const std::uint8_t> ints, bool, std::uint8_t byte) {
  auto unhandled = [&] {
    spdlog::debug("[unhandled] esc_dispatch ints={}, byte='{}' ({:02x})", int_list(ints), static_cast<char>(byte),
                  byte);
  };
  auto charset_slot = [&]() -> std::optional<CharsetIndex> {
    if (ints.size() != 1) return std::nullopt;
    switch (ints[0]) {
      case '(': return CharsetIndex::G0;
      case ')': return CharsetIndex::G1;
      case '*': return CharsetIndex::G2;
      case '+': return CharsetIndex::G3;
      default: return std::nullopt;
    }
  };
  if (byte == '0' || byte == 'B') {
    if (auto slot = charset_slot()) {
      handler_.configure_charset(*slot, byte == '0' ? StandardCharset::SpecialCharacterAndLineDrawing
                                                    : StandardCharset::Ascii);
    } else {
      unhandled();
    }
    return;
  }
  if (byte == '8' && ints.size() == 1 && ints[0] == '#') {
    handler_.decaln();
    return;
  }
  if (!ints.empty()) {
    unhandled();
    return;
  }
  switch (byte) {
    case '7': handler_.save_cursor_position(); break;
    case '8': handler_.restore_cursor_position(); break;
    case '=': handler_.set_keypad_application_mode(); break;
    case '>': handler_.unset_keypad_application_mode(); break;
    case 'D': handler_.linefeed(); break;
    case 'E':
      handler_.linefeed();
      handler_.carriage_return();
      break;
    case 'H': handler_.set_horizontal_tabstop(); break;
    case 'M': handler_.reverse_index(); break;
    case 'Z': handler_.identify_terminal(std::nullopt); break;
    case 'c': handler_.reset_state(); break;
    case '\\': break;
    default: unhandled(); break;
  }
}

void Performer::csi_dispatch(const Params& params, std::span<const std::uint8_t> ints, bool ignore,
                             char32_t action) {
  auto unhandled = [&] {
    spdlog::debug("[Unhandled CSI] action='{}', params={}, intermediates={}", static_cast<char>(action),
                  params.to_string(), int_list(ints));
  };
  if (ignore) {
    unhandled();
    return;
  }
  // Parameter cursor: each read takes the first value of the next group.
  auto it = params.begin();
  const auto end = params.end();
  auto next_raw = [&]() -> std::optional<std::uint16_t> {
    if (!(it != end)) return std::nullopt;
    const std::uint16_t v = (*it)[0];
    ++it;
    return v;
  };
  auto n = [&]() -> std::size_t {
    const auto v = next_raw();
    return (!v || *v == 0) ? 1 : *v;
  };
  auto v = [&]() -> std::size_t { return next_raw().value_or(0); };

  const char first_int = ints.empty() ? 0 : static_cast<char>(ints[0]);
  const bool no_ints = ints.empty();
  const bool one_int = ints.size() == 1;

  if (no_ints) {
    switch (action) {
      case '@': handler_.insert_blank(n()); return;
      case 'A': handler_.move_up(n()); return;
      case 'B':
      case 'e': handler_.move_down(n()); return;
      case 'C':
      case 'a': handler_.move_forward(n()); return;
      case 'D': handler_.move_backward(n()); return;
      case 'E': handler_.move_down_and_cr(n()); return;
      case 'F': handler_.move_up_and_cr(n()); return;
      case 'G':
      case '`': handler_.goto_col(n() - 1); return;
      case 'H':
      case 'f': {
        const std::size_t line = n() - 1;
        const std::size_t col = n() - 1;
        handler_.goto_(static_cast<std::int32_t>(line), col);
        return;
      }
      case 'I': handler_.move_forward_tabs(static_cast<std::uint16_t>(std::min<std::size_t>(n(), 65535))); return;
      case 'J': {
        const std::size_t mode = v();
        if (mode > 3) break;
        handler_.clear_screen(static_cast<ClearMode>(mode));
        return;
      }
      case 'K': {
        const std::size_t mode = v();
        if (mode > 2) break;
        handler_.clear_line(static_cast<LineClearMode>(mode));
        return;
      }
      case 'L': handler_.insert_blank_lines(n()); return;
      case 'M': handler_.delete_lines(n()); return;
      case 'P': handler_.delete_chars(n()); return;
      case 'S': handler_.scroll_up(n()); return;
      case 'T': handler_.scroll_down(n()); return;
      case 'X': handler_.erase_chars(n()); return;
      case 'Z': handler_.move_backward_tabs(static_cast<std::uint16_t>(std::min<std::size_t>(n(), 65535))); return;
      case 'b': {
        const std::size_t count = n();
        if (!state_.preceding_char) {
          spdlog::debug("tried to repeat with no preceding char");
          return;
        }
        for (std::size_t k = 0; k < count; ++k) handler_.input(*state_.preceding_char);
        return;
      }
      case 'c': {
        const std::size_t first = v();
        if (first != 0) break;
        handler_.identify_terminal(std::nullopt);
        return;
      }
      case 'd': handler_.goto_line(static_cast<std::int32_t>(n() - 1)); return;
      case 'g': {
        const std::size_t mode = v();
        if (mode == 0) handler_.clear_tabs(TabulationClearMode::Current);
        else if (mode == 3) handler_.clear_tabs(TabulationClearMode::All);
        else break;
        return;
      }
      case 'h':
        for (auto g : params) handler_.set_mode(Mode::from_raw(g[0]));
        return;
      case 'l':
        for (auto g : params) handler_.unset_mode(Mode::from_raw(g[0]));
        return;
      case 'm': attrs_from_sgr_parameters(handler_, params); return;
      case 'n': handler_.device_status(v()); return;
      case 'r': {
        const std::size_t top = n();
        const auto bottom = next_raw();
        handler_.set_scrolling_region(top, (bottom && *bottom != 0) ? std::optional<std::size_t>(*bottom)
                                                                      : std::nullopt);
        return;
      }
      case 's': handler_.save_cursor_position(); return;
      case 't': {
        const auto first = next_raw();
        if (!first) break;
        switch (*first) {
          case 14: handler_.text_area_size_pixels(); return;
          case 18: handler_.text_area_size_chars(); return;
          case 22: handler_.push_title(); return;
          case 23: handler_.pop_title(); return;
          default: break;
        }
        break;
      }
      case 'u': handler_.restore_cursor_position(); return;
      default: break;
    }
    unhandled();
    return;
  }

  if (action == 'c') {
    const std::size_t first = v();
    if (first == 0) {
      handler_.identify_terminal(first_int);
      return;
    }
    unhandled();
    return;
  }
  if (one_int) {
    switch (first_int) {
      case '?':
        switch (action) {
          case 'S': {
            const auto item = static_cast<std::uint16_t>(v());
            const auto act = static_cast<std::uint16_t>(v());
            handler_.graphics_attribute(item, act);
            return;
          }
          case 'W': {
            const auto first = next_raw();
            if (first && *first == 5) return;
            break;
          }
          case 'h':
            for (auto g : params) {
              if (g[0] == static_cast<std::uint16_t>(NamedPrivateMode::SyncUpdate)) {
                state_.sync_deadline = SyncClock::now() + Processor::SYNC_UPDATE_TIMEOUT;
                terminated_ = true;
              }
              handler_.set_private_mode(PrivateMode::from_raw(g[0]));
            }
            return;
          case 'l':
            for (auto g : params) handler_.unset_private_mode(PrivateMode::from_raw(g[0]));
            return;
          case 'm': {
            const auto first = *params.begin();
            if (!params.empty() && first.size() == 1 && first[0] == 4) return;
            break;
          }
          case 'u': handler_.report_keyboard_mode(); return;
          default: break;
        }
        break;
      case '>':
        if (action == 'm') {
          const auto first = next_raw();
          const auto second = next_raw();
          if (first && *first == 4 && (!second || *second <= 2)) return;
        } else if (action == 'u') {
          handler_.push_keyboard_mode(static_cast<KeyboardModes>(v() & 0x1F));
          return;
        }
        break;
      case '=':
        if (action == 'u') {
          const auto modes = static_cast<KeyboardModes>(v() & 0x1F);
          const auto apply = next_raw();
          KeyboardModeApply how = KeyboardModeApply::Replace;
          if (apply && *apply == 2) how = KeyboardModeApply::Union;
          if (apply && *apply == 3) how = KeyboardModeApply::Difference;
          handler_.set_keyboard_mode(modes, how);
          return;
        }
        break;
      case '<':
        if (action == 'u') {
          handler_.pop_keyboard_modes(static_cast<std::uint16_t>(std::min<std::size_t>(n(), 65535)));
          return;
        }
        break;
      case '$':
        if (action == 'p') {
          handler_.report_mode(Mode::from_raw(static_cast<std::uint16_t>(v())));
          return;
        }
        break;
      case ' ':
        if (action == 'q') {
          static constexpr std::array<CursorStyle, 6> STYLES = {
              CursorStyle{CursorShape::Block, true},     CursorStyle{CursorShape::Block, false},
              CursorStyle{CursorShape::Underline, true}, CursorStyle{CursorShape::Underline, false},
              CursorStyle{CursorShape::Beam, true},      CursorStyle{CursorShape::Beam, false}};
          const std::size_t style = v();
          if (style == 0) {
            handler_.set_cursor_style(std::nullopt);
            return;
          }
          if (style <= 6) {
            handler_.set_cursor_style(STYLES[style - 1]);
            return;
          }
        } else if (action == 'k') {
          const auto first = next_raw().value_or(0);
          const auto second = next_raw();
          if (first < 3 && (!second || *second <= 2)) return;
        }
        break;
      default:
        break;
    }
  } else if (ints.size() == 2 && ints[0] == '?' && ints[1] == '$' && action == 'p') {
    handler_.report_private_mode(PrivateMode::from_raw(static_cast<std::uint16_t>(v())));
    return;
  }
  unhandled();
}

void Performer::osc_dispatch(std::span<const std::span<const std::uint8_t>> params, bool bell_terminated) {
  const std::string_view terminator = bell_terminated ? std::string_view("\x07") : std::string_view("\x1b\\");
  auto unhandled = [&] { handler_.osc_unhandled(params, terminator); };
  if (params.empty() || params[0].empty()) return;
  const std::string_view code = as_text(params[0]);

  if (code == "0" || code == "2") {
    if (params.size() < 2) return unhandled();
    std::string title;
    bool first = true;
    for (std::size_t k = 1; k < params.size(); ++k) {
      if (!valid_utf8(params[k])) continue;
      if (!first) title += ';';
      first = false;
      title += as_text(params[k]);
    }
    handler_.set_title(std::string(trim(title)));
    return;
  }
  if (code == "4") {
    if (params.size() < 3 || params.size() % 2 == 0) return unhandled();
    for (std::size_t k = 1; k + 1 < params.size(); k += 2) {
      const auto index = parse_index(params[k]);
      if (!index) {
        unhandled();
        continue;
      }
      if (auto c = xparse_color(params[k + 1])) {
        handler_.set_color(*index, *c);
      } else if (as_text(params[k + 1]) == "?") {
        handler_.dynamic_color_sequence(fmt::format("4;{}", *index), *index, terminator);
      } else {
        unhandled();
      }
    }
    return;
  }
  if (code == "8") {
    if (params.size() < 3) return unhandled();
    std::string uri = valid_utf8(params[2]) ? std::string(as_text(params[2])) : std::string();
    for (std::size_t k = 3; k < params.size(); ++k) {
      uri += ';';
      if (valid_utf8(params[k])) uri += as_text(params[k]);
    }
    if (uri.empty()) {
      handler_.set_hyperlink(std::nullopt);
      return;
    }
    std::optional<std::string> id;
    if (valid_utf8(params[1])) {
      std::string_view link_params = as_text(params[1]);
      std::size_t start = 0;
      while (start <= link_params.size()) {
        const std::size_t colon = link_params.find(':', start);
        const std::string_view piece =
            link_params.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (piece.substr(0, 3) == "id=") {
          id = std::string(piece.substr(3));
          break;
        }
        if (colon == std::string_view::npos) break;
        start = colon + 1;
      }
    }
    handler_.set_hyperlink(Hyperlink{id, uri});
    return;
  }
  if (code == "10" || code == "11" || code == "12") {
    if (params.size() < 2) return unhandled();
    std::size_t dynamic_code = code[1] - '0' + 10;
    std::size_t index = 256 + (dynamic_code - 10);
    for (std::size_t k = 1; k < params.size(); ++k) {
      if (dynamic_code >= 13) {
        unhandled();
        return;
      }
      if (auto c = xparse_color(params[k])) {
        handler_.set_color(index, *c);
      } else if (as_text(params[k]) == "?") {
        handler_.dynamic_color_sequence(std::to_string(dynamic_code), index, terminator);
      } else {
        unhandled();
      }
      ++dynamic_code;
      ++index;
    }
    return;
  }
  if (code == "22") {
    if (params.size() != 2) return unhandled();
    const std::string name = lossy_utf8(params[1]);
    if (std::find(CURSOR_ICONS.begin(), CURSOR_ICONS.end(), name) == CURSOR_ICONS.end()) {
      spdlog::debug("[osc 22] unrecognized cursor icon shape: \"{}\"", name);
    }
    return;
  }
  if (code == "50") {
    if (params.size() >= 2 && params[1].size() >= 13 && as_text(params[1]).substr(0, 12) == "CursorShape=") {
      switch (params[1][12]) {
        case '0': handler_.set_cursor_shape(CursorShape::Block); return;
        case '1': handler_.set_cursor_shape(CursorShape::Beam); return;
        case '2': handler_.set_cursor_shape(CursorShape::Underline); return;
        default: break;
      }
    }
    return unhandled();
  }
  if (code == "52") {
    if (params.size() < 3) return unhandled();
    const std::uint8_t selector = params[1].empty() ? 'c' : params[1][0];
    if (as_text(params[2]) == "?") {
      handler_.clipboard_load(selector, terminator);
    } else {
      handler_.clipboard_store(selector, params[2]);
    }
    return;
  }
  if (code == "104") {
    if (params.size() == 1 || params[1].empty()) {
      for (std::size_t i = 0; i < 256; ++i) handler_.reset_color(i);
      return;
    }
    for (std::size_t k = 1; k < params.size(); ++k) {
      if (auto index = parse_index(params[k])) {
        handler_.reset_color(*index);
      } else {
        unhandled();
      }
    }
    return;
  }
  if (code == "110") return handler_.reset_color(256);
  if (code == "111") return handler_.reset_color(257);
  if (code == "112") return handler_.reset_color(258);
  unhandled();
}

}  // namespace vte_graphics::ansi
