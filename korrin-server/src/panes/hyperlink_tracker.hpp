// Finds URLs in plain printed text as it is written and turns them into links.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panes/link_handler.hpp"
#include "panes/row.hpp"
#include "position.hpp"

namespace korrin::panes {

class HyperlinkTracker {
 public:
  using Cell = std::pair<Line, Line>;  // (x, y)

  // A character written at cell (x, y).
  void feed(char32_t ch, size_t x, Line y, std::deque<Row>& viewport, std::deque<Row>& lines_above,
            LinkHandler& links) {
    if (ch == U' ' && x == 0) return;
    if (!start_ && !starts_candidate(ch)) {
      // The common case: no candidate open and nothing to start.
      last_ = Cell(static_cast<Line>(x), y);
      return;
    }
    feed_slow(ch, x, y, viewport, lines_above, links);
  }
  // Printable ASCII written at (x0, y), (x0 + 1, y), ...: takes the leading
  // characters whose handling leaves the rows alone and returns how many it
  // took. It stops before a character that follows no earlier one or that
  // ends a candidate which may be a link; feed that one on its own.
  size_t feed_ascii(const char* s, size_t n, size_t x0, Line y);
  void line_feed(size_t x, Line y, size_t width, std::deque<Row>& viewport, std::deque<Row>& lines_above,
                 LinkHandler& links);
  void shift_lines_up();
  void finalize_and_apply(std::deque<Row>& viewport, std::deque<Row>& lines_above, LinkHandler& links);
  void clear() { *this = HyperlinkTracker(); }

  bool collecting() const { return start_.has_value(); }

 private:
  bool follows(size_t x, Line y) const {
    if (!last_) return true;
    auto [lx, ly] = *last_;
    auto ix = static_cast<Line>(x);
    return (y == ly && (ix == lx || ix == lx + 1)) || (ix == 0 && y == ly + 1);
  }
  static bool starts_candidate(char32_t ch) { return ch == U'f' || ch == U'h' || ch == U'm'; }
  void start_candidate(char32_t ch, size_t x, Line y);
  void extend_candidate(char32_t ch, size_t x, Line y);
  void drop_candidate();
  void feed_slow(char32_t ch, size_t x, Line y, std::deque<Row>& viewport, std::deque<Row>& lines_above,
                 LinkHandler& links);

  std::optional<Cell> start_;
  std::optional<Cell> last_;
  std::u32string candidate_;
  bool dead_ = false;
  std::vector<Cell> cells_;
};

}  // namespace korrin::panes
