// Plugin references as the configuration holds them: locations, aliases
// (the `plugins` block) and the plugins loaded in the background
// (`load_plugins`).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin {

struct PluginLocation {
    enum class Kind : std::uint8_t { File, BuiltIn, Remote };
    Kind kind = Kind::BuiltIn;
    std::string value;  // the path, the built-in tag, or the URL

    // Schemes file:, http:, https:, hy-loom: and korrin:.
    static Result<PluginLocation, PluginsConfigError> parse(std::string_view text);
    // "file:" and the path, "hy-loom:" and the tag, or the URL.
    std::string display() const;
    // The path, the tag or the URL alone (the permission cache's key).
    const std::string& key() const { return value; }
    friend bool operator==(const PluginLocation&, const PluginLocation&) = default;
};

using PluginConfigMap = std::map<std::string, std::string>;

// Removes the keys that layouts and actions use for their own purposes.
PluginConfigMap plugin_user_configuration(PluginConfigMap map);

struct PluginRef {
    PluginLocation location;
    PluginConfigMap configuration;
    std::optional<std::filesystem::path> initial_cwd;
    bool allow_exec_host_cmd = false;
    friend bool operator==(const PluginRef&, const PluginRef&) = default;
};

struct PluginAliasRef {
    std::string name;
    std::optional<PluginConfigMap> configuration;
    std::optional<std::filesystem::path> initial_cwd;
    friend bool operator==(const PluginAliasRef& a, const PluginAliasRef& b) {
        return a.name == b.name && a.configuration == b.configuration;
    }
};

// A plugin given by location or by alias name.
struct PluginOrAlias {
    std::variant<PluginRef, PluginAliasRef> value;
    // The location text, or the alias name.
    std::string location_string() const;
    friend bool operator==(const PluginOrAlias&, const PluginOrAlias&) = default;

    // A location gives a plugin; a text that is not a URL of a known scheme
    // gives an alias. Other location errors fail with "Failed to parse
    // plugin location {}: {}".
    static Result<PluginOrAlias, std::string> from_url(std::string_view text, PluginConfigMap configuration,
                                                       std::optional<std::filesystem::path> cwd);
};

// What the plugin loader starts a plugin from.
struct PluginConfig {
    std::filesystem::path path;  // the file, the built-in plugin's name, or empty for a remote plugin
    PluginLocation location;
    PluginConfigMap configuration;
    std::optional<std::filesystem::path> initial_cwd;
    bool allow_exec_host_cmd = false;
    friend bool operator==(const PluginConfig&, const PluginConfig&) = default;

    // Nothing for a built-in plugin the program does not carry.
    static std::optional<PluginConfig> from_run_plugin(const PluginRef& plugin);
};

struct PluginAliases {
    std::map<std::string, PluginRef> aliases;
    std::vector<std::string> list() const;
    std::string debug() const;
    friend bool operator==(const PluginAliases&, const PluginAliases&) = default;
};

// The configuration of a plugin node: its properties and children other
// than path, _allow_exec_host_cmd and location, as texts.
ConfigResult<PluginConfigMap> parse_plugin_user_configuration(const hy::kdl::Node& node);

// The `plugins` block: aliases read in document order.
ConfigResult<PluginAliases> plugin_aliases_from_kdl(const hy::kdl::Node& node);
// The `load_plugins` block.
ConfigResult<std::vector<PluginOrAlias>> background_plugins_from_kdl(const hy::kdl::Node& node);

}  // namespace korrin
