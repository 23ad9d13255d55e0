// One plugin instance's rendered output for one client, on its way to the
// screen, with the command-line pipe changes it carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "data/pane_info.hpp"

namespace korrin {

enum class PipeStateChange : std::uint8_t { NoChange, Block, Unblock };

struct PluginRenderAsset {
    ClientId client_id = 0;
    std::uint32_t plugin_id = 0;
    std::string bytes;
    std::map<std::string, PipeStateChange> cli_pipes;
};

}  // namespace korrin
