// The initial panes of a new tab between wire and domain: a command, a
// plugin or a file to open.
#pragma once

#include <vector>

#include "contract.pb.h"
#include "data/command_or_plugin.hpp"
#include "result.hpp"

namespace korrin::contract {

using WireCommandOrPlugins = google::protobuf::RepeatedPtrField<wire::CommandOrPlugin>;

// Unlike a layout pane's command, an initial pane's command has its
// direction checked ("Invalid Direction: {}").
Result<CommandOrPlugin> command_or_plugin_from_proto(const wire::CommandOrPlugin& msg);
Result<std::vector<CommandOrPlugin>> command_or_plugins_from_proto(const WireCommandOrPlugins& list);
wire::CommandOrPlugin command_or_plugin_to_proto(const CommandOrPlugin& entry);

}  // namespace korrin::contract
