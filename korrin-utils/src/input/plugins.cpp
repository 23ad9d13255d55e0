#include "input/plugins.hpp"

#include <algorithm>

#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"

namespace korrin {

using hy::kdl::Node;
using hy::kdl::Value;

Result<PluginLocation, PluginsConfigError> PluginLocation::parse(std::string_view text) {
    using K = PluginsConfigError::Kind;
    auto colon = text.find(':');
    bool scheme_ok = colon != std::string_view::npos && colon > 0;
    for (std::size_t i = 0; scheme_ok && i < colon; ++i) {
        char c = text[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!alpha && !(i > 0 && other)) scheme_ok = false;
    }
    if (!scheme_ok) return Err(PluginsConfigError{K::InvalidUrl, "RelativeUrlWithoutBase"});
    std::string scheme = std::string(text.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string rest(text.substr(colon + 1));
    if (scheme == "file") {
        if (rest.starts_with("//")) rest.erase(0, 2);
        if (rest.empty()) return Err(PluginsConfigError{K::InvalidPluginLocation, rest});
        return PluginLocation{Kind::File, rest};
    }
    if (scheme == "hy-loom" || scheme == "korrin") {
        if (rest.empty()) return Err(PluginsConfigError{K::InvalidUrl, "EmptyHost"});
        return PluginLocation{Kind::BuiltIn, rest};
    }
    if (scheme == "http" || scheme == "https") return PluginLocation{Kind::Remote, std::string(text)};
    return Err(PluginsConfigError{K::InvalidUrlScheme, std::string(text)});
}

std::string PluginLocation::display() const {
    switch (kind) {
        case Kind::File: return "file:" + value;
        case Kind::BuiltIn: return "hy-loom:" + value;
        case Kind::Remote: return value;
    }
    return value;
}

PluginConfigMap plugin_user_configuration(PluginConfigMap map) {
    for (const char* reserved : {"hold_on_close", "hold_on_start", "cwd", "name", "direction", "floating",
                                 "move_to_focused_tab", "launch_new", "payload", "skip_cache", "title", "in_place",
                                 "skip_plugin_cache"}) {
        map.erase(reserved);
    }
    return map;
}

std::string PluginOrAlias::location_string() const {
    if (const auto* p = std::get_if<PluginRef>(&value)) return p->location.display();
    return std::get<PluginAliasRef>(value).name;
}

Result<PluginOrAlias, std::string> PluginOrAlias::from_url(std::string_view text, PluginConfigMap configuration,
                                                           std::optional<std::filesystem::path> cwd) {
    auto location = PluginLocation::parse(text);
    if (location) {
        return PluginOrAlias{PluginRef{*location, plugin_user_configuration(std::move(configuration)), cwd, false}};
    }
    using K = PluginsConfigError::Kind;
    if (location.error().kind == K::InvalidUrl || location.error().kind == K::InvalidUrlScheme) {
        return PluginOrAlias{PluginAliasRef{std::string(text), std::move(configuration), cwd}};
    }
    return Err("Failed to parse plugin location " + std::string(text) + ": " + location.error().display());
}

std::optional<PluginConfig> PluginConfig::from_run_plugin(const PluginRef& plugin) {
    PluginConfig out{{}, plugin.location, plugin.configuration, plugin.initial_cwd, plugin.allow_exec_host_cmd};
    switch (plugin.location.kind) {
        case PluginLocation::Kind::File: out.path = plugin.location.value; break;
        case PluginLocation::Kind::Remote: break;
        case PluginLocation::Kind::BuiltIn: {
            static const char* const BUILT_IN[] = {
                "link",          "about",          "share",          "tab-bar",         "ruvazur",
                "status-bar",    "compact-bar",    "hy-tab-title",   "configuration",   "plugin-manager",
                "layout-manager", "session-manager", "multiple-select"};
            const auto& tag = plugin.location.value;
            if (std::find(std::begin(BUILT_IN), std::end(BUILT_IN), tag) == std::end(BUILT_IN)) return std::nullopt;
            auto reparsed = PluginLocation::parse("hy-loom:" + tag);
            if (!reparsed) return std::nullopt;
            out.path = tag;
            out.location = *reparsed;
            break;
        }
    }
    return out;
}

std::vector<std::string> PluginAliases::list() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : aliases) out.push_back(name);
    return out;
}

namespace {

bool reserved_plugin_key(std::string_view k) { return k == "path" || k == "_allow_exec_host_cmd" || k == "location"; }

std::string value_text(const Value& v) {
    if (const auto* s = v.as_string()) return *s;
    if (auto b = v.as_bool()) return *b ? "true" : "false";
    if (const auto* n = v.as_number()) return n->literal();
    return "null";
}

// The string value of a property (the last one counts), else the first
// argument of the first child of that name.
std::optional<std::string> property_or_child(const Node& node, std::string_view name) {
    if (const Value* v = node.property(name); v && v->as_string()) return *v->as_string();
    if (const Node* c = kdlu::first_child(node, name)) {
        if (const Value* a = kdlu::first_argument(*c); a && a->as_string()) return *a->as_string();
    }
    return std::nullopt;
}

}  // namespace

ConfigResult<PluginConfigMap> parse_plugin_user_configuration(const Node& node) {
    PluginConfigMap out;
    for (const auto* e : node.properties()) {
        if (reserved_plugin_key(*e->name)) continue;
        out[*e->name] = value_text(e->value);
    }
    for (const auto& c : node.child_nodes()) {
        if (reserved_plugin_key(c.name)) continue;
        const Value* a = kdlu::first_argument(c);
        if (a == nullptr) {
            return Err(kdl_error_at("Failed to parse plugin block configuration: " + c.name + " has no value", c));
        }
        out[c.name] = value_text(*a);
    }
    return out;
}

ConfigResult<PluginAliases> plugin_aliases_from_kdl(const Node& node) {
    PluginAliases out;
    for (const auto& child : node.child_nodes()) {
        auto location_text = property_or_child(child, "location");
        if (!location_text) continue;
        auto configuration = parse_plugin_user_configuration(child);
        if (!configuration) return Err(configuration.error());
        std::optional<std::filesystem::path> cwd;
        if (auto c = property_or_child(child, "cwd")) cwd = *c;
        auto location = PluginLocation::parse(*location_text);
        if (!location) return Err(ConfigError(location.error()));
        out.aliases[child.name] = PluginRef{*location, plugin_user_configuration(std::move(*configuration)), cwd, false};
    }
    return out;
}

ConfigResult<std::vector<PluginOrAlias>> background_plugins_from_kdl(const Node& node) {
    std::vector<PluginOrAlias> out;
    for (const auto& child : node.child_nodes()) {
        auto configuration = parse_plugin_user_configuration(child);
        if (!configuration) return Err(configuration.error());
        std::optional<std::filesystem::path> cwd;
        if (auto c = property_or_child(child, "cwd")) cwd = *c;
        auto entry = PluginOrAlias::from_url(child.name, std::move(*configuration), cwd);
        if (!entry) return Err(kdl_error_at("Failed to parse plugin: " + entry.error(), child.name_span));
        if (std::find(out.begin(), out.end(), *entry) == out.end()) out.push_back(std::move(*entry));
    }
    return out;
}

}  // namespace korrin
