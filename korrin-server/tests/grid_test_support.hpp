// A grid with a parser, fed from strings, for the tests.
#pragma once

#include <memory>
#include <string>

#include "panes/grid.hpp"

namespace korrin::panes::testing {

struct Term {
  explicit Term(size_t rows = 24, size_t cols = 80, GridSettings settings = {})
      : cell_size(std::make_shared<std::optional<SizeInPixels>>()),
        store(std::make_shared<SixelImageStore>()),
        links(std::make_shared<LinkHandler>()),
        grid(rows, cols, links, cell_size, store, Style{}, settings) {}

  Term& operator<<(std::string_view bytes) {
    parser.advance(bytes, grid);
    return *this;
  }
  // Row y as text with trailing spaces removed.
  std::string line(size_t y) const {
    const Row* r = grid.viewport_row(y);
    if (!r) return {};
    std::string t = r->text();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  std::string screen() const {
    std::string s;
    for (size_t y = 0; y < grid.height(); ++y) s += line(y) + "\n";
    return s;
  }
  std::pair<size_t, size_t> cursor() const { return {grid.cursor.x, grid.cursor.y}; }
  // Every byte reply queued so far, joined.
  std::string replies() {
    std::string all;
    for (auto& r : grid.drain_messages_to_pty()) all += r;
    return all;
  }

  SharedCellSize cell_size;
  SharedImageStore store;
  std::shared_ptr<LinkHandler> links;
  Grid grid;
  VtParser parser;
};

}  // namespace korrin::panes::testing

namespace korrin::panes::testing {

// Sets the process-wide scrollback limit for one test and puts the default
// back afterwards.
struct ScopedScrollbackLimit {
  explicit ScopedScrollbackLimit(size_t limit) {
    reset_scrollback_limit_for_tests();
    set_scrollback_limit(limit);
  }
  ~ScopedScrollbackLimit() {
    reset_scrollback_limit_for_tests();
    set_scrollback_limit(10000);
  }
};

inline Row text_row(std::string_view ascii, bool canonical = true) {
  Row r(canonical);
  for (char c : ascii) r.columns.push_back(TerminalCharacter::of(static_cast<unsigned char>(c), {}));
  return r;
}

}  // namespace korrin::panes::testing
