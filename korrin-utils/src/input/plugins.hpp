// Plugins in the configuration: aliases (the `plugins` block), the plugins
// loaded in the background (`load_plugins`) and what the loader starts a
// plugin from.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/config_error.hpp"
#include "input/layout.hpp"
#include "kdl/document.hpp"

namespace korrin {

// What the plugin loader starts a plugin from.
struct PluginConfig {
    std::filesystem::path path;  // the file, the built-in plugin's name, or empty for a remote plugin
    RunPluginLocation location;
    PluginUserConfiguration configuration;
    std::optional<std::filesystem::path> initial_cwd;
    bool allow_exec_host_cmd = false;
    friend bool operator==(const PluginConfig&, const PluginConfig&) = default;

    // Nothing for a built-in plugin the program does not carry.
    static std::optional<PluginConfig> from_run_plugin(const RunPlugin& plugin);
};

struct PluginAliases {
    std::map<std::string, RunPlugin> aliases;
    std::vector<std::string> list() const;
    std::string debug() const;
    friend bool operator==(const PluginAliases&, const PluginAliases&) = default;
};

// The `plugins` block: aliases read in document order. `source` is the
// document the node was read from.
ConfigResult<PluginAliases> plugin_aliases_from_kdl(const hy::kdl::Node& node, std::string_view source);
// The `load_plugins` block, without repeated entries.
ConfigResult<std::vector<RunPluginOrAlias>> background_plugins_from_kdl(const hy::kdl::Node& node,
                                                                        std::string_view source);

}  // namespace korrin
