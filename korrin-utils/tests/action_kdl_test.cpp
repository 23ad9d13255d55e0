#include <gtest/gtest.h>

#include <filesystem>

#include "input/action.hpp"
#include "input/options.hpp"
#include "kdl/reader.hpp"
#include "kdl/writer.hpp"
#include "log.hpp"

namespace korrin {

inline void PrintTo(const Action& a, std::ostream* os) { *os << a.debug(); }

namespace {

ConfigResult<Action> read_action(const std::string& text, const Options& options = {}) {
    auto doc = hy::kdl::read(text);
    EXPECT_TRUE(doc.ok()) << text;
    EXPECT_EQ(doc->nodes.size(), 1u);
    return Action::try_from(doc->nodes.front(), options);
}

std::string written(const Action& a) {
    auto node = a.to_kdl();
    if (!node) return "<none>";
    auto text = hy::kdl::write(*node);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

RunCommandAction command(const char* program, std::vector<std::string> args = {}) {
    RunCommandAction c;
    c.command = program;
    c.args = std::move(args);
    c.hold_on_close = true;
    return c;
}

struct ReadCase {
    std::string text;
    std::optional<Action> expected;
    const char* error;       // the message when it fails
    const char* error_span;  // the source text the error points at
};

TEST(ActionKdlReader, ReadsPlainNodes) {
    const ReadCase cases[] = {
        {"Quit", act::Quit{}, nullptr, nullptr},
        {"Quit { foo; }", act::Quit{}, nullptr, nullptr},
        {"Quit 1", std::nullopt, "Action 'Quit' takes no arguments or properties", "Quit 1"},
        {"Quit foo=1", std::nullopt, "Action 'Quit' takes no arguments or properties", "Quit foo=1"},
        {"BreakPane \"x\" 3", act::BreakPane{}, nullptr, nullptr},
        {"NextSwapLayout a=1", act::NextSwapLayout{}, nullptr, nullptr},
        {"quit", std::nullopt, "Unsupported action: quit", "quit"},
        {"Run2", std::nullopt, "Unsupported action: Run2", "Run2"},
        {"ResizeNew \"x\"", std::nullopt, "Unsupported action: ResizeNew", "ResizeNew \"x\""},
        {"Clear", act::ClearScreen{}, nullptr, nullptr},
        {"Write 27 91 65", act::Write{std::nullopt, {27, 91, 65}, false}, nullptr, nullptr},
        {"Write 300", act::Write{std::nullopt, {44}, false}, nullptr, nullptr},
        {"Write -1", act::Write{std::nullopt, {255}, false}, nullptr, nullptr},
        {"Write 0x1b", act::Write{std::nullopt, {27}, false}, nullptr, nullptr},
        {"Write 10 x=13", act::Write{std::nullopt, {10, 13}, false}, nullptr, nullptr},
        {"Write", act::Write{}, nullptr, nullptr},
        {"Write 1 \"a\"", std::nullopt, "Arguments for 'Write' must be integers", "\"a\""},
        {"Write 1.5", std::nullopt, "Arguments for 'Write' must be integers", "1.5"},
        {"GoToTab 3", act::GoToTab{3}, nullptr, nullptr},
        {"GoToTab 258", act::GoToTab{2}, nullptr, nullptr},
        {"GoToTab", std::nullopt, "Missing tab index", "GoToTab"},
        {"PaneNameInput 0", act::PaneNameInput{{0}}, nullptr, nullptr},
        {"Resize \"Increase Left\"", act::Resize{Resize::Increase, Direction::Left}, nullptr, nullptr},
        {"Resize \"Increase\" \"Left\"", std::nullopt,
         "failed to read either of resize type or direction from 'increaseleft'", "Resize \"Increase\" \"Left\""},
        {"SwitchToMode 1", std::nullopt, "All entries for action 'SwitchToMode' must be strings", "1"},
        {"SwitchToMode \"locked\"", act::SwitchToMode{InputMode::Locked}, nullptr, nullptr},
        {"NewPane", act::NewPane{}, nullptr, nullptr},
        {"NewPane \"stacked\"", act::NewStackedPane{}, nullptr, nullptr},
        {"ShowFloatingPanes 3", act::ShowFloatingPanes{3}, nullptr, nullptr},
        {"ShowFloatingPanes \"3\"", act::ShowFloatingPanes{}, nullptr, nullptr},
        {"HideFloatingPanes", act::HideFloatingPanes{}, nullptr, nullptr},
        {"EditScrollback ansi=true", act::EditScrollback{true}, nullptr, nullptr},
        {"EditScrollback { ansi true; }", act::EditScrollback{true}, nullptr, nullptr},
        {"EditScrollback { ansi \"yes\"; }", act::EditScrollback{false}, nullptr, nullptr},
        {"SwitchSession \"work\"", std::nullopt, "SwitchSession action requires a 'name' property",
         "SwitchSession \"work\""},
        {"PanelsSetScope \"project\"", act::PanelsSetScope{PanelScopeKind::Project}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto r = read_action(c.text);
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message();
            EXPECT_EQ(*r, *c.expected) << c.text << " gave " << r->debug();
        } else {
            ASSERT_FALSE(r.ok()) << c.text << " gave " << r->debug();
            const KdlError* e = r.error().kdl_error();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->error_message, c.error) << c.text;
            ASSERT_TRUE(e->offset && e->len);
            EXPECT_EQ(c.text.substr(*e->offset, *e->len), c.error_span) << c.text;
        }
    }
}

TEST(ActionKdlReader, SwitchSessionReadsPropertiesThenChildren) {
    act::SwitchSession expected;
    expected.name = "work";
    EXPECT_EQ(*read_action("SwitchSession name=\"work\""), Action(expected));
    EXPECT_EQ(*read_action("SwitchSession { name \"work\"; }"), Action(expected));

    expected.name = "w";
    expected.pane_id = std::pair{7u, false};
    EXPECT_EQ(*read_action("SwitchSession name=\"w\" pane_id=7"), Action(expected));
    expected.pane_id = std::pair{7u, true};
    EXPECT_EQ(*read_action("SwitchSession name=\"w\" pane_id=7 is_plugin=true"), Action(expected));
    expected.pane_id.reset();
    EXPECT_EQ(*read_action("SwitchSession name=\"w\" is_plugin=true"), Action(expected));

    auto full = read_action("SwitchSession name=\"w\" tab_position=2 cwd=\"/tmp\" layout=\"https://x/l.kdl\"");
    ASSERT_TRUE(full.ok());
    const auto* s = full->get_if<act::SwitchSession>();
    EXPECT_EQ(s->tab_position, 2u);
    EXPECT_EQ(s->cwd, PathValue("/tmp"));
    ASSERT_TRUE(s->layout);
    EXPECT_EQ(s->layout, LayoutInfo{LayoutInfo::Url{"https://x/l.kdl"}});
}

TEST(ActionKdlReader, RunPicksTheNewPaneKind) {
    EXPECT_EQ(*read_action("Run \"htop\""), Action(act::NewTiledPane{std::nullopt, command("htop"), std::nullopt,
                                                                      false, std::nullopt, std::nullopt}));
    auto none = read_action("Run");
    EXPECT_EQ(none.error().kdl_error()->error_message, "No command found in Run action");
    auto bad = read_action("Run \"ls\" 3");
    EXPECT_EQ(bad.error().kdl_error()->error_message, "Argument must be a string");
    EXPECT_EQ(*bad.error().kdl_error()->offset, 9u);

    auto floating = read_action("Run \"htop\" { floating true; in_place true; }");
    EXPECT_TRUE(floating->is<act::NewFloatingPane>());
    auto closing = read_action("Run \"htop\" { close_on_exit true; }");
    EXPECT_FALSE(closing->get_if<act::NewTiledPane>()->command->hold_on_close);

    auto with_prop = read_action("Run \"htop\" cwd=\"/tmp\"");
    const auto& cmd = *with_prop->get_if<act::NewTiledPane>()->command;
    EXPECT_EQ(cmd.args, std::vector<std::string>{"/tmp"});
    EXPECT_FALSE(cmd.cwd);

    auto coords = read_action("Run \"top\" { floating true; x \"10%\"; width \"50%\"; y 10; }");
    const auto& c = *coords->get_if<act::NewFloatingPane>()->coordinates;
    EXPECT_EQ(c.x, PercentOrFixed::Percent(10));
    EXPECT_EQ(c.width, PercentOrFixed::Percent(50));
    EXPECT_FALSE(c.y);

    auto sideways = read_action("Run \"top\" { direction \"Sideways\"; }");
    ASSERT_TRUE(sideways.ok());
    EXPECT_FALSE(sideways->get_if<act::NewTiledPane>()->direction);

    auto stacked = read_action("Run \"top\" { stacked true; name \"t\"; }");
    EXPECT_EQ(stacked->get_if<act::NewStackedPane>()->pane_name, std::optional<std::string>("t"));
    auto in_place = read_action("Run \"top\" { in_place true; close_replaced_pane true; }");
    EXPECT_TRUE(in_place->get_if<act::NewInPlacePane>()->close_replaced_pane);
}

TEST(ActionKdlReader, MessagePluginForms) {
    auto named = read_action("MessagePlugin \"my-plugin\" { name \"go\"; payload \"up\"; }");
    ASSERT_TRUE(named.ok());
    const auto& p = *named->get_if<act::KeybindPipe>();
    EXPECT_EQ(p.plugin, std::optional<std::string>("my-plugin"));
    EXPECT_EQ(p.name, std::optional<std::string>("go"));
    EXPECT_EQ(p.payload, std::optional<std::string>("up"));
    EXPECT_EQ(p.floating, std::optional<bool>(false));
    EXPECT_FALSE(p.in_place);
    EXPECT_FALSE(p.configuration);

    auto a = read_action("MessagePlugin { payload \"x\"; }");
    auto b = read_action("MessagePlugin { payload \"x\"; }");
    const auto& name_a = *a->get_if<act::KeybindPipe>()->name;
    EXPECT_EQ(name_a.size(), 36u);
    EXPECT_EQ(name_a[14], '4');
    EXPECT_NE(name_a, *b->get_if<act::KeybindPipe>()->name);
    EXPECT_FALSE(a->get_if<act::KeybindPipe>()->plugin);

    auto configured = read_action("MessagePlugin \"p\" cwd=\"/w\" { key \"v\"; skip_cache true; }");
    EXPECT_EQ(configured->get_if<act::KeybindPipe>()->configuration,
              (std::optional<std::map<std::string, std::string>>{{{"key", "v"}}}));
    EXPECT_EQ(configured->get_if<act::KeybindPipe>()->cwd, PathValue("/w"));

    auto by_id = read_action("MessagePluginId 42 { name \"n\"; }");
    EXPECT_EQ(by_id->get_if<act::KeybindPipe>()->plugin_id, 42u);
    EXPECT_FALSE(by_id->get_if<act::KeybindPipe>()->plugin);
    EXPECT_EQ(read_action("MessagePluginId \"42\"").error().kdl_error()->error_message, "Argument must be a digit");
}

TEST(ActionKdlReader, PluginLaunchForms) {
    EXPECT_EQ(read_action("LaunchOrFocusPlugin").error().kdl_error()->error_message,
              "No plugin found to launch in LaunchOrFocusPlugin");
    EXPECT_EQ(read_action("LaunchPlugin").error().kdl_error()->error_message,
              "No plugin found to launch in LaunchPlugin");

    // Texts that are no plugin location name aliases.
    auto before = read_action("LaunchOrFocusPlugin cwd=\"/p\" \"my-plugin\"");
    const auto& before_plugin = before->get_if<act::LaunchOrFocusPlugin>()->plugin;
    ASSERT_TRUE(before_plugin.is_alias());
    EXPECT_EQ(before_plugin.location_string(), "/p");
    EXPECT_EQ(std::get<PluginAlias>(before_plugin.value).initial_cwd, std::filesystem::path("/p"));
    auto after = read_action("LaunchOrFocusPlugin \"my-plugin\" cwd=\"/p\"");
    EXPECT_EQ(after->get_if<act::LaunchOrFocusPlugin>()->plugin.location_string(), "my-plugin");
    auto plain = read_action("LaunchOrFocusPlugin \"other:x\" { floating true; move_to_focused_tab true; a \"b\"; }");
    const auto& l = *plain->get_if<act::LaunchOrFocusPlugin>();
    EXPECT_TRUE(l.should_float);
    EXPECT_TRUE(l.move_to_focused_tab);
    const auto& alias = std::get<PluginAlias>(l.plugin.value);
    EXPECT_FALSE(alias.initial_cwd);
    EXPECT_EQ(alias.configuration, (PluginUserConfiguration{{{"a", "b"}}}));

    auto located = read_action("LaunchOrFocusPlugin \"hy-loom:strider\" { cwd \"/w\"; }");
    EXPECT_EQ(located->get_if<act::LaunchOrFocusPlugin>()->plugin.get_initial_cwd(), std::filesystem::path("/w"));

    auto launch = read_action("LaunchPlugin \"p\" { cwd \"/x\"; skip_plugin_cache true; }");
    EXPECT_FALSE(std::get<PluginAlias>(launch->get_if<act::LaunchPlugin>()->plugin.value).initial_cwd);
    EXPECT_FALSE(launch->get_if<act::LaunchPlugin>()->cwd);
    EXPECT_TRUE(launch->get_if<act::LaunchPlugin>()->skip_cache);
}

TEST(ActionKdlReader, LayoutNodesWithoutBlocks) {
    act::NewTab tab;
    tab.should_change_focus_to_new_tab = true;
    EXPECT_EQ(*read_action("NewTab"), Action(tab));
    EXPECT_EQ(*read_action("OverrideLayout"), Action(act::OverrideLayout{}));
}

struct WriteCase {
    Action action;
    const char* text;
};

TEST(ActionKdlWriter, WritesEachForm) {
    act::DumpScreen dump;
    dump.ansi = true;
    dump.include_scrollback = true;
    act::DumpScreen dump_path = dump;
    dump_path.file_path = "/tmp/d";

    auto htop = command("htop", {"-d", "5"});
    htop.cwd = PathValue("/tmp");
    FloatingPaneCoordinates coords;
    coords.x = PercentOrFixed::Percent(10);
    coords.width = PercentOrFixed::Percent(50);
    coords.height = PercentOrFixed::Fixed(7);
    RunCommandAction loose = command("ls");
    loose.hold_on_close = false;

    act::NewTab named_tab;
    named_tab.tab_name = "dev";
    act::NewTab unnamed_unfocused;
    act::SwitchSession session;
    session.name = "work";
    session.pane_id = std::pair{4u, true};

    act::KeybindPipe pipe;
    pipe.plugin = "p";
    pipe.floating = false;
    pipe.configuration = std::map<std::string, std::string>{{"z", "1"}, {"a", "2"}, {"floating", "x"}};

    RunPluginOrAlias plugin{RunPlugin{false, RunPluginLocation{RunPluginLocation::File{"/p.wasm"}},
                                      PluginUserConfiguration{{{"b", "2"}, {"a", "1"}}}, std::nullopt}};

    const WriteCase cases[] = {
        {act::Write{std::nullopt, {27, 91}, true}, "Write 27 91"},
        {act::Write{}, "Write"},
        {act::Resize{Resize::Increase, std::nullopt}, "Resize \"Increase\""},
        {act::Resize{Resize::Decrease, Direction::Left}, "Resize \"Decrease left\""},
        {act::SwitchToMode{InputMode::RenamePane}, "SwitchToMode \"renamepane\""},
        {act::SwitchToMode{InputMode::EnterSearch}, "SwitchToMode \"entersearch\""},
        {act::MovePane{}, "MovePane"},
        {act::NewPane{}, "NewPane"},
        {act::NewPane{Direction::Down, "ignored", true}, "NewPane \"down\""},
        {dump, "<none>"},
        {dump_path, "DumpScreen \"/tmp/d\""},
        {act::EditScrollback{false}, "EditScrollback"},
        {act::EditScrollback{true}, "EditScrollback {\n    ansi true\n}"},
        {act::NewFloatingPane{htop, "top", coords, false, std::nullopt},
         "Run \"htop\" \"-d\" \"5\" {\n    floating true\n    cwd \"/tmp\"\n    x \"10%\"\n    width \"50%\"\n"
         "    height \"7\"\n    name \"top\"\n}"},
        {act::NewTiledPane{Direction::Up, loose, std::nullopt, false, true, std::nullopt},
         "Run \"ls\" {\n    close_on_exit true\n    direction \"up\"\n}"},
        {act::NewTiledPane{std::nullopt, htop, std::nullopt, true, std::nullopt, std::nullopt}, "<none>"},
        {act::NewInPlacePane{command("ls"), std::nullopt, false, PaneId::terminal(1), false, std::nullopt}, "<none>"},
        {act::NewStackedPane{}, "NewPane \"stacked\""},
        {act::NewStackedPane{std::nullopt, std::nullopt, true, std::nullopt}, "NewPane \"stacked\""},
        {named_tab, "NewTab {\n    should_change_focus_to_new_tab false\n    name \"dev\"\n}"},
        {unnamed_unfocused, "NewTab"},
        {act::ShowFloatingPanes{3}, "ShowFloatingPanes 3"},
        {act::HideFloatingPanes{}, "HideFloatingPanes"},
        {act::GoToTab{300}, "GoToTab 300"},
        {session, "SwitchSession name=\"work\" pane_id=4 is_plugin=true"},
        {act::LaunchOrFocusPlugin{}, "LaunchOrFocusPlugin \"file:\""},
        {act::LaunchPlugin{plugin, true, false, false, false, std::nullopt, std::nullopt},
         "LaunchPlugin \"file:/p.wasm\" {\n    floating true\n    a \"1\"\n    b \"2\"\n}"},
        {pipe, "MessagePlugin \"p\" {\n    floating false\n    a \"2\"\n    z \"1\"\n}"},
        {act::Search{SearchDirection::Up}, "Search \"up\""},
        {act::SearchToggleOption{SearchOption::CaseSensitivity}, "SearchToggleOption \"CaseSensitivity\""},
        {act::PanelsSetScope{PanelScopeKind::Global}, "PanelsSetScope \"Global\""},
        {act::ClearScreen{}, "Clear"},
        {act::Confirm{}, "Confirm"},
        {act::RenameSession{"work"}, "RenameSession \"work\""},
        {act::OverrideLayout{}, "OverrideLayout"},
        {act::BreakPaneLeft{}, "BreakPaneLeft"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.action), c.text) << c.action.debug();
}

TEST(ActionKdlWriter, PipeByIdIsSkippedWithAWarning) {
    std::vector<LogRecord> records;
    auto old = set_log_sink([&](const LogRecord& r) { records.push_back(r); });
    act::KeybindPipe by_id;
    by_id.plugin_id = 3;
    EXPECT_FALSE(Action(by_id).to_kdl());
    set_log_sink(old);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::Warn);
    EXPECT_EQ(records[0].target, "korrin_utils::kdl");
    EXPECT_EQ(records[0].message, "Not serializing temporary keybinding MessagePluginId");
}


// Every kind either has no written form or reads back as written, apart from
// the kinds whose reading adds what the writer leaves out.
TEST(ActionKdlRoundTrip, EveryWrittenKindReadsBack) {
    const auto all = Action::one_of_each_kind();
    std::size_t written_kinds = 0;
    for (const auto& a : all) {
        auto node = a.to_kdl();
        if (!node) continue;
        ++written_kinds;
        const auto n = a.name();
        // A pane without a command has no readable "Run" form; a pipe without
        // a name gets a fresh one; the plugin reference is resolved on reading.
        if (n == "NewFloatingPane" || n == "NewTiledPane" || n == "NewInPlacePane" || n == "KeybindPipe" ||
            n == "LaunchOrFocusPlugin" || n == "LaunchPlugin" || n == "NewTab") {
            continue;
        }
        auto back = read_action(hy::kdl::write(*node));
        ASSERT_TRUE(back.ok()) << a.debug() << ": " << back.error().message();
        EXPECT_EQ(*back, a) << a.debug() << " came back as " << back->debug();
    }
    // 73 kinds have a written form; a DumpScreen without a file path has none.
    EXPECT_EQ(written_kinds, 73u);
}

TEST(ActionKdlRoundTrip, RichValuesReadBack) {
    auto htop = command("htop", {"-d", "5"});
    htop.cwd = PathValue("/tmp");
    htop.hold_on_start = true;
    auto htop_left = htop;
    htop_left.direction = Direction::Left;
    FloatingPaneCoordinates coords;
    coords.x = PercentOrFixed::Percent(10);
    coords.y = PercentOrFixed::Fixed(4);
    act::SwitchSession session;
    session.name = "w";
    session.tab_position = 2;
    session.pane_id = std::pair{9u, false};
    session.cwd = PathValue("/srv");
    act::KeybindPipe pipe;
    pipe.name = "n";
    pipe.plugin = "p";
    pipe.payload = "data";
    pipe.floating = true;
    pipe.launch_new = true;
    pipe.pane_title = "t";
    pipe.cwd = PathValue("/c");
    pipe.configuration = std::map<std::string, std::string>{{"k", "v"}};
    RunPluginOrAlias plugin{RunPlugin{false, RunPluginLocation{RunPluginLocation::Korrin{"strider"}},
                                      PluginUserConfiguration{{{"a", "1"}}}, std::nullopt}};

    const Action actions[] = {
        act::NewFloatingPane{htop, "top", coords, false, std::nullopt},
        // The reader gives the command the pane's direction as well.
        act::NewTiledPane{Direction::Left, htop_left, "n", false, std::nullopt, std::nullopt},
        act::NewInPlacePane{htop, "n", false, std::nullopt, true, std::nullopt},
        act::NewStackedPane{htop, "s", false, std::nullopt},
        act::WriteChars{"a \"quoted\" text"},
        act::GoToTab{255},
        act::MoveTab{Direction::Left},
        act::TabNameInput{{0, 200}},
        session,
        pipe,
        act::LaunchOrFocusPlugin{plugin, true, true, true, true, true, std::nullopt},
    };
    for (const auto& a : actions) {
        auto node = a.to_kdl();
        ASSERT_TRUE(node) << a.debug();
        auto back = read_action(hy::kdl::write(*node));
        ASSERT_TRUE(back.ok()) << a.debug() << ": " << back.error().message();
        EXPECT_EQ(*back, a) << hy::kdl::write(*node) << " came back as " << back->debug();
    }
}

}  // namespace
}  // namespace korrin
