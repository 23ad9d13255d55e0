#include <CLI/CLI.hpp>
#include <algorithm>
#include <gtest/gtest.h>

#include "input/options.hpp"
#include "input/options_cli.hpp"
#include "kdl/config_printer.hpp"
#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

namespace korrin {
namespace {

ConfigResult<Options> read_options(const std::string& text) {
    auto doc = hy::kdl::read(text);
    EXPECT_TRUE(doc.ok()) << text;
    return Options::from_kdl(doc.value().nodes);
}

TEST(Options, ReadsValuesOfEveryKind) {
    auto o = read_options(
        "simplified_ui true\ntheme name=\"dark\"\ndefault_mode \"EnterSearch\"\nscroll_buffer_size 0x10\n"
        "copy_clipboard \"Primary\"\nweb_sharing \"Off\"\nweb_server_ip \"::1\"\nweb_server_port 65535\n"
        "client_async_worker_tasks 0\nauto_lock_after_seconds 9223372036854775807\ndefault_shell \"~/bin/fish\"\ntheme \"second\"\n"
        "keybinds {\n    mouse_mode false\n}\non_force_close \"quit\"\n");
    ASSERT_TRUE(o.ok()) << o.error().message();
    EXPECT_EQ(o->simplified_ui, true);
    EXPECT_EQ(o->theme, "dark");
    EXPECT_EQ(o->default_mode, InputMode::EnterSearch);
    EXPECT_EQ(o->scroll_buffer_size, 16u);
    EXPECT_EQ(o->copy_clipboard, Clipboard::Primary);
    EXPECT_EQ(o->web_sharing, WebSharing::Off);
    EXPECT_EQ(o->web_server_ip->to_string(), "::1");
    EXPECT_EQ(o->web_server_port, 65535);
    EXPECT_EQ(o->client_async_worker_tasks, 0u);
    EXPECT_EQ(o->auto_lock_after_seconds, 9223372036854775807u);
    EXPECT_EQ(o->default_shell, std::filesystem::path("~/bin/fish"));
    EXPECT_FALSE(o->mouse_mode);
    EXPECT_EQ(o->on_force_close, OnForceClose::Quit);
    auto empty = read_options("");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Options{});
}

TEST(Options, ErrorsWithMessagesAndSpans) {
    struct Case {
        std::string doc;
        std::string message;
        std::string spanned;
    };
    const Case cases[] = {
        {"simplified_ui \"true\"", "Property simplified_ui must be true or false, found \"true\"",
         "simplified_ui \"true\""},
        {"theme", "Property theme must have a value", "theme"},
        {"theme 3", "Property theme must be a string, found: 3", "theme 3"},
        {"scroll_buffer_size 1.5", "Property scroll_buffer_size must be numeric, found 1.5", "scroll_buffer_size 1.5"},
        {"scroll_buffer_size \"100\"", "Property scroll_buffer_size must be numeric, found \"100\"",
         "scroll_buffer_size \"100\""},
        {"on_force_close \"Quit\"", "Invalid value for on_force_close: 'Quit'", "\"Quit\""},
        {"default_mode \"nromal\"", "Invalid input mode: 'nromal'", "\"nromal\""},
        {"copy_clipboard \"clip\"", "Invalid value for copy_clipboard: 'clip'", "\"clip\""},
        {"web_sharing \"ON\"", "Invalid value for web_sharing: 'ON'", "\"ON\""},
        {"web_server_ip \"localhost\"", "Invalid value for web_server_ip: 'localhost'", "\"localhost\""},
        {"client_async_worker_tasks -3", "Number of client async worker tasks must be greater than 0, found '-3'",
         "-3"},
        {"theme 3\non_force_close \"x\"", "Invalid value for on_force_close: 'x'", "\"x\""},
        // Out-of-range numbers are refused rather than narrowed or wrapped.
        {"web_server_port 70000", "Property web_server_port must be between 0 and 65535, found '70000'", "70000"},
        {"web_server_port -1", "Property web_server_port must be between 0 and 65535, found '-1'", "-1"},
        {"scroll_buffer_size -1", "Property scroll_buffer_size must be a non-negative integer, found '-1'", "-1"},
        {"auto_lock_after_seconds -5", "Property auto_lock_after_seconds must be a non-negative integer, found '-5'",
         "-5"},
    };
    for (const auto& c : cases) {
        auto o = read_options(c.doc);
        ASSERT_FALSE(o.ok()) << c.doc;
        const KdlError* k = o.error().kdl_error();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->error_message, c.message);
        ASSERT_TRUE(k->has_label());
        EXPECT_EQ(c.doc.substr(*k->offset, *k->len), c.spanned) << c.doc;
    }
}

TEST(Options, MergeTakesEverySetValueOfOther) {
    Options base;
    base.mouse_mode = true;
    base.theme = "a";
    Options other;
    other.mouse_mode = false;
    Options merged = base.merge(other);
    EXPECT_EQ(merged.mouse_mode, false);
    EXPECT_EQ(merged.theme, "a");
    EXPECT_EQ(base.merge(Options{}), base);
}

TEST(Options, WrittenDocumentReadsBackTheSameOptions) {
    Options o;
    o.default_mode = InputMode::RenamePane;
    o.on_force_close = OnForceClose::Detach;
    o.copy_clipboard = Clipboard::System;
    o.web_sharing = WebSharing::Disabled;
    o.web_server_ip = IpAddr::parse("::1");
    o.web_server_port = 0;
    o.scroll_buffer_size = static_cast<std::uint64_t>(INT64_MAX);
    o.visual_bell = false;
    o.default_layout = "compact";
    for (const Options& opts : {Options{}, o}) {
        auto nodes = opts.to_kdl();
        ASSERT_EQ(nodes.size(), 48u);
        std::string text = print_config_document(nodes);
        auto back = read_options(text);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(*back, opts);
    }
    std::string text = print_config_document(o.to_kdl());
    EXPECT_NE(text.find("default_mode \"renamepane\"\n"), std::string::npos);
    EXPECT_NE(text.find("scroll_buffer_size 9223372036854775807\n"), std::string::npos);
    EXPECT_NE(text.find("web_server_ip \"::1\"\n"), std::string::npos);
    EXPECT_NE(text.find("// default is true\nvisual_bell false\n"), std::string::npos);
    EXPECT_NE(text.find(" \n// Use a simplified UI without special fonts (arrow glyphs)\n// Options:\n//   - true\n"
                        "//   - false (Default)\n// \n// simplified_ui true\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n// Number of async worker tasks"), std::string::npos);
}

TEST(Options, BaseUrlFromConfig) {
    Options o;
    EXPECT_EQ(web_server_base_url_from_config(o), "http://127.0.0.1:8082");
    o.enforce_https_for_localhost = true;
    EXPECT_EQ(web_server_base_url_from_config(o), "https://127.0.0.1:8082");
    Options tls;
    tls.web_server_cert = "c";
    tls.web_server_key = "k";
    EXPECT_EQ(web_server_base_url_from_config(tls), "https://127.0.0.1:8082");
    Options lan;
    lan.web_server_ip = IpAddr::parse("192.168.1.5");
    EXPECT_EQ(web_server_base_url_from_config(lan), "https://192.168.1.5:8082");
    Options v6;
    v6.web_server_ip = IpAddr::parse("::1");
    v6.web_server_port = 9000;
    EXPECT_EQ(web_server_base_url_from_config(v6), "http://[::1]:9000");
}

struct Cli {
    CLI::App app{"options"};
    ParsedOptionArgs parsed;
    Cli() { declare_option_args(app, parsed); }
    // The parser's error text, or empty on success.
    std::string parse(std::vector<std::string> words) {
        std::reverse(words.begin(), words.end());
        try {
            app.parse(words);
        } catch (const CLI::ParseError& e) {
            return e.what();
        }
        return {};
    }
};

TEST(OptionsCli, AcceptsExactWordsOnly) {
    struct Case {
        std::vector<std::string> words;
        bool ok;
    };
    const Case cases[] = {
        {{"--simplified-ui", "true"}, true},    {{"--simplified-ui=true"}, true},
        {{"--simplified-ui", "TRUE"}, false},   {{"--simplified-ui"}, false},
        {{"--default-mode", "enter-search"}, true}, {{"--default-mode", "entersearch"}, false},
        {{"--default-mode", "Normal"}, false},  {{"--copy-clipboard", "PRIMARY"}, true},
        {{"--web-sharing", "On"}, false},       {{"--on-force-close", "Quit"}, false},
        {{"--copy-clipboard", "system", "--copy-command", "x"}, false},
        {{"--copy-command", "x", "--copy-clipboard", "system"}, false},
        {{"0.0.0.0", "8443"}, true},            {{"8443"}, false},
        {{"::1", "65536"}, false},              {{"127.0.0.1", "+80"}, true},
        {{"--web-server-ip", "::1"}, false},    {{"::1", "1", "c", "k", "yes"}, false},
        {{"::1", "1", "c", "k", "true", "extra"}, false}, {{"--scroll-buffer-size", "-1"}, false},
        {{"--scroll-buffer-size", "10k"}, false}, {{"--serialization-interval", "18446744073709551616"}, false},
        {{"127.0.0.01"}, false},
    };
    for (const auto& c : cases) {
        Cli cli;
        std::string error = cli.parse(c.words);
        EXPECT_EQ(error.empty(), c.ok) << c.words[0] << " " << error;
    }
}

TEST(OptionsCli, ParsedValuesBecomeOptions) {
    Cli cli;
    ASSERT_EQ(cli.parse({"--mouse-mode", "true", "--copy-clipboard", "PRIMARY", "--scroll-buffer-size", "+20",
                         "--default-layout", "~/x", "--auto-lock-after-seconds", "0", "127.0.0.1", "+80"}),
              "");
    auto o = options_from_parsed_args(cli.parsed);
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->mouse_mode, true);
    EXPECT_EQ(o->copy_clipboard, Clipboard::Primary);
    EXPECT_EQ(o->scroll_buffer_size, 20u);
    EXPECT_EQ(o->default_layout, std::filesystem::path("~/x"));
    EXPECT_EQ(o->auto_lock_after_seconds, 0u);
    EXPECT_EQ(o->web_server_port, 80);
    EXPECT_FALSE(o->theme);

    Options base;
    base.mouse_mode = true;
    base.copy_on_select = true;
    EXPECT_EQ(base.merge_from_cli(*o).mouse_mode, true);
    Options cli_false;
    cli_false.mouse_mode = false;
    cli_false.copy_on_select = false;
    auto merged = base.merge_from_cli(cli_false);
    EXPECT_EQ(merged.mouse_mode, false);
    EXPECT_EQ(merged.copy_on_select, false);

    Cli empty;
    ASSERT_EQ(empty.parse({}), "");
    EXPECT_EQ(*options_from_parsed_args(empty.parsed), Options{});
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

TEST(OptionsCli, DirectionArguments) {
    for (const char* word : {"left", "Left", "down"}) {
        CLI::App app{"move"};
        std::optional<Direction> d;
        add_direction_option(app, "--direction", d, "");
        app.parse(std::vector<std::string>{word, "--direction"});
        EXPECT_TRUE(d.has_value()) << word;
    }
    CLI::App app{"move"};
    std::optional<Direction> d;
    add_direction_option(app, "--direction", d, "");
    try {
        app.parse(std::vector<std::string>{"LEFT", "--direction"});
        ADD_FAILURE() << "LEFT accepted";
    } catch (const CLI::ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to parse Direction. Unknown Direction: LEFT"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(d);
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Each option's documentation block: its opening, first text line, the line
// naming its default (empty when it has none), the number of text lines,
// whether a closing line follows, and the example written when unset.
TEST(Options, DocumentationBlocksFollowTheirLayout) {
    struct Row {
        const char* key;
        const char* opening;  // " ", "" or nullptr for none
        const char* first;
        const char* default_line;
        std::size_t lines;
        bool closing;
        const char* example;
    };
    const Row rows[] = {
        {"simplified_ui", " ", "// Use a simplified UI without special fonts (arrow glyphs)", "//   - false (Default)", 4, true, "true"},
        {"osc8_hyperlinks", " ", "// Enable OSC8 hyperlink output", "//   - true (Default)", 4, true, "true"},
        {"theme", " ", "// Choose the theme that is specified in the themes section.", "// Default: default", 2, true, "\"dracula\""},
        {"theme_dark", " ", "// Theme to use when the host terminal reports a dark color palette.", "", 2, true, "\"dracula\""},
        {"theme_light", " ", "// Theme to use when the host terminal reports a light color palette.", "", 2, true, "\"solarized-light\""},
        {"default_mode", " ", "// Choose the base input mode of korrin.", "// Default: normal", 2, true, "\"locked\""},
        {"default_shell", " ", "// Choose the path to the default shell that korrin will use for opening new panes", "// Default: $SHELL", 2, true, "\"fish\""},
        {"default_cwd", " ", "// Choose the path to override cwd that korrin will use for opening new panes", "", 1, true, "\"/tmp\""},
        {"default_layout", " ", "// The name of the default layout to load on startup", "// Default: \"default\"", 2, true, "\"compact\""},
        {"layout_dir", " ", "// The folder in which hy-loom will look for layouts", "", 2, true, "\"/tmp\""},
        {"theme_dir", " ", "// The folder in which hy-loom will look for themes", "", 2, true, "\"/tmp\""},
        {"mouse_mode", " ", "// Toggle enabling the mouse mode.", "//   - true (default)", 6, true, "false"},
        {"pane_frames", " ", "// Toggle having pane frames around the panes", "//   - true (default, enabled)", 4, true, "false"},
        {"mirror_session", " ", "// When attaching to an existing session with other users,", "// Default: false", 5, true, "true"},
        {"on_force_close", " ", "// Choose what to do when korrin receives SIGTERM, SIGINT, SIGQUIT or SIGHUP", "//   - detach (Default)", 6, true, "\"quit\""},
        {"scroll_buffer_size", " ", "// Configure the scroll back buffer size", "// Default value: 10000", 6, true, "10000"},
        {"auto_lock_after_seconds", " ", "// Automatically switch this client to Locked mode after this many", "// Default value in the shipped config template: 30", 4, true, "5"},
        {"copy_command", " ", "// Provide a command to execute when copying text. The text will be piped to", "", 9, true, "\"pbcopy\""},
        {"copy_clipboard", " ", "// Choose the destination for copied text", "//   - system (default)", 6, true, "\"primary\""},
        {"copy_on_select", " ", "// Enable automatic copying (and clearing) of selection when releasing mouse", "// Default: true", 2, true, "true"},
        {"scrollback_editor", " ", "// Path to the default editor to use to edit pane scrollbuffer", "// Default: $EDITOR or $VISUAL", 2, false, "\"/usr/bin/vim\""},
        {"session_name", " ", "// A fixed name to always give the hy-loom session.", "// Default: <RANDOM>", 4, true, "\"My singleton session\""},
        {"attach_to_session", " ", "// When `session_name` is provided, attaches to that session", "// Default: false", 3, true, "true"},
        {"auto_layout", " ", "// Toggle between having hy-loom lay out panes according to a predefined set of layouts whenever possible", "//   - true (default)", 4, true, "false"},
        {"session_serialization", " ", "// Whether sessions should be serialized to the cache folder (including their tabs/panes, cwds and running commands) so that they can later be resurrected", "//   - true (default)", 4, true, "false"},
        {"serialize_pane_viewport", " ", "// Whether pane viewports are serialized along with the session, default is false", "//   - false (default)", 4, true, "false"},
        {"scrollback_lines_to_serialize", " ", "// Scrollback lines to serialize along with the pane viewport when serializing sessions, 0", "", 3, true, "10000"},
        {"styled_underlines", " ", "// Enable or disable the rendering of styled and colored underlines (undercurl).", "// Default: true", 4, true, "false"},
        {"serialization_interval", " ", "// How often in seconds sessions are serialized", "", 1, true, "10000"},
        {"disable_session_metadata", " ", "// Enable or disable writing of session metadata to disk (if disabled, other sessions might not know", "// Default: false", 4, true, "false"},
        {"support_kitty_keyboard_protocol", " ", "// Enable or disable support for the enhanced Kitty Keyboard Protocol (the host terminal must also support it)", "// Default: true (if the host terminal supports it)", 3, true, "false"},
        {"web_server", nullptr, "// Whether to make sure a local web server is running when a new hy-loom session starts.", "// Default: false", 14, true, "false"},
        {"web_sharing", nullptr, "// Whether to allow sessions started in the terminal to be shared through a local web server, assuming one is", "// Default: \"off\"", 12, true, "\"off\""},
        {"web_server_cert", nullptr, "// A path to a certificate file to be used when setting up the web client to serve the", "", 2, true, "\"/path/to/cert.pem\""},
        {"web_server_key", nullptr, "// A path to a key file to be used when setting up the web client to serve the", "", 2, true, "\"/path/to/key.pem\""},
        {"enforce_https_for_localhost", nullptr, "/// Whether to enforce https connections to the web server when it is bound to localhost", "/// Default: false", 6, true, "false"},
        {"stacked_resize", " ", "// Whether to stack panes when resizing beyond a certain size", "// Default: true", 2, true, "false"},
        {"show_startup_tips", " ", "// Whether to show tips on startup", "// Default: true", 2, true, "false"},
        {"show_release_notes", " ", "// Whether to show release notes on first version run", "// Default: true", 2, true, "false"},
        {"advanced_mouse_actions", " ", "// Whether to enable mouse hover effects and pane grouping functionality", "// default is true", 2, false, "false"},
        {"mouse_hover_effects", " ", "// Whether to enable mouse hover visual effects (frame highlight and help text)", "// default is true", 2, false, "false"},
        {"visual_bell", " ", "// Whether to show visual bell indicators (pane/tab frame flash and [!] suffix)", "// default is true", 2, false, "true"},
        {"focus_follows_mouse", " ", "// Whether to focus panes on mouse hover", "// default is false", 2, false, "false"},
        {"mouse_click_through", " ", "// Whether clicking a pane to focus it also sends the click into the pane", "// default is false", 2, false, "false"},
        {"web_server_ip", " ", "// The ip address the web server should listen on when it starts", "// Default: \"127.0.0.1\"", 3, false, "\"127.0.0.1\""},
        {"web_server_port", " ", "// The port the web server should listen on when it starts", "// Default: 8082", 3, false, "8082"},
        {"post_command_discovery_hook", " ", "// A command to run (will be wrapped with sh -c and provided the RESURRECT_COMMAND env variable) ", "", 5, false, "\"echo $RESURRECT_COMMAND | sed <your_regex_here>\""},
        {"client_async_worker_tasks", "", "// Number of async worker tasks to spawn per active client.", "", 5, false, "4"},
    };
    const std::vector<hy::kdl::Node> nodes = Options{}.to_kdl();
    ASSERT_EQ(nodes.size(), std::size(rows));
    std::size_t restart_lines = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Row& row = rows[i];
        const auto& node = nodes[i];
        ASSERT_EQ(node.name, row.key);
        ASSERT_TRUE(node.format.has_value()) << row.key;
        std::string leading = node.format->leading;
        ASSERT_TRUE(leading.ends_with("\n// ")) << row.key;
        leading.resize(leading.size() - 4);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = leading.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.push_back(leading.substr(start, nl - start));
        }
        lines.push_back(leading.substr(start));
        std::size_t first = 0;
        if (row.opening != nullptr) {
            EXPECT_EQ(lines.front(), row.opening) << row.key;
            first = 1;
        }
        std::size_t end = lines.size();
        if (row.closing) {
            EXPECT_EQ(lines.back(), "// ") << row.key;
            --end;
        }
        EXPECT_EQ(end - first, row.lines) << row.key;
        EXPECT_EQ(lines.at(first), row.first) << row.key;
        if (*row.default_line != '\0') {
            EXPECT_NE(std::find(lines.begin() + first, lines.begin() + end, row.default_line), lines.begin() + end)
                << row.key;
        }
        for (std::size_t l = first; l < end; ++l) {
            EXPECT_TRUE(lines[l].starts_with("//")) << row.key << ": " << lines[l];
            if (lines[l] == "// (Requires restart)") ++restart_lines;
        }
        ASSERT_EQ(node.entries.size(), 1u) << row.key;
        EXPECT_EQ(hy::kdl::write_value(node.entries[0].value), row.example) << row.key;
    }
    EXPECT_EQ(restart_lines, 12u);
}

}  // namespace
}  // namespace korrin
