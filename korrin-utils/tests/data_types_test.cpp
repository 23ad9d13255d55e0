#include <gtest/gtest.h>

#include "data/input_mode.hpp"
#include "data/pane_id.hpp"
#include "data/style.hpp"
#include "pane_size.hpp"

namespace korrin {
namespace {

TEST(InputMode, AcceptsExactlyTheListedSpellings) {
    struct Case {
        const char* text;
        std::optional<InputMode> mode;
    };
    const Case cases[] = {
        {"EnterSearch", InputMode::EnterSearch}, {"Entersearch", InputMode::EnterSearch},
        {"entersearch", InputMode::EnterSearch}, {"enterSearch", std::nullopt},
        {"enter-search", std::nullopt},          {"RenameTab", InputMode::RenameTab},
        {"renametab", InputMode::RenameTab},     {"Renametab", std::nullopt},
        {"renameTab", std::nullopt},             {"rename-pane", std::nullopt},
        {"NORMAL", std::nullopt},                {" normal", std::nullopt},
        {"", std::nullopt},                      {"Tmux", InputMode::Tmux},
    };
    for (const auto& c : cases) {
        auto m = input_mode_from_str(c.text);
        if (c.mode) {
            ASSERT_TRUE(m.ok()) << c.text;
            EXPECT_EQ(*m, *c.mode);
        } else {
            ASSERT_FALSE(m.ok()) << c.text;
            EXPECT_EQ(m.error().display(), c.text);
        }
    }
    EXPECT_EQ(to_string(InputMode::RenamePane), "RenamePane");
    EXPECT_EQ(cli_name(InputMode::EnterSearch), "enter-search");
}

TEST(WebSharing, ReadsSixForms) {
    EXPECT_EQ(*web_sharing_from_str("Disabled"), WebSharing::Disabled);
    EXPECT_EQ(*web_sharing_from_str("on"), WebSharing::On);
    EXPECT_EQ(web_sharing_from_str("ON").error(), "No such option: ON");
}

TEST(PaneId, ReadsAndWritesTextForms) {
    struct Case {
        const char* text;
        std::optional<PaneId> id;
        const char* error;
    };
    const Case cases[] = {
        {"7", PaneId::terminal(7), ""},
        {"+7", PaneId::terminal(7), ""},
        {"terminal_7", PaneId::terminal(7), ""},
        {"plugin_0", PaneId::plugin(0), ""},
        {"terminal_", std::nullopt, "cannot parse integer from empty string"},
        {"plugin_", std::nullopt, "cannot parse integer from empty string"},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"terminal", std::nullopt, "invalid digit found in string"},
        {"terminal_-1", std::nullopt, "invalid digit found in string"},
        {"+", std::nullopt, "invalid digit found in string"},
        {"terminal_4294967296", std::nullopt, "number too large to fit in target type"},
        {"Terminal_1", std::nullopt, "invalid digit found in string"},
    };
    for (const auto& c : cases) {
        auto id = PaneId::from_str(c.text);
        if (c.id) {
            ASSERT_TRUE(id.ok()) << c.text;
            EXPECT_EQ(*id, *c.id);
            EXPECT_EQ(*PaneId::from_str(id->to_string()), *id);
        } else {
            ASSERT_FALSE(id.ok()) << c.text;
            EXPECT_EQ(id.error(), c.error) << c.text;
        }
    }
    auto list = pane_ids_from_strs({"1", "x", "plugin_2", "terminal_"});
    EXPECT_EQ(list.ids, (std::vector<PaneId>{PaneId::terminal(1), PaneId::plugin(2)}));
    EXPECT_EQ(list.malformed, (std::vector<std::string>{"x", "terminal_"}));
}

TEST(DirectionAndResize, ReadExactWords) {
    EXPECT_EQ(*direction_from_str("Left"), Direction::Left);
    for (const char* bad : {"UP", "l", " left"}) {
        EXPECT_EQ(direction_from_str(bad).error(), std::string("Failed to parse Direction. Unknown Direction: ") + bad);
    }
    EXPECT_EQ(*resize_from_str("+"), Resize::Increase);
    EXPECT_EQ(*resize_from_str("-"), Resize::Decrease);
    EXPECT_EQ(resize_from_str("++").error(), "failed to parse resize type. Unknown specifier '++'");
    EXPECT_FALSE(resize_from_str("inc").ok());
    EXPECT_EQ((ResizeStrategy{Resize::Decrease, Direction::Up, false}).to_string(), "decrease size on top border");
    EXPECT_EQ((ResizeStrategy{Resize::Increase, std::nullopt, false}).to_string(), "increase size on every border");
}

TEST(FloatingPaneCoordinates, DropsMalformedAndNeedsSomething) {
    EXPECT_FALSE(FloatingPaneCoordinates::make({}, {}, {}, {}, {}, {}));
    EXPECT_FALSE(FloatingPaneCoordinates::make("150%", "abc", {}, {}, {}, {}));
    auto pinned = FloatingPaneCoordinates::make({}, {}, {}, {}, true, {});
    ASSERT_TRUE(pinned);
    EXPECT_FALSE(pinned->x);
    auto c = FloatingPaneCoordinates::make("10%", "5", {}, {}, {}, {});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, PercentOrFixed::Percent(10));
    EXPECT_EQ(c->y, PercentOrFixed::Fixed(5));
    EXPECT_EQ(PercentOrFixed::from_str("%").error(), "cannot parse integer from empty string");
    EXPECT_EQ(PercentOrFixed::from_str("101%").error(), "Percent must be between 0 and 100");
}

TEST(PaneGeom, AdjustCoordinatesCentresAndClamps) {
    PaneGeom g;
    g.cols = Dimension::fixed(10);
    g.rows = Dimension::fixed(10);
    g.adjust_coordinates(*FloatingPaneCoordinates::make({}, {}, "50%", {}, {}, {}), Viewport{0, 0, 20, 81});
    EXPECT_EQ(g.cols.inner, 40u);
    EXPECT_EQ(g.x, 20u);

    PaneGeom h;
    h.cols = Dimension::fixed(30);
    h.rows = Dimension::fixed(5);
    h.adjust_coordinates(*FloatingPaneCoordinates::make("90%", {}, "30", {}, {}, {}), Viewport{0, 0, 20, 100});
    EXPECT_EQ(h.x, 90u);
    EXPECT_EQ(h.cols.inner, 10u);
    EXPECT_EQ(h.cols.constraint, Constraint::Fixed(30));

    PaneGeom k;
    k.cols = Dimension::fixed(5);
    k.rows = Dimension::fixed(5);
    k.adjust_coordinates(*FloatingPaneCoordinates::make("0", {}, {}, {}, {}, {}), Viewport{5, 0, 20, 50});
    EXPECT_EQ(k.x, 5u);
}

TEST(Dimension, ReduceByShrinksPercentOnly) {
    Dimension d{Constraint::Percent(50.0), 2};
    d.reduce_by(10.0, 3);
    EXPECT_EQ(d.constraint, Constraint::Percent(40.0));
    EXPECT_EQ(d.inner, 0u);
    Dimension f = Dimension::fixed(4);
    f.reduce_by(10.0, 3);
    EXPECT_EQ(f, Dimension::fixed(4));
}

TEST(PaletteColor, ReadsAndWritesRgbText) {
    for (const char* ok : {"rgb(1,2,3)", "  rgb( 1 , 2 , 3 )  "}) {
        EXPECT_EQ(PaletteColor::from_rgb_str(ok), PaletteColor::rgb(1, 2, 3)) << ok;
    }
    for (const char* bad : {"RGB(1,2,3)", "rgb(1,2)", "rgb(1,2,3,4)", "rgb(256,0,0)", "rgb()"}) {
        EXPECT_EQ(PaletteColor::from_rgb_str(bad), PaletteColor::eight_bit(0)) << bad;
    }
    struct Case {
        PaletteColor c;
        const char* text;
    };
    const Case cases[] = {
        {PaletteColor::eight_bit(7), "rgb(192, 192, 192)"}, {PaletteColor::eight_bit(16), "rgb(0, 0, 0)"},
        {PaletteColor::eight_bit(21), "rgb(0, 0, 255)"},    {PaletteColor::eight_bit(196), "rgb(255, 0, 0)"},
        {PaletteColor::eight_bit(232), "rgb(8, 8, 8)"},     {PaletteColor::eight_bit(255), "rgb(238, 238, 238)"},
        {PaletteColor::eight_bit(1), "rgb(128, 0, 0)"},     {PaletteColor::eight_bit(9), "rgb(255, 0, 0)"},
        {PaletteColor::rgb(10, 20, 30), "rgb(10, 20, 30)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c.as_rgb_str(), c.text);
}

TEST(Styling, EqualityCoversEveryField) {
    Styling a, b;
    b.multiplayer_user_colors.player_10 = PaletteColor::eight_bit(3);
    EXPECT_NE(a, b);
    Styling c;
    c.frame_unselected = StyleDeclaration{};
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace korrin
