#include "panes/pane_set_helpers.hpp"

#include <algorithm>

namespace korrin::panes {

Status send_pane_size(PaneMessages& messages, Pane& pane, const std::optional<SizeInPixels>& cell_size) {
  const PaneId id = pane.pid();
  if (!id.is_plugin()) {
    ResizePty r;
    r.terminal_id = id.id;
    r.columns = static_cast<std::uint16_t>(pane.get_content_columns());
    r.rows = static_cast<std::uint16_t>(pane.get_content_rows());
    if (cell_size) {
      r.width_in_pixels = static_cast<std::uint16_t>(pane.get_content_columns() * cell_size->width);
      r.height_in_pixels = static_cast<std::uint16_t>(pane.get_content_rows() * cell_size->height);
    }
    if (auto sent = messages.resize_pty(r); !sent) {
      return Err(sent.error().context("Failed to send resize pty instruction"));
    }
    return {};
  }
  const std::uint32_t plugin_id = pane.plugin_runtime_id().value_or(id.id);
  if (auto sent = messages.resize_plugin(plugin_id, pane.get_content_columns(), pane.get_content_rows()); !sent) {
    return Err(sent.error().context("failed to resize plugin " + std::to_string(plugin_id)));
  }
  return {};
}

void report_pane_contents(output::Output& output, Pane& pane, const std::vector<ClientId>& clients) {
  auto& report = output.pane_render_report;
  if (pane.pid().is_plugin()) {
    for (ClientId c : clients) {
      report.add_pane_contents({c}, pane.pid(), pane.pane_contents(c, false, std::nullopt));
      if (output.collect_ansi_contents) {
        report.add_pane_contents_with_ansi({c}, pane.pid(), pane.pane_contents_with_ansi(c, false, std::nullopt));
      }
    }
    return;
  }
  report.add_pane_contents(clients, pane.pid(), pane.pane_contents(std::nullopt, false, std::nullopt));
  if (output.collect_ansi_contents) {
    report.add_pane_contents_with_ansi(clients, pane.pid(),
                                       pane.pane_contents_with_ansi(std::nullopt, false, std::nullopt));
  }
}

std::vector<PaneId> selectable_in_reading_order(const PaneRefMap& panes) {
  std::vector<std::pair<PaneId, Pane*>> selectable;
  for (const auto& [id, pane] : panes) {
    if (pane->selectable()) selectable.emplace_back(id, pane);
  }
  std::stable_sort(selectable.begin(), selectable.end(), [](const auto& a, const auto& b) {
    if (a.second->y() != b.second->y()) return a.second->y() < b.second->y();
    return a.second->x() < b.second->x();
  });
  std::vector<PaneId> ids;
  for (const auto& s : selectable) ids.push_back(s.first);
  return ids;
}

Direction opposite(Direction d) {
  switch (d) {
    case Direction::Left: return Direction::Right;
    case Direction::Right: return Direction::Left;
    case Direction::Up: return Direction::Down;
    case Direction::Down: return Direction::Up;
  }
  return d;
}

}  // namespace korrin::panes
