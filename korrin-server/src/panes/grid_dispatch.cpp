// The terminal dialect: printing, C0 controls, ESC and CSI sequences, modes
// and the replies queued for the program.
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

namespace {

char32_t dec_special(char32_t c) {
  static constexpr char32_t TABLE[] = {
      0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
      0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
      0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
  if (c >= 0x60 && c <= 0x7E) return TABLE[c - 0x60];
  return c;
}

std::string csi_reply(const std::string& body) { return "\x1b[" + body; }

}  // namespace

void Grid::debug_unhandled(const std::string& text) const {
  if (settings.debug) spdlog::warn("{}", text);
}

// ----------------------------------------------------------------- printing

void Grid::print_char(char32_t c) {
  switch (cursor.charsets[active_charset]) {
    case Charset::Uk:
      if (c == U'#') c = 0x00A3;
      break;
    case Charset::DecSpecial: c = dec_special(c); break;
    case Charset::Ascii: break;
  }
  TerminalCharacter ch = TerminalCharacter::of(c, cursor.pending_styles);
  preceding_character = ch;
  add_character(std::move(ch));
}

void Grid::print(char32_t c) {
  print_char(c);
  note_changes();
}

void Grid::print_ascii(const char* s, size_t n) {
  if (n == 0) return;
  if (cursor.charsets[active_charset] != Charset::Ascii) {
    for (size_t i = 0; i < n; ++i) print_char(static_cast<unsigned char>(s[i]));
    note_changes();
    return;
  }
  write_ascii_run(s, n);
  preceding_character = TerminalCharacter{static_cast<unsigned char>(s[n - 1]), 1, cursor.pending_styles};
  note_changes();
}

// ------------------------------------------------------------ C0 controls

void Grid::execute(uint8_t byte) {
  execute_control(byte);
  note_changes();
}

void Grid::execute_control(uint8_t byte) {
  switch (byte) {
    case 0x07: ring_bell = true; break;
    case 0x08:
      if (cursor.x >= width_) {
        cursor.x = width_ >= 2 ? width_ - 2 : 0;
      } else if (cursor.x > 0) {
        cursor.x -= 1;
      }
      break;
    case 0x09: advance_to_next_tabstop(cursor.pending_styles); break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      add_canonical_line();
      if (newline_mode) cursor.x = 0;
      should_render = true;
      break;
    case 0x0D: cursor.x = 0; break;
    case 0x0E: active_charset = 1; break;
    case 0x0F: active_charset = 0; break;
    default: debug_unhandled(fmt::format("Unhandled execute: {}", byte)); break;
  }
}

// ------------------------------------------------------------ ESC sequences

void Grid::esc_dispatch(Bytes intermediates, uint8_t final_byte) {
  esc_sequence(intermediates, final_byte);
  note_changes();
}

void Grid::esc_sequence(Bytes intermediates, uint8_t final_byte) {
  if (!intermediates.empty()) {
    const uint8_t first = intermediates[0];
    if (first == '#' && final_byte == '8') {
      fill_viewport(TerminalCharacter{U'E', 1, {}});
      return;
    }
    int slot = first == '(' ? 0 : first == ')' ? 1 : first == '*' ? 2 : first == '+' ? 3 : -1;
    if (final_byte == '0' || final_byte == 'B' || final_byte == 'A') {
      if (slot >= 0) {
        cursor.charsets[static_cast<size_t>(slot)] =
            final_byte == '0' ? Charset::DecSpecial : final_byte == 'B' ? Charset::Ascii : Charset::Uk;
      }
      return;
    }
    debug_unhandled(fmt::format("Unhandled esc_dispatch: {}->{}", final_byte,
                                std::vector<uint8_t>(intermediates.begin(), intermediates.end())));
    return;
  }
  switch (final_byte) {
    case '7': save_cursor_position(); break;
    case '8': restore_cursor_position(); break;
    case 'c': reset_terminal_state(); break;
    case 'D':
      add_canonical_line();
      should_render = true;
      break;
    case 'E':
      add_canonical_line();
      should_render = true;
      cursor.x = 0;
      break;
    case 'H': tab_stops.insert(cursor.x); break;
    case 'M': reverse_index(); break;
    case 'Z': add_reply(csi_reply("?6c")); break;
    case '0':
    case 'B':
    case 'A': break;
    default:
      debug_unhandled(fmt::format("Unhandled esc_dispatch: {}->{}", final_byte, std::vector<uint8_t>{}));
      break;
  }
}

void Grid::reverse_index() {
  cursor.x = std::min(cursor.x, width_ - 1);
  const auto [top, bottom] = scroll_region;
  if (cursor.y == top) {
    pad_lines_until(top, TerminalCharacter::empty());
    if (bottom < viewport.size()) viewport.erase(viewport.begin() + static_cast<std::ptrdiff_t>(bottom));
    const size_t at = std::min(top, viewport.size());
    viewport.insert(viewport.begin() + static_cast<std::ptrdiff_t>(at), Row(true));
    trim_to_height();
  } else if (cursor_in_scroll_region()) {
    cursor.y = std::max(cursor.y - 1, top);
  }
  output_buffer.update_all_lines();
}

// ----------------------------------------------------------- CSI sequences

void Grid::insert_lines(size_t n) {
  const size_t bottom = scroll_region.second;
  if (!cursor_in_scroll_region()) return;
  pad_lines_until(cursor.y, TerminalCharacter::empty());
  n = std::min(n, bottom - cursor.y + 1);
  for (size_t k = 0; k < n; ++k) remove_bottom_and_open_at(cursor.y, bottom);
  output_buffer.update_all_lines();
}

void Grid::delete_lines(size_t n) {
  const size_t bottom = scroll_region.second;
  if (!cursor_in_scroll_region()) return;
  pad_lines_until(cursor.y, TerminalCharacter::empty());
  n = std::min(n, bottom - cursor.y + 1);
  for (size_t k = 0; k < n; ++k) remove_row_and_open_at_bottom(cursor.y, bottom);
  output_buffer.update_all_lines();
}

void Grid::delete_characters(size_t n) {
  if (cursor.y >= viewport.size()) return;
  Row& row = viewport[cursor.y];
  if (row.width() < width_) {
    row.columns.insert(row.columns.end(), width_ - row.width(), TerminalCharacter::empty());
  }
  n = std::min(n, width_);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = row.index_of_column(cursor.x);
    if (i < row.columns.size()) {
      const uint8_t w = row.columns[i].width;
      row.columns.erase(row.columns.begin() + static_cast<std::ptrdiff_t>(i));
      if (w > 1) {
        row.columns.insert(row.columns.begin() + static_cast<std::ptrdiff_t>(i), w - 1u, pending_blank());
      }
    }
    row.columns.push_back(pending_blank());
  }
  row.forget_width();
  output_buffer.update_line(cursor.y);
}

void Grid::scroll_down_region(size_t n) {
  const auto [top, bottom] = scroll_region;
  pad_lines_until(bottom, TerminalCharacter::empty());
  if (cursor_in_scroll_region() && top <= bottom) {
    n = std::min(n, bottom - top + 1);
    for (size_t k = 0; k < n; ++k) remove_bottom_and_open_at(top, bottom);
  }
  output_buffer.update_all_lines();
}

void Grid::report_modes(const CsiParams& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const uint16_t mode = params.value(i);
    switch (mode) {
      case 47:
      case 1047:
      case 1049:
        add_reply(fmt::format("\x1b[?{};{}$y", mode, alternate_screen_state ? 1 : 2));
        break;
      case 2026: add_reply(fmt::format("\x1b[?2026;{}$y", synchronized_update ? 1 : 2)); break;
      case 2031: add_reply(fmt::format("\x1b[?2031;{}$y", theme_notifications ? 1 : 2)); break;
      default: break;
    }
  }
}

void Grid::csi_dispatch(const CsiParams& params, Bytes intermediates, char32_t final_char) {
  csi_sequence(params, intermediates, final_char);
  note_changes();
}

void Grid::csi_sequence(const CsiParams& params, Bytes intermediates, char32_t final_char) {
  const uint8_t first = intermediates.empty() ? 0 : intermediates[0];
  const size_t n = params.count(0);
  const size_t top = scroll_region.first, bottom = scroll_region.second;
  const bool inside = cursor_in_scroll_region();
  auto clamp_x = [&] { cursor.x = std::min(cursor.x, width_ - 1); };
  auto cursor_down = [&] {
    clamp_x();
    cursor.y = std::min({inside ? bottom : height_ - 1, height_ - 1, cursor.y + n});
    // Rows the cursor walks into are whole rows of blanks, inside the region
    // as outside it, so the next character lands under the cursor's column.
    pad_lines_until(cursor.y, TerminalCharacter::empty());
  };
  auto cursor_up = [&] {
    clamp_x();
    size_t y = cursor.y >= n ? cursor.y - n : 0;
    if (inside) y = std::max(y, top);
    cursor.y = y;
  };

  switch (final_char) {
    case '@':
      for (size_t k = 0; k < std::min(n, width_); ++k) add_character_at_cursor_position(pending_blank(), true);
      return;
    case 'A': cursor_up(); return;
    case 'B':
    case 'e': cursor_down(); return;
    case 'C':
    case 'a': cursor.x = std::min(width_ - 1, cursor.x + n); return;
    case 'D': {
      size_t x = cursor.x >= width_ ? width_ - 1 : cursor.x;
      cursor.x = x >= n ? x - n : 0;
      return;
    }
    case 'E':
      cursor_down();
      cursor.x = 0;
      return;
    case 'F':
      cursor_up();
      cursor.x = 0;
      return;
    case 'G':
    case '`':
      cursor.x = std::min<size_t>(n - 1, width_ - 1);
      pad_current_line_until(cursor.x, TerminalCharacter::empty());
      return;
    case 'H':
    case 'f':
      move_cursor_to(params.count(1) - 1u, params.count(0) - 1u, TerminalCharacter::empty());
      return;
    case 'I':
      for (size_t k = 0; k < std::min(n, width_); ++k) advance_to_next_tabstop(cursor.pending_styles);
      return;
    case 'J':
      switch (params.value(0)) {
        case 0: clear_all_after_cursor(erase_character()); break;
        case 1: clear_all_before_cursor(erase_character()); break;
        case 2:
          scroll_region = {0, height_ - 1};
          fill_viewport(erase_character());
          sixel_grid.clear_and_reap();
          break;
        case 3:
          clear_lines_above();
          sixel_grid.clear_and_reap();
          break;
        default: break;
      }
      return;
    case 'K':
      switch (params.value(0)) {
        case 0: replace_characters_in_line_after_cursor(erase_character()); break;
        case 1: replace_characters_in_line_before_cursor(erase_character()); break;
        case 2: clear_cursor_line(); break;
        default: break;
      }
      return;
    case 'L': insert_lines(n); return;
    case 'M': delete_lines(n); return;
    case 'P': delete_characters(n); return;
    case 'S':
      if (first == '?') {
        if (params.value(1) != 1) return;
        if (params.value(0) == 1) {
          add_reply(csi_reply("?1;0;65536S"));
        } else if (params.value(0) == 2) {
          if (auto cs = sixel_grid.cell_size()) {
            add_reply(fmt::format("\x1b[?2;0;{};{}S", width_ * cs->width, height_ * cs->height));
          }
        }
        return;
      }
      rotate_scroll_region_down(n);
      return;
    case 'T': scroll_down_region(n); return;
    case 'X': replace_with_empty_chars(n, cursor.pending_styles); return;
    case 'Z':
      for (size_t k = 0; k < n && cursor.x > 0; ++k) {
        auto it = tab_stops.lower_bound(cursor.x);
        cursor.x = it == tab_stops.begin() ? 0 : *std::prev(it);
      }
      return;
    case 'b':
      if (preceding_character) {
        for (size_t k = 0; k < n; ++k) add_character(*preceding_character);
      }
      return;
    case 'c':
      if (intermediates.empty()) {
        add_reply(csi_reply("?62;4;52c"));
      } else if (first == '>') {
        add_reply(fmt::format("\x1b[>0;{};1c", version_number()));
      }
      return;
    case 'd':
      clamp_x();
      cursor.y = std::min<size_t>(params.value(0) == 0 ? 0 : params.value(0) - 1u, height_ - 1);
      pad_lines_until(cursor.y, TerminalCharacter::empty());
      pad_current_line_until(cursor.x, TerminalCharacter::empty());
      return;
    case 'g':
      if (params.value(0) == 0) clear_tabstop(cursor.x);
      if (params.value(0) == 3) clear_all_tabstops();
      return;
    case 'h':
    case 'l': {
      const bool on = final_char == 'h';
      for (size_t i = 0; i < params.size(); ++i) {
        const uint16_t mode = params.value(i);
        if (first == '?') {
          set_private_mode(mode, on);
        } else if (mode == 4) {
          insert_mode = on;
        } else if (mode == 20) {
          newline_mode = on;
        }
      }
      return;
    }
    case 'm':
      if (intermediates.empty()) {
        cursor.pending_styles.update([&](CharacterStyles& s) { s.add_style_from_ansi_params(params); });
      }
      return;
    case 'n':
      if (first == '?') {
        for (size_t i = 0; i < params.size(); ++i) {
          if (params.value(i) == 996) add_query(HostQuery{HostQuery::Kind::ColorPaletteMode});
        }
        return;
      }
      if (params.value(0) == 5) {
        add_reply(csi_reply("0n"));
      } else if (params.value(0) == 6) {
        // Rows count from the region's top only in origin mode, where
        // cursor addressing counts from there too.
        size_t row = cursor.y + 1;
        if (origin_mode) row = cursor.y >= top ? cursor.y - top + 1 : 1;
        const size_t col = std::min(cursor.x, width_ - 1) + 1;
        add_reply(fmt::format("\x1b[{};{}R", row, col));
      }
      return;
    case 'p':
      if (first == '?') report_modes(params);
      return;
    case 'q':
      if (first == ' ') {
        static constexpr CursorShape SHAPES[] = {CursorShape::HostDefault,        CursorShape::BlinkingBlock,
                                                 CursorShape::Block,              CursorShape::BlinkingUnderscore,
                                                 CursorShape::Underscore,         CursorShape::BlinkingBeam,
                                                 CursorShape::Beam};
        if (params.value(0) <= 6) cursor.shape = SHAPES[params.value(0)];
      } else if (first == '>') {
        add_reply(fmt::format("\x1bP>|Korrin({})\x1b\\", version_number()));
      }
      return;
    case 'r':
      if (params.value_count() < 2) {
        scroll_region = {0, height_ - 1};
        return;
      }
      {
        const size_t t = params.value(0) == 0 ? 0 : params.value(0) - 1u;
        const size_t b = params.value(1) == 0 ? height_ - 1 : std::min<size_t>(height_ - 1, params.value(1) - 1u);
        // A region that is empty, upside down or below the screen would
        // garble rows; terminals ignore it, and so do we.
        if (t >= b) return;
        set_scroll_region(t, b);
        if (origin_mode) {
          move_cursor_to_line(t);
          cursor.x = 0;
        }
      }
      return;
    case 's': save_cursor_position(); return;
    case 't':
      switch (params.count(0)) {
        case 14: add_query(HostQuery{HostQuery::Kind::TextAreaPixelSize}); break;
        case 16: add_query(HostQuery{HostQuery::Kind::CharacterCellPixelSize}); break;
        case 18: add_reply(fmt::format("\x1b[8;{};{}t", height_, width_)); break;
        case 22: push_current_title_to_stack(); break;
        case 23: pop_title_from_stack(); break;
        default: break;
      }
      return;
    case 'u':
      if (intermediates.size() == 1 && (first == '=' || first == '>' || first == '<' || first == '?')) {
        if (first == '?') {
          add_reply(csi_reply(kitty_keyboard ? "?1u" : "?0u"));
        } else if (!settings.kitty_keyboard_disabled) {
          kitty_keyboard = first == '<' ? false : params.value(0) != 0;
        }
        return;
      }
      restore_cursor_position();
      return;
    case 'x':
      if (params.value(0) <= 1) add_reply(fmt::format("\x1b[{};1;1;128;128;1;0x", params.value(0) + 2));
      return;
    default:
      debug_unhandled(fmt::format("Unhandled csi: {}->{}", static_cast<char>(final_char), params.to_string()));
      return;
  }
}

// ----------------------------------------------------------- private modes

void Grid::set_private_mode(uint16_t mode, bool on) {
  switch (mode) {
    case 1: cursor_key_mode = on; break;
    case 3:
      scroll_region = {0, height_ - 1};
      clear_all();
      cursor.x = 0;
      cursor.y = 0;
      break;
    case 6: origin_mode = on; break;
    case 7: wrap_disabled = !on; break;
    case 25:
      cursor_hidden = !on;
      should_render = true;
      break;
    case 47:
    case 1047:
      if (on && !alternate_screen_state) enter_alternate_screen(false);
      if (!on && alternate_screen_state) leave_alternate_screen(false);
      break;
    case 1048:
      if (on) {
        save_cursor_position();
      } else {
        restore_cursor_position();
      }
      break;
    case 1049:
      if (on) {
        enter_alternate_screen(true);
      } else if (alternate_screen_state) {
        leave_alternate_screen(true);
      }
      break;
    case 80: sixel_display_mode = on; break;
    case 1000: mouse_tracking = on ? MouseTracking::Normal : MouseTracking::Off; break;
    case 1002: mouse_tracking = on ? MouseTracking::ButtonEvent : MouseTracking::Off; break;
    case 1003: mouse_tracking = on ? MouseTracking::AnyEvent : MouseTracking::Off; break;
    case 1004: focus_events = on; break;
    case 1005: mouse_encoding = on ? MouseEncoding::Utf8 : MouseEncoding::Default; break;
    case 1006: mouse_encoding = on ? MouseEncoding::Sgr : MouseEncoding::Default; break;
    case 2004: bracketed_paste = on; break;
    case 2026:
      if (on) {
        synchronized_update = true;
        synchronized_update_start = Clock::now();
      } else {
        if (synchronized_update) should_render = true;
        synchronized_update = false;
        synchronized_update_start.reset();
      }
      break;
    case 2031: theme_notifications = on; break;
    default: break;
  }
}

void Grid::enter_alternate_screen(bool fresh_cursor) {
  if (alternate_screen_state) {
    // Only 1049 gets here: it clears the alternate screen.
    sixel_grid.clear_and_reap();
    viewport.clear();
    viewport.emplace_back(true);
    cursor = new_cursor();
  } else {
    if (is_scrolled) reset_viewport();
    AlternateScreenState state;
    state.lines_above = std::move(lines_above);
    state.viewport = std::move(viewport);
    state.cursor = cursor;
    state.sixel_locations = std::move(sixel_grid.locations());
    state.kitty_keyboard = kitty_keyboard;
    alternate_screen_state = std::move(state);
    lines_above.clear();
    viewport.clear();
    viewport.emplace_back(true);
    sixel_grid.locations().clear();
    kitty_keyboard = false;
    if (fresh_cursor) cursor = new_cursor();
  }
  scroll_region = {0, height_ - 1};
  selection.reset();
  scrollback_buffer_lines = count_scrollback_lines(width_);
  output_buffer.update_all_lines();
  should_render = true;
}

void Grid::leave_alternate_screen(bool restore_cursor) {
  AlternateScreenState state = std::move(*alternate_screen_state);
  alternate_screen_state.reset();
  sixel_grid.clear_and_reap();
  lines_above = std::move(state.lines_above);
  viewport = std::move(state.viewport);
  if (restore_cursor) cursor = state.cursor;
  sixel_grid.locations() = std::move(state.sixel_locations);
  kitty_keyboard = state.kitty_keyboard;
  clamp_cursor();
  const size_t rows = height_, cols = width_;
  // Without a restored cursor the position belongs to the alternate screen,
  // not to the main screen's text: it must not follow that text's reflow.
  const size_t kept_x = cursor.x, kept_y = cursor.y;
  change_size(rows + 1, cols + 1);
  change_size(rows, cols);
  if (!restore_cursor) {
    cursor.x = kept_x;
    cursor.y = kept_y;
  }
  clamp_cursor();
  should_render = true;
}

}  // namespace korrin::panes
