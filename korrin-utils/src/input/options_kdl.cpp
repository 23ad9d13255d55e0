// Writing the options back as documented KDL nodes.
#include <vector>

#include "input/options.hpp"
#include "kdl/kdl_util.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

using hy::kdl::Node;
using hy::kdl::Value;
namespace fs = std::filesystem;

enum class Opening { Space, None, Empty };

struct DocBlock {
    std::string_view key;
    Opening opening;
    std::vector<std::string_view> lines;
    bool closing;
    Value example;
};

std::string block_text(const DocBlock& b) {
    std::vector<std::string> lines;
    if (b.opening == Opening::Space) lines.emplace_back(" ");
    if (b.opening == Opening::Empty) lines.emplace_back("");
    for (auto l : b.lines) lines.emplace_back(l);
    if (b.closing) lines.emplace_back("// ");
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

const std::vector<DocBlock>& doc_blocks() {
    using O = Opening;
    auto s = [](const char* t) { return Value::string(t); };
    auto b = [](bool v) { return Value::boolean(v); };
    auto i = [](std::int64_t v) { return Value::integer(v); };
    static const std::vector<DocBlock> blocks = {
        {"simplified_ui", O::Space,
         {"// Use a simplified UI without special fonts (arrow glyphs)", "// Options:", "//   - true",
          "//   - false (Default)"},
         true, b(true)},
        {"osc8_hyperlinks", O::Space,
         {"// Enable OSC8 hyperlink output", "// Options:", "//   - true (Default)", "//   - false"}, true, b(true)},
        {"theme", O::Space, {"// Choose the theme that is specified in the themes section.", "// Default: default"},
         true, s("dracula")},
        {"theme_dark", O::Space,
         {"// Theme to use when the host terminal reports a dark color palette.",
          "// Only in force when theme_light is set too; otherwise theme is used."},
         true, s("dracula")},
        {"theme_light", O::Space,
         {"// Theme to use when the host terminal reports a light color palette.",
          "// Only in force when theme_dark is set too; otherwise theme is used."},
         true, s("solarized-light")},
        {"default_mode", O::Space, {"// Choose the base input mode of korrin.", "// Default: normal"}, true,
         s("locked")},
        {"default_shell", O::Space,
         {"// Choose the path to the default shell that korrin will use for opening new panes", "// Default: $SHELL"},
         true, s("fish")},
        {"default_cwd", O::Space,
         {"// Choose the path to override cwd that korrin will use for opening new panes"}, true, s("/tmp")},
        {"default_layout", O::Space,
         {"// The name of the default layout to load on startup", "// Default: \"default\""}, true, s("compact")},
        {"layout_dir", O::Space, {"// The folder in which hy-loom will look for layouts", "// (Requires restart)"},
         true, s("/tmp")},
        {"theme_dir", O::Space, {"// The folder in which hy-loom will look for themes", "// (Requires restart)"},
         true, s("/tmp")},
        {"mouse_mode", O::Space,
         {"// Toggle enabling the mouse mode.", "// On certain configurations, or terminals this could",
          "// potentially interfere with copying text.", "// Options:", "//   - true (default)", "//   - false"},
         true, b(false)},
        {"pane_frames", O::Space,
         {"// Toggle having pane frames around the panes", "// Options:", "//   - true (default, enabled)",
          "//   - false"},
         true, b(false)},
        {"mirror_session", O::Space,
         {"// When attaching to an existing session with other users,", "// should the session be mirrored (true)",
          "// or should each user have their own cursor (false)", "// (Requires restart)", "// Default: false"},
         true, b(true)},
        {"on_force_close", O::Space,
         {"// Choose what to do when korrin receives SIGTERM, SIGINT, SIGQUIT or SIGHUP",
          "// eg. when terminal window with an active korrin session is closed", "// (Requires restart)",
          "// Options:", "//   - detach (Default)", "//   - quit"},
         true, s("quit")},
        {"scroll_buffer_size", O::Space,
         {"// Configure the scroll back buffer size",
          "// This is the number of lines hy-loom stores for each pane in the scroll back",
          "// buffer. Excess number of lines are discarded in a FIFO fashion.", "// (Requires restart)",
          "// Valid values: positive integers", "// Default value: 10000"},
         true, i(10000)},
        {"auto_lock_after_seconds", O::Space,
         {"// Automatically switch this client to Locked mode after this many",
          "// seconds without keyboard or mouse input. 0 or unset means never.",
          "// Valid values: positive integers", "// Default value in the shipped config template: 30"},
         true, i(5)},
        {"copy_command", O::Space,
         {"// Provide a command to execute when copying text. The text will be piped to",
          "// the stdin of the program to perform the copy. This can be used with",
          "// terminal emulators which do not support the OSC 52 ANSI control sequence",
          "// that will be used by default if this option is not set.", "// Examples:", "//",
          "// copy_command \"xclip -selection clipboard\" // x11", "// copy_command \"wl-copy\"                    // wayland",
          "// copy_command \"pbcopy\"                     // osx"},
         true, s("pbcopy")},
        {"copy_clipboard", O::Space,
         {"// Choose the destination for copied text",
          "// Allows using the primary selection buffer (on x11/wayland) instead of the system clipboard.",
          "// Does not apply when using copy_command.", "// Options:", "//   - system (default)", "//   - primary"},
         true, s("primary")},
        {"copy_on_select", O::Space,
         {"// Enable automatic copying (and clearing) of selection when releasing mouse", "// Default: true"}, true,
         b(true)},
        {"scrollback_editor", O::Space,
         {"// Path to the default editor to use to edit pane scrollbuffer", "// Default: $EDITOR or $VISUAL"}, false,
         s("/usr/bin/vim")},
        {"session_name", O::Space,
         {"// A fixed name to always give the hy-loom session.", "// Consider also setting `attach_to_session true,`",
          "// otherwise this will error if such a session exists.", "// Default: <RANDOM>"},
         true, s("My singleton session")},
        {"attach_to_session", O::Space,
         {"// When `session_name` is provided, attaches to that session",
          "// if it is already running or creates it otherwise.", "// Default: false"},
         true, b(true)},
        {"auto_layout", O::Space,
         {"// Toggle between having hy-loom lay out panes according to a predefined set of layouts whenever possible",
          "// Options:", "//   - true (default)", "//   - false"},
         true, b(false)},
        {"session_serialization", O::Space,
         {"// Whether sessions should be serialized to the cache folder (including their tabs/panes, cwds and "
          "running commands) so that they can later be resurrected",
          "// Options:", "//   - true (default)", "//   - false"},
         true, b(false)},
        {"serialize_pane_viewport", O::Space,
         {"// Whether pane viewports are serialized along with the session, default is false", "// Options:",
          "//   - true", "//   - false (default)"},
         true, b(false)},
        {"scrollback_lines_to_serialize", O::Space,
         {"// Scrollback lines to serialize along with the pane viewport when serializing sessions, 0",
          "// defaults to the scrollback size. If this number is higher than the scrollback size, it will",
          "// also default to the scrollback size. This does nothing if `serialize_pane_viewport` is not true."},
         true, i(10000)},
        {"styled_underlines", O::Space,
         {"// Enable or disable the rendering of styled and colored underlines (undercurl).",
          "// May need to be disabled for certain unsupported terminals", "// (Requires restart)",
          "// Default: true"},
         true, b(false)},
        {"serialization_interval", O::Space, {"// How often in seconds sessions are serialized"}, true, i(10000)},
        {"disable_session_metadata", O::Space,
         {"// Enable or disable writing of session metadata to disk (if disabled, other sessions might not know",
          "// metadata info on this session)", "// (Requires restart)", "// Default: false"},
         true, b(false)},
        {"support_kitty_keyboard_protocol", O::Space,
         {"// Enable or disable support for the enhanced Kitty Keyboard Protocol (the host terminal must also "
          "support it)",
          "// (Requires restart)", "// Default: true (if the host terminal supports it)"},
         true, b(false)},
        {"web_server", O::None,
         {"// Whether to make sure a local web server is running when a new hy-loom session starts.",
          "// This web server will allow creating new sessions and attaching to existing ones that have",
          "// opted in to being shared in the browser.", "// When enabled, navigate to http://127.0.0.1:8082",
          "// (Requires restart)", "//",
          "// Note: a local web server can still be manually started from within a hy-loom session or from the CLI.",
          "// If this is not desired, one can use a version of hy-loom compiled without",
          "// `web_server_capability`", "//", "// Possible values:", "// - true", "// - false", "// Default: false"},
         true, b(false)},
        {"web_sharing", O::None,
         {"// Whether to allow sessions started in the terminal to be shared through a local web server, assuming "
          "one is",
          "// running (see the `web_server` option for more details).", "// (Requires restart)", "//",
          "// Note: This is an administrative separation and not intended as a security measure.", "//",
          "// Possible values:", "// - \"on\" (allow web sharing through the local web server if it is online)",
          "// - \"off\" (do not allow web sharing unless sessions explicitly opt-in to it)",
          "// - \"disabled\" (do not allow web sharing and do not permit sessions started in the terminal to opt-in "
          "to it)",
          "//", "// Default: \"off\""},
         true, s("off")},
        {"web_server_cert", O::None,
         {"// A path to a certificate file to be used when setting up the web client to serve the",
          "// connection over HTTPs"},
         true, s("/path/to/cert.pem")},
        {"web_server_key", O::None,
         {"// A path to a key file to be used when setting up the web client to serve the",
          "// connection over HTTPs"},
         true, s("/path/to/key.pem")},
        {"enforce_https_for_localhost", O::None,
         {"/// Whether to enforce https connections to the web server when it is bound to localhost",
          "/// (127.0.0.0/8)", "///", "/// Note: https is ALWAYS enforced when bound to non-local interfaces", "///",
          "/// Default: false"},
         true, b(false)},
        {"stacked_resize", O::Space,
         {"// Whether to stack panes when resizing beyond a certain size", "// Default: true"}, true, b(false)},
        {"show_startup_tips", O::Space, {"// Whether to show tips on startup", "// Default: true"}, true, b(false)},
        {"show_release_notes", O::Space, {"// Whether to show release notes on first version run", "// Default: true"},
         true, b(false)},
        {"advanced_mouse_actions", O::Space,
         {"// Whether to enable mouse hover effects and pane grouping functionality", "// default is true"}, false,
         b(false)},
        {"mouse_hover_effects", O::Space,
         {"// Whether to enable mouse hover visual effects (frame highlight and help text)", "// default is true"},
         false, b(false)},
        {"visual_bell", O::Space,
         {"// Whether to show visual bell indicators (pane/tab frame flash and [!] suffix)", "// default is true"},
         false, b(true)},
        {"focus_follows_mouse", O::Space, {"// Whether to focus panes on mouse hover", "// default is false"}, false,
         b(false)},
        {"mouse_click_through", O::Space,
         {"// Whether clicking a pane to focus it also sends the click into the pane", "// default is false"}, false,
         b(false)},
        {"web_server_ip", O::Space,
         {"// The ip address the web server should listen on when it starts", "// (Requires restart)",
          "// Default: \"127.0.0.1\""},
         false, s("127.0.0.1")},
        {"web_server_port", O::Space,
         {"// The port the web server should listen on when it starts", "// (Requires restart)", "// Default: 8082"},
         false, i(8082)},
        {"post_command_discovery_hook", O::Space,
         {"// A command to run (will be wrapped with sh -c and provided the RESURRECT_COMMAND env variable) ",
          "// after serialization and before the session is written; its output replaces the discovered",
          "// command of the pane (eg. to strip or rewrite arguments)", "//",
          "// eg. \"echo $RESURRECT_COMMAND | sed s/foo/bar/\""},
         false, s("echo $RESURRECT_COMMAND | sed <your_regex_here>")},
        {"client_async_worker_tasks", O::Empty,
         {"// Number of async worker tasks to spawn per active client.", "//",
          "// Allocating few tasks may result in resource contention and lags. Small values (around 4) should",
          "// typically work best. Set to 0 to use the number of (physical) CPU cores.",
          "// Note: This only applies to web clients at the moment."},
         false, i(4)},
    };
    return blocks;
}

std::string path_text(const fs::path& p) {
    std::string out;
    for (char32_t c : utf8_decode(p.native())) out += utf8_encode(c);
    return out;
}

struct ValueWriter {
    Value operator()(const bool& v) const { return Value::boolean(v); }
    Value operator()(const std::string& v) const { return Value::string(v); }
    Value operator()(const fs::path& v) const { return Value::string(path_text(v)); }
    Value operator()(const std::uint64_t& v) const { return Value::integer(static_cast<std::int64_t>(v)); }
    Value operator()(const std::uint16_t& v) const { return Value::integer(v); }
    Value operator()(const InputMode& v) const { return Value::string(std::string(kdl_name(v))); }
    Value operator()(const OnForceClose& v) const { return Value::string(v == OnForceClose::Quit ? "quit" : "detach"); }
    Value operator()(const Clipboard& v) const { return Value::string(v == Clipboard::System ? "system" : "primary"); }
    Value operator()(const WebSharing& v) const {
        switch (v) {
            case WebSharing::On: return Value::string("on");
            case WebSharing::Off: return Value::string("off");
            case WebSharing::Disabled: return Value::string("disabled");
        }
        return Value::string("off");
    }
    Value operator()(const IpAddr& v) const { return Value::string(v.to_string()); }
};

}  // namespace

std::vector<Node> Options::to_kdl() const {
    std::vector<Node> out;
    for (const auto& block : doc_blocks()) {
        const OptionDescriptor* d = find_option(block.key);
        std::optional<Value> set_value;
        std::visit(
            [&](auto field) {
                if (this->*field) set_value = ValueWriter{}(*(this->*field));
            },
            d->field);
        Node n(std::string(block.key));
        n.add_argument(set_value ? *set_value : block.example);
        hy::kdl::NodeFormat format;
        format.leading = block_text(block) + (set_value ? "\n" : "\n// ");
        n.format = std::move(format);
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace korrin
