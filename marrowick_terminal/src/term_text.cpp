// Reading text out of the grid.
#include <algorithm>

#include <utf8proc.h>

#include "marrowick_terminal/term.hpp"
#include "vte_graphics/parser.hpp"

namespace marrowick_terminal {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

void trim_trailing_white_space(std::string& s) {
  // Walk back over whole UTF-8 characters.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    vte_graphics::decode_utf8_char(reinterpret_cast<const std::uint8_t*>(s.data() + start), c);
    if (!is_white_space(c)) break;
    s.resize(start);
  }
}

}  // namespace

std::string Term::line_to_string(Line line, Column start, Column end, bool include_wrapped_wide) const {
  std::string text;
  const Row& row = (*grid_)[line];
  const std::size_t cols = columns();
  std::size_t length = 0;
  if (row[cols - 1].flags & flags::WRAPLINE) {
    length = cols;
  } else {
    for (std::size_t c = cols; c-- > 0;) {
      const Cell& cell = row[c];
      if (cell.c != U' ' || (cell.zerowidth() && !cell.zerowidth()->empty())) {
        length = c + 1;
        break;
      }
    }
  }
  length = std::min(length, end + 1);
  Column col = start;
  if (col < cols && (row[col].flags & flags::WIDE_CHAR_SPACER) && col > 0) col -= 1;
  bool tabs = false;
  for (; col < length; ++col) {
    const Cell& cell = row[col];
    if (tabs) {
      if (cell.c == U' ' && !tab_stops_[col]) continue;
      tabs = false;
    }
    if (cell.flags & (flags::WIDE_CHAR_SPACER | flags::LEADING_WIDE_CHAR_SPACER)) continue;
    vte_graphics::append_utf8(text, cell.c);
    if (cell.c == U'\t') tabs = true;
    if (const auto* zw = cell.zerowidth()) {
      for (char32_t z : *zw) vte_graphics::append_utf8(text, z);
    }
  }
  if (end >= cols - 1 && (length == 0 || !(row[length - 1].flags & flags::WRAPLINE))) text += '\n';
  if (include_wrapped_wide && length == cols && length >= 2 && (row[cols - 1].flags & flags::LEADING_WIDE_CHAR_SPACER) &&
      line + 1 <= bottom_line()) {
    vte_graphics::append_utf8(text, (*grid_)[line + 1][0].c);
  }
  return text;
}

std::string Term::bounds_to_string(Point start, Point end) const {
  std::string out;
  for (Line l = start.line; l <= end.line; ++l) {
    const Column s = l == start.line ? start.column : 0;
    const Column e = l == end.line ? end.column : last_column();
    out += line_to_string(l, s, e, l == end.line);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string> Term::selection_to_string() const {
  if (!selection_) return std::nullopt;
  const auto range = selection_->to_range(*this);
  if (!range) return std::nullopt;
  if (range->is_block) {
    std::string out;
    for (Line l = range->start.line; l < range->end.line; ++l) {
      std::string line = line_to_string(l, range->start.column, range->end.column, range->start.column != 0);
      trim_trailing_white_space(line);
      out += line;
      out += '\n';
    }
    std::string last = line_to_string(range->end.line, range->start.column, range->end.column, true);
    trim_trailing_white_space(last);
    return out + last;
  }
  if (selection_->kind == SelectionKind::Line) return bounds_to_string(range->start, range->end) + "\n";
  return bounds_to_string(range->start, range->end);
}

Point Term::expand_wide(Point p, Direction direction) const {
  const Flags f = (*grid_)[p].flags;
  if (direction == Direction::Right && (f & flags::LEADING_WIDE_CHAR_SPACER)) return {p.line + 1, 1};
  if (direction == Direction::Right && (f & flags::WIDE_CHAR)) {
    p.column = std::min(p.column + 1, last_column());
    return p;
  }
  if (direction == Direction::Left && (f & (flags::WIDE_CHAR | flags::WIDE_CHAR_SPACER))) {
    if (f & flags::WIDE_CHAR_SPACER) p.column -= 1;
    const Point before = point_sub(p, grid_->dimensions(), ClampBoundary::History, 1);
    if ((*grid_)[before].flags & flags::LEADING_WIDE_CHAR_SPACER) return before;
  }
  return p;
}

void Term::skip_fullwidth(GridIterator& iter, const Cell*& cell, Direction direction) const {
  if (direction == Direction::Right) {
    if ((cell->flags & flags::WIDE_CHAR) && iter.point().column < last_column()) {
      iter.next();
    } else if (cell->flags & flags::LEADING_WIDE_CHAR_SPACER) {
      if (auto n = iter.next()) cell = n->cell;
      iter.next();
    }
  } else if (cell->flags & flags::WIDE_CHAR_SPACER) {
    if (auto p = iter.prev()) cell = p->cell;
    const Point before = point_sub(iter.point(), grid_->dimensions(), ClampBoundary::History, 1);
    if ((*grid_)[before].flags & flags::LEADING_WIDE_CHAR_SPACER) iter.prev();
  }
}

}  // namespace marrowick_terminal
