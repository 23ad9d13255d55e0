// Writing a configuration back as KDL text, and saving it behind backups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "input/config.hpp"
#include "kdl/config_printer.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "fs_util.hpp"
#include "log.hpp"
#include "platform/durable_write.hpp"
#include "text_util.hpp"

namespace korrin {

namespace fs = std::filesystem;
using hy::kdl::Node;
using hy::kdl::Value;

namespace {

constexpr const char* LOG_TARGET = "korrin_utils::input::config";

Value config_value(const std::string& v) {
    if (v == "true") return Value::boolean(true);
    if (v == "false") return Value::boolean(false);
    return Value::string(v);
}


void add_plugin_children(Node& n, const std::optional<fs::path>& cwd, const PluginUserConfiguration* configuration) {
    if (!cwd && (configuration == nullptr || configuration->inner.empty())) return;
    if (cwd) n.add_child(kdlu::string_node("cwd", lossy_path_text(*cwd)));
    if (configuration != nullptr) {
        for (const auto& [k, v] : configuration->inner) n.add_child(kdlu::node_with(k, config_value(v)));
    }
}

Node with_leading(Node n, std::string leading) {
    hy::kdl::NodeFormat f;
    f.leading = std::move(leading);
    n.format = std::move(f);
    return n;
}

Node theme_node(const std::string& name, const Styling& s) {
    Node n = kdlu::block(name);
    n.add_child(style_declaration_to_kdl(s.text_unselected, "text_unselected"));
    n.add_child(style_declaration_to_kdl(s.text_selected, "text_selected"));
    n.add_child(style_declaration_to_kdl(s.ribbon_selected, "ribbon_selected"));
    n.add_child(style_declaration_to_kdl(s.ribbon_unselected, "ribbon_unselected"));
    n.add_child(style_declaration_to_kdl(s.table_title, "table_title"));
    n.add_child(style_declaration_to_kdl(s.table_cell_selected, "table_cell_selected"));
    n.add_child(style_declaration_to_kdl(s.table_cell_unselected, "table_cell_unselected"));
    n.add_child(style_declaration_to_kdl(s.list_selected, "list_selected"));
    n.add_child(style_declaration_to_kdl(s.list_unselected, "list_unselected"));
    n.add_child(style_declaration_to_kdl(s.frame_selected, "frame_selected"));
    if (s.frame_unselected) n.add_child(style_declaration_to_kdl(*s.frame_unselected, "frame_unselected"));
    n.add_child(style_declaration_to_kdl(s.frame_highlight, "frame_highlight"));
    n.add_child(style_declaration_to_kdl(s.exit_code_success, "exit_code_success"));
    n.add_child(style_declaration_to_kdl(s.exit_code_error, "exit_code_error"));
    Node players = kdlu::block("multiplayer_user_colors");
    const auto& m = s.multiplayer_user_colors;
    const PaletteColor* colors[] = {&m.player_1, &m.player_2, &m.player_3, &m.player_4, &m.player_5,
                                    &m.player_6, &m.player_7, &m.player_8, &m.player_9, &m.player_10};
    for (int i = 0; i < 10; ++i) players.add_child(palette_color_to_kdl(*colors[i], "player_" + std::to_string(i + 1)));
    n.add_child(std::move(players));
    return n;
}

Node web_client_node(const WebClientConfig& w) {
    Node n = kdlu::block("web_client");
    n.add_child(kdlu::string_node("font", w.font));
    if (w.theme) {
        Node t = kdlu::block("theme");
        for (std::size_t i = 0; i < WebClientTheme::KEYS.size(); ++i) {
            if (!w.theme->colors[i]) continue;
            t.add_child(palette_color_to_kdl(PaletteColor::from_rgb_str(*w.theme->colors[i]),
                                             std::string(WebClientTheme::KEYS[i])));
        }
        n.add_child(std::move(t));
    }
    if (w.cursor_blink) n.add_child(kdlu::bool_node("cursor_blink", true));
    if (w.cursor_inactive_style) {
        n.add_child(kdlu::string_node("cursor_inactive_style", std::string(to_kdl_text(*w.cursor_inactive_style))));
    }
    if (w.cursor_style) n.add_child(kdlu::string_node("cursor_style", std::string(to_kdl_text(*w.cursor_style))));
    if (!w.mac_option_is_meta) n.add_child(kdlu::bool_node("mac_option_is_meta", false));
    if (w.base_url) n.add_child(kdlu::string_node("base_url", *w.base_url));
    return n;
}


Result<Config, ConfigWriteFailure> fail(std::optional<fs::path> path, std::string reason) {
    log_at(LogLevel::Error, LOG_TARGET, reason);
    return Err(ConfigWriteFailure{std::move(path), std::move(reason)});
}

std::string base_name(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "config.kdl";
    return name;
}

bool exists_no_follow_error(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Writes `text` to a new file beside `path`, synced; returns its path.
Result<fs::path, std::string> write_temp_beside(const fs::path& path, const std::string& text) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string tmpl = (folder / ("." + base_name(path) + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Err(std::string(std::strerror(errno)));
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return Err(why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return Err(why);
    }
    return fs::path(tmpl);
}

// A pipe to a plugin by its numeric id only means something while that
// plugin instance runs; such bindings are left out of a saved file on
// purpose (with a warning from the action writer).
std::vector<Action> lasting_actions(const std::vector<Action>& actions) {
    std::vector<Action> out;
    for (const auto& a : actions) {
        const auto* pipe = a.get_if<act::KeybindPipe>();
        if (pipe == nullptr || !pipe->plugin_id) out.push_back(a);
    }
    return out;
}

}  // namespace

std::string Config::to_string() const {
    std::vector<Node> nodes;
    nodes.push_back(keybinds.to_kdl());

    std::vector<std::pair<std::string, const Theme*>> written;
    for (const auto& [name, theme] : themes.themes) {
        if (!theme.loaded_from_file) written.emplace_back(name, &theme);
    }
    if (!written.empty()) {
        std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Node t = kdlu::block("themes");
        for (const auto& [name, theme] : written) t.add_child(theme_node(name, theme->styling));
        nodes.push_back(std::move(t));
    }

    Node aliases = kdlu::block("plugins");
    for (const auto& [name, plugin] : plugins.aliases) {
        Node a(name);
        a.set_property("location", Value::string(plugin.location.display()));
        add_plugin_children(a, plugin.initial_cwd, &plugin.configuration);
        aliases.add_child(std::move(a));
    }
    nodes.push_back(with_leading(std::move(aliases),
                                 "\n// Plugin aliases - can be used to change the implementation of hy-loom\n"
                                 "// changing these requires a restart to take effect\n"));

    Node load = kdlu::block("load_plugins");
    for (const auto& p : background_plugins) {
        Node n(p.location_string());
        if (const auto* plugin = std::get_if<RunPlugin>(&p.value)) {
            add_plugin_children(n, plugin->initial_cwd, &plugin->configuration);
        } else {
            const auto& alias = std::get<PluginAlias>(p.value);
            add_plugin_children(n, alias.initial_cwd, alias.configuration ? &*alias.configuration : nullptr);
        }
        load.add_child(std::move(n));
    }
    nodes.push_back(with_leading(std::move(load),
                                 "\n// Plugins to load in the background when a new session starts\n"
                                 "// eg. \"file:/path/to/my-plugin.wasm\"\n"
                                 "// eg. \"https://example.com/my-plugin.wasm\"\n"));

    if (ui.pane_frames.rounded_corners || ui.pane_frames.hide_session_name) {
        Node frames = kdlu::block("pane_frames");
        if (ui.pane_frames.rounded_corners) frames.add_child(kdlu::bool_node("rounded_corners", true));
        if (ui.pane_frames.hide_session_name) frames.add_child(kdlu::bool_node("hide_session_name", true));
        Node u = kdlu::block("ui");
        u.add_child(std::move(frames));
        nodes.push_back(std::move(u));
    }
    if (!env.env.empty()) {
        Node e = kdlu::block("env");
        for (const auto& [k, v] : env.ordered()) e.add_child(kdlu::string_node(k, v));
        nodes.push_back(std::move(e));
    }
    nodes.push_back(web_client_node(web_client));
    for (auto& n : options.to_kdl()) nodes.push_back(std::move(n));
    return print_config_document(nodes);
}

Result<Config, ConfigWriteFailure> Config::save_to_disk(const fs::path& path) const {
    std::string text = to_string();
    auto written = Config::from_kdl(text);
    if (!written) return fail(std::nullopt, "Failed to parse config: " + written.error().message());
    const auto ours = keybinds.normalised();
    const auto theirs = written->keybinds.normalised();
    for (const auto& [mode, keys] : ours) {
        auto in_text = theirs.find(mode);
        for (const auto& [key, actions] : keys) {
            const std::vector<Action>* kept = nullptr;
            if (in_text != theirs.end()) {
                auto it = in_text->second.find(key);
                if (it != in_text->second.end()) kept = &it->second;
            }
            if (kept == nullptr || *kept != lasting_actions(actions)) {
                std::string names;
                for (const auto& a : actions) names += (names.empty() ? "" : ", ") + std::string(a.name());
                return fail(path, "Failed to write config: the binding of \"" + key.to_kdl() + "\" in " +
                                      std::string(kdl_name(mode)) + " mode (" + names +
                                      ") cannot be written back");
            }
        }
    }
    return write_config_to_disk(std::move(text), path);
}

Result<Config, ConfigWriteFailure> Config::write_config_to_disk(std::string config, const fs::path& given) {
    // A configuration file that is a link (into a dotfiles repository, say)
    // is written through: replacing the link with a file would leave its
    // target, the file the user keeps, with the old text.
    fs::path path = given;
    std::error_code link_ec;
    if (fs::is_symlink(fs::symlink_status(given, link_ec))) {
        const fs::path target = fs::weakly_canonical(given, link_ec);
        if (link_ec) return fail(given, "Failed to resolve config link " + given.string() + ": " + link_ec.message());
        path = target;
    }
    auto parsed = Config::from_kdl(config);
    if (!parsed) return fail(std::nullopt, "Failed to parse config: " + parsed.error().message());

    bool missing = false;
    auto current = read_utf8_file(path, &missing);
    std::string text = config;
    if (!current && !missing) {
        return fail(path, "Failed to read current config " + path.string() + ": " + current.error());
    }
    if (current) {
        const fs::path folder = path.parent_path();
        const std::string base = base_name(path);
        fs::path backup = folder / (base + ".bak");
        if (exists_no_follow_error(backup)) {
            bool found = false;
            for (int i = 1; i <= 99 && !found; ++i) {
                backup = folder / (base + ".bak." + std::to_string(i));
                found = !exists_no_follow_error(backup);
            }
            if (!found) {
                return fail(std::nullopt,
                            "Failed to find a file name to back up the configuration to, ran out of files.");
            }
        }
        std::error_code ec;
        fs::copy_file(path, backup, fs::copy_options::none, ec);
        auto copied = read_utf8_file(backup);
        if (!copied) {
            log_at(LogLevel::Error, LOG_TARGET,
                   "Failed to back up config file " + backup.string() + ": " + copied.error());
            return fail(backup, "Failed to back up config file: " + backup.string());
        }
        if (*copied != *current) return fail(backup, "Failed to back up config file: " + backup.string());
        text = "//\n// THIS FILE WAS AUTOGENERATED BY KORRIN, THE PREVIOUS FILE AT THIS LOCATION WAS COPIED TO: " +
               backup.string() + "\n//\n\n" + config;
    }

    // The new text goes to a file of its own first; the configuration file is
    // replaced only once that file reads back as the same configuration, so a
    // failed or torn write never leaves a broken file in its place.
    auto temp = write_temp_beside(path, text);
    if (!temp) return fail(path, "Failed to write config: " + temp.error());
    auto discard = [&] { ::unlink(temp->c_str()); };
    auto written = read_utf8_file(*temp);
    if (!written) {
        discard();
        return fail(path, "Failed to read written config: " + written.error());
    }
    auto reread = Config::from_kdl(*written);
    if (!reread) {
        discard();
        return fail(std::nullopt, "Failed to parse written config: " + reread.error().message());
    }
    if (!(*reread == *parsed)) {
        discard();
        return fail(path, "Configuration corrupted when writing to disk");
    }
    if (::rename(temp->c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        discard();
        return fail(path, "Failed to write config: " + why);
    }
    (void)hy::platform::sync_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
    return *parsed;
}

}  // namespace korrin
