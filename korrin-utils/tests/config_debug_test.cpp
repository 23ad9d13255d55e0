#include "input/debug_text.hpp"

#include <gtest/gtest.h>

#include "kdl/reader.hpp"

namespace korrin {
namespace {

TEST(ConfigDebug, PrettyLaysOutNestedItems) {
    struct Case {
        const char* compact;
        const char* pretty;
    };
    const Case cases[] = {
        {"Quit", "Quit"},
        {"[]", "[]"},
        {"A { b: [] }", "A {\n    b: [],\n}"},
        {"A { b: [1, 2] }", "A {\n    b: [\n        1,\n        2,\n    ],\n}"},
        {"{Normal: {K(\"a\"): [Quit]}}", "{\n    Normal: {\n        K(\n            \"a\",\n        ): [\n            Quit,\n        ],\n    },\n}"},
        {"Some(\"a, {b} [c]\")", "Some(\n    \"a, {b} [c]\",\n)"},
        {"Some(\"q\\\" ,\")", "Some(\n    \"q\\\" ,\",\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_text::pretty(c.compact), c.pretty) << c.compact;
}

TEST(ConfigDebug, RecordsPrintTheirFieldsInDeclarationOrder) {
    UiConfig ui;
    ui.pane_frames.hide_session_name = true;
    EXPECT_EQ(ui.debug(), "UiConfig { pane_frames: FrameConfig { rounded_corners: false, hide_session_name: true } }");

    CliAssets assets;
    assets.config_dir = "/etc/x";
    assets.terminal_window_size = Size{24, 80};
    assets.max_panes = 4;
    assets.layout = LayoutInfo{LayoutInfo::BuiltIn{"compact"}};
    assets.configuration_options = Options{};
    assets.configuration_options->default_mode = InputMode::Locked;
    std::string text = assets.debug();
    EXPECT_TRUE(text.starts_with("CliAssets { config_file_path: None, config_dir: Some(\"/etc/x\"), "
                                 "should_ignore_config: false, configuration_options: Some(Options { simplified_ui: "
                                 "None, theme: None, theme_dark: None, theme_light: None, default_mode: Some(Locked), "))
        << text;
    EXPECT_NE(text.find("client_async_worker_tasks: None }), layout: Some(BuiltIn(\"compact\")), "
                        "terminal_window_size: Size { rows: 24, cols: 80 }, data_dir: None, is_debug: false, "
                        "max_panes: Some(4), force_run_layout_commands: false, cwd: None, is_resurrection: false, "
                        "client_identity: None }"),
              std::string::npos)
        << text;

    WebClientConfig web;
    web.cursor_style = CursorStyle::Bar;
    EXPECT_EQ(web.debug(), "WebClientConfig { font: \"monospace\", theme: None, cursor_blink: false, "
                           "cursor_inactive_style: None, cursor_style: Some(Bar), mac_option_is_meta: true, "
                           "base_url: None }");
}

TEST(ConfigDebug, ThemesAndBindingsPrintInTheirSortedOrder) {
    Themes themes;
    themes.themes["zed"] = Theme{};
    themes.themes["Alpha"] = Theme{};
    themes.themes["Alpha"].loaded_from_file = true;
    std::string text = themes.debug();
    EXPECT_TRUE(text.starts_with("{\n    \"Alpha\": Theme {\n        styling: Styling {\n")) << text;
    EXPECT_LT(text.find("\"Alpha\""), text.find("\"zed\""));
    EXPECT_NE(text.find("        loaded_from_file: true,\n    },\n    \"zed\""), std::string::npos) << text;
    EXPECT_EQ(Themes{}.debug(), "{}");

    auto read = [](const char* t) {
        auto doc = hy::kdl::read(t);
        return *Keybinds::from_kdl(doc.value().nodes.at(0), {}, Options{});
    };
    Keybinds a = read("keybinds {\n    pane {\n        bind \"b\" { Quit; }\n        bind \"a\" { GoToTab 2; }\n    }\n"
                      "    normal {\n        bind \"x\" { }\n    }\n}\n");
    EXPECT_EQ(a.debug(),
              "{\n    Normal: {\n        KeyWithModifier(\n            \"x\",\n        ): [],\n    },\n"
              "    Pane: {\n        KeyWithModifier(\n            \"a\",\n        ): [\n            GoToTab {\n"
              "                index: 2,\n            },\n        ],\n        KeyWithModifier(\n            \"b\",\n"
              "        ): [\n            Quit,\n        ],\n    },\n}");
    Keybinds b = read("keybinds {\n    normal {\n        bind \"x\" { }\n    }\n    pane {\n        bind \"a\" { GoToTab 2; }\n"
                      "        bind \"b\" { Quit; }\n    }\n}\n");
    EXPECT_EQ(a.debug(), b.debug());
}

}  // namespace
}  // namespace korrin
