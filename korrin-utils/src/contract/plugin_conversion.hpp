// Plugin references between wire and domain: a plugin by its location, or by
// an alias the server resolves.
#pragma once

#include "contract.pb.h"
#include "input/layout.hpp"
#include "result.hpp"

namespace korrin::contract {

// The permission to run host commands is never taken from a peer: a plugin
// read here always starts without it, whatever the wire says; the server
// grants it from its own configuration.
Result<RunPlugin> run_plugin_from_proto(const wire::RunPlugin& msg);
wire::RunPlugin run_plugin_to_proto(const RunPlugin& plugin);

// Never fails: an alias whose resolved plugin does not convert keeps no
// resolved plugin.
PluginAlias plugin_alias_from_proto(const wire::PluginAlias& msg);
wire::PluginAlias plugin_alias_to_proto(const PluginAlias& alias);

Result<RunPluginOrAlias> run_plugin_or_alias_from_proto(const wire::RunPluginOrAlias& msg);
wire::RunPluginOrAlias run_plugin_or_alias_to_proto(const RunPluginOrAlias& plugin);

}  // namespace korrin::contract
