#include "session_configuration.hpp"

#include <spdlog/spdlog.h>

#include "errors.hpp"
#include "input/theme.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "screen_instruction.hpp"

namespace korrin::session_configuration {

namespace {

const Config& current_config(const SessionConfiguration& sc, ClientId client) {
    auto it = sc.runtime_config.find(client);
    return it != sc.runtime_config.end() ? it->second : sc.saved_config;
}

std::optional<Styling> host_theme(const Config& config, const std::optional<std::string>& name, const char* which) {
    if (!name) return std::nullopt;
    if (const Theme* t = config.themes.get_theme(*name)) return t->styling;
    spdlog::warn("theme_{}='{}' not found in themes; auto-theme switch disabled for {}.", which, *name, which);
    return std::nullopt;
}

// Saves or hands on a client's new configuration.
void update_new_saved_config(const SharedSessionData& data, std::optional<Config> next, bool write, bool changed,
                             ClientId client) {
    if (!next) return;
    if (!write) {
        if (!changed) return;
        std::unique_lock lock(data->mu);
        if (data->value) propagate_configuration_changes(*data->value, {{client, *next}}, false);
        return;
    }
    std::optional<std::filesystem::path> path;
    {
        std::shared_lock lock(data->mu);
        if (data->value) path = data->value->config_file_path;
    }
    auto tell_plugins = [&](std::optional<std::filesystem::path> file) {
        std::unique_lock lock(data->mu);
        if (data->value) fatal(data->value->senders.send_to_plugin(plugin_instr::FailedToWriteConfigToDisk{std::move(file)}));
    };
    if (!path) {
        spdlog::error("No config file path found.");
        tell_plugins(std::nullopt);
        return;
    }
    auto written = Config::write_config_to_disk(next->to_string(), *path);
    if (!written) {
        spdlog::error("Failed to write config to disk: {}", written.error().path ? written.error().path->string() : "");
        tell_plugins(written.error().path);
        return;
    }
    config_written_to_disk(data, *written);
}

}  // namespace

Changes change_saved_config(SessionConfiguration& sc, const Config& next) {
    sc.saved_config = next;
    Changes changes;
    for (auto& [client, config] : sc.runtime_config) {
        if (config == next) continue;
        config = next;
        changes.emplace_back(client, next);
    }
    return changes;
}

ReconfigureParams reconfigure_params(ClientId client, const Config& config) {
    const Options& o = config.options;
    ReconfigureParams p;
    p.client_id = client;
    p.keybinds = config.keybinds;
    p.default_mode = o.default_mode.value_or(InputMode::Normal);
    const Theme* theme = config.themes.get_theme(o.theme.value_or("default"));
    p.theme = theme ? theme->styling : default_styling();
    p.host_theme_dark = host_theme(config, o.theme_dark, "dark");
    p.host_theme_light = host_theme(config, o.theme_light, "light");
    p.simplified_ui = o.simplified_ui.value_or(false);
    p.default_shell = o.default_shell;
    p.pane_frames = o.pane_frames.value_or(true);
    p.copy_command = o.copy_command;
    p.copy_to_clipboard = o.copy_clipboard;
    p.copy_on_select = o.copy_on_select.value_or(true);
    p.auto_layout = o.auto_layout.value_or(true);
    p.rounded_corners = config.ui.pane_frames.rounded_corners;
    p.hide_session_name = config.ui.pane_frames.hide_session_name;
    p.stacked_resize = o.stacked_resize.value_or(true);
    p.default_editor = o.scrollback_editor;
    p.advanced_mouse_actions = o.advanced_mouse_actions.value_or(true);
    p.mouse_hover_effects = o.mouse_hover_effects.value_or(true);
    p.visual_bell = o.visual_bell.value_or(true);
    p.focus_follows_mouse = o.focus_follows_mouse.value_or(false);
    p.mouse_click_through = o.mouse_click_through.value_or(false);
    return p;
}

void propagate_configuration_changes(SessionMetaData& meta, const Changes& changes, bool was_written_to_disk) {
    for (const auto& [client, config] : changes) {
        const Options& o = config.options;
        if (o.default_shell) {
            RunCommand shell;
            shell.command = *o.default_shell;
            if (o.default_cwd) shell.cwd = PathValue(*o.default_cwd);
            shell.use_terminal_title = true;
            meta.default_shell = TerminalAction{shell};
        } else {
            meta.default_shell.reset();
        }
        fatal(meta.senders.send_to_screen(
            screen_instr::Reconfigure{std::make_shared<ReconfigureParams>(reconfigure_params(client, config))}));
        plugin_instr::Reconfigure plugin;
        plugin.client_id = client;
        plugin.keybinds = std::make_shared<Keybinds>(config.keybinds);
        plugin.default_mode = o.default_mode;
        plugin.default_shell = meta.default_shell;
        plugin.layout_dir = o.layout_dir;
        plugin.was_written_to_disk = was_written_to_disk;
        fatal(meta.senders.send_to_plugin(std::move(plugin)));
        fatal(meta.senders.send_to_pty(pty_instr::Reconfigure{client, o.scrollback_editor, o.post_command_discovery_hook}));
    }
    if (was_written_to_disk && !changes.empty()) {
        fatal(meta.senders.send_to_plugin(
            plugin_instr::DetectPluginConfigChanges{std::make_shared<PluginAliases>(changes.front().second.plugins)}));
    }
}

void reconfigure(const SharedSessionData& data, server_instr::Reconfigure& i) {
    std::optional<Config> result;
    bool changed = false;
    {
        std::unique_lock lock(data->mu);
        if (!data->value) return;
        auto& sc = data->value->session_configuration;
        const Config current = current_config(sc, i.client_id);
        auto parsed = Config::from_kdl(i.config, current);
        if (!parsed) {
            spdlog::error("Failed to reconfigure runtime config: {}", parsed.error().message());
        } else {
            changed = *parsed != current;
            sc.runtime_config.insert_or_assign(i.client_id, *parsed);
            result = std::move(*parsed);
        }
    }
    update_new_saved_config(data, std::move(result), i.write_config_to_disk, changed, i.client_id);
}

void rebind_keys(const SharedSessionData& data, server_instr::RebindKeys& i) {
    std::optional<Config> result;
    bool changed = false;
    {
        std::unique_lock lock(data->mu);
        if (!data->value) return;
        auto& sc = data->value->session_configuration;
        auto [it, _] = sc.runtime_config.try_emplace(i.client_id, sc.saved_config);
        Config& config = it->second;
        for (const auto& [mode, key] : i.keys_to_unbind) {
            if (config.keybinds.get_input_mode_mut(mode).erase(key) > 0) changed = true;
        }
        for (const auto& [mode, key, actions] : i.keys_to_rebind) {
            std::vector<Action> next;
            for (const auto& a : actions) {
                if (a) next.push_back(*a);
            }
            auto& table = config.keybinds.get_input_mode_mut(mode);
            auto bound = table.find(key);
            if (bound == table.end() || bound->second != next) {
                table.insert_or_assign(key, std::move(next));
                changed = true;
            }
        }
        if (changed) result = config;
    }
    update_new_saved_config(data, std::move(result), i.write_config_to_disk, changed, i.client_id);
}

void config_written_to_disk(const SharedSessionData& data, const Config& config) {
    std::unique_lock lock(data->mu);
    if (!data->value) return;
    auto changes = change_saved_config(data->value->session_configuration, config);
    propagate_configuration_changes(*data->value, changes, true);
}

void failed_to_write_config_to_disk(const SharedSessionData& data, server_instr::FailedToWriteConfigToDisk& i) {
    std::unique_lock lock(data->mu);
    if (data->value) fatal(data->value->senders.send_to_plugin(plugin_instr::FailedToWriteConfigToDisk{i.path}));
}

}  // namespace korrin::session_configuration
