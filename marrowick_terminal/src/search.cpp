// Regular-expression, bracket, inline and semantic searches over the grid.
#include "marrowick_terminal/search.hpp"

#include <algorithm>

#include <re2/re2.h>
#include <spdlog/spdlog.h>
#include <utf8proc.h>

#include "marrowick_terminal/term.hpp"
#include "vte_graphics/parser.hpp"

namespace marrowick_terminal {
namespace {

bool has_uppercase(std::string_view pattern) {
  for (char32_t c : vte_graphics::decode_utf8_skipping_invalid(pattern)) {
    if (utf8proc_isupper(static_cast<utf8proc_int32_t>(c))) return true;
  }
  return false;
}

// The text of one logical line and, for each character, the cell it came
// from.
struct LogicalLine {
  Line first = 0;
  Line last = 0;
  std::string text;
  std::vector<std::size_t> offsets;  // byte offset of each character
  std::vector<Point> points;
};

LogicalLine read_logical_line(const Term& term, Line first) {
  LogicalLine out;
  out.first = first;
  const Grid& grid = term.grid();
  Line line = first;
  for (;;) {
    const Row& row = grid[line];
    for (Column c = 0; c < grid.columns(); ++c) {
      const Cell& cell = row[c];
      if (cell.flags & (flags::WIDE_CHAR_SPACER | flags::LEADING_WIDE_CHAR_SPACER)) continue;
      out.offsets.push_back(out.text.size());
      out.points.push_back({line, c});
      vte_graphics::append_utf8(out.text, cell.c);
    }
    if (line >= grid.bottom_line() || !(row.last().flags & flags::WRAPLINE)) break;
    ++line;
  }
  out.last = line;
  return out;
}

std::vector<SearchMatch> line_matches(const Term& term, const re2::RE2& re, const LogicalLine& ll) {
  std::vector<SearchMatch> out;
  const re2::StringPiece text(ll.text);
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos <= ll.text.size() && re.Match(text, pos, ll.text.size(), re2::RE2::UNANCHORED, &m, 1)) {
    const auto begin = static_cast<std::size_t>(m.data() - ll.text.data());
    const std::size_t end = begin + m.size();
    if (m.empty()) {
      // Empty matches are ignored; step over one character.
      const auto it = std::upper_bound(ll.offsets.begin(), ll.offsets.end(), begin);
      if (it == ll.offsets.end()) break;
      pos = *it;
      continue;
    }
    const auto first = static_cast<std::size_t>(std::upper_bound(ll.offsets.begin(), ll.offsets.end(), begin) -
                                                 ll.offsets.begin()) - 1;
    const auto last = static_cast<std::size_t>(std::upper_bound(ll.offsets.begin(), ll.offsets.end(), end - 1) -
                                               ll.offsets.begin()) - 1;
    Point start = ll.points[first];
    Point stop = ll.points[last];
    if ((term.grid()[stop].flags & flags::WIDE_CHAR) && stop.column < term.last_column()) stop.column += 1;
    out.push_back({start, stop});
    pos = end;
  }
  return out;
}

bool is_spacer(const Cell& c) { return c.flags & (flags::WIDE_CHAR_SPACER | flags::LEADING_WIDE_CHAR_SPACER); }

bool contains(std::u32string_view needles, char32_t c) { return needles.find(c) != std::u32string_view::npos; }

}  // namespace

std::unique_ptr<RegexSearch> RegexSearch::create(std::string_view pattern, std::string* error) {
  std::unique_ptr<RegexSearch> search(new RegexSearch());
  search->case_sensitive_ = has_uppercase(pattern);
  re2::RE2::Options options;
  options.set_case_sensitive(search->case_sensitive_);
  options.set_max_mem(MAX_MEMORY);
  options.set_log_errors(false);
  search->regex_ = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!search->regex_->ok()) {
    if (error) *error = search->regex_->error();
    return nullptr;
  }
  return search;
}

RegexSearch::~RegexSearch() = default;

Point Term::wrapped_run_start(Line line) const {
  while (line > top_line() && ((*grid_)[line - 1].last().flags & flags::WRAPLINE)) --line;
  return {line, 0};
}

Point Term::wrapped_run_end(Line line) const {
  while (line < bottom_line() && ((*grid_)[line].last().flags & flags::WRAPLINE)) ++line;
  return {line, last_column()};
}

std::vector<SearchMatch> Term::regex_matches(RegexSearch& search, Point start, Point end, Direction direction) const {
  std::vector<SearchMatch> out;
  const Point lo = std::min(start, end), hi = std::max(start, end);
  Line line = wrapped_run_start(lo.line).line;
  while (line <= hi.line) {
    const LogicalLine ll = read_logical_line(*this, line);
    for (const auto& m : line_matches(*this, search.regex(), ll)) {
      if (m.start >= lo && m.end <= hi) out.push_back(m);
    }
    line = ll.last + 1;
  }
  if (direction == Direction::Left) std::reverse(out.begin(), out.end());
  return out;
}

std::optional<SearchMatch> Term::search_next(RegexSearch& search, Point origin, Direction direction, CellSide side,
                                             std::optional<std::size_t> max_lines) const {
  origin = expand_wide(origin, direction);
  const std::size_t total = grid_->total_lines();
  const bool has_limit = max_lines.has_value() && *max_lines + 1 < total;
  const std::size_t limit_lines = has_limit ? *max_lines : 0;
  const Dimensions dims = grid_->dimensions();

  // Logical lines to visit, in search order, with a flag telling whether the
  // search wrapped around the grid to reach them.
  std::vector<std::pair<LogicalLine, bool>> lines;
  if (direction == Direction::Right) {
    const Point start = wrapped_run_start(origin.line);
    std::size_t budget = has_limit ? limit_lines + 1 : total;
    Line line = start.line;
    bool wrapped = false;
    while (budget > 0) {
      LogicalLine ll = read_logical_line(*this, line);
      const auto count = static_cast<std::size_t>(ll.last - ll.first + 1);
      const Line next = ll.last + 1;
      lines.emplace_back(std::move(ll), wrapped);
      budget = budget > count ? budget - count : 0;
      if (next > bottom_line()) {
        line = top_line();
        wrapped = true;
      } else {
        line = next;
      }
      if (line == start.line) break;
    }
    std::optional<SearchMatch> first;
    for (const auto& [ll, wrap] : lines) {
      for (const auto& m : line_matches(*this, search.regex(), ll)) {
        if (has_limit) {
          const Point limit = clamp_wide(static_cast<std::int64_t>(start.line) + static_cast<std::int64_t>(limit_lines),
                                         last_column(), dims, ClampBoundary::Wrap);
          if (!wrap && m.start.line > limit.line && limit.line >= start.line) continue;
          if (wrap && m.start.line > limit.line) continue;
        }
        if (!first) first = m;
        const Point compared = side == CellSide::Left ? m.start : m.end;
        if (wrap || compared.line < start.line || compared.line > origin.line ||
            (compared.line == origin.line && compared.column >= origin.column)) {
          return m;
        }
      }
    }
    return first;
  }

  const Point start = wrapped_run_end(origin.line);
  std::size_t budget = has_limit ? limit_lines + 1 : total;
  Line line = start.line;
  bool wrapped = false;
  while (budget > 0) {
    const Line first_line = wrapped_run_start(line).line;
    LogicalLine ll = read_logical_line(*this, first_line);
    const auto count = static_cast<std::size_t>(ll.last - ll.first + 1);
    lines.emplace_back(std::move(ll), wrapped);
    budget = budget > count ? budget - count : 0;
    if (first_line - 1 < top_line()) {
      line = bottom_line();
      wrapped = true;
    } else {
      line = first_line - 1;
    }
    if (line == start.line) break;
  }
  std::optional<SearchMatch> first;
  for (const auto& [ll, wrap] : lines) {
    auto matches = line_matches(*this, search.regex(), ll);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
      const SearchMatch& m = *it;
      if (has_limit) {
        const Line limit = static_cast<Line>(std::max<std::int64_t>(
            static_cast<std::int64_t>(start.line) - static_cast<std::int64_t>(limit_lines), top_line()));
        if (m.end.line < limit) continue;
      }
      if (!first) first = m;
      const Point compared = side == CellSide::Left ? m.start : m.end;
      if (wrap || compared.line > start.line || compared.line < origin.line ||
          (compared.line == origin.line && compared.column <= origin.column)) {
        return m;
      }
    }
  }
  return first;
}

std::optional<Point> Term::bracket_search(Point p) const {
  static constexpr std::pair<char32_t, char32_t> PAIRS[] = {{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}, {U'<', U'>'}};
  const char32_t c = (*grid_)[p].c;
  for (const auto& [open, close] : PAIRS) {
    if (c != open && c != close) continue;
    const bool forward = c == open;
    const char32_t partner = forward ? close : open;
    int counter = 0;
    GridIterator it = grid_->iter_from(p);
    for (;;) {
      auto cell = forward ? it.next() : it.prev();
      if (!cell) return std::nullopt;
      if (cell->cell->c == partner && counter == 0) return cell->point;
      if (cell->cell->c == c) ++counter;
      else if (cell->cell->c == partner) --counter;
    }
  }
  return std::nullopt;
}

Term::InlineResult Term::inline_search_right(Point p, std::u32string_view needles) const {
  p.line = std::max(p.line, top_line());
  if (p.column == last_column() && !((*grid_)[p].flags & flags::WRAPLINE)) return {false, p};
  GridIterator it = grid_->iter_from(p);
  Point last = p;
  while (auto cell = it.next()) {
    last = cell->point;
    if (!is_spacer(*cell->cell) && contains(needles, cell->cell->c)) return {true, cell->point};
    if (cell->point.column == last_column() && !(cell->cell->flags & flags::WRAPLINE)) return {false, cell->point};
  }
  return {false, last};
}

Term::InlineResult Term::inline_search_left(Point p, std::u32string_view needles) const {
  p.line = std::max(p.line, top_line());
  GridIterator it = grid_->iter_from(p);
  Point last = p;
  for (;;) {
    const Point before = it.point();
    auto cell = it.prev();
    if (!cell) return {false, last};
    if (cell->point.column == last_column() && !(cell->cell->flags & flags::WRAPLINE)) return {false, before};
    last = cell->point;
    if (!is_spacer(*cell->cell) && contains(needles, cell->cell->c)) return {true, cell->point};
  }
}

Point Term::semantic_search_left(Point p) const {
  const std::u32string needles = vte_graphics::decode_utf8_skipping_invalid(options_.semantic_escape_chars);
  const InlineResult r = inline_search_left(p, needles);
  if (!r.found) return r.point;
  GridIterator it = grid_->iter_from(r.point);
  while (auto cell = it.next()) {
    if (!is_spacer(*cell->cell)) return cell->point;
  }
  return r.point;
}

Point Term::semantic_search_right(Point p) const {
  const std::u32string needles = vte_graphics::decode_utf8_skipping_invalid(options_.semantic_escape_chars);
  const InlineResult r = inline_search_right(p, needles);
  if (!r.found) return r.point;
  GridIterator it = grid_->iter_from(r.point);
  if (auto cell = it.prev()) return cell->point;
  return r.point;
}

}  // namespace marrowick_terminal
