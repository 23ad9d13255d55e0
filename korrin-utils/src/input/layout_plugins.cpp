#include <array>
#include <cctype>

#include "input/layout.hpp"
#include "input/plugin_url.hpp"
#include "input/shell_expand.hpp"
#include "log.hpp"

namespace korrin {
namespace fs = std::filesystem;

namespace {

constexpr const char* LOG_TARGET = "korrin_utils::input::layout";

constexpr std::array<std::string_view, 13> RESERVED_KEYS = {
    "hold_on_close", "hold_on_start", "cwd", "name", "direction", "floating", "move_to_focused_tab",
    "launch_new", "payload", "skip_cache", "title", "in_place", "skip_plugin_cache"};

// The text after a "file:" scheme, whatever case or leading blanks the
// scheme was written with.
std::string_view after_file_scheme(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    return text.size() >= 5 ? text.substr(5) : std::string_view();
}

}  // namespace

Result<RunPluginLocation, PluginsConfigError> RunPluginLocation::parse(std::string_view text,
                                                                       const std::optional<fs::path>& cwd) {
    auto url = parse_absolute_url(text);
    if (!url) return Err(PluginsConfigError{PluginsConfigError::Kind::InvalidUrl, url.error()});
    const std::string& scheme = url->scheme;
    const std::string decoded = percent_decode_lossy(url->path);
    if (scheme == "hy-loom" || scheme == "korrin") return RunPluginLocation{Korrin{decoded}};
    if (scheme == "http" || scheme == "https") return RunPluginLocation{Remote{url->serialized}};
    if (scheme != "file") {
        return Err(PluginsConfigError{PluginsConfigError::Kind::InvalidUrlScheme, url->serialized});
    }
    const std::string_view rest = after_file_scheme(text);
    std::string path_text;
    if (!rest.empty() && rest.front() == '/') {
        path_text = decoded;
    } else if (!rest.empty() && rest.front() == '~') {
        path_text = std::string(rest);
    } else {
        path_text = cwd ? (*cwd / fs::path(std::string(rest))).string() : std::string(rest);
    }
    auto expanded = shell_expand(path_text);
    if (!expanded) {
        log_at(LogLevel::Error, LOG_TARGET, "Failed to shell expand plugin path: " + expanded.error());
        return RunPluginLocation{File{fs::path(path_text)}};
    }
    return RunPluginLocation{File{fs::path(expanded.value())}};
}

std::string RunPluginLocation::display() const {
    if (const auto* f = std::get_if<File>(&value)) return "file:" + f->path.string();
    if (const auto* k = std::get_if<Korrin>(&value)) return "hy-loom:" + k->tag;
    return std::get<Remote>(value).url;
}

std::string RunPluginLocation::display_form() const {
    if (const auto* f = std::get_if<File>(&value)) return f->path.string();
    if (const auto* k = std::get_if<Korrin>(&value)) return k->tag;
    return std::get<Remote>(value).url;
}

PluginUserConfiguration PluginUserConfiguration::make(std::map<std::string, std::string> map) {
    for (auto key : RESERVED_KEYS) map.erase(std::string(key));
    return PluginUserConfiguration{std::move(map)};
}

void PluginUserConfiguration::merge(const std::map<std::string, std::string>& other) {
    for (const auto& [k, v] : other) inner[k] = v;
}

Result<PluginUserConfiguration, std::string> PluginUserConfiguration::from_str(std::string_view text) {
    PluginUserConfiguration out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            out.inner[std::string(piece)] = "";
        } else {
            out.inner[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

PluginAlias PluginAlias::make(std::string name, const std::optional<std::map<std::string, std::string>>& configuration,
                              std::optional<fs::path> initial_cwd) {
    PluginAlias a;
    a.name = std::move(name);
    if (configuration) a.configuration = PluginUserConfiguration::make(*configuration);
    a.initial_cwd = std::move(initial_cwd);
    return a;
}

void PluginAlias::set_caller_cwd_if_not_set(const std::optional<fs::path>& caller_cwd) {
    if (!caller_cwd) return;
    if (configuration && configuration->inner.contains("caller_cwd")) return;
    if (!configuration) configuration.emplace();
    configuration->inner["caller_cwd"] = caller_cwd->string();
}

Result<RunPluginOrAlias, std::string> RunPluginOrAlias::from_url(
    std::string_view text, const std::optional<std::map<std::string, std::string>>& configuration,
    const std::optional<std::map<std::string, RunPlugin>>& aliases, const std::optional<fs::path>& cwd) {
    auto location = RunPluginLocation::parse(text, cwd);
    if (location) {
        RunPlugin plugin;
        plugin.location = std::move(location.value());
        plugin.configuration = PluginUserConfiguration::make(configuration.value_or(std::map<std::string, std::string>{}));
        return RunPluginOrAlias{plugin};
    }
    const auto kind = location.error().kind;
    if (kind != PluginsConfigError::Kind::InvalidUrl && kind != PluginsConfigError::Kind::InvalidUrlScheme) {
        return Err("Failed to parse plugin location " + std::string(text) + ": " + location.error().display());
    }
    PluginAlias alias = PluginAlias::make(std::string(text), configuration, std::nullopt);
    if (aliases) {
        if (const auto it = aliases->find(std::string(text)); it != aliases->end()) {
            RunPlugin resolved = it->second;
            if (configuration) resolved.configuration.merge(*configuration);
            alias.run_plugin = std::move(resolved);
        }
    }
    return RunPluginOrAlias{alias};
}

std::string RunPluginOrAlias::location_string() const {
    if (const auto* p = std::get_if<RunPlugin>(&value)) return p->location.display();
    return std::get<PluginAlias>(value).name;
}

std::optional<std::map<std::string, std::string>> RunPluginOrAlias::get_configuration() const {
    if (const auto* p = std::get_if<RunPlugin>(&value)) return p->configuration.inner;
    const auto& a = std::get<PluginAlias>(value);
    if (a.run_plugin) return a.run_plugin->configuration.inner;
    return std::nullopt;
}

std::optional<fs::path> RunPluginOrAlias::get_initial_cwd() const {
    if (const auto* p = std::get_if<RunPlugin>(&value)) return p->initial_cwd;
    const auto& a = std::get<PluginAlias>(value);
    if (a.run_plugin) return a.run_plugin->initial_cwd;
    return std::nullopt;
}

RunPluginOrAlias RunPluginOrAlias::with_initial_cwd(std::optional<fs::path> cwd) const {
    RunPluginOrAlias copy = *this;
    if (auto* p = std::get_if<RunPlugin>(&copy.value)) {
        p->initial_cwd = std::move(cwd);
    } else {
        std::get<PluginAlias>(copy.value).initial_cwd = std::move(cwd);
    }
    return copy;
}

void RunPluginOrAlias::populate_run_plugin_if_needed(const std::map<std::string, RunPlugin>& aliases) {
    auto* alias = std::get_if<PluginAlias>(&value);
    if (!alias) return;
    if (alias->run_plugin) log_at(LogLevel::Warn, LOG_TARGET, "Overriding plugin alias");
    const auto it = aliases.find(alias->name);
    if (it == aliases.end()) {
        alias->run_plugin.reset();
        return;
    }
    RunPlugin resolved = it->second;
    if (alias->configuration) resolved.configuration.merge(alias->configuration->inner);
    if (alias->initial_cwd) resolved.initial_cwd = alias->initial_cwd;
    alias->run_plugin = std::move(resolved);
}

bool RunPluginOrAlias::is_equivalent_to_run(const std::optional<Run>& run) const {
    if (!run) return false;
    const RunPluginOrAlias* other = run->plugin();
    if (!other) return false;
    if (const auto* mine = std::get_if<RunPlugin>(&value)) {
        const auto* theirs = std::get_if<RunPlugin>(&other->value);
        return theirs && *mine == *theirs;
    }
    const auto& alias = std::get<PluginAlias>(value);
    if (const auto* theirs = std::get_if<RunPlugin>(&other->value)) {
        return alias.run_plugin && *alias.run_plugin == *theirs;
    }
    const auto& other_alias = std::get<PluginAlias>(other->value);
    if (alias.name != other_alias.name) return false;
    const bool mine_absent = !alias.configuration || alias.configuration->inner.empty();
    bool theirs_absent = !other_alias.configuration;
    if (other_alias.configuration) {
        auto without = other_alias.configuration->inner;
        without.erase("caller_cwd");
        theirs_absent = without.empty();
    }
    if (mine_absent && theirs_absent) return true;
    if (mine_absent != theirs_absent) return false;
    return alias.configuration->inner == other_alias.configuration->inner;
}

void TiledPaneLayout::populate_plugin_aliases_in_layout(const std::map<std::string, RunPlugin>& aliases) {
    if (run) {
        if (auto* p = run->plugin()) p->populate_run_plugin_if_needed(aliases);
    }
    for (auto& c : children) c.populate_plugin_aliases_in_layout(aliases);
}

}  // namespace korrin
