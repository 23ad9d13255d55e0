// Pane trees, floating panes, runs, constraints, swap layouts and tab
// layouts between wire and domain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/codec.hpp"
#include "contract/layout_conversion.hpp"
#include "contract/run_conversion.hpp"
#include "contract/swap_layout_conversion.hpp"

namespace korrin::contract {
namespace {

template <class R>
std::string error_of(const R& got) {
    return got.ok() ? std::string("<converted>") : got.error().display();
}

wire::Run command_run(const std::string& command) {
    wire::Run r;
    r.mutable_command_action()->set_command(command);
    return r;
}

TiledPaneLayout rich_tree() {
    TiledPaneLayout root;
    root.children_split_direction = SplitDirection::Vertical;
    root.name = "root";
    root.canvas_phase = CanvasLayoutPhase::Materialized;
    root.tab_instance_id = "tab-1";
    root.external_children_index = 1;
    root.hide_floating_panes = true;
    TiledPaneLayout left;
    left.split_size = SplitSize::Percent(30);
    left.focus = true;
    left.borderless = false;
    left.exclude_from_sync = true;
    left.pane_initial_contents = "hello";
    left.default_fg = "#ff0000";
    RunCommand command;
    command.command = "/bin/htop";
    command.args = {"-d", "10"};
    command.cwd = std::filesystem::path("/var");
    command.hold_on_start = true;
    left.run = korrin::Run{command};
    TiledPaneLayout right;
    right.split_size = SplitSize::Fixed(12);
    right.focus = false;
    right.children_are_stacked = true;
    right.is_expanded_in_stack = true;
    right.default_bg = "black";
    right.run = korrin::Run{EditFile{"/etc/hosts", 4, std::filesystem::path("/etc")}};
    TiledPaneLayout plugin;
    RunPlugin p;
    p.location = RunPluginLocation{RunPluginLocation::Korrin{"status-bar"}};
    plugin.run = korrin::Run{RunPluginOrAlias{p}};
    TiledPaneLayout folder;
    folder.run = korrin::Run{RunCwd{"/srv"}};
    right.children = {plugin, folder};
    root.children = {left, right};
    return root;
}

TEST(ContractLayoutConversion, TiledTreesRoundTrip) {
    const auto tree = rich_tree();
    const auto wire_tree = tiled_layout_to_proto(tree);
    EXPECT_EQ(wire_tree.children_split_direction(), 2);
    EXPECT_EQ(wire_tree.children(0).focus(), "true");
    EXPECT_EQ(wire_tree.children(1).focus(), "false");
    EXPECT_TRUE(wire_tree.canvas_materialized());
    EXPECT_FALSE(wire_tree.children(0).run().command_action().has_direction());
    auto back = tiled_layout_from_proto(wire_tree);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, tree);
    // Bytes are stable across a second trip.
    EXPECT_EQ(encode(tiled_layout_to_proto(*back)), encode(wire_tree));
}

TEST(ContractLayoutConversion, TiledLenientReadings) {
    wire::TiledPaneLayout w;
    w.mutable_split_size();  // no alternative
    w.set_focus("True");
    w.set_children_split_direction(0);
    auto got = tiled_layout_from_proto(w);
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got->split_size.has_value());
    EXPECT_EQ(got->focus, false);
    EXPECT_EQ(got->children_split_direction, SplitDirection::Horizontal);
    EXPECT_EQ(got->canvas_phase, CanvasLayoutPhase::Content);
    EXPECT_TRUE(got->run_instructions_to_ignore.empty());

    for (const std::int32_t n : {0, 1, 3, -7}) EXPECT_EQ(split_direction_from_proto_i32(n), SplitDirection::Horizontal);
    EXPECT_EQ(split_direction_from_proto_i32(2), SplitDirection::Vertical);
    EXPECT_EQ(split_direction_to_proto_i32(SplitDirection::Horizontal), 1);

    // A command's direction means nothing in a layout and is not checked.
    wire::TiledPaneLayout with_direction;
    *with_direction.mutable_run() = command_run("ls");
    with_direction.mutable_run()->mutable_command_action()->set_direction(9);
    EXPECT_TRUE(tiled_layout_from_proto(with_direction).ok());

    TiledPaneLayout wide;
    wide.external_children_index = std::size_t(1) << 32;
    wide.run_instructions_to_ignore = {std::nullopt};
    const auto out = tiled_layout_to_proto(wide);
    EXPECT_TRUE(out.has_external_children_index());
    EXPECT_EQ(out.external_children_index(), 0u);
    EXPECT_FALSE(out.has_focus());
    EXPECT_FALSE(out.has_split_size());
}

TEST(ContractLayoutConversion, FirstFailingNodeDecides) {
    wire::TiledPaneLayout w;
    *w.add_children()->mutable_run() = command_run("ok");
    w.add_children()->mutable_run();  // no run_type
    EXPECT_EQ(error_of(tiled_layout_from_proto(w)), "Run missing run_type");

    wire::TiledPaneLayout plugin;
    plugin.mutable_run()->mutable_plugin_ref();
    EXPECT_EQ(error_of(tiled_layout_from_proto(plugin)), "RunPluginOrAlias missing plugin_type");

    wire::TiledPaneLayout client;
    *client.mutable_run() = command_run("x");
    client.mutable_run()->mutable_command_action()->mutable_originating_plugin()->set_client_id(65536);
    EXPECT_EQ(error_of(tiled_layout_from_proto(client)), "Invalid client id: 65536");
}

TEST(ContractLayoutConversion, FloatingPanes) {
    FloatingPaneLayout f;
    f.name = "float";
    f.height = PercentOrFixed::Percent(50);
    f.width = PercentOrFixed::Fixed(80);
    f.x = PercentOrFixed::Fixed(2);
    f.pinned = true;
    f.focus = false;
    f.already_running = true;
    f.logical_position = 3;
    f.borderless = true;
    f.default_fg = "red";
    f.pane_initial_contents = "x";
    f.run = korrin::Run{RunCwd{"/tmp"}};
    auto back = floating_layout_from_proto(floating_layout_to_proto(f));
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, f);

    wire::FloatingPaneLayout bad;
    bad.mutable_x();
    EXPECT_EQ(error_of(floating_layout_from_proto(bad)), "PercentOrFixed missing size_type");
    bad.mutable_run();  // the run is read first
    EXPECT_EQ(error_of(floating_layout_from_proto(bad)), "Run missing run_type");

    google::protobuf::RepeatedPtrField<wire::FloatingPaneLayout> list;
    list.Add()->set_name("a");
    list.Add()->mutable_y();
    EXPECT_EQ(error_of(floating_layouts_from_proto(list)), "PercentOrFixed missing size_type");
}

TEST(ContractLayoutConversion, Constraints) {
    const auto constraint = [](std::int32_t type, std::optional<std::uint32_t> value) {
        wire::LayoutConstraintWithValue w;
        w.set_constraint_type(type);
        if (value) w.set_value(*value);
        return w;
    };
    struct Case {
        wire::LayoutConstraintWithValue in;
        std::string expected;  // the constraint's debug form or the error
    };
    const auto text = [](const Result<LayoutConstraint>& got) {
        if (!got) return got.error().display();
        return std::to_string(int(got->kind)) + ":" + std::to_string(got->count);
    };
    const std::vector<Case> cases = {
        {constraint(1, 4), "0:4"},
        {constraint(2, 0), "1:0"},
        {constraint(3, 7), "2:7"},
        {constraint(4, 3), "3:0"},
        {constraint(4, std::nullopt), "3:0"},
        {constraint(1, std::nullopt), "MaxPanes constraint missing value"},
        {constraint(2, std::nullopt), "MinPanes constraint missing value"},
        {constraint(3, std::nullopt), "ExactPanes constraint missing value"},
        {constraint(0, 1), "Invalid LayoutConstraint type: 0"},
        {constraint(-2, 1), "Invalid LayoutConstraint type: -2"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(layout_constraint_from_proto(c.in)), c.expected);
    EXPECT_FALSE(layout_constraint_to_proto(LayoutConstraint::NoConstraint()).has_value());
    EXPECT_EQ(layout_constraint_to_proto(LayoutConstraint::ExactPanes(std::size_t(1) << 32 | 5)).value(), 5u);
}

TEST(ContractLayoutConversion, SwapTiledLaterPairWinsAndGoesOutInOrder) {
    wire::SwapTiledLayout w;
    const auto add = [&](std::int32_t type, std::uint32_t value, const std::string& name) {
        auto* pair = w.add_constraint_map();
        pair->mutable_constraint()->set_constraint_type(type);
        pair->mutable_constraint()->set_value(value);
        pair->mutable_layout()->set_name(name);
    };
    add(1, 4, "A");
    add(2, 2, "B");
    add(1, 4, "C");
    w.set_name("swaps");
    auto got = swap_tiled_layout_from_proto(w);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->layouts.size(), 2u);
    EXPECT_EQ(got->layouts.at(LayoutConstraint::MaxPanes(4)).name, "C");
    EXPECT_EQ(got->layouts.at(LayoutConstraint::MinPanes(2)).name, "B");
    EXPECT_EQ(got->name, "swaps");
    const auto out = swap_tiled_layout_to_proto(*got);
    ASSERT_EQ(out.constraint_map_size(), 2);
    EXPECT_EQ(out.constraint_map(0).layout().name(), "C");
    EXPECT_EQ(out.constraint_map(1).layout().name(), "B");

    wire::SwapTiledLayout no_layout;
    no_layout.add_constraint_map()->mutable_constraint()->set_constraint_type(4);
    EXPECT_EQ(error_of(swap_tiled_layout_from_proto(no_layout)), "Missing layout");
    wire::SwapTiledLayout no_constraint;
    no_constraint.add_constraint_map()->mutable_layout();
    EXPECT_EQ(error_of(swap_tiled_layout_from_proto(no_constraint)), "Missing constraint");
}

TEST(ContractLayoutConversion, SwapFloatingChecksConstraintBeforePanes) {
    wire::SwapFloatingLayout w;
    auto* pair = w.add_constraint_map();
    pair->mutable_constraint()->set_constraint_type(7);
    pair->add_layouts()->mutable_x();
    EXPECT_EQ(error_of(swap_floating_layout_from_proto(w)), "Invalid LayoutConstraint type: 7");
    pair->mutable_constraint()->set_constraint_type(4);
    EXPECT_EQ(error_of(swap_floating_layout_from_proto(w)), "PercentOrFixed missing size_type");
    pair->clear_layouts();
    auto empty = swap_floating_layout_from_proto(w);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->layouts.at(LayoutConstraint::NoConstraint()).empty());

    SwapFloatingLayout domain;
    FloatingPaneLayout f;
    f.name = "f";
    domain.layouts[LayoutConstraint::ExactPanes(2)] = {f, f};
    domain.layouts[LayoutConstraint::MaxPanes(9)] = {};
    auto back = swap_floating_layout_from_proto(swap_floating_layout_to_proto(domain));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, domain);
}

TEST(ContractLayoutConversion, TabLayouts) {
    google::protobuf::RepeatedPtrField<wire::TabLayoutInfo> list;
    auto* tab = list.Add();
    tab->set_tab_index(2);
    tab->set_tab_name("work");
    tab->mutable_tiled_layout()->set_name("t");
    tab->mutable_tiled_layout()->set_children_split_direction(1);  // how Horizontal goes out
    auto got = tab_layouts_from_proto(list);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].tab_index, 2u);
    EXPECT_EQ((*got)[0].tab_name, "work");
    EXPECT_EQ((*got)[0].tiled_layout.name, "t");
    EXPECT_FALSE((*got)[0].swap_tiled_layouts.has_value());
    EXPECT_FALSE((*got)[0].swap_floating_layouts.has_value());

    google::protobuf::RepeatedPtrField<wire::TabLayoutInfo> out;
    tab_layouts_to_proto(*got, out);
    EXPECT_EQ(encode(out[0]), encode(*tab));

    TabLayoutInfo full;
    full.tab_index = 1;
    full.floating_layouts = {FloatingPaneLayout{}};
    SwapTiledLayout st;
    st.layouts[LayoutConstraint::MinPanes(1)] = rich_tree();
    full.swap_tiled_layouts = std::vector{st};
    full.swap_floating_layouts = std::vector{SwapFloatingLayout{}};
    google::protobuf::RepeatedPtrField<wire::TabLayoutInfo> full_out;
    tab_layouts_to_proto({full}, full_out);
    auto full_back = tab_layouts_from_proto(full_out);
    ASSERT_TRUE(full_back.ok()) << full_back.error().display();
    EXPECT_EQ((*full_back)[0], full);

    list.Add();  // second tab without its tiled layout
    EXPECT_EQ(error_of(tab_layouts_from_proto(list)), "missing tiled_layout");
}

}  // namespace
}  // namespace korrin::contract
