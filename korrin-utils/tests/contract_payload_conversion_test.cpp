// Commands, files to open, floating coordinates, placements and mouse events
// between wire and domain: defaults, checks and error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "contract/codec.hpp"
#include "contract/command_conversion.hpp"
#include "contract/mouse_conversion.hpp"
#include "contract/placement_conversion.hpp"

namespace korrin::contract {
namespace {

template <class R>
std::string error_of(const R& got) {
    return got.ok() ? std::string("<converted>") : got.error().display();
}

wire::OriginatingPlugin wire_origin(std::uint32_t client) {
    wire::OriginatingPlugin o;
    o.set_plugin_id(7);
    o.set_client_id(client);
    auto* e = o.add_context();
    e->set_key("b");
    e->set_value("2");
    e = o.add_context();
    e->set_key("a");
    e->set_value("1");
    return o;
}

TEST(ContractCommandConversion, RunCommandReadsEveryFieldAndRoundTrips) {
    wire::RunCommandAction w;
    w.set_command("/bin/ls");
    w.add_args("-l");
    w.add_args("x y");
    w.set_cwd("/tmp");
    w.set_direction(3);
    w.set_hold_on_close(true);
    w.set_use_terminal_title(true);
    *w.mutable_originating_plugin() = wire_origin(3);
    auto got = run_command_action_from_proto(w);
    ASSERT_TRUE(got.ok()) << got.error().display();
    EXPECT_EQ(got->command, PathValue("/bin/ls"));
    EXPECT_EQ(got->args, (std::vector<std::string>{"-l", "x y"}));
    EXPECT_EQ(got->cwd, PathValue("/tmp"));
    EXPECT_EQ(got->direction, Direction::Up);
    EXPECT_TRUE(got->hold_on_close);
    EXPECT_FALSE(got->hold_on_start);
    ASSERT_TRUE(got->originating_plugin.has_value());
    EXPECT_EQ(got->originating_plugin->client_id, 3);
    EXPECT_EQ(got->originating_plugin->context, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

    auto back = run_command_action_to_proto(*got);
    // Context entries go out in key order.
    ASSERT_EQ(back.originating_plugin().context_size(), 2);
    EXPECT_EQ(back.originating_plugin().context(0).key(), "a");
    auto again = run_command_action_from_proto(back);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *got);
}

TEST(ContractCommandConversion, CommandChecksAndDefaults) {
    wire::RunCommandAction w;
    w.set_command("vim");
    auto plain = run_command_action_from_proto(w);
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->direction.has_value());
    EXPECT_FALSE(plain->cwd.has_value());
    EXPECT_FALSE(plain->originating_plugin.has_value());

    w.set_direction(5);
    *w.mutable_originating_plugin() = wire_origin(70000);
    EXPECT_EQ(error_of(run_command_action_from_proto(w)), "Invalid Direction: 5");
    w.set_direction(0);
    EXPECT_EQ(error_of(run_command_action_from_proto(w)), "Invalid Direction: 0");
    w.clear_direction();
    // A client id the domain cannot hold is refused, never cut to another client.
    EXPECT_EQ(error_of(run_command_action_from_proto(w)), "Invalid client id: 70000");
}

TEST(ContractCommandConversion, OpenFileReadsAndWritesBack) {
    wire::OpenFilePayload w;
    w.set_file_to_open("src/main.cpp");
    w.set_line_number(4294967295u);
    w.set_cwd("/work");
    auto got = open_file_from_proto(w);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->path, PathValue("src/main.cpp"));
    EXPECT_EQ(got->line_number, 4294967295u);
    EXPECT_EQ(got->cwd, PathValue("/work"));
    EXPECT_EQ(encode(open_file_to_proto(*got)), encode(w));

    *w.mutable_originating_plugin() = wire_origin(65537);
    EXPECT_EQ(error_of(open_file_from_proto(w)), "Invalid client id: 65537");
}

TEST(ContractCommandConversion, PathsThatAreNotUtf8GoOutReplaced) {
    OpenFilePayload p;
    p.path = PathValue(std::string("a\xff") + "b");
    p.line_number = (std::uint64_t(1) << 32) + 5;
    auto w = open_file_to_proto(p);
    EXPECT_EQ(w.file_to_open(), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(w.line_number(), 5u);
}

wire::FloatingCoordinate fixed(std::uint32_t n) {
    wire::FloatingCoordinate c;
    c.set_fixed_size(n);
    return c;
}
wire::FloatingCoordinate percent(float f) {
    wire::FloatingCoordinate c;
    c.set_percent_size(f);
    return c;
}

TEST(ContractPlacementConversion, PercentFloatsBecomeWholeWords) {
    const std::vector<std::pair<float, std::size_t>> cases = {
        {33.9f, 33},
        {-5.0f, 0},
        {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::size_t>::max()},
        {1e30f, std::numeric_limits<std::size_t>::max()},
        {100.0f, 100},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(percent_from_float(in), want) << in;
}

TEST(ContractPlacementConversion, CoordinatesReadInOrderAndWriteBack) {
    wire::FloatingPaneCoordinates w;
    *w.mutable_x() = fixed(10);
    *w.mutable_width() = percent(50.0f);
    w.set_pinned(true);
    auto got = floating_coordinates_from_proto(w);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->x, PercentOrFixed::Fixed(10));
    EXPECT_FALSE(got->y.has_value());
    EXPECT_EQ(got->width, PercentOrFixed::Percent(50));
    EXPECT_EQ(got->pinned, true);
    EXPECT_FALSE(got->borderless.has_value());
    EXPECT_EQ(encode(floating_coordinates_to_proto(*got)), encode(w));

    wire::FloatingPaneCoordinates bad;
    bad.mutable_y();
    *bad.mutable_height() = fixed(1);
    EXPECT_EQ(error_of(floating_coordinates_from_proto(bad)), "FloatingCoordinate missing coordinate_type");
}

NewPanePlacement tiled(std::optional<Direction> d, std::optional<bool> borderless) {
    return NewPanePlacement{NewPanePlacement::Tiled{d, borderless}};
}

TEST(ContractPlacementConversion, EveryMemberReadsAsItsPlacement) {
    using P = NewPanePlacement;
    struct Case {
        const char* name;
        wire::NewPanePlacement in;
        P expected;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, auto set, P expected) {
        wire::NewPanePlacement w;
        set(w);
        cases.push_back({name, w, std::move(expected)});
    };
    add("flag", [](auto& w) { w.set_no_preference_flag(false); }, P{P::NoPreference{}});
    add("direction 0", [](auto& w) { w.set_tiled_direction(0); }, tiled(std::nullopt, std::nullopt));
    add("direction 4", [](auto& w) { w.set_tiled_direction(4); }, tiled(Direction::Down, std::nullopt));
    add("empty floating", [](auto& w) { w.mutable_floating_coordinates(); }, P{P::Floating{}});
    FloatingPaneCoordinates not_borderless;
    not_borderless.borderless = false;
    add("floating", [](auto& w) { w.mutable_floating_coordinates()->set_borderless(false); },
        P{P::Floating{not_borderless}});
    add("in place, no pane", [](auto& w) { w.mutable_in_place_placement()->set_close_replaced_pane(true); },
        P{P::InPlace{std::nullopt, true, std::nullopt}});
    add("in place",
        [](auto& w) {
            w.mutable_in_place_placement()->mutable_pane_id_to_replace()->set_plugin(2);
            w.mutable_in_place_placement()->set_borderless(true);
        },
        P{P::InPlace{PaneId::plugin(2), false, true}});
    add("stack under, no alternative", [](auto& w) { w.mutable_stack_under_pane_id(); },
        P{P::Stacked{std::nullopt, std::nullopt}});
    add("stack under", [](auto& w) { w.mutable_stack_under_pane_id()->set_terminal(5); },
        P{P::Stacked{PaneId::terminal(5), std::nullopt}});
    add("no preference borderless", [](auto& w) { w.mutable_no_preference_placement()->set_borderless(true); },
        P{P::NoPreference{true}});
    add("tiled placement", [](auto& w) { w.mutable_tiled_placement()->set_borderless(false); },
        tiled(std::nullopt, false));
    add("stacked placement", [](auto& w) { w.mutable_stacked_placement()->set_borderless(true); },
        P{P::Stacked{std::nullopt, true}});
    for (const auto& c : cases) {
        auto got = placement_from_proto(c.in);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().display();
        EXPECT_EQ(*got, c.expected) << c.name;
        // What was read is written so that it reads back the same.
        auto again = placement_from_proto(placement_to_proto(*got));
        ASSERT_TRUE(again.ok()) << c.name;
        EXPECT_EQ(*again, *got) << c.name;
    }
}

TEST(ContractPlacementConversion, BadPlacementsAreRefused) {
    const auto with = [](auto set) {
        wire::NewPanePlacement w;
        set(w);
        return w;
    };
    const std::vector<std::pair<wire::NewPanePlacement, std::string>> cases = {
        {wire::NewPanePlacement(), "NewPanePlacement missing placement_type"},
        {with([](auto& w) { w.set_tiled_direction(7); }), "Invalid Direction: 7"},
        {with([](auto& w) { w.set_tiled_direction(-1); }), "Invalid Direction: -1"},
        {with([](auto& w) { w.mutable_tiled_placement()->set_direction(0); }), "Invalid Direction: 0"},
        {with([](auto& w) { w.mutable_floating_coordinates()->mutable_x(); }),
         "FloatingCoordinate missing coordinate_type"},
        {with([](auto& w) { w.mutable_in_place_placement()->mutable_pane_id_to_replace(); }),
         "PaneId missing pane_type"},
        {with([](auto& w) { w.mutable_stacked_placement()->mutable_pane_id_to_stack_under(); }),
         "PaneId missing pane_type"},
    };
    for (const auto& [in, text] : cases) EXPECT_EQ(error_of(placement_from_proto(in)), text) << text;
}

TEST(ContractPlacementConversion, WrittenMemberDependsOnBorderless) {
    using W = wire::NewPanePlacement;
    using P = NewPanePlacement;
    struct Case {
        P in;
        W::PlacementTypeCase member;
    };
    const std::vector<Case> cases = {
        {P{P::NoPreference{}}, W::kNoPreferenceFlag},
        {P{P::NoPreference{false}}, W::kNoPreferencePlacement},
        {tiled(Direction::Up, std::nullopt), W::kTiledDirection},
        {tiled(Direction::Up, true), W::kTiledPlacement},
        {P{P::Floating{}}, W::kFloatingCoordinates},
        {P{P::InPlace{}}, W::kInPlacePlacement},
        {P{P::Stacked{}}, W::kStackUnderPaneId},
        {P{P::Stacked{std::nullopt, true}}, W::kStackedPlacement},
    };
    for (const auto& c : cases) EXPECT_EQ(placement_to_proto(c.in).placement_type_case(), c.member);

    EXPECT_EQ(placement_to_proto(tiled(Direction::Up, std::nullopt)).tiled_direction(), 3);
    EXPECT_TRUE(placement_to_proto(P{P::NoPreference{}}).no_preference_flag());
    const auto t = placement_to_proto(tiled(Direction::Up, true)).tiled_placement();
    EXPECT_EQ(t.direction(), 3);
    EXPECT_TRUE(t.borderless());
    EXPECT_FALSE(placement_to_proto(P{P::Stacked{}}).stack_under_pane_id().has_terminal());
}

TEST(ContractMouseConversion, EventsReadWithTheirChecksInOrder) {
    wire::MouseEvent w;
    EXPECT_EQ(error_of(mouse_event_from_proto(w)), "Invalid MouseEventType: 0");
    w.set_event_type(4);
    EXPECT_EQ(error_of(mouse_event_from_proto(w)), "Invalid MouseEventType: 4");
    w.set_event_type(1);
    EXPECT_EQ(error_of(mouse_event_from_proto(w)), "MouseEvent missing position");

    w.set_event_type(2);
    w.set_wheel_down(true);
    w.set_ctrl(true);
    w.mutable_position()->set_line(-3);
    w.mutable_position()->set_column(std::uint64_t(1) << 40);
    auto got = mouse_event_from_proto(w);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->event_type, MouseEventType::Release);
    EXPECT_TRUE(got->wheel_down);
    EXPECT_TRUE(got->ctrl);
    EXPECT_FALSE(got->left);
    EXPECT_EQ(got->position, (Position{-3, std::size_t(1) << 40}));
    EXPECT_EQ(encode(mouse_event_to_proto(*got)), encode(w));
}

TEST(ContractMouseConversion, LineKeepsItsLowBitsOnTheWayOut) {
    EXPECT_EQ(position_to_proto(Position{4294967297, 0}).line(), 1);
    EXPECT_EQ(position_to_proto(Position{-1, 2}).line(), -1);
    EXPECT_TRUE(mouse_event_to_proto(MouseEvent{}).has_position());
}

}  // namespace
}  // namespace korrin::contract
