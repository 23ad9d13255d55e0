#include <gtest/gtest.h>

#include "data/event.hpp"
#include "data/mode_info.hpp"
#include "input/plugins.hpp"
#include "ipc_messages.hpp"
#include "report.hpp"

namespace korrin {
namespace {

TEST(Event, KindsAndTypesShareNames) {
    EXPECT_EQ(event_type_from_str("ModeUpdate"), EventType::ModeUpdate);
    EXPECT_FALSE(event_type_from_str("modeupdate"));
    EXPECT_FALSE(event_type_from_str(" ModeUpdate"));
    EXPECT_NE(event_type_from_str("PaneRenderReportWithAnsi"), event_type_from_str("PaneRenderReport"));
    Event e{ev::HostTerminalThemeChanged{HostTerminalThemeMode::Light}};
    EXPECT_EQ(e.display(), "HostTerminalThemeChanged");
    EXPECT_EQ(Event{ev::PaneClosed{PaneId::plugin(2)}}.type(), EventType::PaneClosed);
    EXPECT_EQ(to_string(CommandType::DeleteAllDeadSessionsAndReply), "DeleteAllDeadSessionsAndReply");
    EXPECT_EQ(COMMAND_TYPE_NAMES.size(), 196u);
}

TEST(Permissions, NumbersAndPipes) {
    EXPECT_EQ(permissions_from_numbers({3, 99, 16}),
              (std::vector<PermissionType>{PermissionType::RunCommands, PermissionType::ReadSessionEnvironmentVariables}));
    EXPECT_EQ(to_string(PermissionType::FullHdAccess), "FullHdAccess");
    auto pipe = PipeMessage::make(PipeSource{PipeSource::Keybind{}}, "n", std::nullopt, std::nullopt, false);
    EXPECT_TRUE(pipe.args.empty());
    EXPECT_FALSE(pipe.routing);
    PaneRenderReport report;
    PaneContents first{{}, {}, {"one"}, {}};
    PaneContents second{{}, {}, {"two"}, {}};
    report.add_pane_contents({1}, PaneId::terminal(1), first);
    report.add_pane_contents({1, 2}, PaneId::terminal(1), second);
    EXPECT_EQ(report.all_pane_contents.at(1).at(PaneId::terminal(1)), second);
    EXPECT_EQ(report.all_pane_contents.at(2).size(), 1u);
    report.add_pane_contents({}, PaneId::terminal(5), first);
    EXPECT_EQ(report.all_pane_contents.size(), 2u);
}

TEST(ModeInfo, UpdateKeybindsReplacesOnlyTheList) {
    ModeInfo info;
    info.mode = InputMode::Pane;
    info.session_name = "s";
    Keybinds k;
    k.get_input_mode_mut(InputMode::Normal)[*KeyWithModifier::from_str("a")] = {};
    info.update_keybinds(k);
    ASSERT_EQ(info.keybinds.size(), 1u);
    info.update_keybinds(Keybinds{});
    EXPECT_TRUE(info.keybinds.empty());
    EXPECT_EQ(info.mode, InputMode::Pane);
    EXPECT_EQ(info.session_name, "s");
}

TEST(KillAcknowledgement, OnlyNormalExit) {
    EXPECT_TRUE(validate_kill_session_ack(ServerToClientMsg{ServerToClientMsg::Exit{ExitReason{ExitReason::Normal{}}}}).ok());
    auto detached =
        validate_kill_session_ack(ServerToClientMsg{ServerToClientMsg::Exit{ExitReason{ExitReason::NormalDetached{}}}});
    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error().display(), "unexpected kill-session acknowledgement: Exit { exit_reason: NormalDetached }");
    EXPECT_EQ(validate_kill_session_ack(ServerToClientMsg{ServerToClientMsg::Connected{}}).error().display(),
              "unexpected kill-session acknowledgement: Connected");
}

RunPlugin run_plugin(const char* location, std::map<std::string, std::string> configuration = {},
                     std::optional<std::filesystem::path> cwd = std::nullopt, bool allow_exec = false) {
    return RunPlugin{allow_exec, RunPluginLocation::parse(location, std::nullopt).value(),
                     PluginUserConfiguration{std::move(configuration)}, std::move(cwd)};
}

TEST(PluginConfig, FromRunPlugin) {
    auto builtin = PluginConfig::from_run_plugin(run_plugin("korrin:tab-bar", {{"a", "b"}}, "/x", true));
    ASSERT_TRUE(builtin);
    EXPECT_EQ(builtin->path, std::filesystem::path("tab-bar"));
    EXPECT_EQ(builtin->location.display(), "hy-loom:tab-bar");
    EXPECT_TRUE(builtin->allow_exec_host_cmd);
    EXPECT_EQ(builtin->configuration.inner, (std::map<std::string, std::string>{{"a", "b"}}));
    EXPECT_EQ(builtin->initial_cwd, std::filesystem::path("/x"));
    EXPECT_FALSE(PluginConfig::from_run_plugin(run_plugin("hy-loom:strider")));
    EXPECT_FALSE(PluginConfig::from_run_plugin(run_plugin("hy-loom:Tab-Bar")));
    auto remote = PluginConfig::from_run_plugin(run_plugin("https://a/b.wasm"));
    EXPECT_TRUE(remote->path.empty());
    auto file = PluginConfig::from_run_plugin(run_plugin("file:/p/x.wasm"));
    EXPECT_EQ(file->path, std::filesystem::path("/p/x.wasm"));
}

TEST(ConfigErrorReport, LabelsHelpAndDisplay) {
    KdlError e;
    e.error_message = "bad";
    e.offset = 3;
    EXPECT_FALSE(e.has_label());
    EXPECT_EQ(e.help(), std::string("For more information, please see our configuration guide: ") + CONFIG_GUIDE_URL);
    auto layout = ConfigError::new_layout_kdl_error("x", 0, 1);
    EXPECT_EQ(*layout.help(), std::string("For more information, please see our layout guide: ") + LAYOUT_GUIDE_URL);
    EXPECT_EQ(layout.message(), "KdlDeserialization error: Failed to parse hy-loom configuration");
    EXPECT_EQ(ConfigError(ConversionError{"Foo"}).message(), "Foo");
    EXPECT_EQ(ConfigError(IoPathError{"No such file", "/x"}).message(), "IoError: No such file, File: /x");
    auto located = ConfigError::new_kdl_error("Not a string", 12, 3);
    std::string report = render_config_error(std::move(located).with_source("config.kdl", "keybinds {\n    bind 1 2\n}\n"));
    EXPECT_NE(report.find("config.kdl:2:2"), std::string::npos) << report;
    EXPECT_NE(report.find("Not a string"), std::string::npos);
}

}  // namespace
}  // namespace korrin
