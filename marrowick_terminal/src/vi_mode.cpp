#include "marrowick_terminal/vi_mode.hpp"

#include "vte_graphics/parser.hpp"

#include <algorithm>
#include <array>

namespace marrowick_terminal::vi_mode {
namespace {

constexpr std::array<std::string_view, 21> CONFIG_NAMES = {
    "up", "down", "left", "right", "first", "last", "firstoccupied", "high", "middle", "low", "semanticleft",
    "semanticright", "semanticleftend", "semanticrightend", "wordleft", "wordright", "wordleftend", "wordrightend",
    "bracket", "paragraphup", "paragraphdown"};
constexpr std::array<std::string_view, 21> DEBUG_NAMES = {
    "Up", "Down", "Left", "Right", "First", "Last", "FirstOccupied", "High", "Middle", "Low", "SemanticLeft",
    "SemanticRight", "SemanticLeftEnd", "SemanticRightEnd", "WordLeft", "WordRight", "WordLeftEnd", "WordRightEnd",
    "Bracket", "ParagraphUp", "ParagraphDown"};

bool is_space(const Cell& c) {
  return !(c.flags & (flags::WIDE_CHAR_SPACER | flags::LEADING_WIDE_CHAR_SPACER)) && (c.c == U' ' || c.c == U'\t');
}

bool at_boundary(const Term& t, Point p, Direction d) {
  if (d == Direction::Left) return p.line <= t.top_line() && p.column == 0;
  return p.line == t.bottom_line() && p.column + 1 >= t.columns();
}

Point advance(const Term& t, Point p, Direction d) {
  const Dimensions dims = t.grid().dimensions();
  return d == Direction::Left ? point_sub(p, dims, ClampBoundary::History, 1)
                              : point_add(p, dims, ClampBoundary::History, 1);
}

std::optional<Column> first_occupied(const Term& t, Line line) {
  const Row& row = t.grid()[line];
  for (Column c = 0; c < t.columns(); ++c) {
    if (!is_space(row[c])) return c;
  }
  return std::nullopt;
}

std::optional<Column> last_occupied(const Term& t, Line line) {
  const Row& row = t.grid()[line];
  for (Column c = t.columns(); c-- > 0;) {
    if (!is_space(row[c])) return c;
  }
  return std::nullopt;
}

bool line_wraps(const Term& t, Line line) { return t.grid()[line].last().flags & flags::WRAPLINE; }

bool is_escape(const Term& t, Point p) {
  const Cell& c = t.grid()[p];
  if (c.flags & (flags::WIDE_CHAR_SPACER | flags::LEADING_WIDE_CHAR_SPACER)) return false;
  const std::string& chars = t.options().semantic_escape_chars;
  std::string s;
  vte_graphics::append_utf8(s, c.c);
  return chars.find(s) != std::string::npos;
}

std::u32string escape_needles(const Term& t) {
  return vte_graphics::decode_utf8_skipping_invalid(t.options().semantic_escape_chars);
}

Point expand_semantic(const Term& t, Point p, Direction d) {
  if (is_escape(t, p)) return p;
  if (d == Direction::Left) return t.semantic_search_left(p);
  const auto r = t.inline_search_right(p, escape_needles(t));
  if (!r.found) return r.point;
  return point_sub(r.point, t.grid().dimensions(), ClampBoundary::History, 1);
}

}  // namespace

std::optional<ViMotion> motion_from_name(std::string_view name) {
  for (std::size_t i = 0; i < CONFIG_NAMES.size(); ++i) {
    if (CONFIG_NAMES[i] == name) return static_cast<ViMotion>(i);
  }
  return std::nullopt;
}

std::string_view motion_debug_name(ViMotion m) { return DEBUG_NAMES[static_cast<std::size_t>(m)]; }

bool is_wrap(const Term& term, Point p) { return term.grid()[p].flags & flags::WRAPLINE; }

Point word(const Term& t, Point p, Direction direction, Direction side) {
  p = t.expand_wide(p, direction);
  auto next_is_space = [&](Point q) { return is_space(t.grid()[advance(t, q, direction)]); };
  if (direction == side) {
    while (!at_boundary(t, p, direction) && next_is_space(p)) p = advance(t, p, direction);
    while (!at_boundary(t, p, direction) && !next_is_space(p)) p = advance(t, p, direction);
  } else {
    while (!at_boundary(t, p, direction) && !is_space(t.grid()[p])) p = advance(t, p, direction);
    while (!at_boundary(t, p, direction) && is_space(t.grid()[p])) p = advance(t, p, direction);
  }
  return p;
}

Point semantic(const Term& t, Point p, Direction direction, Direction side) {
  if (direction != side && !at_boundary(t, p, direction)) p = expand_semantic(t, p, direction);
  p = t.expand_wide(p, direction);
  while (!at_boundary(t, p, direction) && is_space(t.grid()[advance(t, p, direction)])) p = advance(t, p, direction);
  if (!at_boundary(t, p, direction)) {
    p = advance(t, p, direction);
    if (direction == Direction::Left) p = t.expand_wide(p, Direction::Left);
  }
  if (direction == side && !at_boundary(t, p, direction)) p = expand_semantic(t, p, direction);
  return p;
}

ViModeCursor motion(Term& t, ViModeCursor cursor, ViMotion m) {
  Point p = cursor.point;
  const Line top = t.top_line(), bottom = t.bottom_line();
  const Column last = t.last_column();
  switch (m) {
    case ViMotion::Up:
      if (p.line > top) p.line -= 1;
      break;
    case ViMotion::Down:
      if (p.line < bottom) p.line += 1;
      break;
    case ViMotion::Left:
      p = t.expand_wide(p, Direction::Left);
      if (p.column == 0 && p.line > top && line_wraps(t, p.line - 1)) {
        p = {p.line - 1, last};
      } else if (p.column > 0) {
        p.column -= 1;
      }
      break;
    case ViMotion::Right:
      p = t.expand_wide(p, Direction::Right);
      if (is_wrap(t, p)) {
        p = {p.line + 1, 0};
      } else {
        p.column = std::min(p.column + 1, last);
      }
      break;
    case ViMotion::First:
      p = t.expand_wide(p, Direction::Left);
      if (p.column == 0) {
        while (p.line > top && line_wraps(t, p.line - 1)) p.line -= 1;
      }
      p.column = 0;
      break;
    case ViMotion::Last: {
      p = t.expand_wide(p, Direction::Right);
      const Column target = last_occupied(t, p.line).value_or(0);
      if (p.column < target) {
        p.column = target;
      } else if (is_wrap(t, p)) {
        while (p.line < bottom && is_wrap(t, {p.line, p.column})) p.line += 1;
        if (auto c = last_occupied(t, p.line)) p.column = *c;
      } else {
        p.column = last;
      }
      break;
    }
    case ViMotion::FirstOccupied: {
      p = t.expand_wide(p, Direction::Left);
      const Column target = first_occupied(t, p.line).value_or(last);
      if (p.column != target) {
        p.column = target;
        break;
      }
      std::optional<Point> found;
      for (Line l = p.line; l > top && line_wraps(t, l - 1); --l) {
        if (auto c = first_occupied(t, l - 1)) found = Point{l - 1, *c};
      }
      if (found) {
        p = *found;
        break;
      }
      for (Line l = p.line; l <= bottom; ++l) {
        if (auto c = first_occupied(t, l)) {
          p = {l, *c};
          break;
        }
        if (!line_wraps(t, l)) {
          p = {l, last};
          break;
        }
      }
      break;
    }
    case ViMotion::High:
    case ViMotion::Middle:
    case ViMotion::Low: {
      const Line offset = static_cast<Line>(t.grid().display_offset());
      const Line lines = static_cast<Line>(t.screen_lines());
      Line line = -offset;
      if (m == ViMotion::Middle) line = std::max<Line>(-offset + lines / 2 - 1, -offset);
      if (m == ViMotion::Low) line = -offset + lines - 1;
      p = {line, first_occupied(t, line).value_or(0)};
      break;
    }
    case ViMotion::SemanticLeft: p = semantic(t, p, Direction::Left, Direction::Left); break;
    case ViMotion::SemanticRight: p = semantic(t, p, Direction::Right, Direction::Left); break;
    case ViMotion::SemanticLeftEnd: p = semantic(t, p, Direction::Left, Direction::Right); break;
    case ViMotion::SemanticRightEnd: p = semantic(t, p, Direction::Right, Direction::Right); break;
    case ViMotion::WordLeft: p = word(t, p, Direction::Left, Direction::Left); break;
    case ViMotion::WordRight: p = word(t, p, Direction::Right, Direction::Left); break;
    case ViMotion::WordLeftEnd: p = word(t, p, Direction::Left, Direction::Right); break;
    case ViMotion::WordRightEnd: p = word(t, p, Direction::Right, Direction::Right); break;
    case ViMotion::Bracket:
      if (auto b = t.bracket_search(p)) p = *b;
      break;
    case ViMotion::ParagraphUp: {
      Line l = p.line - 1;
      while (l >= top && t.grid()[l].is_clear()) --l;
      while (l >= top && !t.grid()[l].is_clear()) --l;
      p = {std::max(l, top), 0};
      break;
    }
    case ViMotion::ParagraphDown: {
      Line l = p.line;
      while (l < bottom && t.grid()[l].is_clear()) ++l;
      while (l < bottom && !t.grid()[l].is_clear()) ++l;
      p = {std::min(l, bottom), 0};
      break;
    }
  }
  t.scroll_to_point(p);
  return ViModeCursor{p};
}

ViModeCursor scroll(const Term& t, ViModeCursor cursor, std::int32_t lines) {
  const Line line = std::clamp<Line>(cursor.point.line - lines, t.top_line(), t.bottom_line());
  return ViModeCursor{{line, first_occupied(t, line).value_or(0)}};
}

}  // namespace marrowick_terminal::vi_mode
