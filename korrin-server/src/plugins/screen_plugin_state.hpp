// The screen's side of plugins: rendered plugin output into the panes that
// show it, and the tab and mode state every plugin is told about. Called on
// the screen thread.
#pragma once

#include <vector>

#include "plugins/plugin_render_asset.hpp"

namespace korrin {
struct ThreadSenders;
namespace screen {
class Screen;
}

void apply_plugin_bytes(screen::Screen& screen, const std::vector<PluginRenderAsset>& assets);

// Sends every plugin one TabUpdate and one ModeUpdate per connected client.
void report_state_to_plugins(const screen::Screen& screen, const ThreadSenders& senders);

}  // namespace korrin
