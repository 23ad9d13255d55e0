// Small makers of panes and geometries for the pane tests.
#pragma once

#include <memory>
#include <string>

#include "panes/terminal_pane.hpp"

namespace korrin::panes::testing {

inline PaneGeom geom(std::size_t x, std::size_t y, std::size_t cols, std::size_t rows) {
  PaneGeom g;
  g.x = x;
  g.y = y;
  g.cols = Dimension::fixed(cols);
  g.rows = Dimension::fixed(rows);
  return g;
}

inline PaneGeom percent_geom(std::size_t x, std::size_t y, std::size_t cols, double cols_pct, std::size_t rows,
                             double rows_pct) {
  PaneGeom g;
  g.x = x;
  g.y = y;
  g.cols = Dimension{Constraint::Percent(cols_pct), cols};
  g.rows = Dimension{Constraint::Percent(rows_pct), rows};
  return g;
}

inline std::unique_ptr<TerminalPane> terminal(std::uint32_t id, PaneGeom g, std::size_t index = 1) {
  TerminalPaneArgs args;
  args.pid = id;
  args.geom = g;
  args.pane_index = index;
  return std::make_unique<TerminalPane>(std::move(args));
}

inline RunCommand command(std::string path, std::string cwd = {}) {
  RunCommand c;
  c.command = PathValue(std::move(path));
  if (!cwd.empty()) c.cwd = PathValue(std::move(cwd));
  return c;
}

// The text of a row of the pane's grid with trailing blanks removed.
inline std::string grid_line(const TerminalPane& pane, std::size_t y) {
  const Row* r = pane.grid().viewport_row(y);
  if (!r) return {};
  std::string t = r->text();
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

inline std::string chunks_text(const std::vector<CharacterChunk>& chunks) {
  std::string out;
  for (const auto& c : chunks) {
    for (const auto& ch : c.characters) append_utf8(out, ch.character);
    out.push_back('\n');
  }
  return out;
}

}  // namespace korrin::panes::testing
