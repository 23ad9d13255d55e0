// Turning the grid into output: changed rows as character chunks with their
// highlights, pieces of sixel images, and the pane's text.
#include <algorithm>

#include "panes/grid.hpp"

namespace korrin::panes {

std::vector<TerminalCharacter> extract_line_from_viewport(size_t index, const std::deque<Row>& viewport,
                                                          size_t width) {
  std::vector<TerminalCharacter> out;
  if (index >= viewport.size()) {
    out.assign(width, TerminalCharacter::empty());
    return out;
  }
  const Row& row = viewport[index];
  const size_t rw = row.width();
  if (rw <= width) {
    out.reserve(row.columns.size() + (width - rw));
    out.assign(row.columns.begin(), row.columns.end());
    TerminalCharacter pad;
    if (row.fill_background.present()) pad.styles.update_background(row.fill_background);
    out.insert(out.end(), width - rw, pad);
    return out;
  }
  size_t wide = 0;
  for (size_t i = 0; i < std::min(width, row.columns.size()); ++i) wide += row.columns[i].width > 1 ? 1 : 0;
  const size_t keep = std::min(row.columns.size(), width - std::min(width, wide));
  out.assign(row.columns.begin(), row.columns.begin() + static_cast<std::ptrdiff_t>(keep));
  return out;
}

std::optional<RenderResult> Grid::render(size_t content_x, size_t content_y, const Style& s) {
  return render_at(content_x, content_y, s, Clock::now());
}

std::optional<RenderResult> Grid::render_at(size_t content_x, size_t content_y, const Style& s,
                                            Clock::time_point now) {
  using namespace std::chrono_literals;
  if (synchronized_update) {
    if (!synchronized_update_start || now - *synchronized_update_start < 150ms) return std::nullopt;
    synchronized_update = false;
    synchronized_update_start.reset();
  }

  RenderResult result;
  const bool all = output_buffer.should_update_all_lines();
  std::vector<size_t> lines;
  if (all) {
    for (size_t i = 0; i < height_; ++i) lines.push_back(i);
  } else {
    for (size_t l : output_buffer.changed_lines()) {
      if (l < height_) lines.push_back(l);
    }
    std::sort(lines.begin(), lines.end());
  }
  for (size_t i : lines) {
    CharacterChunk chunk;
    chunk.characters = extract_line_from_viewport(i, viewport, width_);
    chunk.x = content_x;
    chunk.y = content_y + i;
    result.chunks.push_back(std::move(chunk));
  }

  // Bands of consecutive changed lines, for the images that cross them.
  std::vector<std::pair<size_t, size_t>> runs;
  if (all) {
    if (!viewport.empty()) runs.emplace_back(0, viewport.size());
  } else {
    std::vector<size_t> members = output_buffer.changed_lines();
    std::sort(members.begin(), members.end());
    for (size_t m : members) {
      if (!runs.empty() && runs.back().first + runs.back().second == m) {
        ++runs.back().second;
      } else {
        runs.emplace_back(m, 1);
      }
    }
  }

  const auto cs = sixel_grid.cell_size();
  if (cs && cs->width > 0 && cs->height > 0 && !sixel_grid.locations().empty() && !runs.empty()) {
    const Line ch = static_cast<Line>(cs->height);
    const size_t cw = cs->width;
    const size_t pane_width = width_ * cw;
    const Line above = static_cast<Line>(lines_above.size());
    for (const auto& [id, loc] : sixel_grid.locations()) {
      const size_t vw = loc.x >= pane_width ? 0 : (loc.x + loc.width > pane_width ? pane_width - loc.x : loc.width);
      if (vw == 0) continue;
      const Line y = loc.y, h = static_cast<Line>(loc.height);
      for (const auto& [s0, n] : runs) {
        const Line s_line = static_cast<Line>(s0);
        const Line top = (s_line + above) * ch;
        const Line bottom = (s_line + above + static_cast<Line>(n)) * ch;
        const bool touches = (top <= y && y <= bottom) || (top <= y + h && y + h <= bottom) ||
                             (y <= top && y + h >= bottom);
        if (!touches) continue;
        SixelImageChunk piece;
        piece.column = loc.x / cw + content_x;
        piece.line = content_y + s0 + static_cast<size_t>(std::max<Line>(0, y / ch - (s_line + above)));
        piece.image_x = 0;
        piece.image_y = std::max<Line>(0, top - y);
        piece.image_width = vw;
        piece.image_height =
            static_cast<size_t>(std::max<Line>(0, std::min(h, std::min(y + h, bottom) - std::max(y, top))));
        piece.image_id = id;
        result.images.push_back(piece);
      }
    }
  }

  if (!sixel_grid.image_ids_to_reap().empty()) {
    std::vector<uint32_t> ids = std::move(sixel_grid.image_ids_to_reap());
    sixel_grid.image_ids_to_reap().clear();
    sixel_grid.reap_images(ids);
  }
  output_buffer.clear();

  std::vector<HighlightSelection> plugin_entries;
  if (!plugin_highlights.empty() && !viewport.empty()) plugin_entries = compute_plugin_highlight_selections();

  const auto& colours = s.colors;
  std::optional<AnsiCode> default_fg, default_bg;
  if (pane_default_foreground) {
    default_fg = AnsiCode::rgb((*pane_default_foreground)[0], (*pane_default_foreground)[1], (*pane_default_foreground)[2]);
  } else if (s.theme_owns_pane_defaults) {
    default_fg = to_ansi(colours.text_unselected.base);
  }
  if (pane_default_background) {
    default_bg = AnsiCode::rgb((*pane_default_background)[0], (*pane_default_background)[1], (*pane_default_background)[2]);
  } else if (s.theme_owns_pane_defaults) {
    default_bg = to_ansi(colours.text_unselected.background);
  }

  for (auto& chunk : result.chunks) {
    chunk.palette_changes = palette_changes;
    chunk.default_foreground = default_fg;
    chunk.default_background = default_bg;
    const Line r = std::max<Line>(0, static_cast<Line>(chunk.y) - static_cast<Line>(content_y));
    if (selection.contains_row(r)) {
      HighlightSelection h;
      h.selection = selection.offset(content_x, content_y);
      h.background = to_ansi(colours.text_selected.background);
      h.foreground = to_ansi(colours.text_selected.base);
      h.layer = HighlightLayer::ActionFeedback;
      chunk.highlights.push_back(std::move(h));
    } else {
      for (const auto& m : search_results.matches) {
        if (!m.contains_row(r)) continue;
        HighlightSelection h;
        h.selection = m.offset(content_x, content_y);
        const bool active = search_results.active_match && *search_results.active_match == m;
        h.background = to_ansi(active ? colours.text_unselected.emphasis_0 : colours.text_unselected.emphasis_2);
        h.foreground = to_ansi(colours.text_unselected.background);
        h.layer = HighlightLayer::ActionFeedback;
        chunk.highlights.push_back(std::move(h));
      }
    }
    for (const auto& e : plugin_entries) {
      if (!e.selection.contains_row(r)) continue;
      HighlightSelection h = e;
      h.selection = e.selection.offset(content_x, content_y);
      chunk.highlights.push_back(std::move(h));
    }
  }
  return result;
}

// ------------------------------------------------------------------ contents

namespace {

std::string plain_text(const Row& row) { return row.text(); }

std::string styled_text(const Row& row) {
  size_t n = row.columns.size();
  while (n > 0 && row.columns[n - 1].is_plain_blank()) --n;
  if (n == 0) return {};
  std::string out;
  const TerminalCharacter* prev = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const auto& c = row.columns[i];
    bool differs = prev == nullptr;
    if (prev) {
      if (prev->styles.empty() != c.styles.empty()) {
        differs = true;
      } else if (!c.styles.empty()) {
        differs = !(prev->styles.get() == c.styles.get());
      }
    }
    if (differs) c.styles.write_sgr(out);
    append_utf8(out, c.character);
    prev = &c;
  }
  out += "\x1b[m";
  return out;
}

template <class RowText>
PaneContents contents(const Grid& g, bool include_scrollback, std::optional<size_t> limit, RowText text) {
  PaneContents pc;
  for (const auto& row : g.viewport) pc.viewport.push_back(text(row));
  if (include_scrollback) {
    size_t skip = 0;
    if (limit && *limit > 0 && *limit < g.lines_above.size()) skip = g.lines_above.size() - *limit;
    for (size_t i = skip; i < g.lines_above.size(); ++i) pc.lines_above_viewport.push_back(text(g.lines_above[i]));
    for (const auto& row : g.lines_below) pc.lines_below_viewport.push_back(text(row));
  }
  if (!g.selection.is_empty()) {
    auto [first, last] = g.selection.sorted();
    auto clamp = [](Position p) { return narrow_position(std::max<Line>(p.line, 0), p.column); };
    pc.selected_text = SelectedText{clamp(first), clamp(last)};
  }
  return pc;
}

void dump_rows(std::string& out, const std::deque<Row>& rows) {
  bool first = true;
  for (const auto& row : rows) {
    if (row.is_canonical && !first) out += '\n';
    first = false;
    std::string t = row.text();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out += t;
  }
}

}  // namespace

PaneContents Grid::pane_contents(bool include_scrollback, std::optional<size_t> limit) const {
  return contents(*this, include_scrollback, limit, plain_text);
}

PaneContents Grid::pane_contents_with_ansi(bool include_scrollback, std::optional<size_t> limit) const {
  return contents(*this, include_scrollback, limit, styled_text);
}

std::string Grid::dump_screen(bool full) const {
  std::string screen;
  dump_rows(screen, viewport);
  if (!full) return screen;
  std::string history;
  dump_rows(history, lines_above);
  if (history.empty()) return screen;
  return history + "\n" + screen;
}

}  // namespace korrin::panes
