#include <CLI/CLI.hpp>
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
        "copy_clipboard \"Primary\"\nweb_sharing \"Off\"\nweb_server_ip \"::1\"\nweb_server_port 70000\n"
        "client_async_worker_tasks 0\nauto_lock_after_seconds -1\ndefault_shell \"~/bin/fish\"\ntheme \"second\"\n"
        "keybinds {\n    mouse_mode false\n}\non_force_close \"quit\"\n");
    ASSERT_TRUE(o.ok()) << o.error().message();
    EXPECT_EQ(o->simplified_ui, true);
    EXPECT_EQ(o->theme, "dark");
    EXPECT_EQ(o->default_mode, InputMode::EnterSearch);
    EXPECT_EQ(o->scroll_buffer_size, 16u);
    EXPECT_EQ(o->copy_clipboard, Clipboard::Primary);
    EXPECT_EQ(o->web_sharing, WebSharing::Off);
    EXPECT_EQ(o->web_server_ip->to_string(), "::1");
    EXPECT_EQ(o->web_server_port, 4464);
    EXPECT_EQ(o->client_async_worker_tasks, 0u);
    EXPECT_EQ(o->auto_lock_after_seconds, UINT64_MAX);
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
    o.scroll_buffer_size = UINT64_MAX;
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
    EXPECT_NE(text.find("scroll_buffer_size -1\n"), std::string::npos);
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
