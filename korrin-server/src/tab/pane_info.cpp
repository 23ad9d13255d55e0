#include "tab/pane_info.hpp"

#include <algorithm>

namespace korrin::tab {

PaneInfo pane_info_for_pane(PaneId id, const panes::Pane& pane, const PaneGroups::Groups& pane_group_map) {
  PaneInfo info;
  info.id = id.id;
  info.is_plugin = id.is_plugin();
  info.title = pane.current_title();
  info.exited = pane.exited();
  if (auto status = pane.exit_status()) info.exit_status = static_cast<std::int32_t>(*status);
  info.is_held = pane.is_held();
  info.pane_x = pane.x();
  info.pane_content_x = pane.get_content_x();
  info.pane_y = pane.y();
  info.pane_content_y = pane.get_content_y();
  info.pane_rows = pane.rows();
  info.pane_content_rows = pane.get_content_rows();
  info.pane_columns = pane.cols();
  info.pane_content_columns = pane.get_content_columns();
  if (auto cursor = pane.cursor_coordinates(std::nullopt); cursor && cursor->visible) {
    info.cursor_coordinates_in_pane = std::pair<std::uint64_t, std::uint64_t>{cursor->column, cursor->line};
  }
  if (const auto& run = pane.invoked_with()) {
    if (const RunCommand* command = run->command(); command && !id.is_plugin()) info.terminal_command = command->display();
    if (const RunPluginOrAlias* plugin = run->plugin(); plugin && id.is_plugin()) {
      info.plugin_url = plugin->location_string();
    }
  }
  info.is_selectable = pane.selectable();
  const PaneId own = pane.pid();
  for (const auto& [client, group] : pane_group_map) {
    auto at = std::find(group.begin(), group.end(), own);
    if (at != group.end()) info.index_in_pane_group[client] = static_cast<std::uint64_t>(at - group.begin());
  }
  auto [fg, bg] = pane.get_pane_default_colors();
  info.default_fg = std::move(fg);
  info.default_bg = std::move(bg);
  info.is_pinned = pane.position_and_size().is_pinned;
  return info;
}

}  // namespace korrin::tab
