// Plugin highlights over the text on screen, and the tooltip under the mouse.
#include <re2/re2.h>

#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

namespace {

using LogicalLine = Grid::LogicalLine;

size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// (row, display column) of a byte offset in a logical line's text.
Position position_of_offset(const Grid& g, const LogicalLine& line, size_t offset) {
  size_t k = 0;
  for (size_t i = 0; i < line.row_starts.size(); ++i) {
    if (line.row_starts[i].second <= offset) k = i;
  }
  const auto [row_index, start] = line.row_starts[k];
  const Row& row = g.viewport[row_index];
  size_t col = 0, at = start;
  for (const auto& c : row.columns) {
    if (at >= offset) break;
    col += display_width(c.character);
    at += utf8_length(c.character);
  }
  return narrow_position(static_cast<Line>(row_index), col);
}

// Every non-overlapping match, as byte spans: group 1 when the expression
// has it and it took part, the whole match otherwise.
template <class F>
void for_each_match(const re2::RE2& re, const std::string& text, F&& f) {
  const int groups = std::min(re.NumberOfCapturingGroups(), 1);
  re2::StringPiece input(text);
  re2::StringPiece found[2];
  size_t pos = 0;
  while (pos <= text.size()) {
    if (!re.Match(input, pos, text.size(), re2::RE2::UNANCHORED, found, 1 + groups)) break;
    const size_t m_start = static_cast<size_t>(found[0].data() - text.data());
    const size_t m_end = m_start + found[0].size();
    if (groups == 1 && found[1].data() != nullptr) {
      const size_t g_start = static_cast<size_t>(found[1].data() - text.data());
      f(g_start, g_start + found[1].size());
    } else {
      f(m_start, m_end);
    }
    pos = m_end > m_start ? m_end : m_end + 1;
  }
}

bool hover_inside(const Position& hover, const Position& start, const Position& end) {
  if (hover.line < start.line || hover.line > end.line) return false;
  if (hover.line == start.line && hover.column < start.column) return false;
  if (hover.line == end.line && hover.column >= end.column) return false;
  return true;
}

}  // namespace

std::vector<HighlightSelection> Grid::compute_plugin_highlight_selections() const {
  std::vector<HighlightSelection> entries;
  const bool hover_usable = hover_position && mouse_tracking == MouseTracking::Off;
  auto add_entry = [&](const CompiledHighlight& h, Position start, Position end) {
    HighlightSelection e;
    e.selection.start = start;
    e.selection.end = end;
    e.selection.word_anchor = std::pair{start, end};
    e.selection.line_anchor = start.line;
    e.selection.in_progress = true;
    e.background = h.background;
    e.foreground = h.foreground;
    e.bold = h.bold;
    e.italic = h.italic;
    e.underline = h.underline;
    e.layer = h.layer;
    entries.push_back(std::move(e));
  };
  size_t y = 0;
  while (y < viewport.size()) {
    auto line = collect_and_build_logical_line(y);
    if (!line) break;
    const Line first = static_cast<Line>(line->first_row);
    const Line last = first + static_cast<Line>(line->row_count) - 1;
    if (hover_usable && hover_position->line >= first && hover_position->line <= last) {
      for (const auto& [plugin, list] : plugin_highlights) {
        for (const auto& entry : list) {
          const CompiledHighlight& h = entry.second;
          if (!h.on_hover || !h.has_visible_effect() || !h.regex) continue;
          for_each_match(*h.regex, line->text, [&](size_t s, size_t e) {
            Position start = position_of_offset(*this, *line, s), end = position_of_offset(*this, *line, e);
            if (hover_inside(*hover_position, start, end)) add_entry(h, start, end);
          });
        }
      }
    }
    for (const auto& [plugin, list] : plugin_highlights) {
      for (const auto& entry : list) {
        const CompiledHighlight& h = entry.second;
        if (h.on_hover || !h.has_visible_effect() || !h.regex) continue;
        for_each_match(*h.regex, line->text, [&](size_t s, size_t e) {
          add_entry(h, position_of_offset(*this, *line, s), position_of_offset(*this, *line, e));
        });
      }
    }
    y = line->first_row + line->row_count;
  }
  if (entries.size() >= 2) {
    std::stable_sort(entries.begin(), entries.end(), [](const HighlightSelection& a, const HighlightSelection& b) {
      return static_cast<int>(a.layer) > static_cast<int>(b.layer);
    });
  }
  return entries;
}

void Grid::set_plugin_highlights(uint32_t plugin_id, std::vector<std::pair<std::string, CompiledHighlight>> list) {
  auto& stored = plugin_highlights[plugin_id];
  for (auto& item : list) {
    auto same = std::find_if(stored.begin(), stored.end(), [&](const auto& s) {
      return s.first == item.first && s.second.on_hover == item.second.on_hover;
    });
    if (same != stored.end()) {
      *same = std::move(item);
    } else {
      stored.push_back(std::move(item));
    }
  }
  output_buffer.update_all_lines();
  recompute_hover_tooltip();
}

std::optional<Grid::HighlightHit> Grid::plugin_highlight_at(Position position) const {
  if (plugin_highlights.empty() || position.line < 0) return std::nullopt;
  auto line = collect_and_build_logical_line(static_cast<size_t>(position.line));
  if (!line) return std::nullopt;
  std::optional<HighlightHit> best;
  for (const auto& [plugin, list] : plugin_highlights) {
    for (const auto& [pattern, h] : list) {
      if (!h.regex) continue;
      for_each_match(*h.regex, line->text, [&](size_t s, size_t e) {
        if (!hover_inside(position, position_of_offset(*this, *line, s), position_of_offset(*this, *line, e))) return;
        if (best && static_cast<int>(h.layer) <= static_cast<int>(best->highlight->layer)) return;
        best = HighlightHit{plugin, pattern, line->text.substr(s, e - s), &h};
      });
    }
  }
  return best;
}

void Grid::recompute_hover_tooltip() {
  hover_tooltip.reset();
  if (!hover_position || mouse_tracking != MouseTracking::Off || plugin_highlights.empty()) return;
  if (hover_position->line < 0) return;
  auto line = collect_and_build_logical_line(static_cast<size_t>(hover_position->line));
  if (!line) return;
  const CompiledHighlight* best = nullptr;
  for (const auto& [plugin, list] : plugin_highlights) {
    for (const auto& [pattern, h] : list) {
      if (!h.on_hover || !h.tooltip_text || !h.regex) continue;
      bool hit = false;
      for_each_match(*h.regex, line->text, [&](size_t s, size_t e) {
        if (hover_inside(*hover_position, position_of_offset(*this, *line, s), position_of_offset(*this, *line, e))) {
          hit = true;
        }
      });
      if (hit && (!best || static_cast<int>(h.layer) > static_cast<int>(best->layer))) best = &h;
    }
  }
  if (best) hover_tooltip = best->tooltip_text;
}

}  // namespace korrin::panes
