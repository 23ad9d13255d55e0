// The grid's half of searching: the viewport's matches, keeping them in step
// with scrolling, and stepping through the history.
#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

void Grid::search_viewport() {
  for (size_t i = 0; i < viewport.size(); ++i) {
    std::vector<const Row*> continuation;
    for (size_t j = i + 1; j < viewport.size() && !viewport[j].is_canonical; ++j) continuation.push_back(&viewport[j]);
    auto found = search_results.search_row(static_cast<Line>(i), viewport[i], continuation);
    for (auto& m : found) {
      mark_match_lines(m);
      search_results.matches.push_back(std::move(m));
    }
  }
}

void Grid::shift_matches(Line delta) {
  auto& sr = search_results;
  for (auto& m : sr.matches) delta > 0 ? m.move_down(delta) : m.move_up(-delta);
  if (sr.active_match) delta > 0 ? sr.active_match->move_down(delta) : sr.active_match->move_up(-delta);
  const auto h = static_cast<Line>(height_);
  std::erase_if(sr.matches, [&](const Selection& m) { return m.start.line >= h || m.end.line < 0; });
  sr.unset_active_selection_if_nonexistent();
}

void Grid::search_after_scroll_up(bool& found) {
  shift_matches(1);
  if (search_results.term.empty() || viewport.empty()) return;
  std::vector<const Row*> continuation;
  for (size_t j = 1; j < viewport.size() && !viewport[j].is_canonical; ++j) continuation.push_back(&viewport[j]);
  auto top = search_results.search_row(0, viewport[0], continuation);
  found = !top.empty();
  search_results.matches.insert(search_results.matches.begin(), top.begin(), top.end());
}

bool Grid::search_after_scroll_down() {
  shift_matches(-1);
  if (search_results.term.empty() || viewport.empty()) return false;
  std::vector<const Row*> continuation;
  for (const auto& r : lines_below) {
    if (r.is_canonical) break;
    continuation.push_back(&r);
  }
  const auto bottom = static_cast<Line>(viewport.size() - 1);
  auto found = search_results.search_row(bottom, viewport.back(), continuation);
  bool any = false;
  for (auto& m : found) {
    if (m.start.line != bottom) continue;
    search_results.matches.push_back(std::move(m));
    any = true;
  }
  return any;
}

void Grid::search_scrollbuffer(SearchDirection direction) {
  auto& sr = search_results;
  const bool down = direction == SearchDirection::Down;

  if (!sr.active_match && !sr.matches.empty()) {
    sr.active_match = down ? sr.matches.front() : sr.matches.back();
    mark_match_lines(*sr.active_match);
    return;
  }
  if (sr.active_match && !sr.matches.empty()) {
    const bool at_edge = down ? *sr.active_match == sr.matches.back() : *sr.active_match == sr.matches.front();
    if (!at_edge) {
      mark_match_lines(*sr.active_match);
      down ? sr.move_active_selection_to_next() : sr.move_active_selection_to_prev();
      if (sr.active_match) mark_match_lines(*sr.active_match);
      return;
    }
  }

  // One step towards newer (down) or older (up) output; false when no line
  // could be brought in.
  auto step = [&](bool towards_newer, bool& found) {
    const size_t above = lines_above.size(), below = lines_below.size();
    const bool scrolled = is_scrolled;
    found = towards_newer ? scroll_down_one_line() : scroll_up_one_line();
    return lines_above.size() != above || lines_below.size() != below || scrolled != is_scrolled;
  };
  auto can_step = [&](bool towards_newer) { return towards_newer ? !lines_below.empty() : !lines_above.empty(); };

  const std::optional<Selection> kept = sr.active_match;
  size_t scrolled = 0;
  bool found = false;
  while (can_step(down)) {
    bool hit = false;
    if (!step(down, hit)) break;
    ++scrolled;
    if (hit) {
      found = true;
      break;
    }
  }
  if (found) {
    if (down && !sr.matches.empty()) {
      const auto& last = sr.matches.back();
      const Line k = last.end.line - last.start.line;
      for (Line i = 0; k > 0 && k < static_cast<Line>(height_) && i < k; ++i) {
        bool hit = false;
        step(true, hit);
      }
    }
    down ? sr.move_active_selection_to_next() : sr.move_active_selection_to_prev();
    output_buffer.update_all_lines();
    return;
  }

  for (size_t i = 0; i < scrolled; ++i) {
    bool hit = false;
    step(!down, hit);
  }
  sr.active_match = kept;
  if (!sr.wrap_around) return;

  size_t n = 0;
  if (!down) {
    while (can_step(true)) {
      bool hit = false;
      if (!step(true, hit)) break;
      ++n;
    }
    if (!sr.matches.empty()) {
      sr.active_match = sr.matches.back();
    } else {
      bool hit = false;
      for (size_t i = 0; i < n + 1 && !hit; ++i) {
        if (!step(false, hit) && !hit) break;
      }
      if (hit && !sr.matches.empty()) {
        sr.active_match = sr.matches.back();
      } else {
        sr.active_match = kept;
        return;
      }
    }
  } else {
    while (can_step(false)) {
      bool hit = false;
      if (!step(false, hit)) break;
      ++n;
    }
    if (sr.matches.empty()) {
      bool hit = false;
      for (size_t i = 0; i < n + 1 && !hit; ++i) {
        if (!step(true, hit) && !hit) break;
      }
      if (!hit) {
        sr.active_match = kept;
        return;
      }
    }
    if (!sr.matches.empty()) {
      const Line l = sr.matches.front().start.line;
      for (Line i = 0; i < l; ++i) {
        bool hit = false;
        if (!step(true, hit)) break;
      }
    }
    sr.active_match = sr.matches.empty() ? std::nullopt : std::optional<Selection>(sr.matches.front());
  }
  output_buffer.update_all_lines();
}

void Grid::reset_search() {
  for (const auto& m : search_results.matches) mark_match_lines(m);
  search_results = SearchResult{};
}

void Grid::set_search_term(std::string_view text) {
  search_results.term = decode_utf8(text);
  search_viewport();
  if (search_results.matches.empty()) search_scrollbuffer(SearchDirection::Up);
  if (search_results.matches.empty()) search_scrollbuffer(SearchDirection::Down);
  search_results.active_match.reset();
  is_scrolled = true;
}

void Grid::toggle_ignore_case() {
  search_results.ignore_case = !search_results.ignore_case;
  for (const auto& m : search_results.matches) mark_match_lines(m);
  search_results.matches.clear();
  search_viewport();
  search_results.unset_active_selection_if_nonexistent();
}

void Grid::toggle_whole_words() {
  search_results.whole_words = !search_results.whole_words;
  for (const auto& m : search_results.matches) mark_match_lines(m);
  search_results.matches.clear();
  search_results.active_match.reset();
  search_viewport();
  search_results.unset_active_selection_if_nonexistent();
}

}  // namespace korrin::panes
