// Drives a grid with arbitrary bytes: the first bytes choose the size and
// interleave user actions (resize, scrolling, selection, search, render)
// with the program output. Shared by the fuzz target and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "panes/grid.hpp"

namespace korrin::panes::testing {

// Throws when an invariant breaks, so both the fuzzer and the tests see it.
inline void check_invariants(const Grid& g) {
  if (g.cursor.y >= g.height()) throw std::logic_error("cursor below the screen");
  if (g.cursor.x > g.width()) throw std::logic_error("cursor right of the screen");
  if (g.viewport.size() > g.height()) throw std::logic_error("screen taller than its height");
}

inline void exercise(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const size_t rows = 1 + data[0] % 30, cols = 1 + data[1] % 90;
  auto cell = std::make_shared<std::optional<SizeInPixels>>();
  if (data[2] & 1) *cell = SizeInPixels{.width = 1 + data[2] % 7u, .height = 1 + data[2] % 12u};
  Grid grid(rows, cols, std::make_shared<LinkHandler>(), cell, std::make_shared<SixelImageStore>(), Style{}, {});
  grid.ui_renderer = [](const UiComponentRequest& r, const Style&, bool) {
    return r.items.empty() ? std::string("\x1b[1;1H-") : "\x1b[2;2H" + r.items[0];
  };
  VtParser parser;
  size_t i = 3;
  while (i < size) {
    // A 0xFE byte followed by an action byte is a user action; the rest is
    // program output, fed in chunks.
    if (data[i] == 0xFE && i + 2 < size) {
      const uint8_t action = data[i + 1], arg = data[i + 2];
      i += 3;
      const Position p{static_cast<Line>(arg % 40) - 5, static_cast<Column>(arg % 100)};
      switch (action % 12) {
        case 0: grid.change_size(1 + arg % 30, 1 + (arg * 7) % 90); break;
        case 1: grid.scroll_up_one_line(); break;
        case 2: grid.scroll_down_one_line(); break;
        case 3: grid.start_selection(p); break;
        case 4: grid.update_selection(p); break;
        case 5: (void)grid.get_selected_text(); break;
        case 6: grid.set_search_term(std::string(1, static_cast<char>('a' + arg % 4))); break;
        case 7: grid.search_scrollbuffer(arg & 1 ? SearchDirection::Up : SearchDirection::Down); break;
        case 8: (void)grid.render(0, 0, Style{}); break;
        case 9: grid.reset_viewport(); break;
        case 10: (void)grid.pane_contents_with_ansi(true, arg); break;
        default: grid.toggle_wrap_around(); break;
      }
      check_invariants(grid);
      continue;
    }
    size_t end = i;
    while (end < size && end - i < 64 && data[end] != 0xFE) ++end;
    if (end == i) ++end;
    parser.advance(Bytes(data + i, end - i), grid);
    check_invariants(grid);
    i = end;
  }
  (void)grid.render(0, 0, Style{});
  (void)grid.dump_screen(true);
}

}  // namespace korrin::panes::testing
