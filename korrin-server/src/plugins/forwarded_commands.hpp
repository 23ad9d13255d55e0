// Plugin commands that ask for what a key binding does: each becomes one
// action routed for the plugin's client, marked as coming from its pane.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/permissions.hpp"
#include "korrin_tile/wire.hpp"
#include "plugins/plugin_env.hpp"
#include "result.hpp"

namespace korrin {
struct Action;
}

namespace korrin::plugins {

struct ForwardedCommand {
    std::int32_t number;
    const char* name;
    std::optional<PermissionType> permission;
    std::uint32_t payload_field;  // 0: none
    // The action, or the reason the payload cannot make one.
    std::function<Result<Action>(const std::optional<korrin_tile::wire::Field>& payload)> action;
    const char* failure;  // logged when routing fails; "{}" is the plugin's label
};

const std::vector<ForwardedCommand>& forwarded_commands();

// Routes the action for the plugin and waits for it to finish; a failure is
// logged with the command's sentence.
void forward_action(PluginEnv& env, Action action, const char* failure);

}  // namespace korrin::plugins
