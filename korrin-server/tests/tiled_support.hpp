// A tab's tiled set for the tests: a display area, terminal panes and a
// record of what the set tells other threads.
#pragma once

#include <string>
#include <vector>

#include "pane_support.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes::testing {

struct RecordedMessages : PaneMessages {
  std::vector<ResizePty> resizes;
  std::vector<std::pair<std::uint32_t, std::string>> writes;
  Status resize_pty(const ResizePty& r) override {
    resizes.push_back(r);
    return {};
  }
  Status resize_plugin(std::uint32_t, std::size_t, std::size_t) override { return {}; }
  Status write_to_tty_stdin(std::uint32_t id, const std::string& bytes) override {
    writes.emplace_back(id, bytes);
    return {};
  }
};

struct Tab {
  TabCells cells;
  std::shared_ptr<RecordedMessages> messages = std::make_shared<RecordedMessages>();
  TiledPanes tiled;

  Tab(std::size_t cols, std::size_t rows, bool frames = false, std::vector<ClientId> clients = {1})
      : cells(make_cells(cols, rows, clients)), tiled(cells, ModeInfo{}, Style{}, false, frames, messages) {}

  static TabCells make_cells(std::size_t cols, std::size_t rows, const std::vector<ClientId>& clients) {
    TabCells c;
    *c.display_area = Size{rows, cols};
    *c.viewport = Viewport{0, 0, rows, cols};
    for (ClientId id : clients) c.connected_clients->insert(id);
    *c.stacked_resize = false;
    return c;
  }

  PaneGeom full() const {
    return percent_geom(0, 0, cells.display_area->cols, 100.0, cells.display_area->rows, 100.0);
  }

  // The first pane fills the tab and takes every client's focus.
  void open_first(std::uint32_t id = 1) {
    tiled.add_pane(PaneId::terminal(id), terminal(id, full()), true, std::nullopt);
    for (ClientId c : *cells.connected_clients) tiled.focus_pane(PaneId::terminal(id), c);
  }
  void add(std::uint32_t id) {
    tiled.add_pane_without_stacked_resize(PaneId::terminal(id), terminal(id, geom(0, 0, 1, 1)), true);
  }

  // "x,y colsxrows" of a pane's current geometry.
  std::string at(std::uint32_t id) const {
    Pane* p = tiled.get_pane(PaneId::terminal(id));
    if (!p) return "gone";
    const auto& g = p->current_geom();
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.cols.inner) + "x" +
           std::to_string(g.rows.inner);
  }
  std::optional<std::uint32_t> focus(ClientId c = 1) const {
    auto p = tiled.get_active_pane_id(c);
    if (!p) return std::nullopt;
    return p->id;
  }
};

}  // namespace korrin::panes::testing
