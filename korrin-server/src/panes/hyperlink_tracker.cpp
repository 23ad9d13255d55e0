#include "panes/hyperlink_tracker.hpp"

#include <algorithm>

namespace korrin::panes {

namespace {

bool is_delimiter(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'"':
    case U'\'':
    case U'(':
    case U')':
    case U'<':
    case U'>':
    case U'[':
    case U']':
    case U'{':
    case U'}':
    case 0x23CE: return true;
    default: return false;
  }
}

bool is_trailing_punctuation(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r':
    case U'!':
    case U',':
    case U'.':
    case U';':
    case U'?':
    case 0x23CE: return true;
    default: return false;
  }
}

bool starts_with(std::u32string_view s, std::u32string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

constexpr std::u32string_view LINK_SCHEMES[] = {U"http://", U"https://", U"ftp://", U"mailto:"};
constexpr size_t LONGEST_SCHEME = 8;

// Whether more characters could still turn this candidate into a link.
bool could_become_link(std::u32string_view s) {
  for (std::u32string_view scheme : LINK_SCHEMES) {
    const size_t n = std::min(s.size(), scheme.size());
    if (s.substr(0, n) == scheme.substr(0, n)) return true;
  }
  return false;
}

bool looks_like_link(std::u32string_view s) {
  if (starts_with(s, U"http://") || starts_with(s, U"https://")) {
    auto rest = s.substr(s.find(U"://") + 3);
    return !rest.empty() && rest.find(U'.') != std::u32string_view::npos;
  }
  if (starts_with(s, U"ftp://")) return true;
  if (starts_with(s, U"mailto:")) return s.find(U'@', 7) != std::u32string::npos;
  return false;
}

Row* row_for_line(Line y, std::deque<Row>& viewport, std::deque<Row>& lines_above) {
  if (y >= 0) {
    return static_cast<size_t>(y) < viewport.size() ? &viewport[static_cast<size_t>(y)] : nullptr;
  }
  const size_t back = static_cast<size_t>(-y);
  return back <= lines_above.size() ? &lines_above[lines_above.size() - back] : nullptr;
}

// Character index of a display column: one less for every wide character
// before it.
size_t index_of_display_column(const Row& row, size_t col) {
  size_t idx = col, seen = 0;
  for (const auto& c : row.columns) {
    if (seen >= col) break;
    seen += c.width;
    if (c.width > 1 && idx > 0) --idx;
  }
  return idx;
}

}  // namespace

void HyperlinkTracker::start_candidate(char32_t ch, size_t x, Line y) {
  candidate_ += ch;
  cells_.emplace_back(static_cast<Line>(x), y);
  start_ = Cell(static_cast<Line>(x), y);
  dead_ = false;
}

void HyperlinkTracker::extend_candidate(char32_t ch, size_t x, Line y) {
  candidate_ += ch;
  cells_.emplace_back(static_cast<Line>(x), y);
  // A word that has left every scheme's spelling can never be a link:
  // it is still followed to its end, but no longer stored.
  if (candidate_.size() <= LONGEST_SCHEME && !could_become_link(candidate_)) dead_ = true;
}

void HyperlinkTracker::drop_candidate() {
  start_.reset();
  dead_ = false;
  candidate_.clear();
  cells_.clear();
}

void HyperlinkTracker::feed_slow(char32_t ch, size_t x, Line y, std::deque<Row>& viewport,
                                 std::deque<Row>& lines_above, LinkHandler& links) {
  if (!follows(x, y)) {
    if (start_) {
      finalize_and_apply(viewport, lines_above, links);
    } else {
      candidate_.clear();
      cells_.clear();
    }
  }
  if (start_) {
    if (is_delimiter(ch)) {
      finalize_and_apply(viewport, lines_above, links);
    } else if (!dead_) {
      extend_candidate(ch, x, y);
    }
  }
  if (!start_ && starts_candidate(ch)) start_candidate(ch, x, y);
  last_ = Cell(static_cast<Line>(x), y);
}

size_t HyperlinkTracker::feed_ascii(const char* s, size_t n, size_t x0, Line y) {
  // A space in the first column is passed over without a trace; feed()
  // knows that rule.
  if (n == 0 || !follows(x0, y) || (x0 == 0 && s[0] == ' ')) return 0;
  // Within one row every character follows the one before it, so the only
  // questions per character are whether it starts or ends a word.
  size_t i = 0;
  while (i < n) {
    if (!start_) {
      while (i < n && !starts_candidate(static_cast<unsigned char>(s[i]))) ++i;
      if (i == n) break;
      start_candidate(static_cast<unsigned char>(s[i]), x0 + i, y);
      ++i;
    } else if (dead_) {
      while (i < n && !is_delimiter(static_cast<unsigned char>(s[i]))) ++i;
      if (i == n) break;
      // A dead word marks no cells: it ends without touching the rows.
      drop_candidate();
      ++i;
    } else {
      const char32_t ch = static_cast<unsigned char>(s[i]);
      if (is_delimiter(ch)) break;
      extend_candidate(ch, x0 + i, y);
      ++i;
    }
  }
  if (i > 0) last_ = Cell(static_cast<Line>(x0 + i - 1), y);
  return i;
}

void HyperlinkTracker::line_feed(size_t x, Line y, size_t width, std::deque<Row>& viewport,
                                 std::deque<Row>& lines_above, LinkHandler& links) {
  if (start_) {
    finalize_and_apply(viewport, lines_above, links);
  } else if (!follows(x, y)) {
    candidate_.clear();
    cells_.clear();
  }
  const size_t col = width == 0 ? 0 : std::min(x, width - 1);
  last_ = Cell(static_cast<Line>(col), y);
}

void HyperlinkTracker::shift_lines_up() {
  for (auto& c : cells_) c.second -= 1;
  if (start_) start_->second -= 1;
  if (last_) last_->second -= 1;
}

void HyperlinkTracker::finalize_and_apply(std::deque<Row>& viewport, std::deque<Row>& lines_above,
                                          LinkHandler& links) {
  size_t kept = dead_ ? 0 : candidate_.size();
  while (kept > 0 && is_trailing_punctuation(candidate_[kept - 1])) --kept;
  const std::u32string_view text(candidate_.data(), kept);
  size_t utf8_len = 0;
  for (char32_t c : text) utf8_len += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (!text.empty() && utf8_len >= 8 && looks_like_link(text) && start_ && text.size() <= cells_.size()) {
    const Cell end = cells_[text.size() - 1];
    const Cell begin = *start_;
    std::string uri;
    for (char32_t c : text) append_utf8(uri, c);
    const uint32_t key = links.add_detected(std::move(uri));
    for (Line line = begin.second; line <= end.second; ++line) {
      Row* row = row_for_line(line, viewport, lines_above);
      if (!row || row->columns.empty()) continue;
      const bool first_line = line == begin.second;
      const bool last_line = line == end.second;
      const size_t a = first_line && begin.first > 0 ? index_of_display_column(*row, static_cast<size_t>(begin.first)) : 0;
      size_t b;
      if (last_line) {
        const size_t end_col = std::min(static_cast<size_t>(end.first) + 1, row->width());
        b = index_of_display_column(*row, end_col);
      } else {
        b = index_of_display_column(*row, row->width());
      }
      const size_t c = std::min(b, row->columns.size() - 1);
      if (a > c) continue;
      for (size_t i = a; i <= c; ++i) {
        const bool close_here = last_line && i == b && !(first_line && i == a);
        row->columns[i].styles.update_link(close_here ? LinkMark::close() : LinkMark::open(key));
      }
    }
  }
  drop_candidate();
}

}  // namespace korrin::panes
