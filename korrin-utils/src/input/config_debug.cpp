#include "input/debug_text.hpp"

#include "text_util.hpp"

namespace korrin::debug_text {

namespace {

bool is_opener(char c) { return c == '{' || c == '[' || c == '('; }
bool is_closer(char c) { return c == '}' || c == ']' || c == ')'; }

void new_line(std::string& out, std::size_t depth) {
    out += '\n';
    out.append(depth * 4, ' ');
}

void trim_blanks(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

}  // namespace

std::string pretty(std::string_view s) {
    std::string out;
    std::size_t depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            out += c;
            if (c == '\\' && i + 1 < s.size()) {
                out += s[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            out += c;
        } else if (is_opener(c)) {
            const std::size_t next = skip_blanks(s, i + 1);
            out += c;
            if (next < s.size() && is_closer(s[next])) {
                // An empty collection stays on its line.
                out += s[next];
                i = next;
                continue;
            }
            new_line(out, ++depth);
            i = next - 1;
        } else if (c == ',' && depth > 0) {
            out += ',';
            new_line(out, depth);
            i = skip_blanks(s, i + 1) - 1;
        } else if (is_closer(c) && depth > 0) {
            trim_blanks(out);
            out += ',';
            new_line(out, --depth);
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string text(WebSharing v) { return std::string(to_string(v)); }
std::string text(OnForceClose v) { return v == OnForceClose::Quit ? "Quit" : "Detach"; }
std::string text(Clipboard v) { return v == Clipboard::System ? "System" : "Primary"; }
std::string text(const IpAddr& v) { return v.to_string(); }
std::string text(CursorStyle v) {
    switch (v) {
        case CursorStyle::Block: return "Block";
        case CursorStyle::Bar: return "Bar";
        case CursorStyle::Underline: return "Underline";
    }
    return "Block";
}
std::string text(CursorInactiveStyle v) {
    switch (v) {
        case CursorInactiveStyle::Outline: return "Outline";
        case CursorInactiveStyle::Block: return "Block";
        case CursorInactiveStyle::Bar: return "Bar";
        case CursorInactiveStyle::Underline: return "Underline";
        case CursorInactiveStyle::NoStyle: return "NoStyle";
    }
    return "Outline";
}

std::string text(const PaletteColor& v) {
    if (v.kind == PaletteColor::Kind::Rgb) {
        return "Rgb((" + std::to_string(v.r) + ", " + std::to_string(v.g) + ", " + std::to_string(v.b) + "))";
    }
    return "EightBit(" + std::to_string(v.index) + ")";
}

std::string text(const StyleDeclaration& v) {
    return Record("StyleDeclaration")
        .field("base", v.base)
        .field("background", v.background)
        .field("emphasis_0", v.emphasis_0)
        .field("emphasis_1", v.emphasis_1)
        .field("emphasis_2", v.emphasis_2)
        .field("emphasis_3", v.emphasis_3)
        .done();
}

std::string text(const MultiplayerColors& v) {
    return Record("MultiplayerColors")
        .field("player_1", v.player_1)
        .field("player_2", v.player_2)
        .field("player_3", v.player_3)
        .field("player_4", v.player_4)
        .field("player_5", v.player_5)
        .field("player_6", v.player_6)
        .field("player_7", v.player_7)
        .field("player_8", v.player_8)
        .field("player_9", v.player_9)
        .field("player_10", v.player_10)
        .done();
}

std::string text(const Styling& v) {
    return Record("Styling")
        .field("text_unselected", v.text_unselected)
        .field("text_selected", v.text_selected)
        .field("ribbon_unselected", v.ribbon_unselected)
        .field("ribbon_selected", v.ribbon_selected)
        .field("table_title", v.table_title)
        .field("table_cell_unselected", v.table_cell_unselected)
        .field("table_cell_selected", v.table_cell_selected)
        .field("list_unselected", v.list_unselected)
        .field("list_selected", v.list_selected)
        .field("frame_unselected", v.frame_unselected)
        .field("frame_selected", v.frame_selected)
        .field("frame_highlight", v.frame_highlight)
        .field("exit_code_success", v.exit_code_success)
        .field("exit_code_error", v.exit_code_error)
        .field("multiplayer_user_colors", v.multiplayer_user_colors)
        .done();
}

std::string text(const Theme& v) {
    return Record("Theme").field("styling", v.styling).field("loaded_from_file", v.loaded_from_file).done();
}

std::string text(const WebClientTheme& v) {
    Record r("WebClientTheme");
    for (std::size_t i = 0; i < WebClientTheme::KEYS.size(); ++i) r.field(WebClientTheme::KEYS[i], v.colors[i]);
    return r.done();
}

std::string text(const WebClientConfig& v) {
    return Record("WebClientConfig")
        .field("font", v.font)
        .field("theme", v.theme)
        .field("cursor_blink", v.cursor_blink)
        .field("cursor_inactive_style", v.cursor_inactive_style)
        .field("cursor_style", v.cursor_style)
        .field("mac_option_is_meta", v.mac_option_is_meta)
        .field("base_url", v.base_url)
        .done();
}

std::string text(const Options& v) {
    Record r("Options");
    for (const auto& d : option_descriptors()) {
        std::visit([&](auto field) { r.field(d.key, v.*field); }, d.field);
    }
    return r.done();
}

std::string text(const FrameConfig& v) {
    return Record("FrameConfig")
        .field("rounded_corners", v.rounded_corners)
        .field("hide_session_name", v.hide_session_name)
        .done();
}

std::string text(const UiConfig& v) { return Record("UiConfig").field("pane_frames", v.pane_frames).done(); }

std::string text(const Size& v) {
    return Record("Size").field("rows", std::uint64_t{v.rows}).field("cols", std::uint64_t{v.cols}).done();
}

std::string text(const PaneMetadata& v) {
    return Record("PaneMetadata")
        .field("name", v.name)
        .field("is_plugin", v.is_plugin)
        .field("is_builtin_plugin", v.is_builtin_plugin)
        .done();
}

std::string text(const TabMetadata& v) { return Record("TabMetadata").field("panes", v.panes).field("name", v.name).done(); }

std::string text(const LayoutMetadata& v) {
    return Record("LayoutMetadata")
        .field("tabs", v.tabs)
        .field("creation_time", v.creation_time)
        .field("update_time", v.update_time)
        .done();
}

std::string text(const LayoutInfo& v) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, LayoutInfo::BuiltIn>) {
                return "BuiltIn(" + text(kind.name) + ")";
            } else if constexpr (std::is_same_v<K, LayoutInfo::File>) {
                return "File(" + text(kind.path) + ", " + text(kind.metadata) + ")";
            } else if constexpr (std::is_same_v<K, LayoutInfo::Url>) {
                return "Url(" + text(kind.url) + ")";
            } else {
                return "Stringified(" + text(kind.text) + ")";
            }
        },
        v.value);
}

std::string text(const CliAssets& v) {
    std::optional<std::uint64_t> max_panes;
    if (v.max_panes) max_panes = *v.max_panes;
    return Record("CliAssets")
        .field("config_file_path", v.config_file_path)
        .field("config_dir", v.config_dir)
        .field("should_ignore_config", v.should_ignore_config)
        .field("configuration_options", v.configuration_options)
        .field("layout", v.layout)
        .field("terminal_window_size", v.terminal_window_size)
        .field("data_dir", v.data_dir)
        .field("is_debug", v.is_debug)
        .field("max_panes", max_panes)
        .field("force_run_layout_commands", v.force_run_layout_commands)
        .field("cwd", v.cwd)
        .field("is_resurrection", v.is_resurrection)
        .field("client_identity", v.client_identity)
        .done();
}

std::string text(const RunPluginLocation& v) {
    return std::visit(
        [](const auto& location) -> std::string {
            using L = std::decay_t<decltype(location)>;
            if constexpr (std::is_same_v<L, RunPluginLocation::File>) {
                return "File(" + text(location.path) + ")";
            } else if constexpr (std::is_same_v<L, RunPluginLocation::Korrin>) {
                return "Korrin(PluginTag(" + text(location.tag) + "))";
            } else {
                return "Remote(" + text(location.url) + ")";
            }
        },
        v.value);
}

std::string text(const PluginUserConfiguration& v) { return "PluginUserConfiguration(" + text(v.inner) + ")"; }

std::string text(const RunPlugin& v) {
    return Record("RunPlugin")
        .field("_allow_exec_host_cmd", v.allow_exec_host_cmd)
        .field("location", v.location)
        .field("configuration", v.configuration)
        .field("initial_cwd", v.initial_cwd)
        .done();
}

std::string text(const PluginAliases& v) { return Record("PluginAliases").field("aliases", v.aliases).done(); }

}  // namespace korrin::debug_text

namespace korrin {

std::string Options::debug() const { return debug_text::text(*this); }
std::string WebClientConfig::debug() const { return debug_text::text(*this); }
std::string FrameConfig::debug() const { return debug_text::text(*this); }
std::string UiConfig::debug() const { return debug_text::text(*this); }
std::string CliAssets::debug() const { return debug_text::text(*this); }
std::string PluginAliases::debug() const { return debug_text::text(*this); }

std::string Themes::debug() const {
    return debug_text::pretty(debug_text::text(std::map<std::string, Theme>(themes.begin(), themes.end())));
}

}  // namespace korrin
