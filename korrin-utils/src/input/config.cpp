#include "input/config.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kdl/kdl_util.hpp"
#include "kdl/reader.hpp"
#include "fs_util.hpp"
#include "log.hpp"
#include "text_util.hpp"

namespace korrin {

namespace fs = std::filesystem;
using hy::kdl::Node;

namespace {

const char* MISSING_TERMINATOR_TEXT =
    "Failed to deserialize KDL node. \n"
    "Possible reasons:\n"
    "- Missing `;` after a node name, eg. { node; another_node; }\n"
    "- Missing quotations (\") around an argument node eg. { first_node \"argument_node\"; }\n"
    "- Missing an equal sign (=) between node arguments on a title line. eg. argument=\"value\"\n"
    "- Found an extraneous equal sign (=) between node child arguments and their values. eg. { argument=\"value\" }";

UiConfig ui_from_kdl(const Node& ui) {
    UiConfig out;
    const Node* frames = kdlu::first_child(ui, "pane_frames");
    if (frames == nullptr || !frames->children) return out;
    if (const Node* r = kdlu::first_child(*frames, "rounded_corners")) {
        out.pane_frames.rounded_corners = kdlu::first_bool(*r).value_or(false);
    }
    if (const Node* h = kdlu::first_child(*frames, "hide_session_name")) {
        const auto* a = kdlu::first_argument(*h);
        out.pane_frames.hide_session_name = a && a->as_bool() ? *a->as_bool() : false;
    }
    return out;
}



}  // namespace

ConfigResult<Config> Config::from_kdl(std::string_view text, const std::optional<Config>& base) {
    Config config = base.value_or(Config{});
    auto doc = hy::kdl::read(text);
    if (!doc) {
        const auto& e = doc.error();
        return Err(ConfigError(KdlSyntaxError{e.message, e.span.offset, e.span.length, e.help,
                                              e.kind == hy::kdl::ErrorKind::MissingNodeTerminator}));
    }
    const auto& nodes = doc.value().nodes;
    auto options = Options::from_kdl(nodes);
    if (!options) return Err(options.error());
    config.options = config.options.merge(std::move(*options));

    if (const Node* n = kdlu::first_named(nodes, "keybinds")) {
        auto k = Keybinds::from_kdl(*n, config.keybinds, config.options);
        if (!k) return Err(k.error());
        config.keybinds = std::move(*k);
    }
    if (const Node* n = kdlu::first_named(nodes, "themes")) {
        auto t = Themes::from_kdl(*n, false);
        if (!t) return Err(t.error());
        config.themes = config.themes.merge(std::move(*t));
    }
    if (const Node* n = kdlu::first_named(nodes, "plugins")) {
        auto a = plugin_aliases_from_kdl(*n, text);
        if (!a) return Err(a.error());
        for (auto& [name, plugin] : a->aliases) config.plugins.aliases[name] = std::move(plugin);
    }
    if (const Node* n = kdlu::first_named(nodes, "load_plugins")) {
        auto p = background_plugins_from_kdl(*n, text);
        if (!p) return Err(p.error());
        config.background_plugins = std::move(*p);
    }
    if (const Node* n = kdlu::first_named(nodes, "ui")) config.ui = ui_from_kdl(*n);
    if (const Node* n = kdlu::first_named(nodes, "env")) {
        auto e = environment_from_kdl(*n);
        if (!e) return Err(e.error());
        config.env = config.env.merge(*e);
    }
    if (const Node* n = kdlu::first_named(nodes, "web_client")) {
        auto w = WebClientConfig::from_kdl(*n);
        if (!w) return Err(w.error());
        config.web_client = config.web_client.merge(std::move(*w));
    }
    return config;
}

ConfigResult<Config> Config::from_path(const fs::path& path, const std::optional<Config>& base) {
    auto text = read_utf8_file(path);
    if (!text) return Err(ConfigError(IoPathError{text.error(), path.string()}));
    auto config = from_kdl(*text, base);
    if (config) return config;
    ConfigError e = std::move(config.error());
    NamedSource source{lossy_path_text(path), *text};
    if (auto* syntax = std::get_if<KdlSyntaxError>(&e.kind)) {
        KdlError k;
        k.error_message = syntax->missing_terminator ? MISSING_TERMINATOR_TEXT
                                                     : syntax->help.value_or("Kdl Deserialization Error");
        k.src = source;
        k.offset = syntax->offset;
        k.len = syntax->len;
        return Err(ConfigError(std::move(k)));
    }
    if (auto* k = e.kdl_error()) k->src = source;
    return Err(std::move(e));
}

ConfigResult<Config> Config::from_default_assets() {
    std::string text(default_config_text());
    if (!is_valid_utf8(text)) return Err(ConfigError(ConfigError::FromUtf8{"invalid utf-8 sequence"}));
    auto config = from_kdl(text);
    if (!config) return Err(std::move(config.error()).with_source("Default built-in-configuration", text));
    return config;
}

ConfigResult<Config> Config::try_from(const ConfigArgs& args) {
    if (args.config) {
        auto builtin = from_default_assets();
        if (!builtin) return builtin;
        return from_path(*args.config, *builtin);
    }
    if (args.setup_clean) return from_default_assets();
    std::optional<fs::path> dir = args.config_dir ? args.config_dir : find_default_config_dir();
    if (!dir) return from_default_assets();
    fs::path file = *dir / "config.kdl";
    std::error_code ec;
    if (!fs::exists(file, ec) || ec) return from_default_assets();
    auto builtin = from_default_assets();
    if (!builtin) return builtin;
    return from_path(file, *builtin);
}

std::optional<fs::path> Config::config_file_path(const ConfigArgs& args) {
    if (args.config) return args.config;
    if (args.config_dir) return *args.config_dir / "config.kdl";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::error_code ec;
        fs::create_directories(fs::path(home) / ".config/hy-loom", ec);
        if (ec) {
            log_at(LogLevel::Error, "korrin_utils::home_unix", "Failed to create config dir: " + ec.message());
        }
    }
    auto dir = find_default_config_dir();
    if (!dir) return std::nullopt;
    return *dir / "config.kdl";
}

Config config_from_cli_assets(const CliAssets& assets) {
    auto builtin = Config::from_default_assets();
    if (!builtin) {
        log_at(LogLevel::Error, "korrin_utils::input::config",
               "Failed to read the built-in configuration: " + builtin.error().message());
        return Config{};
    }
    if (assets.should_ignore_config || !assets.config_file_path) return *builtin;
    auto config = Config::from_path(*assets.config_file_path, *builtin);
    if (!config) {
        log_at(LogLevel::Error, "korrin_utils::input::config",
               "Failed to read configuration, using the built-in one: " + config.error().message());
        return *builtin;
    }
    return *config;
}

}  // namespace korrin
