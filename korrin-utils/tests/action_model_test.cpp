#include <gtest/gtest.h>

#include <set>

#include "input/action.hpp"
#include "input/command.hpp"
#include "input/mouse.hpp"

namespace korrin {

inline void PrintTo(const Action& a, std::ostream* os) { *os << a.debug(); }

namespace {


TEST(ActionSet, HasEveryKindOnceWithItsOwnName) {
    const auto all = Action::one_of_each_kind();
    ASSERT_EQ(all.size(), 145u);
    std::set<std::string_view> names;
    for (const auto& a : all) {
        names.insert(a.name());
        EXPECT_TRUE(a.debug().starts_with(a.name())) << a.debug();
    }
    EXPECT_EQ(names.size(), 145u);
    EXPECT_EQ(all.front().name(), "Quit");
    EXPECT_EQ(all.back().name(), "PanelsSetScope");
    EXPECT_EQ(all[81].name(), "OverrideLayout");
    EXPECT_EQ(all[104].name(), "KeybindPipe");
}

TEST(ActionSet, EqualityIsDeepAndFieldByField) {
    const Action nested = act::SkipConfirm{Action(act::SkipConfirm{Action(act::Quit{})})};
    const Action nested_twin = act::SkipConfirm{Action(act::SkipConfirm{Action(act::Quit{})})};
    EXPECT_EQ(nested, nested_twin);
    EXPECT_NE(nested, Action(act::SkipConfirm{Action(act::Quit{})}));
    Action copy = nested;
    EXPECT_EQ(copy, nested);

    auto edit = [](const char* path) {
        act::EditFile e;
        e.payload.path = path;
        return Action(e);
    };
    EXPECT_EQ(edit("a//b/"), edit("a/b"));
    EXPECT_EQ(edit("a/./b"), edit("a/b"));
    EXPECT_NE(edit("a/b"), edit("a/c"));

    act::NewTiledPane tiled;
    act::NewTiledPane borderless_false = tiled;
    borderless_false.borderless = false;
    EXPECT_NE(Action(tiled), Action(borderless_false));
    EXPECT_NE(Action(act::Paste{"x", std::nullopt}), Action(act::Paste{"x", PaneId::terminal(1)}));

    act::CliPipe a, b;
    a.args = std::map<std::string, std::string>{{"x", "1"}, {"y", "2"}};
    std::map<std::string, std::string> reversed;
    reversed["y"] = "2";
    reversed["x"] = "1";
    b.args = reversed;
    EXPECT_EQ(Action(a), Action(b));
}

TEST(ActionSet, DebugText) {
    EXPECT_EQ(Action(act::GoToTab{3}).debug(), "GoToTab { index: 3 }");
    EXPECT_EQ(Action(act::Quit{}).debug(), "Quit");
    EXPECT_EQ(Action(act::Resize{Resize::Decrease, Direction::Left}).debug(),
              "Resize { resize: Decrease, direction: Some(Left) }");
    EXPECT_EQ(Action(act::SkipConfirm{Action(act::CloseFocus{})}).debug(), "SkipConfirm { action: CloseFocus }");
    EXPECT_EQ(debug({act::Quit{}, act::Write{std::nullopt, {27}, false}}),
              "[Quit, Write { key_with_modifier: None, bytes: [27], is_kitty_keyboard_protocol: false }]");
}

TEST(RunCommandPayload, DisplaysCommandAndArgumentsUnquoted) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string shown;
    };
    const Case cases[] = {
        {"ls", {"-l", "a b"}, "ls -l a b"},
        {"echo", {"", "x"}, "echo  x"},
        {std::string("a\xFF") + "b", {}, "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        RunCommand r;
        r.command = c.command;
        r.args = c.args;
        EXPECT_EQ(r.display(), c.shown);
    }
}

TEST(TerminalActionForNewPane, PicksCommandOrShell) {
    RunCommand shell;
    shell.command = "/bin/sh";
    shell.cwd = PathValue("/home");
    const TerminalAction default_shell{shell};

    EXPECT_FALSE(TerminalAction::for_new_pane(std::nullopt, std::nullopt));
    EXPECT_EQ(TerminalAction::for_new_pane(std::nullopt, default_shell), default_shell);

    RunCommand empty_in_tmp;
    empty_in_tmp.cwd = PathValue("/tmp");
    empty_in_tmp.args = {"ignored"};
    auto moved = TerminalAction::for_new_pane(empty_in_tmp, default_shell);
    ASSERT_TRUE(moved);
    RunCommand expected = shell;
    expected.cwd = PathValue("/tmp");
    EXPECT_EQ(*moved, TerminalAction{expected});

    EXPECT_EQ(TerminalAction::for_new_pane(RunCommand{}, default_shell), default_shell);
    EXPECT_EQ(TerminalAction::for_new_pane(empty_in_tmp, std::nullopt), TerminalAction{empty_in_tmp});

    RunCommand htop;
    htop.command = "htop";
    EXPECT_EQ(TerminalAction::for_new_pane(htop, default_shell), TerminalAction{htop});

    OpenFilePayload file_shell{"/f", std::nullopt, PathValue("/a"), std::nullopt};
    auto edited = TerminalAction::for_new_pane(empty_in_tmp, TerminalAction{file_shell});
    EXPECT_EQ(std::get<OpenFilePayload>(edited->value).cwd, PathValue("/tmp"));
}

TEST(OpenFilePayload, OriginIsPartOfEquality) {
    OpenFilePayload a{"/f", 3, std::nullopt, std::nullopt};
    auto with_x = a.with_originating_plugin({1, 2, {{"k", "x"}}});
    auto with_y = a.with_originating_plugin({1, 2, {{"k", "y"}}});
    EXPECT_NE(with_x, with_y);
    EXPECT_EQ(with_x.with_originating_plugin({1, 2, {{"k", "y"}}}), with_y);
}

TEST(PanelScopeKind, ReadsAnyAsciiCase) {
    EXPECT_EQ(*panel_scope_from_str("PROJECT"), PanelScopeKind::Project);
    EXPECT_EQ(*panel_scope_from_str("Project"), PanelScopeKind::Project);
    EXPECT_EQ(*panel_scope_from_str("global"), PanelScopeKind::Global);
    EXPECT_EQ(panel_scope_from_str(" global").error(), "Unknown panel scope: ' global'. Expected 'Global' or 'Project'");
    EXPECT_EQ(panel_scope_from_str("Foo").error(), "Unknown panel scope: 'foo'. Expected 'Global' or 'Project'");
    EXPECT_EQ(panel_scope_from_str("").error(), "Unknown panel scope: ''. Expected 'Global' or 'Project'");
}

struct NameCase {
    const char* name;
    const char* value;
    std::optional<Action> expected;
    const char* error;
};

TEST(ActionFromString, ReadsEachGrammar) {
    const NameCase cases[] = {
        {"Resize", "INCREASE LEFT", act::Resize{Resize::Increase, Direction::Left}, nullptr},
        {"Resize", "-", act::Resize{Resize::Decrease, std::nullopt}, nullptr},
        {"Resize", "left - right", act::Resize{Resize::Decrease, Direction::Right}, nullptr},
        {"Resize", "", act::Resize{Resize::Increase, std::nullopt}, nullptr},
        {"Resize", "   ", act::Resize{Resize::Increase, std::nullopt}, nullptr},
        {"Resize", "bigger left", std::nullopt, "failed to read either of resize type or direction from 'bigger'"},
        {"Resize", "IncreaseLeft", std::nullopt,
         "failed to read either of resize type or direction from 'increaseleft'"},
        {"Search", "UP", std::nullopt, "Invalid direction: 'UP'"},
        {"Search", "up", act::Search{SearchDirection::Up}, nullptr},
        {"Search", "Down", act::Search{SearchDirection::Down}, nullptr},
        {"MoveTab", "Up", std::nullopt, "Invalid horizontal direction: 'Up'"},
        {"MoveTab", "sideways", std::nullopt, "Invalid direction: 'sideways'"},
        {"MoveTab", "right", act::MoveTab{Direction::Right}, nullptr},
        {"NewPane", "Stacked", std::nullopt, "Invalid direction: 'Stacked'"},
        {"NewPane", "stacked", act::NewStackedPane{}, nullptr},
        {"NewPane", "", act::NewPane{}, nullptr},
        {"NewPane", "Down", act::NewPane{Direction::Down, std::nullopt, false}, nullptr},
        {"MoveFocus", "", std::nullopt, "Invalid direction: ''"},
        {"MoveFocusOrTab", "left", act::MoveFocusOrTab{Direction::Left}, nullptr},
        {"MovePane", "", act::MovePane{}, nullptr},
        {"MovePane", "up", act::MovePane{Direction::Up}, nullptr},
        {"SearchToggleOption", "WHOLEWORD", std::nullopt,
         "Failed to parse SearchOption. Unknown SearchOption: WHOLEWORD"},
        {"SearchToggleOption", "Wholeword", act::SearchToggleOption{SearchOption::WholeWord}, nullptr},
        {"SwitchToMode", "renamepane", act::SwitchToMode{InputMode::RenamePane}, nullptr},
        {"SwitchToMode", "nope", std::nullopt, "Unknown InputMode 'nope'"},
        {"PanelsSetScope", "GLOBAL", act::PanelsSetScope{PanelScopeKind::Global}, nullptr},
        {"PanelsSetScope", "Foo", std::nullopt, "Unknown panel scope: 'foo'. Expected 'Global' or 'Project'"},
        {"WriteChars", "hi there", act::WriteChars{"hi there"}, nullptr},
        {"RenameSession", "work", act::RenameSession{"work"}, nullptr},
        {"DumpLayout", "anything", act::DumpLayout{}, nullptr},
        {"MovePaneBackwards", "x", act::MovePaneBackwards{}, nullptr},
        {"CopyPaneScrollback", "", act::CopyPaneScrollback{}, nullptr},
        {"Quit", "", std::nullopt, "Unsupported action: Quit"},
        {"movefocus", "left", std::nullopt, "Unsupported action: movefocus"},
    };
    for (const auto& c : cases) {
        auto r = Action::new_from_string(c.name, c.value, 5, 7);
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << c.name << " " << c.value << ": " << r.error().message();
            EXPECT_EQ(*r, *c.expected) << r->debug();
        } else {
            ASSERT_FALSE(r.ok()) << c.name << " " << c.value;
            const KdlError* e = r.error().kdl_error();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->error_message, c.error);
            EXPECT_EQ(e->offset, 5u);
            EXPECT_EQ(e->len, 7u);
            EXPECT_FALSE(e->help_message);
        }
    }
    auto dump = Action::new_from_string("DumpScreen", "", 0, 0);
    ASSERT_TRUE(dump.ok());
    EXPECT_EQ(dump->get_if<act::DumpScreen>()->file_path, std::optional<std::string>(""));
}

TEST(ActionFromBytes, ReadsEachName) {
    EXPECT_EQ(*Action::new_from_bytes("GoToTab", {3, 7}, 0, 0), Action(act::GoToTab{3}));
    EXPECT_EQ(Action::new_from_bytes("GoToTab", {}, 0, 0).error().kdl_error()->error_message, "Missing tab index");
    EXPECT_EQ(*Action::new_from_bytes("Write", {27, 91}, 0, 0), Action(act::Write{std::nullopt, {27, 91}, false}));
    EXPECT_EQ(*Action::new_from_bytes("SearchInput", {65}, 0, 0), Action(act::SearchInput{{65}}));
    EXPECT_EQ(*Action::new_from_bytes("TabNameInput", {0}, 0, 0), Action(act::TabNameInput{{0}}));
    EXPECT_EQ(*Action::new_from_bytes("PaneNameInput", {}, 0, 0), Action(act::PaneNameInput{}));
    EXPECT_EQ(Action::new_from_bytes("Quit", {}, 0, 0).error().kdl_error()->error_message, "Failed to parse action");
}

}  // namespace
}  // namespace korrin
