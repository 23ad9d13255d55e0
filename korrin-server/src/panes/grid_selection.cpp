// Mouse selection: press, drag and release; word and line selection by
// repeated clicks; the selected text.
#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

namespace {

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

void Grid::start_selection(Position position) { start_selection_at(position, Clock::now()); }

void Grid::start_selection_at(Position position, Clock::time_point now) {
  bool repeat = false;
  if (last_click_time && position == last_click_position) {
    const auto elapsed = now > *last_click_time ? now - *last_click_time : Clock::duration::zero();
    repeat = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() < 401;
  }
  const size_t previous = click_count;
  last_click_position = position;
  last_click_time = now;
  auto plain_start = [&] {
    Selection old = selection;
    selection.in_progress = true;
    selection.start = selection.end = position;
    update_selected_lines(old, selection);
    should_render = true;
  };
  auto mark_span = [&](Line a, Line b) {
    if (!output_buffer.should_update_all_lines()) output_buffer.update_lines(std::min(a, b), std::max(a, b));
  };
  if (!repeat) {
    click_count = 1;
    plain_start();
    return;
  }
  click_count = previous + 1;
  if (previous == 1) {
    auto word = word_around_position(position);
    if (!word) return;
    selection.start = word->first;
    selection.end = word->second;
    selection.word_anchor = *word;
    selection.line_anchor = word->first.line;
    selection.in_progress = true;
    mark_span(word->first.line, word->second.line);
    should_render = true;
  } else if (previous == 2) {
    if (position.line < 0 || static_cast<size_t>(position.line) >= viewport.size()) return;
    const size_t l = static_cast<size_t>(position.line);
    size_t f = l;
    while (f > 0 && !viewport[f].is_canonical) --f;
    size_t e = l;
    size_t c = viewport[l].width_at_least_one_per_character();
    while (e + 1 < viewport.size() && !viewport[e + 1].is_canonical) {
      ++e;
      c = viewport[e].len();
    }
    const Position start = narrow_position(static_cast<Line>(f), 0);
    const Position end = narrow_position(static_cast<Line>(e), c);
    selection.start = start;
    selection.end = end;
    selection.word_anchor = std::pair{start, end};
    selection.line_anchor = static_cast<Line>(f);
    selection.in_progress = true;
    mark_span(static_cast<Line>(f), static_cast<Line>(e));
    should_render = true;
  } else {
    if (previous == 3) click_count = 0;
    plain_start();
  }
}

void Grid::update_selection(Position position) {
  if (position == selection.end) return;
  const Selection old = selection;
  if (click_count == 3) {
    if (position.line < 0 || static_cast<size_t>(position.line) >= viewport.size()) return;
    const Line l = position.line;
    const size_t c = static_cast<uint16_t>(viewport[static_cast<size_t>(l)].len());
    if (!(selection.line_anchor && *selection.line_anchor == l)) {
      const bool up = selection.line_anchor && l < *selection.line_anchor;
      const bool down = selection.line_anchor && l > *selection.line_anchor;
      if (up && selection.start.line > l) {
        selection.start = narrow_position(l, 0);
      } else if (down && selection.end.line < l) {
        selection.end = narrow_position(l, c);
      } else if (up && selection.end.line > l) {
        selection.end = narrow_position(l, c);
      } else if (down && selection.start.line < l) {
        selection.start = narrow_position(l, 0);
      }
      selection.line_anchor = l;
    }
  } else if (click_count == 2) {
    auto word = word_around_position(position);
    if (!word) return;
    const auto [ws, we] = *word;
    const auto& anchor = selection.word_anchor;
    if (!(anchor && *anchor == *word)) {
      bool fitted = false;
      if (anchor) {
        const auto [as, ae] = *anchor;
        if (ws.line < as.line && ws.line < selection.start.line) {
          selection.start = ws;
          fitted = true;
        } else if (we.line > ae.line && we.line > selection.end.line) {
          selection.end = we;
          fitted = true;
        } else if (we.line > ae.line && ws.line > selection.start.line) {
          selection.start = ws;
          fitted = true;
        } else if (ws.line < as.line && we.line < selection.end.line) {
          selection.end = we;
          fitted = true;
        }
        if (!fitted) {
          if (we.column <= as.column && ws.column < selection.start.column && selection.start.line == ws.line) {
            selection.start.column = ws.column;
          } else if (selection.end.line == we.line && ws.column >= ae.column && selection.end.column < we.column) {
            selection.end.column = we.column;
          } else if (as.column == we.column) {
            selection.end.column = we.column;
          } else if (ae.column == ws.column) {
            selection.start.column = ws.column;
          }
        }
      }
      selection.word_anchor = *word;
    }
  } else {
    selection.end = position;
  }
  update_selected_lines(old, selection);
  should_render = true;
}

void Grid::end_selection(Position position) {
  if (click_count == 2 || click_count == 3) {
    selection.in_progress = false;
  } else {
    const Selection old = selection;
    selection.end = position;
    selection.in_progress = false;
    update_selected_lines(old, selection);
  }
  should_render = true;
}

void Grid::reset_selection() {
  const Selection old = selection;
  selection.reset();
  update_selected_lines(old, selection);
  should_render = true;
}

void Grid::update_selected_lines(const Selection& a, const Selection& b) {
  const Line h = static_cast<Line>(height_);
  std::vector<Line> lines{a.start.line, a.end.line, b.start.line, b.end.line};
  auto range = [&](const Selection& s) {
    auto [first, last] = s.sorted();
    return std::pair{std::max<Line>(first.line, 0), std::min(last.line, h)};
  };
  const auto [a0, a1] = range(a);
  const auto [b0, b1] = range(b);
  const Line lo = std::min(a0, b0), hi = std::max(a1, b1);
  for (Line l = lo; l < hi; ++l) {
    const bool in_a = l >= a0 && l < a1, in_b = l >= b0 && l < b1;
    if (in_a != in_b) lines.push_back(l);
  }
  if (output_buffer.should_update_all_lines()) return;
  for (Line l : lines) {
    if (l >= 0 && l < h) output_buffer.update_line(static_cast<size_t>(l));
  }
}

std::optional<std::pair<Position, Position>> Grid::word_around_position(Position position) const {
  if (position.line < 0 || static_cast<size_t>(position.line) >= viewport.size()) return std::nullopt;
  const size_t l = static_cast<size_t>(position.line);
  const Row& row = viewport[l];
  const size_t c = position.column;
  const size_t k = row.character_index_of_display_column(c);
  if (k >= row.len()) return std::nullopt;
  size_t start_col, end_col;
  if (is_word_separator(row.columns[k].character)) {
    start_col = c;
    end_col = c + 1;
  } else {
    std::tie(start_col, end_col) = row.word_indices_around_character_index(k);
  }
  size_t start_line = l, end_line = l;
  if (start_col == 0 && !row.is_canonical) {
    while (start_line > 0) {
      --start_line;
      const Row& above = viewport[start_line];
      if (auto after = above.word_start_index_of_last_character()) {
        start_col = *after;
        break;
      }
      start_col = 0;
      if (above.is_canonical) break;
    }
  }
  if (end_col == row.len()) {
    while (end_line + 1 < viewport.size() && !viewport[end_line + 1].is_canonical) {
      ++end_line;
      const Row& below = viewport[end_line];
      if (auto sep = below.word_end_index_of_first_character()) {
        end_col = *sep;
        break;
      }
      end_col = below.len();
    }
  }
  return std::pair{narrow_position(static_cast<Line>(start_line), start_col),
                   narrow_position(static_cast<Line>(end_line), end_col)};
}

const Row* Grid::row_for_selection_line(Line line, Row& blank) const {
  if (line < 0) {
    const size_t back = static_cast<size_t>(-line);
    return back <= lines_above.size() ? &lines_above[lines_above.size() - back] : nullptr;
  }
  const size_t l = static_cast<size_t>(line);
  if (l < viewport.size()) return &viewport[l];
  if (l < height_) {
    blank = Row::filled(width_, TerminalCharacter::empty(), false);
    return &blank;
  }
  const size_t below = l - viewport.size();
  return below < lines_below.size() ? &lines_below[below] : nullptr;
}

std::optional<std::string> Grid::get_selected_text() const {
  if (selection.is_empty()) return std::nullopt;
  const auto [first, last] = selection.sorted();
  std::vector<std::string> text_lines;
  Row blank;
  for (Line l = first.line; l <= last.line; ++l) {
    const size_t from = l == first.line ? first.column : 0;
    const size_t to = l == last.line ? last.column : width_;
    if (from == to) continue;
    const Row* row = row_for_selection_line(l, blank);
    if (!row) continue;
    std::string taken;
    size_t col = 0;
    for (const auto& c : row->columns) {
      if (col >= from && col < to) append_utf8(taken, c.character);
      col += c.width;
    }
    if (row->is_canonical || text_lines.empty()) {
      text_lines.push_back(std::move(taken));
    } else {
      text_lines.back() += taken;
    }
  }
  if (text_lines.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text_lines.size(); ++i) {
    std::u32string chars = decode_utf8(text_lines[i]);
    while (!chars.empty() && is_unicode_space(chars.back())) chars.pop_back();
    if (i) out += '\n';
    for (char32_t c : chars) append_utf8(out, c);
  }
  return out;
}

}  // namespace korrin::panes
