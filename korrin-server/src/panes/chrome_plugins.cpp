#include "panes/chrome_plugins.hpp"

#include <array>
#include <string_view>

namespace korrin::panes {

bool is_parkable_chrome_plugin_run(const std::optional<Run>& run) {
  static constexpr std::array<std::string_view, 10> NAMES = {
      "status-bar",        "compact-bar",        "session-manager",          "loom-host",
      "korrin:status-bar", "korrin:compact-bar", "korrin:session-manager",   "hy-loom:status-bar",
      "hy-loom:compact-bar", "hy-loom:session-manager"};
  if (!run) return false;
  const RunPluginOrAlias* plugin = run->plugin();
  if (!plugin) return false;
  const std::string name = plugin->location_string();
  for (auto n : NAMES) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace korrin::panes
