// Actions through the wire: every kind comes back as it left, every refusal
// carries its text, and the fields that change on the way say how.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "contract/action_conversion.hpp"
#include "contract/codec.hpp"

namespace korrin::contract {
namespace {

Result<Action> through_the_wire(const Action& action) {
    const std::string body = encode(action_to_proto(action));
    auto decoded = decode<wire::Action>(body);
    if (!decoded) return Err(std::move(decoded).error());
    return action_from_proto(std::move(*decoded));
}

void expect_round_trip(const Action& action) {
    auto back = through_the_wire(action);
    ASSERT_TRUE(back.ok()) << action.debug() << ": " << back.error().display();
    EXPECT_EQ(*back, action) << action.debug() << "\n came back as " << back->debug();
}

std::string refusal(wire::Action msg) {
    auto got = action_from_proto(std::move(msg));
    if (got) return "accepted: " + got->debug();
    return got.error().display();
}

TEST(ContractActionConversion, EveryKindRoundTripsWithItsDefaults) {
    const auto kinds = Action::one_of_each_kind();
    ASSERT_EQ(kinds.size(), 145u);
    std::set<int> tags;
    for (const auto& action : kinds) {
        const auto msg = action_to_proto(action);
        EXPECT_NE(msg.action_type_case(), wire::Action::ACTION_TYPE_NOT_SET) << action.name();
        tags.insert(int(msg.action_type_case()));
        expect_round_trip(action);
    }
    EXPECT_EQ(tags.size(), kinds.size()) << "two kinds share a wire member";
}

TEST(ContractActionConversion, KindsWithValuesRoundTrip) {
    act::DumpScreen dump;
    dump.file_path = "";
    dump.include_scrollback = true;
    dump.pane_id = PaneId::plugin(4);
    dump.ansi = true;
    dump.expected_tab_id = 1ull << 40;
    dump.expected_tab_name = "t";
    dump.expected_session_incarnation = "";
    dump.expected_tab_instance_id = "i";
    act::CliPipe cli;
    cli.pipe_id = "p";
    cli.name = "n";
    cli.args = std::map<std::string, std::string>{{"b", ""}, {"a", "1"}};
    cli.configuration = std::map<std::string, std::string>{{"k", "v"}};
    cli.floating = false;
    cli.cwd = PathValue("/tmp/w");
    cli.pane_title = "title";
    act::KeybindPipe keybind;
    keybind.plugin_id = 0;
    keybind.in_place = true;
    keybind.launch_new = true;
    keybind.payload = "";
    act::Write write;
    write.key_with_modifier = KeyWithModifier(BareKey::character(U'é'), {});
    write.bytes = {0, 27, 255};
    write.is_kitty_keyboard_protocol = true;

    RunCommandAction command;
    command.command = PathValue("/bin/sh");
    command.args = {"-c", ""};
    command.cwd = PathValue("/tmp");
    command.direction = Direction::Down;
    command.hold_on_close = true;
    command.originating_plugin = decltype(command.originating_plugin)::value_type{3, 65535, {{"k", "v"}}};
    command.use_terminal_title = true;
    OpenFilePayload file;
    file.path = PathValue("/etc/hosts");
    file.line_number = 12;
    file.cwd = PathValue("/");
    FloatingPaneCoordinates coordinates;
    coordinates.x = PercentOrFixed::Percent(10);
    coordinates.height = PercentOrFixed::Fixed(5);
    coordinates.pinned = true;
    act::NewBlockingPane blocking;
    blocking.placement = NewPanePlacement{NewPanePlacement::Stacked{PaneId::plugin(2), true}};
    blocking.pane_name = "b";
    blocking.command = command;
    blocking.unblock_condition = decltype(blocking.unblock_condition)::value_type::OnAnyExit;
    blocking.near_current_pane = true;
    blocking.tab_id = 6;
    act::EditFile edit;
    edit.payload = file;
    edit.direction = Direction::Right;
    edit.floating = true;
    edit.close_replaced_pane = true;
    edit.coordinates = coordinates;
    edit.tab_id = 0;
    act::NewFloatingPane floating;
    floating.command = command;
    floating.coordinates = coordinates;
    floating.pane_name = "f";
    act::NewTiledPane tiled;
    tiled.direction = Direction::Up;
    tiled.borderless = false;
    tiled.near_current_pane = true;
    act::NewInPlacePane in_place;
    in_place.command = command;
    in_place.pane_id_to_replace = PaneId::terminal(4);
    in_place.close_replaced_pane = true;
    MouseEvent mouse;
    mouse.event_type = MouseEventType::Motion;
    mouse.left = true;
    mouse.ctrl = true;
    mouse.position = Position{-3, 1ull << 40};

    const std::vector<Action> actions = {
        blocking,
        edit,
        floating,
        tiled,
        in_place,
        act::NewStackedPane{command, "s", true, 1},
        act::Run{command, true},
        act::MouseEvent{mouse},
        act::ScrollUpAt{Position{-1, 7}},
        act::ScrollDownAt{Position{5, 0}},
        act::Resize{korrin::Resize::Decrease, Direction::Left},
        act::Resize{korrin::Resize::Increase, std::nullopt},
        act::ResizeByPaneId{PaneId::plugin(3), korrin::Resize::Decrease, Direction::Up},
        act::ChangeFloatingPaneCoordinates{PaneId::terminal(1), coordinates},
        act::Search{SearchDirection::Up},
        act::SearchToggleOption{SearchOption::Wrap},
        write,
        act::WriteChars{"héllo"},
        act::WriteToPaneId{{1, 2}, PaneId::plugin(9)},
        act::WriteCharsToPaneId{"x", PaneId::terminal(0)},
        act::Paste{"p", PaneId::terminal(3)},
        act::Paste{"p", std::nullopt},
        act::SwitchToMode{InputMode::Tmux},
        act::SwitchModeForAllClients{InputMode::Locked},
        act::MoveFocus{Direction::Down},
        act::MoveFocusOrTab{Direction::Left},
        act::MovePane{Direction::Up},
        act::MovePaneByPaneId{PaneId::plugin(1), Direction::Right},
        dump,
        act::EditScrollback{true},
        act::EditScrollbackByPaneId{PaneId::plugin(2), true},
        act::SetPaneBorderless{PaneId::terminal(8), true},
        act::SetPaneColor{PaneId::plugin(5), "#fff", std::nullopt},
        act::RenamePaneByPaneId{PaneId::terminal(1), {0xff, 'a'}},
        act::StackPanes{{PaneId::terminal(1), PaneId::plugin(1), PaneId::terminal(7)}},
        act::CloseTerminalPane{4294967295u},
        act::FocusPluginPaneWithId{3, true, false},
        act::RenameTerminalPane{2, {'a', 'b'}},
        act::NewPane{Direction::Left, "name", true},
        act::GoToTab{7},
        act::GoToTabName{"tab", true},
        act::MoveTab{Direction::Right},
        act::RenameTab{3, {'x'}},
        act::RenameTabById{1ull << 33, "n"},
        act::MoveTabByTabId{5, Direction::Up},
        act::CloseTabByIdIfName{9, "a", "b", "c"},
        act::CloseTabByIdIfNameIfQuiescent{9, "", "b", ""},
        act::ListPanes{true, false, true, false, true, false},
        act::ListTabs{false, true, false, true, false, true},
        act::CurrentTabInfo{true},
        act::PanelsSetScope{PanelScopeKind::Project},
        act::PanelsSetScope{PanelScopeKind::Global},
        act::RenameSession{"s"},
        cli,
        keybind,
        act::ShowFloatingPanes{4},
        act::GoToTabById{1ull << 50},
        act::ToggleFocusFullscreenByPaneId{PaneId::plugin(7)},
        act::SkipConfirm{Boxed<Action>(Action(act::SkipConfirm{Boxed<Action>(Action(act::GoToTab{2}))}))},
    };
    for (const auto& a : actions) expect_round_trip(a);
}

RunPluginOrAlias plugin_at(std::string url) {
    RunPlugin plugin;
    plugin.location = RunPluginLocation{RunPluginLocation::Remote{std::move(url)}};
    plugin.configuration = PluginUserConfiguration::make({{"theme", "dark"}});
    plugin.initial_cwd = std::filesystem::path("/srv");
    return RunPluginOrAlias{plugin};
}

TEST(ContractActionConversion, PluginAndLayoutKindsRoundTrip) {
    PluginAlias alias;
    alias.name = "filepicker";
    alias.configuration = PluginUserConfiguration::make({{"a", "b"}});
    const RunPluginOrAlias by_alias{alias};
    const RunPluginOrAlias built_in{RunPlugin{false, RunPluginLocation{RunPluginLocation::Korrin{"tab-bar"}}, {}, {}}};

    TiledPaneLayout pane;
    pane.name = "editor";
    pane.split_size = SplitSize::Percent(40);
    pane.focus = true;
    TiledPaneLayout root;
    root.children_split_direction = SplitDirection::Vertical;
    root.children = {pane, TiledPaneLayout{}};
    FloatingPaneLayout floater;
    floater.name = "float";
    floater.x = PercentOrFixed::Fixed(3);
    floater.logical_position = 2;
    SwapTiledLayout swap_tiled;
    swap_tiled.layouts[LayoutConstraint::MaxPanes(3)] = root;
    swap_tiled.name = "wide";
    SwapFloatingLayout swap_floating;
    swap_floating.layouts[LayoutConstraint::NoConstraint()] = {floater};

    RunCommandAction command;
    command.command = PathValue("htop");
    OpenFilePayload file;
    file.path = PathValue("/notes.md");
    file.line_number = 4;
    act::NewTab tab;
    tab.tiled_layout = root;
    tab.floating_layouts = {floater};
    tab.swap_tiled_layouts = std::vector<SwapTiledLayout>{swap_tiled};
    tab.swap_floating_layouts = std::vector<SwapFloatingLayout>{swap_floating};
    tab.tab_name = "work";
    tab.should_change_focus_to_new_tab = true;
    tab.cwd = PathValue("/home");
    tab.initial_panes = std::vector<CommandOrPlugin>{CommandOrPlugin{command}, CommandOrPlugin{by_alias},
                                                     CommandOrPlugin{file}};
    tab.first_pane_unblock_condition = UnblockCondition::OnExitFailure;
    tab.placement = TabPlacement::AfterBase;

    TabLayoutInfo info;
    info.tab_index = 2;
    info.tab_name = "two";
    info.tiled_layout = root;
    info.floating_layouts = {floater};
    info.swap_tiled_layouts = std::vector<SwapTiledLayout>{swap_tiled};
    act::OverrideLayout override_layout;
    override_layout.tabs = {info, TabLayoutInfo{}};
    override_layout.template_adoption = "{}";
    override_layout.retain_existing_plugin_panes = true;

    act::SwitchSession switch_session;
    switch_session.name = "other";
    switch_session.tab_position = 3;
    switch_session.pane_id = std::pair<std::uint32_t, bool>{4, true};
    switch_session.layout = LayoutInfo{LayoutInfo::BuiltIn{"compact"}};
    switch_session.cwd = PathValue("/w");

    act::LaunchOrFocusPlugin launch_or_focus;
    launch_or_focus.plugin = plugin_at("https://example.org/p.wasm");
    launch_or_focus.should_float = true;
    launch_or_focus.move_to_focused_tab = true;
    launch_or_focus.tab_id = 8;
    act::LaunchPlugin launch;
    launch.plugin = by_alias;
    launch.skip_cache = true;
    launch.cwd = PathValue("/x");
    act::NewFloatingPluginPane floating_plugin;
    floating_plugin.plugin = built_in;
    floating_plugin.pane_name = "p";
    floating_plugin.coordinates = FloatingPaneCoordinates{PercentOrFixed::Percent(50), {}, {}, {}, {}, true};
    act::NewInPlacePluginPane in_place_plugin;
    in_place_plugin.plugin = built_in;
    in_place_plugin.close_replaced_pane = true;
    in_place_plugin.tab_id = 1;
    act::NewTiledPluginPane tiled_plugin;
    tiled_plugin.plugin = plugin_at("file:/p.wasm");
    tiled_plugin.cwd = PathValue("/c");

    for (const Action& a : std::vector<Action>{tab, override_layout, switch_session, launch_or_focus, launch,
                                               floating_plugin, in_place_plugin, tiled_plugin,
                                               act::StartOrReloadPlugin{by_alias}}) {
        expect_round_trip(a);
    }
}

TEST(ContractActionConversion, PluginsNeverGainTheRightToRunHostCommands) {
    auto plugin = plugin_at("https://example.org/p.wasm");
    std::get<RunPlugin>(plugin.value).allow_exec_host_cmd = true;
    auto back = through_the_wire(act::StartOrReloadPlugin{plugin});
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_FALSE(std::get<RunPlugin>(back->get_if<act::StartOrReloadPlugin>()->plugin.value).allow_exec_host_cmd);
}

TEST(ContractActionConversion, WireMembersFollowTheirNames) {
    EXPECT_EQ(action_to_proto(act::ToggleFocusFullscreenByPaneId{PaneId::plugin(7)}).action_type_case(),
              wire::Action::kToggleFullscreenByPaneIdAction);
    EXPECT_EQ(action_to_proto(act::ToggleFocusFullscreenByPaneId{PaneId::plugin(7)})
                  .toggle_fullscreen_by_pane_id_action()
                  .pane_id()
                  .plugin(),
              7u);
    const auto skip = action_to_proto(act::SkipConfirm{Boxed<Action>(Action(act::Quit{}))});
    ASSERT_TRUE(skip.has_skip_confirm_action());
    EXPECT_TRUE(skip.skip_confirm_action().action().has_quit_action());
    const auto new_pane = action_to_proto(act::NewPane{});
    EXPECT_FALSE(new_pane.new_pane_action().near_current_pane());
    EXPECT_FALSE(new_pane.new_pane_action().has_direction());
}

TEST(ContractActionConversion, FieldsThatChangeOnTheWay) {
    // A new tab's empty lists come back as none, and only 2 places it after its base.
    act::NewTab empty_lists;
    empty_lists.swap_tiled_layouts = std::vector<SwapTiledLayout>{};
    empty_lists.initial_panes = std::vector<CommandOrPlugin>{};
    auto tab_back = through_the_wire(empty_lists);
    ASSERT_TRUE(tab_back.ok());
    EXPECT_FALSE(tab_back->get_if<act::NewTab>()->swap_tiled_layouts.has_value());
    EXPECT_FALSE(tab_back->get_if<act::NewTab>()->initial_panes.has_value());
    EXPECT_EQ(action_to_proto(act::NewTab{}).new_tab_action().placement(), 1);
    for (const auto& [placement, expected] :
         {std::pair{0, TabPlacement::Append}, {1, TabPlacement::Append}, {2, TabPlacement::AfterBase},
          {9, TabPlacement::Append}, {-1, TabPlacement::Append}}) {
        wire::Action msg;
        msg.mutable_new_tab_action()->set_placement(placement);
        auto got = action_from_proto(msg);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got->get_if<act::NewTab>()->placement, expected) << placement;
    }
    // An initial file's line number travels in 32 bits.
    OpenFilePayload far;
    far.path = PathValue("/f");
    far.line_number = (1ull << 32) + 9;
    act::NewTab with_file;
    with_file.initial_panes = std::vector<CommandOrPlugin>{CommandOrPlugin{far}};
    EXPECT_EQ(action_to_proto(with_file).new_tab_action().initial_panes(0).file_entry().line_number(), 9u);

    // A tab id travels in 32 bits.
    auto show = action_to_proto(act::ShowFloatingPanes{4294967297ull});
    EXPECT_EQ(show.show_floating_panes_action().tab_id(), 1u);
    // Standard output has a flag of its own; an empty file path is a path.
    auto to_stdout = action_to_proto(act::DumpScreen{});
    EXPECT_TRUE(to_stdout.dump_screen_action().dump_to_stdout());
    EXPECT_EQ(to_stdout.dump_screen_action().file_path(), "");
    wire::Action both;
    both.mutable_dump_screen_action()->set_dump_to_stdout(true);
    both.mutable_dump_screen_action()->set_file_path("/x");
    auto dump = action_from_proto(both);
    ASSERT_TRUE(dump.ok());
    EXPECT_FALSE(dump->get_if<act::DumpScreen>()->file_path.has_value());
    // An empty map comes back as none.
    act::CliPipe empty;
    empty.args = std::map<std::string, std::string>{};
    auto back = through_the_wire(empty);
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->get_if<act::CliPipe>()->args.has_value());
    // Entries come back ordered by key, a repeated key keeping its last value.
    wire::Action pipe;
    for (const auto& [k, v] : {std::pair{"z", "1"}, {"a", "2"}, {"z", "3"}}) {
        auto* e = pipe.mutable_cli_pipe_action()->add_args();
        e->set_key(k);
        e->set_value(v);
    }
    auto args = action_from_proto(pipe);
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(*args->get_if<act::CliPipe>()->args, (std::map<std::string, std::string>{{"a", "2"}, {"z", "3"}}));
    // Paths that are not UTF-8 travel with the replacement character.
    act::CliPipe bad_path;
    bad_path.cwd = PathValue(std::string("/tmp/\xff"));
    EXPECT_EQ(action_to_proto(bad_path).cli_pipe_action().cwd(), "/tmp/\xEF\xBF\xBD");
    // A lenient pane id without a member is no pane at all.
    wire::Action lenient;
    lenient.mutable_dump_screen_action()->mutable_pane_id();
    auto lenient_back = action_from_proto(lenient);
    ASSERT_TRUE(lenient_back.ok());
    EXPECT_FALSE(lenient_back->get_if<act::DumpScreen>()->pane_id.has_value());
    // A pane id's member says which kind of pane it is.
    wire::Action plugin;
    plugin.mutable_scroll_up_by_pane_id_action()->mutable_pane_id()->set_plugin(7);
    auto plugin_back = action_from_proto(plugin);
    ASSERT_TRUE(plugin_back.ok());
    EXPECT_EQ(plugin_back->get_if<act::ScrollUpByPaneId>()->pane_id, PaneId::plugin(7));
    // Optional tab ids keep their presence, zero included.
    wire::Action zero;
    zero.mutable_hide_floating_panes_action()->set_tab_id(0);
    auto zero_back = action_from_proto(zero);
    ASSERT_TRUE(zero_back.ok());
    EXPECT_EQ(zero_back->get_if<act::HideFloatingPanes>()->tab_id, std::optional<std::uint64_t>(0));
    // A stack of no panes is an empty stack.
    wire::Action stack;
    stack.mutable_stack_panes_action();
    auto stack_back = action_from_proto(stack);
    ASSERT_TRUE(stack_back.ok());
    EXPECT_TRUE(stack_back->get_if<act::StackPanes>()->pane_ids.empty());
}

struct Refusal {
    const char* name;
    wire::Action msg;
    std::string text;
};

std::vector<Refusal> refusals() {
    std::vector<Refusal> out;
    const auto add = [&](const char* name, auto fill, std::string text) {
        wire::Action msg;
        fill(msg);
        out.push_back({name, std::move(msg), std::move(text)});
    };
    add("no member", [](wire::Action&) {}, "Action missing action_type");
    add("direction 0", [](wire::Action& m) { m.mutable_move_focus_action()->set_direction(0); },
        "Invalid Direction: 0");
    add("direction 9 on a tab", [](wire::Action& m) { m.mutable_move_tab_action()->set_direction(9); },
        "Invalid Direction: 9");
    add("negative input mode", [](wire::Action& m) { m.mutable_switch_to_mode_action()->set_input_mode(-1); },
        "Invalid InputMode value: -1");
    add("input mode 15", [](wire::Action& m) { m.mutable_switch_mode_for_all_clients_action()->set_input_mode(15); },
        "Invalid InputMode value: 15");
    add("byte above 255", [](wire::Action& m) {
            m.mutable_write_action()->add_bytes(65);
            m.mutable_write_action()->add_bytes(321);
        },
        "Invalid byte value: 321");
    add("key 0", [](wire::Action& m) { m.mutable_write_action()->mutable_key_with_modifier(); },
        "Unspecified bare key");
    add("write to no pane", [](wire::Action& m) { m.mutable_write_to_pane_id_action()->add_bytes(1); },
        "WriteToPaneId missing pane_id");
    add("write to a bad byte before the pane", [](wire::Action& m) { m.mutable_write_to_pane_id_action()->add_bytes(256); },
        "Invalid byte value: 256");
    add("write chars to no pane", [](wire::Action& m) { m.mutable_write_chars_to_pane_id_action(); },
        "WriteCharsToPaneId missing pane_id");
    add("scroll an empty pane id",
        [](wire::Action& m) { m.mutable_scroll_up_by_pane_id_action()->mutable_pane_id(); },
        "PaneId missing pane_type");
    add("paste to an empty pane id", [](wire::Action& m) { m.mutable_paste_action()->mutable_pane_id(); },
        "PaneId missing pane_type");
    add("rename an empty pane id", [](wire::Action& m) { m.mutable_rename_pane_by_pane_id_action()->mutable_pane_id(); },
        "PaneId missing pane_type");
    add("fullscreen names the wire member", [](wire::Action& m) { m.mutable_toggle_fullscreen_by_pane_id_action(); },
        "ToggleFullscreenByPaneId missing pane_id");
    add("borderless", [](wire::Action& m) { m.mutable_toggle_pane_borderless_action(); },
        "TogglePaneBorderless missing pane_id");
    add("set borderless", [](wire::Action& m) { m.mutable_set_pane_borderless_action(); },
        "SetPaneBorderless missing pane_id");
    add("colour", [](wire::Action& m) { m.mutable_set_pane_color_action()->set_fg("red"); },
        "SetPaneColor missing pane_id");
    add("move by pane checks the direction first",
        [](wire::Action& m) { m.mutable_move_pane_by_pane_id_action()->set_direction(5); }, "Invalid Direction: 5");
    add("move by pane", [](wire::Action& m) { m.mutable_move_pane_by_pane_id_action(); },
        "MovePaneByPaneId missing pane_id");
    add("edit scrollback", [](wire::Action& m) { m.mutable_edit_scrollback_by_pane_id_action(); },
        "EditScrollbackByPaneId missing pane_id");
    add("stack with a hole",
        [](wire::Action& m) {
            auto* s = m.mutable_stack_panes_action();
            s->add_pane_ids()->set_terminal(1);
            s->add_pane_ids();
            s->add_pane_ids()->set_plugin(2);
        },
        "PaneId missing pane_type");
    add("skip nothing", [](wire::Action& m) { m.mutable_skip_confirm_action(); }, "SkipConfirm missing action");
    add("skip an empty action", [](wire::Action& m) { m.mutable_skip_confirm_action()->mutable_action(); },
        "Action missing action_type");
    add("rename tab with a bad byte", [](wire::Action& m) { m.mutable_rename_tab_action()->add_name(300); },
        "Invalid byte value: 300");
    add("search direction 0", [](wire::Action& m) { m.mutable_search_action(); }, "Invalid SearchDirection: 0");
    add("search option 4", [](wire::Action& m) { m.mutable_search_toggle_option_action()->set_option(4); },
        "Invalid SearchOption: 4");
    add("resize 0", [](wire::Action& m) { m.mutable_resize_action(); }, "Invalid ResizeType: 0");
    add("resize by pane without the resize",
        [](wire::Action& m) { m.mutable_resize_by_pane_id_action(); }, "ResizeByPaneId missing resize_action");
    add("resize by pane checks the resize before the pane",
        [](wire::Action& m) { m.mutable_resize_by_pane_id_action()->mutable_resize_action(); },
        "Invalid ResizeType: 0");
    add("resize by pane without the pane",
        [](wire::Action& m) { m.mutable_resize_by_pane_id_action()->mutable_resize_action()->set_resize(1); },
        "ResizeByPaneId missing pane_id");
    add("scroll up at nowhere", [](wire::Action& m) { m.mutable_scroll_up_at_action(); },
        "ScrollUpAt missing position");
    add("scroll down at nowhere", [](wire::Action& m) { m.mutable_scroll_down_at_action(); },
        "ScrollDownAt missing position");
    add("mouse without event", [](wire::Action& m) { m.mutable_mouse_event_action(); }, "MouseEvent missing event");
    add("mouse event type first", [](wire::Action& m) { m.mutable_mouse_event_action()->mutable_event(); },
        "Invalid MouseEventType: 0");
    add("mouse without position",
        [](wire::Action& m) { m.mutable_mouse_event_action()->mutable_event()->set_event_type(1); },
        "MouseEvent missing position");
    add("edit nothing", [](wire::Action& m) { m.mutable_edit_file_action(); }, "EditFile missing payload");
    add("run nothing", [](wire::Action& m) { m.mutable_run_action(); }, "Run missing command");
    add("run towards 5",
        [](wire::Action& m) { m.mutable_run_action()->mutable_command()->set_direction(5); }, "Invalid Direction: 5");
    add("command from client 65537",
        [](wire::Action& m) {
            m.mutable_new_floating_pane_action()->mutable_command()->mutable_originating_plugin()->set_client_id(65537);
        },
        "Invalid client id: 65537");
    add("file from client 70000",
        [](wire::Action& m) {
            m.mutable_edit_file_action()->mutable_payload()->mutable_originating_plugin()->set_client_id(70000);
        },
        "Invalid client id: 70000");
    add("blocking pane without placement", [](wire::Action& m) { m.mutable_new_blocking_pane_action(); },
        "NewBlockingPane missing placement");
    add("blocking pane with an empty placement",
        [](wire::Action& m) { m.mutable_new_blocking_pane_action()->mutable_placement(); },
        "NewPanePlacement missing placement_type");
    add("blocking pane unblock 4",
        [](wire::Action& m) {
            m.mutable_new_blocking_pane_action()->mutable_placement()->set_no_preference_flag(true);
            m.mutable_new_blocking_pane_action()->set_unblock_condition(4);
        },
        "Invalid UnblockCondition: 4");
    add("coordinates for no pane", [](wire::Action& m) { m.mutable_change_floating_pane_coordinates_action(); },
        "ChangeFloatingPaneCoordinates missing pane_id");
    add("no coordinates",
        [](wire::Action& m) {
            m.mutable_change_floating_pane_coordinates_action()->mutable_pane_id()->set_terminal(1);
        },
        "ChangeFloatingPaneCoordinates missing coordinates");
    add("a coordinate without a kind",
        [](wire::Action& m) { m.mutable_new_floating_pane_action()->mutable_coordinates()->mutable_y(); },
        "FloatingCoordinate missing coordinate_type");
    for (const char* member : {"LaunchOrFocusPlugin", "LaunchPlugin", "NewTiledPluginPane", "NewFloatingPluginPane",
                               "NewInPlacePluginPane", "StartOrReloadPlugin"}) {
        wire::Action msg;
        for (int i = 0; i < wire::Action::descriptor()->field_count(); ++i) {
            const auto* f = wire::Action::descriptor()->field(i);
            if (f->message_type()->name() == std::string(member) + "Action") {
                msg.GetReflection()->MutableMessage(&msg, f);
            }
        }
        out.push_back({member, std::move(msg), std::string(member) + " missing plugin"});
    }
    add("plugin without a kind", [](wire::Action& m) { m.mutable_launch_plugin_action()->mutable_plugin(); },
        "RunPluginOrAlias missing plugin_type");
    add("initial pane without a kind", [](wire::Action& m) { m.mutable_new_tab_action()->add_initial_panes(); },
        "CommandOrPlugin missing command_or_plugin_type");
    add("initial command towards 0",
        [](wire::Action& m) { m.mutable_new_tab_action()->add_initial_panes()->mutable_command_entry()->set_direction(0); },
        "Invalid Direction: 0");
    add("new tab unblock 0", [](wire::Action& m) { m.mutable_new_tab_action()->set_first_pane_unblock_condition(0); },
        "Invalid UnblockCondition: 0");
    add("override tab without its tiled layout", [](wire::Action& m) { m.mutable_override_layout_action()->add_tabs(); },
        "missing tiled_layout");
    add("switch to an empty layout",
        [](wire::Action& m) { m.mutable_switch_session_action()->mutable_layout(); }, "LayoutInfo missing layout_type");
    add("new pane direction", [](wire::Action& m) { m.mutable_new_pane_action()->set_direction(-4); },
        "Invalid Direction: -4");
    for (const char* member : {"ScrollUpByPaneId", "ScrollDownByPaneId", "ScrollToTopByPaneId",
                               "ScrollToBottomByPaneId", "PageScrollUpByPaneId", "PageScrollDownByPaneId",
                               "HalfPageScrollUpByPaneId", "HalfPageScrollDownByPaneId", "MovePaneBackwardsByPaneId",
                               "ClearScreenByPaneId", "TogglePaneEmbedOrFloatingByPaneId", "CloseFocusByPaneId",
                               "UndoRenamePaneByPaneId", "TogglePanePinnedByPaneId", "FocusPaneByPaneId"}) {
        wire::Action msg;
        const google::protobuf::FieldDescriptor* field = nullptr;
        for (int i = 0; i < wire::Action::descriptor()->field_count(); ++i) {
            const auto* f = wire::Action::descriptor()->field(i);
            if (f->message_type()->name() == std::string(member) + "Action") field = f;
        }
        if (field) msg.GetReflection()->MutableMessage(&msg, field);
        out.push_back({member, std::move(msg), std::string(member) + " missing pane_id"});
    }
    return out;
}

TEST(ContractActionConversion, RefusalsCarryTheirText) {
    for (auto& c : refusals()) EXPECT_EQ(refusal(std::move(c.msg)), c.text) << c.name;
}

// The decoder's own limits as the action conversions meet them.
TEST(ContractActionConversion, NestedConfirmationsAreBoundedByTheDecoder) {
    const auto wrapped = [](int layers) {
        wire::ClientToServerMsg msg;
        wire::Action* action = msg.mutable_action_msg()->mutable_action();
        for (int i = 0; i < layers; ++i) action = action->mutable_skip_confirm_action()->mutable_action();
        action->mutable_quit_action();
        return encode(msg);
    };
    EXPECT_TRUE(decode<wire::ClientToServerMsg>(wrapped(48)).ok());
    auto deep = decode<wire::ClientToServerMsg>(wrapped(49));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().root_as<DecodeError>()->description, "recursion limit reached");
}

TEST(ContractActionConversion, DecodeRefusalsNameTheActionFields) {
    // WriteAction field 3 (a flag) sent length-delimited.
    const std::string flag_as_text = {0x4a, 0x06, 0x0a, 0x04, 0x12, 0x02, 0x1a, 0x00};
    auto bad_flag = decode<wire::ClientToServerMsg>(flag_as_text);
    ASSERT_FALSE(bad_flag.ok());
    EXPECT_EQ(bad_flag.error().display(),
              "failed to decode Protobuf message: WriteAction.is_kitty_keyboard_protocol: Action.action_type: "
              "ActionMsg.action: ClientToServerMsg.message: invalid wire type: LengthDelimited (expected Varint)");
    // A tab name must be UTF-8; a pane name is bytes and need not be.
    wire::Action tab;
    tab.mutable_rename_tab_by_id_action()->set_name("ok");
    std::string tab_body = encode(tab);
    tab_body.back() = '\xff';
    auto bad_tab = decode<wire::Action>(tab_body);
    ASSERT_FALSE(bad_tab.ok());
    EXPECT_EQ(bad_tab.error().display(),
              "failed to decode Protobuf message: RenameTabByIdAction.name: Action.action_type: "
              "invalid string value: data is not UTF-8 encoded");
    wire::Action pane;
    pane.mutable_rename_pane_by_pane_id_action()->set_name("ok");
    std::string pane_body = encode(pane);
    pane_body.back() = '\xff';
    auto raw_name = decode<wire::Action>(pane_body);
    ASSERT_TRUE(raw_name.ok());
    auto renamed = action_from_proto(std::move(*raw_name));
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(renamed->get_if<act::RenamePaneByPaneId>()->name, (Bytes{'o', 0xff}));
}

}  // namespace
}  // namespace korrin::contract
