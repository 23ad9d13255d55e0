#include "panes/search.hpp"

#include <algorithm>

#include "panes/marrowick_functions.hpp"

namespace korrin::panes {

namespace {

char32_t fold(char32_t c, bool ignore_case) {
  return ignore_case && c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

bool is_word_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::string clean = lossy_utf8(text);
  std::u32string out;
  for (size_t i = 0; i < clean.size();) {
    auto b = static_cast<unsigned char>(clean[i]);
    char32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if (b < 0xE0) {
      c = b & 0x1F;
      n = 2;
    } else if (b < 0xF0) {
      c = b & 0x0F;
      n = 3;
    } else {
      c = b & 0x07;
      n = 4;
    }
    for (size_t k = 1; k < n && i + k < clean.size(); ++k) c = (c << 6) | (clean[i + k] & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

std::vector<Selection> SearchResult::search_row(Line row_index, const Row& row,
                                                std::span<const Row* const> continuation) const {
  std::vector<Selection> found;
  if (term.empty() || row.columns.empty()) return found;
  const size_t last_k = term.size() - 1;

  const Row* current = &row;
  size_t next_continuation = 0;
  size_t c = 0;
  Line line = row_index;
  size_t k = 0;
  std::optional<char32_t> previous;
  Position attempt_start;
  bool in_continuation = false;

  while (true) {
    const char32_t h = current->columns[c].character;
    bool failed = false;
    bool ended = false;
    bool matched = fold(h, ignore_case) == fold(term[k], ignore_case);
    if (matched && whole_words && k == 0 && previous && is_word_char(*previous)) matched = false;
    if (matched) {
      if (k == 0) attempt_start = narrow_position(line, c);
      if (k == last_k) {
        const bool following_word = whole_words && c + 1 < current->columns.size() &&
                                    is_word_char(current->columns[c + 1].character);
        if (following_word) {
          failed = true;
        } else {
          Selection m;
          m.start = attempt_start;
          m.end = narrow_position(line, c + 1);
          found.push_back(m);
          k = 0;
          if (in_continuation) break;
        }
      } else {
        ++k;
      }
    } else if (k > 0) {
      failed = true;
    }

    if (failed) {
      current = &row;
      next_continuation = 0;
      in_continuation = false;
      line = row_index;
      k = 0;
      previous = row.columns[attempt_start.column].character;
      c = attempt_start.column + 1;
      if (c >= row.columns.size()) break;
      continue;
    }

    previous = h;
    ++c;
    while (c >= current->columns.size()) {
      if (k > 0 && next_continuation < continuation.size()) {
        current = continuation[next_continuation++];
        c = 0;
        ++line;
        in_continuation = true;
      } else {
        ended = true;
        break;
      }
    }
    if (ended) break;
  }

  const size_t w = row.width();
  if (w > 0) {
    for (auto& m : found) {
      while (m.end.column > w) {
        m.end.column -= w;
        m.end.line += 1;
      }
    }
  }
  return found;
}

void SearchResult::move_active_selection_to_next() {
  if (!active_match) {
    if (!matches.empty()) active_match = matches.front();
    return;
  }
  auto it = std::find(matches.begin(), matches.end(), *active_match);
  if (it == matches.end() || std::next(it) == matches.end()) {
    active_match.reset();
  } else {
    active_match = *std::next(it);
  }
}

void SearchResult::move_active_selection_to_prev() {
  if (!active_match) {
    if (!matches.empty()) active_match = matches.back();
    return;
  }
  auto it = std::find(matches.rbegin(), matches.rend(), *active_match);
  if (it == matches.rend() || std::next(it) == matches.rend()) {
    active_match.reset();
  } else {
    active_match = *std::next(it);
  }
}

bool SearchResult::has_active_in_matches() const {
  return active_match && std::find(matches.begin(), matches.end(), *active_match) != matches.end();
}

void SearchResult::unset_active_selection_if_nonexistent() {
  if (active_match && !has_active_in_matches()) active_match.reset();
}

}  // namespace korrin::panes
