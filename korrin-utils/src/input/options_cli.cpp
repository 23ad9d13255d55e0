#include "input/options_cli.hpp"

#include <CLI/CLI.hpp>

#include <limits>

#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

// Counts stay within what a configuration file's integers can hold, so a
// value given here can be saved and read back.
constexpr std::uint64_t MAX_COUNT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

enum class Kind { Bool, Text, Path, U64, Port, Mode, ForceClose, Clipboard, Sharing, Ip, BoolText, U64Text };

struct Arg {
    std::string_view key;
    Kind kind;
    bool positional;
    std::string_view help;
};

// In declaration order; the positional values fill their slots in this order.
const std::vector<Arg>& args() {
    static const std::vector<Arg> table = {
        {"simplified_ui", Kind::Bool, false,
         "Allow plugins to use a more simplified layout that is compatible with more fonts (true or false)"},
        {"theme", Kind::Text, false, "Set the default theme"},
        {"theme_dark", Kind::Text, false,
         "Theme name to apply when the host terminal reports a dark color palette (CSI 2031 / DSR 997). Requires "
         "`theme_light` to also be set; if either is missing the static `theme` remains authoritative"},
        {"theme_light", Kind::Text, false,
         "Theme name to apply when the host terminal reports a light color palette (CSI 2031 / DSR 997). Requires "
         "`theme_dark` to also be set; if either is missing the static `theme` remains authoritative"},
        {"default_mode", Kind::Mode, false, "Set the default mode"},
        {"default_shell", Kind::Path, false, "Set the default shell"},
        {"default_cwd", Kind::Path, false, "Set the default cwd"},
        {"default_layout", Kind::Path, false, "Set the default layout"},
        {"layout_dir", Kind::Path, false, "Set the layout_dir, defaults to subdirectory of config dir"},
        {"theme_dir", Kind::Path, false, "Set the theme_dir, defaults to subdirectory of config dir"},
        {"mouse_mode", Kind::Bool, false,
         "Set the handling of mouse events (true or false) Can be temporarily bypassed by the [SHIFT] key"},
        {"pane_frames", Kind::Bool, false, "Set display of the pane frames (true or false)"},
        {"mirror_session", Kind::Bool, false, "Mirror session when multiple users are connected (true or false)"},
        {"on_force_close", Kind::ForceClose, false, "Set behaviour on force close (quit or detach)"},
        {"scroll_buffer_size", Kind::U64, false, ""},
        {"auto_lock_after_seconds", Kind::U64, false,
         "Automatically switch this client to Locked mode after this many seconds without keyboard or mouse input "
         "(0 or unset = never; the shipped config template sets 30)"},
        {"copy_command", Kind::Text, false, "Switch to using a user supplied command for clipboard instead of OSC52"},
        {"copy_clipboard", Kind::Clipboard, false, "OSC52 destination clipboard"},
        {"copy_on_select", Kind::Bool, false, "Automatically copy when selecting text (true or false)"},
        {"osc8_hyperlinks", Kind::Bool, false, "Enable OSC8 hyperlink output (true or false)"},
        {"scrollback_editor", Kind::Path, false,
         "Explicit full path to open the scrollback editor (default is $EDITOR or $VISUAL)"},
        {"session_name", Kind::Text, false, "The name of the session to create when starting hy-loom"},
        {"attach_to_session", Kind::Bool, false,
         "Whether to attach to a session specified in \"session-name\" if it exists"},
        {"auto_layout", Kind::Bool, false, "Whether to lay out panes in a predefined set of layouts whenever possible"},
        {"session_serialization", Kind::Bool, false,
         "Whether sessions should be serialized to the HD so that they can be later resurrected, default is true"},
        {"serialize_pane_viewport", Kind::Bool, false,
         "Whether pane viewports are serialized along with the session, default is false"},
        {"scrollback_lines_to_serialize", Kind::U64, false,
         "Scrollback lines to serialize along with the pane viewport when serializing sessions, 0 defaults to the "
         "scrollback size. If this number is higher than the scrollback size, it will also default to the "
         "scrollback size"},
        {"styled_underlines", Kind::Bool, false, "Whether to use ANSI styled underlines"},
        {"serialization_interval", Kind::U64, false,
         "The interval at which to serialize sessions for resurrection (in seconds)"},
        {"disable_session_metadata", Kind::Bool, false, "If true, will disable writing session metadata to disk"},
        {"support_kitty_keyboard_protocol", Kind::Bool, false,
         "Whether to enable support for the Kitty keyboard protocol (must also be supported by the host terminal), "
         "defaults to true if the terminal supports it"},
        {"web_server", Kind::Bool, false,
         "Whether to make sure a local web server is running when a new hy-loom session starts. This web server "
         "will allow creating new sessions and attaching to existing ones that have opted in to being shared in the "
         "browser.\n\nNote: a local web server can still be manually started from within a hy-loom session or from "
         "the CLI. If this is not desired, one can use a version of hy-loom compiled without "
         "web_server_capability\n\nPossible values: - true - false\n\nDefault: false"},
        {"web_sharing", Kind::Sharing, false,
         "Whether to allow new sessions to be shared through a local web server, assuming one is running (see the "
         "`web_server` option for more details).\n\nNote: if hy-loom was compiled without web_server_capability, "
         "this option will be locked to \"disabled\"\n\nPossible values: - \"on\" (new sessions will allow web "
         "sharing through the local web server if it is online) - \"off\" (new sessions will not allow web sharing "
         "unless they explicitly opt-in to it) - \"disabled\" (new sessions will not allow web sharing and will not "
         "be able to opt-in to it)\n\nDefault: \"off\""},
        {"stacked_resize", Kind::Bool, false,
         "Whether to stack panes when resizing beyond a certain size default is true"},
        {"show_startup_tips", Kind::Bool, false,
         "Whether to show startup tips when starting a new session default is true"},
        {"show_release_notes", Kind::Bool, false,
         "Whether to show release notes on first run of a new version default is true"},
        {"advanced_mouse_actions", Kind::Bool, false,
         "Whether to enable mouse hover effects and pane grouping functionality default is true"},
        {"mouse_hover_effects", Kind::Bool, false,
         "Whether to enable mouse hover visual effects (frame highlight and help text) default is true"},
        {"visual_bell", Kind::Bool, false,
         "Whether to show visual bell indicators (pane/tab frame flash and [!] suffix) default is true"},
        {"focus_follows_mouse", Kind::Bool, false,
         "Whether to focus panes on mouse hover (true or false) default is false"},
        {"mouse_click_through", Kind::Bool, false,
         "Whether clicking a pane to focus it also sends the click into the pane (true or false) default is false"},
        {"web_server_ip", Kind::Ip, true, ""},
        {"web_server_port", Kind::Port, true, ""},
        {"web_server_cert", Kind::Path, true, ""},
        {"web_server_key", Kind::Path, true, ""},
        {"enforce_https_for_localhost", Kind::BoolText, true, ""},
        {"post_command_discovery_hook", Kind::Text, false,
         "A command to run after the discovery of running commands when serializing, for the purpose of "
         "manipulating the command (eg. with a regex) before it gets serialized"},
        {"client_async_worker_tasks", Kind::U64Text, false,
         "Number of async worker tasks to spawn per active client\n\nAllocating few tasks may result in resource "
         "contention and lags. Small values (around 4) should typically work best. Set to 0 to use the number of "
         "(physical) CPU cores. NOTE: This only applies to web clients at the moment."},
    };
    return table;
}

std::string identifier(std::string_view key) {
    std::string id(key);
    for (char& c : id) {
        if (c == '_') c = '-';
    }
    return id;
}

std::string upper(std::string_view key) {
    std::string out(key);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string check_unsigned(const std::string& s, std::uint64_t max) {
    auto r = parse_unsigned(s, max);
    return r ? std::string() : r.error();
}

std::string check_ip(const std::string& s) { return IpAddr::parse(s) ? std::string() : "invalid IP address syntax"; }

std::string check_bool_text(const std::string& s) {
    return (s == "true" || s == "false") ? std::string() : "provided string was not `true` or `false`";
}

std::vector<std::string> mode_names() {
    std::vector<std::string> out;
    for (auto m : ALL_INPUT_MODES) out.emplace_back(cli_name(m));
    return out;
}

}  // namespace

void declare_option_args(CLI::App& app, ParsedOptionArgs& parsed) {
    CLI::Option* copy_command = nullptr;
    CLI::Option* copy_clipboard = nullptr;
    for (const auto& a : args()) {
        const std::string id = identifier(a.key);
        const std::string name = a.positional ? upper(a.key) : "--" + id;
        auto store = [&parsed, id](const CLI::results_t& r) {
            parsed.values[id] = r.empty() ? std::string() : r.front();
            return true;
        };
        CLI::Option* opt = app.add_option(name, CLI::callback_t(store), std::string(a.help));
        opt->type_name(upper(a.key))->expected(1)->allow_extra_args(false);
        switch (a.kind) {
            case Kind::Bool: opt->check(CLI::IsMember({"true", "false"})); break;
            case Kind::Text:
            case Kind::Path: break;
            case Kind::U64:
            case Kind::U64Text:
                opt->check(CLI::Validator(
                    [](std::string& s) { return check_unsigned(s, MAX_COUNT); },
                    "UINT"));
                break;
            case Kind::Port:
                opt->check(CLI::Validator([](std::string& s) { return check_unsigned(s, 65535); }, "PORT"));
                break;
            case Kind::Mode: opt->check(CLI::IsMember(mode_names())); break;
            case Kind::ForceClose: opt->check(CLI::IsMember({"quit", "detach"})); break;
            case Kind::Clipboard: opt->check(CLI::IsMember({"system", "primary"}, CLI::ignore_case)); break;
            case Kind::Sharing: opt->check(CLI::IsMember({"on", "off", "disabled"})); break;
            case Kind::Ip: opt->check(CLI::Validator([](std::string& s) { return check_ip(s); }, "IP")); break;
            case Kind::BoolText:
                opt->check(CLI::Validator([](std::string& s) { return check_bool_text(s); }, "BOOL"));
                break;
        }
        if (a.key == "copy_command") copy_command = opt;
        if (a.key == "copy_clipboard") copy_clipboard = opt;
    }
    copy_clipboard->excludes(copy_command);
}

Result<Options, std::string> options_from_parsed_args(ParsedOptionArgs& parsed) {
    Options out;
    for (const auto& a : args()) {
        auto it = parsed.values.find(identifier(a.key));
        if (it == parsed.values.end()) continue;
        std::string text = std::move(it->second);
        parsed.values.erase(it);
        const OptionDescriptor* d = find_option(a.key);
        auto invalid = [&](const std::string& reason) {
            return Err("Invalid value for " + identifier(a.key) + ": " + reason);
        };
        switch (a.kind) {
            case Kind::Bool:
            case Kind::BoolText: {
                if (auto e = check_bool_text(text); !e.empty()) return invalid(e);
                out.*std::get<std::optional<bool> Options::*>(d->field) = text == "true";
                break;
            }
            case Kind::Text: out.*std::get<std::optional<std::string> Options::*>(d->field) = text; break;
            case Kind::Path:
                out.*std::get<std::optional<std::filesystem::path> Options::*>(d->field) = std::filesystem::path(text);
                break;
            case Kind::U64:
            case Kind::U64Text: {
                auto n = parse_unsigned(text, MAX_COUNT);
                if (!n) return invalid(n.error());
                out.*std::get<std::optional<std::uint64_t> Options::*>(d->field) = *n;
                break;
            }
            case Kind::Port: {
                auto n = parse_unsigned(text, 65535);
                if (!n) return invalid(n.error());
                out.web_server_port = static_cast<std::uint16_t>(*n);
                break;
            }
            case Kind::Mode: {
                bool found = false;
                for (auto m : ALL_INPUT_MODES) {
                    if (cli_name(m) == text) {
                        out.default_mode = m;
                        found = true;
                    }
                }
                if (!found) return invalid("unknown input mode '" + text + "'");
                break;
            }
            case Kind::ForceClose:
                if (text != "quit" && text != "detach") return invalid("unknown value '" + text + "'");
                out.on_force_close = text == "quit" ? OnForceClose::Quit : OnForceClose::Detach;
                break;
            case Kind::Clipboard: {
                std::string lower = ascii_lower(text);
                if (lower != "system" && lower != "primary") return invalid("unknown value '" + text + "'");
                out.copy_clipboard = lower == "system" ? Clipboard::System : Clipboard::Primary;
                break;
            }
            case Kind::Sharing: {
                if (text == "on") {
                    out.web_sharing = WebSharing::On;
                } else if (text == "off") {
                    out.web_sharing = WebSharing::Off;
                } else if (text == "disabled") {
                    out.web_sharing = WebSharing::Disabled;
                } else {
                    return invalid("unknown value '" + text + "'");
                }
                break;
            }
            case Kind::Ip: {
                auto ip = IpAddr::parse(text);
                if (!ip) return invalid("invalid IP address syntax");
                out.web_server_ip = *ip;
                break;
            }
        }
    }
    return out;
}

CLI::Option* add_direction_option(CLI::App& app, const std::string& name, std::optional<Direction>& out,
                                  const std::string& help) {
    auto store = [&out](const CLI::results_t& r) {
        if (r.empty()) return false;
        auto d = direction_from_str(r.front());
        if (!d) return false;
        out = *d;
        return true;
    };
    CLI::Option* opt = app.add_option(name, CLI::callback_t(store), help);
    opt->expected(1)->type_name("DIRECTION");
    opt->check(CLI::Validator(
        [](std::string& s) {
            auto d = direction_from_str(s);
            return d ? std::string() : d.error();
        },
        "DIRECTION"));
    return opt;
}

}  // namespace korrin
