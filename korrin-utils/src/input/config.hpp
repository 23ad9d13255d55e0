// The whole configuration: read from KDL over a base (the built-in
// configuration under the user's `config.kdl`), written back as KDL, and
// saved behind numbered backups.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/layout_info.hpp"
#include "envs.hpp"
#include "input/config_error.hpp"
#include "input/keybinds.hpp"
#include "input/options.hpp"
#include "input/plugins.hpp"
#include "input/theme.hpp"
#include "input/web_client.hpp"
#include "pane_size.hpp"

namespace korrin {

struct FrameConfig {
    bool rounded_corners = false;
    bool hide_session_name = false;
    friend bool operator==(const FrameConfig&, const FrameConfig&) = default;
    std::string debug() const;
};

struct UiConfig {
    FrameConfig pane_frames;
    friend bool operator==(const UiConfig&, const UiConfig&) = default;
    std::string debug() const;
};

// What the configuration loader needs of the parsed command line.
struct ConfigArgs {
    std::optional<std::filesystem::path> config;      // --config / HY_LOOM_CONFIG_FILE
    std::optional<std::filesystem::path> config_dir;  // --config-dir / HY_LOOM_CONFIG_DIR
    bool setup_clean = false;                          // `setup --clean`
};

// The outcome of saving: the configuration read from the new text, or the
// file to name as not written (none when no single file is to blame).
struct ConfigWriteFailure {
    std::optional<std::filesystem::path> path;
    std::string reason;
};

struct Config {
    Keybinds keybinds;
    Options options;
    Themes themes;
    PluginAliases plugins;
    UiConfig ui;
    EnvironmentVariables env;
    std::vector<RunPluginOrAlias> background_plugins;
    WebClientConfig web_client;

    friend bool operator==(const Config&, const Config&) = default;

    static ConfigResult<Config> from_kdl(std::string_view text, const std::optional<Config>& base = std::nullopt);
    static ConfigResult<Config> from_path(const std::filesystem::path& path,
                                          const std::optional<Config>& base = std::nullopt);
    static ConfigResult<Config> from_default_assets();
    static ConfigResult<Config> try_from(const ConfigArgs& args);

    // The configuration as KDL text.
    std::string to_string() const;

    static std::optional<std::filesystem::path> config_file_path(const ConfigArgs& args);
    // Checks the text, backs the current file up, and replaces it only once
    // the new file reads back as the same configuration.
    static Result<Config, ConfigWriteFailure> write_config_to_disk(std::string config,
                                                                   const std::filesystem::path& path);
    // Writes this configuration as text and saves it as above; refused,
    // with the file left alone, when a key binding would not survive the
    // text (an action that has no written form).
    Result<Config, ConfigWriteFailure> save_to_disk(const std::filesystem::path& path) const;
};

// The built-in configuration text, printed by `setup --dump-config`.
std::string_view default_config_text();

// The start-up bundle a client hands to the session server.
struct CliAssets {
    std::optional<std::filesystem::path> config_file_path;
    std::optional<std::filesystem::path> config_dir;
    bool should_ignore_config = false;
    std::optional<Options> configuration_options;
    std::optional<LayoutInfo> layout;
    Size terminal_window_size;
    std::optional<std::filesystem::path> data_dir;
    bool is_debug = false;
    std::optional<std::size_t> max_panes;
    bool force_run_layout_commands = false;
    std::optional<std::filesystem::path> cwd;
    bool is_resurrection = false;
    std::optional<std::string> client_identity;
    friend bool operator==(const CliAssets&, const CliAssets&) = default;
    // "CliAssets { config_file_path: None, ... }", fields in declaration order.
    std::string debug() const;
};

// The server's choice: the built-in configuration, or the named file over
// it; failures fall back to the built-in one, then to the empty one.
Config config_from_cli_assets(const CliAssets& assets);

}  // namespace korrin
