// The commands a plugin runs through its one host function: the envelope is
// decoded, the plugin's permission checked, and the command's handler run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/permissions.hpp"
#include "plugins/plugin_env.hpp"

namespace korrin::plugins {

// The permission a command number needs; none for commands anyone may run
// (and for numbers that are no command).
std::optional<PermissionType> required_permission(std::int32_t command);
// The command's name, or nothing for a number that is no command.
std::optional<std::string> command_name(std::int32_t command);

enum class CommandOutcome : std::uint8_t { Ran, Denied, Unsupported, Malformed };

// Decodes and runs one command from the instance's environment. Nothing a
// plugin sends ends the server: every failure is logged and returned.
CommandOutcome run_plugin_command(PluginEnv& env, std::span<const std::uint8_t> bytes);

}  // namespace korrin::plugins
