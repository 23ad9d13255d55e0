#include "input/plugins.hpp"

#include <algorithm>
#include <array>

#include "kdl/kdl_layout_values.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"

namespace korrin {

using hy::kdl::Node;
using hy::kdl::Value;

std::optional<PluginConfig> PluginConfig::from_run_plugin(const RunPlugin& plugin) {
    PluginConfig out{{}, plugin.location, plugin.configuration, plugin.initial_cwd, plugin.allow_exec_host_cmd};
    return std::visit(
        [&](const auto& location) -> std::optional<PluginConfig> {
            using L = std::decay_t<decltype(location)>;
            if constexpr (std::is_same_v<L, RunPluginLocation::File>) {
                out.path = location.path;
            } else if constexpr (std::is_same_v<L, RunPluginLocation::Korrin>) {
                static constexpr std::array<std::string_view, 13> BUILT_IN = {
                    "link",          "about",          "share",          "tab-bar",         "ruvazur",
                    "status-bar",    "compact-bar",    "hy-tab-title",   "configuration",   "plugin-manager",
                    "layout-manager", "session-manager", "multiple-select"};
                if (std::find(BUILT_IN.begin(), BUILT_IN.end(), location.tag) == BUILT_IN.end()) return std::nullopt;
                auto reparsed = RunPluginLocation::parse("hy-loom:" + location.tag, std::nullopt);
                if (!reparsed) return std::nullopt;
                out.path = location.tag;
                out.location = std::move(reparsed.value());
            }
            return out;
        },
        plugin.location.value);
}

std::vector<std::string> PluginAliases::list() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : aliases) out.push_back(name);
    return out;
}

namespace {

// The string value of a property (the last one counts), else the first
// argument of the first child of that name.
std::optional<std::string> property_or_child(const Node& node, std::string_view name) {
    if (const Value* v = node.property(name); v && v->as_string()) return *v->as_string();
    if (const Node* c = kdlu::first_child(node, name)) {
        if (const Value* a = kdlu::first_argument(*c); a && a->as_string()) return *a->as_string();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> working_folder(const Node& node) {
    if (auto c = property_or_child(node, "cwd")) return std::filesystem::path(*c);
    return std::nullopt;
}

}  // namespace

ConfigResult<PluginAliases> plugin_aliases_from_kdl(const Node& node, std::string_view source) {
    PluginAliases out;
    for (const auto& child : node.child_nodes()) {
        auto location_text = property_or_child(child, "location");
        if (!location_text) continue;
        auto configuration = parse_plugin_user_configuration(child, source);
        if (!configuration) return Err(configuration.error());
        auto location = RunPluginLocation::parse(*location_text, std::nullopt);
        if (!location) return Err(ConfigError(location.error()));
        RunPlugin plugin;
        plugin.location = std::move(location.value());
        plugin.configuration = std::move(configuration.value());
        plugin.initial_cwd = working_folder(child);
        out.aliases.insert_or_assign(child.name, std::move(plugin));
    }
    return out;
}

ConfigResult<std::vector<RunPluginOrAlias>> background_plugins_from_kdl(const Node& node, std::string_view source) {
    std::vector<RunPluginOrAlias> out;
    for (const auto& child : node.child_nodes()) {
        auto configuration = parse_plugin_user_configuration(child, source);
        if (!configuration) return Err(configuration.error());
        const auto cwd = working_folder(child);
        auto entry = RunPluginOrAlias::from_url(child.name, configuration->inner, std::nullopt, cwd);
        if (!entry) return Err(kdl_error_at("Failed to parse plugin: " + entry.error(), child.name_span));
        // The folder named with the entry is also where the plugin starts.
        RunPluginOrAlias plugin = cwd ? entry->with_initial_cwd(cwd) : std::move(entry.value());
        if (std::find(out.begin(), out.end(), plugin) == out.end()) out.push_back(std::move(plugin));
    }
    return out;
}

}  // namespace korrin
