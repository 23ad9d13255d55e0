#include <gtest/gtest.h>

#include <cstdlib>

#include "input/action_cli.hpp"
#include "test_env.hpp"

namespace korrin {

inline void PrintTo(const Action& a, std::ostream* os) { *os << a.debug(); }

namespace {

Result<std::vector<Action>, std::string> convert(CliActionVariant v) {
    return actions_from_cli(CliAction{std::move(v)}, {});
}

struct CliCase {
    const char* what;
    CliActionVariant input;
    std::vector<Action> expected;
    const char* error;
};

const char* const MALFORMED_X =
    "Malformed pane id: plugin_x, expecting either a bare integer (eg. 1), a terminal pane id (eg. terminal_1) or a "
    "plugin pane id (eg. plugin_1)";

TEST(ActionsFromCli, ConvertsSubcommands) {
    cli::DumpScreen typed_partial;
    typed_partial.expected_tab_id = 4;
    cli::DumpScreen plain;
    plain.path = "rel/out.txt";
    plain.full = true;
    act::DumpScreen plain_dump;
    plain_dump.file_path = "rel/out.txt";
    plain_dump.include_scrollback = true;
    cli::CloseTab gc_only;
    gc_only.tab_id = 1;
    gc_only.gc_if_quiescent = true;
    cli::CloseTab name_only;
    name_only.expected_name = "n";
    cli::CloseTab full_gc{9, "n", "s", "i", true};
    const char* close_tab_error =
        "--gc-if-quiescent requires --tab-id and the complete --expected-name, --expected-session-incarnation and "
        "--expected-tab-instance-id identity; the identity flags require each other";
    cli::OverrideLayout status;
    status.template_status = true;
    status.template_adoption_id = "1";
    cli::OverrideLayout id_only;
    id_only.template_adoption_id = "1";
    cli::OverrideLayout active_adoption{"l.kdl", std::nullopt, std::nullopt, false, false, true, "1", "g", false};

    const CliCase cases[] = {
        {"write-chars", cli::WriteChars{"hello", std::nullopt}, {act::WriteChars{"hello"}}, nullptr},
        {"write-chars to pane", cli::WriteChars{"hello", "3"}, {act::WriteCharsToPaneId{"hello", PaneId::terminal(3)}},
         nullptr},
        {"write-chars bad pane", cli::WriteChars{"hello", "plugin_x"}, {}, MALFORMED_X},
        {"rename-tab", cli::RenameTab{"x", std::nullopt}, {act::TabNameInput{{0}}, act::TabNameInput{{'x'}}}, nullptr},
        {"rename-tab by id", cli::RenameTab{"x", 5}, {act::RenameTabById{5, "x"}}, nullptr},
        {"rename-pane", cli::RenamePane{"x", std::nullopt}, {act::RenamePaneByPaneId{std::nullopt, {'x'}}}, nullptr},
        {"close-tab gc without identity", gc_only, {}, close_tab_error},
        {"close-tab name only", name_only, {}, close_tab_error},
        {"close-tab full", full_gc, {act::CloseTabByIdIfNameIfQuiescent{9, "n", "s", "i"}}, nullptr},
        {"close-tab plain", cli::CloseTab{}, {act::CloseTab{}}, nullptr},
        {"dump-screen partial", typed_partial, {},
         "typed dump requires --path, --pane-id, --expected-tab-id, --expected-tab-name, "
         "--expected-session-incarnation and --expected-tab-instance-id together"},
        {"dump-screen plain", plain, {plain_dump}, nullptr},
        {"stack-panes", cli::StackPanes{{"1", "x", "plugin_2", "y"}}, {},
         "Malformed pane ids: x, y, expecting a space separated list of either a bare integer (eg. 1), a terminal "
         "pane id (eg. terminal_1) or a plugin pane id (eg. plugin_1)"},
        {"stack-panes ok", cli::StackPanes{{"1", "plugin_2"}},
         {act::StackPanes{{PaneId::terminal(1), PaneId::plugin(2)}}}, nullptr},
        {"doctor-routes", cli::DoctorRoutes{}, {}, "doctor-routes is handled by the dedicated route telemetry client"},
        {"scroll-up by pane", cli::ScrollUp{"plugin_4"}, {act::ScrollUpByPaneId{PaneId::plugin(4)}}, nullptr},
        {"move-tab by id", cli::MoveTab{Direction::Left, 2}, {act::MoveTabByTabId{2, Direction::Left}}, nullptr},
        {"toggle-floating-panes", cli::ToggleFloatingPanes{}, {act::ToggleFloatingPanes{}}, nullptr},
        {"change coordinates, none", [] { cli::ChangeFloatingPaneCoordinates c; c.pane_id = "1"; return c; }(), {},
         "Failed to parse floating pane coordinates"},
        {"override-layout status", status, {act::OverrideLayout{{}, std::string("status"), false, false, false, std::nullopt}},
         nullptr},
        {"override-layout id only", id_only, {},
         "template adoption requires identity, expected generation, and session-wide override"},
        {"override-layout active adoption", active_adoption, {},
         "template adoption requires identity, expected generation, and session-wide override"},
        {"override-layout nothing", cli::OverrideLayout{}, {}, "Either layout or layout-string must be provided"},
    };
    for (const auto& c : cases) {
        auto r = convert(c.input);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error(), c.error) << c.what;
        } else {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
            EXPECT_EQ(*r, c.expected) << c.what;
        }
    }
}

TEST(ActionsFromCli, SendKeysExplainsBadKeys) {
    EXPECT_TRUE(convert(cli::SendKeys{}).value().empty());
    auto two = convert(cli::SendKeys{{"Ctrl a", "F1"}, std::nullopt});
    ASSERT_TRUE(two.ok()) << two.error();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_TRUE((*two)[0].get_if<act::Write>()->is_kitty_keyboard_protocol);
    EXPECT_EQ((*two)[1].get_if<act::Write>()->key_with_modifier, KeyWithModifier::from_str("F1").value());

    struct Hint {
        const char* key;
        const char* hint;
    };
    const Hint hints[] = {
        {"Ctrl-a", "  Hint: Use spaces instead of hyphens (e.g., \"Ctrl a\" not \"Ctrl-a\")"},
        {"Ctl a", "  Hint: Valid modifiers are: Ctrl, Alt, Shift, Super"},
        {"Ctrlx a", "  Hint: Did you mean \"Ctrl\" instead of \"Ctrlx\"?"},
        {"  ", "  Hint: Key string cannot be empty"},
    };
    for (const auto& h : hints) {
        auto r = convert(cli::SendKeys{{"a", h.key}, std::nullopt});
        ASSERT_FALSE(r.ok()) << h.key;
        EXPECT_TRUE(r.error().starts_with("Invalid key at position 2: \"" + std::string(h.key) + "\"\n  Error: "))
            << r.error();
        EXPECT_TRUE(r.error().ends_with(std::string("\n") + h.hint)) << r.error();
    }
}

TEST(ActionsFromCli, NewPaneAndEditResolveFolders) {
    const auto here = std::filesystem::current_path();
    auto bare = convert(cli::NewPane{});
    EXPECT_EQ((*bare)[0], Action(act::NewTiledPane{}));

    cli::NewPane in_sub;
    in_sub.cwd = "sub";
    const auto sub_result = convert(in_sub);
    const auto* shell = (*sub_result)[0].get_if<act::NewTiledPane>();
    ASSERT_TRUE(shell && shell->command);
    EXPECT_EQ(shell->command->cwd, PathValue(here / "sub"));
    EXPECT_TRUE(shell->command->use_terminal_title);
    EXPECT_TRUE(shell->command->command.empty());

    cli::NewPane top;
    top.command = {"top"};
    const auto top_result = convert(top);
    const auto* run = (*top_result)[0].get_if<act::NewTiledPane>();
    EXPECT_EQ(run->command->cwd, PathValue(here));
    EXPECT_TRUE(run->command->hold_on_close);

    cli::NewPane floating_stacked = top;
    floating_stacked.floating = true;
    floating_stacked.stacked = true;
    EXPECT_TRUE((*convert(floating_stacked))[0].is<act::NewFloatingPane>());

    cli::NewPane blocking = top;
    blocking.block_until_exit_failure = true;
    blocking.block_until_exit_success = true;
    EXPECT_EQ((*convert(blocking))[0].get_if<act::NewBlockingPane>()->unblock_condition,
              UnblockCondition::OnExitSuccess);
    cli::NewPane blocking_plugin;
    blocking_plugin.blocking = true;
    blocking_plugin.plugin = "p";
    EXPECT_EQ(convert(blocking_plugin).error(), "Blocking panes do not support plugin variants");

    cli::Edit relative;
    relative.file = "notes.txt";
    const auto relative_result = convert(relative);
    const auto* e = (*relative_result)[0].get_if<act::EditFile>();
    EXPECT_EQ(e->payload.path, PathValue(here / "notes.txt"));
    EXPECT_EQ(e->payload.cwd, PathValue(here));
    cli::Edit absolute;
    absolute.file = "/etc/hosts";
    absolute.cwd = "/tmp";
    const auto absolute_result = convert(absolute);
    const auto* abs = (*absolute_result)[0].get_if<act::EditFile>();
    EXPECT_EQ(abs->payload.path, PathValue("/etc/hosts"));
    EXPECT_EQ(abs->payload.cwd, PathValue("/tmp"));
}

TEST(ActionsFromCli, SetPaneColorFallsBackToEnvironment) {
    unsetenv("HY_LOOM_PANE_ID");
    unsetenv("KORRIN_PANE_ID");
    cli::SetPaneColor fg_only;
    fg_only.fg = "red";
    EXPECT_EQ(convert(fg_only).error(), "No --pane-id provided and neither HY_LOOM_PANE_ID nor KORRIN_PANE_ID is set");
    setenv("KORRIN_PANE_ID", "plugin_2", 1);
    EXPECT_EQ((*convert(fg_only))[0], Action(act::SetPaneColor{PaneId::plugin(2), "red", std::nullopt}));
    cli::SetPaneColor reset = fg_only;
    reset.reset = true;
    EXPECT_EQ((*convert(reset))[0], Action(act::SetPaneColor{PaneId::plugin(2), std::nullopt, std::nullopt}));
    unsetenv("KORRIN_PANE_ID");
}

TEST(ActionsFromCli, PipesGetFreshIdentities) {
    auto a = convert(cli::Pipe{});
    auto b = convert(cli::Pipe{});
    EXPECT_NE((*a)[0].get_if<act::CliPipe>()->pipe_id, (*b)[0].get_if<act::CliPipe>()->pipe_id);
    EXPECT_EQ((*a)[0].get_if<act::CliPipe>()->pipe_id.size(), 36u);
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Plugin texts are read in the caller's folder.
class CliPlugins : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        here_ = std::filesystem::current_path();
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    testing::TempDir dir_;
    std::filesystem::path old_;
    std::filesystem::path here_;
};

TEST_F(CliPlugins, LocationsAndAliases) {
    cli::NewPane located;
    located.plugin = "file:p.wasm";
    located.configuration = std::map<std::string, std::string>{{"k", "v"}};
    located.cwd = "sub";
    const auto tiled_actions = convert(located);
    ASSERT_TRUE(tiled_actions.ok()) << tiled_actions.error();
    const auto* tiled = tiled_actions->front().get_if<act::NewTiledPluginPane>();
    ASSERT_NE(tiled, nullptr);
    const auto& plugin = std::get<RunPlugin>(tiled->plugin.value);
    EXPECT_EQ(plugin.location, RunPluginLocation{RunPluginLocation::File{here_ / "sub" / "p.wasm"}});
    EXPECT_EQ(plugin.configuration.inner, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(plugin.initial_cwd, here_ / "sub");
    EXPECT_EQ(tiled->cwd, PathValue(here_ / "sub"));

    // A text that is no location names an alias that remembers the caller's
    // folder; without --cwd it has no folder of its own.
    cli::NewPane aliased;
    aliased.plugin = "filepicker";
    const auto alias_pane_actions = convert(aliased);
    ASSERT_TRUE(alias_pane_actions.ok()) << alias_pane_actions.error();
    const auto* alias_pane = alias_pane_actions->front().get_if<act::NewTiledPluginPane>();
    ASSERT_NE(alias_pane, nullptr);
    const auto& alias = std::get<PluginAlias>(alias_pane->plugin.value);
    EXPECT_EQ(alias.name, "filepicker");
    EXPECT_FALSE(alias.initial_cwd);
    ASSERT_TRUE(alias.configuration);
    EXPECT_EQ(alias.configuration->inner.at("caller_cwd"), here_.string());

    cli::NewTab tab;
    tab.initial_plugin = "filepicker";
    tab.cwd = "t";
    const auto new_tab_actions = convert(tab);
    ASSERT_TRUE(new_tab_actions.ok()) << new_tab_actions.error();
    const auto* new_tab = new_tab_actions->front().get_if<act::NewTab>();
    ASSERT_NE(new_tab, nullptr);
    ASSERT_TRUE(new_tab->initial_panes);
    const auto& first = std::get<RunPluginOrAlias>(new_tab->initial_panes->front().value);
    EXPECT_EQ(std::get<PluginAlias>(first.value).initial_cwd, here_ / "t");

    cli::LaunchPlugin launch;
    launch.url = "hy-loom:strider";
    launch.configuration = std::map<std::string, std::string>{{"cwd", "/x"}, {"a", "1"}};
    const auto launched_actions = convert(launch);
    ASSERT_TRUE(launched_actions.ok()) << launched_actions.error();
    const auto* launched = launched_actions->front().get_if<act::LaunchPlugin>();
    ASSERT_NE(launched, nullptr);
    EXPECT_EQ(launched->plugin.location_string(), "hy-loom:strider");
    // Keys the multiplexer reserves are not the plugin's configuration.
    EXPECT_EQ(launched->plugin.get_configuration(), (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(launched->cwd, PathValue(here_));
}

}  // namespace
}  // namespace korrin
