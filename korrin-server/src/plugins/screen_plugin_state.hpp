// The screen's side of plugins: rendered plugin output into the panes that
// show it, and the tab and mode state every plugin is told about. Called on
// the screen thread.
#pragma once

#include <map>
#include <vector>

#include "data/session_info.hpp"

#include "plugins/plugin_render_asset.hpp"

namespace korrin {
struct ThreadSenders;
namespace screen {
class Screen;
}

void apply_plugin_bytes(screen::Screen& screen, const std::vector<PluginRenderAsset>& assets);

// Sends every plugin one TabUpdate and one ModeUpdate per connected client.
void report_state_to_plugins(const screen::Screen& screen, const ThreadSenders& senders);

// Tells plugins about tab changes as they happen: after an instruction, the
// tab list each client sees is compared with the one last sent, and only a
// changed list is sent again.
class PluginTabReporter {
public:
    void report_changes(const screen::Screen& screen, const ThreadSenders& senders);

private:
    std::map<ClientId, std::vector<TabInfo>> last_;
};

}  // namespace korrin
