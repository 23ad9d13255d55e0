#include <gtest/gtest.h>

#include <unordered_set>

#include "input/layout.hpp"

namespace korrin {
namespace {

RunPlugin plugin_at(std::string tag) {
    RunPlugin p;
    p.location = RunPluginLocation{RunPluginLocation::Korrin{std::move(tag)}};
    return p;
}

TEST(LayoutModel, PluginReferencesCompareAndHashByLocationAndConfiguration) {
    RunPlugin a = plugin_at("tab-bar");
    RunPlugin b = a;
    b.initial_cwd = "/somewhere";
    b.allow_exec_host_cmd = true;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RunPlugin>{}(a), std::hash<RunPlugin>{}(b));
    b.configuration.inner["k"] = "v";
    EXPECT_NE(a, b);

    PluginAlias alias;
    alias.name = "tab-bar";
    EXPECT_NE(RunPluginOrAlias{a}, RunPluginOrAlias{alias});
    PluginAlias resolved = alias;
    resolved.run_plugin = a;
    resolved.initial_cwd = "/x";
    EXPECT_EQ(RunPluginOrAlias{alias}, RunPluginOrAlias{resolved});
    EXPECT_EQ(std::hash<RunPluginOrAlias>{}(RunPluginOrAlias{alias}), std::hash<RunPluginOrAlias>{}(RunPluginOrAlias{resolved}));

    const RunPluginLocation f1{RunPluginLocation::File{"/a//b/"}};
    const RunPluginLocation f2{RunPluginLocation::File{"/a/./b"}};
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(hash_value(f1), hash_value(f2));
    EXPECT_NE(f1, (RunPluginLocation{RunPluginLocation::File{"a/b"}}));
    std::unordered_set<RunPlugin> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(LayoutModel, ConstraintsOrderByVariantThenCount) {
    EXPECT_LT(LayoutConstraint::MaxPanes(3), LayoutConstraint::MaxPanes(4));
    EXPECT_LT(LayoutConstraint::MaxPanes(100), LayoutConstraint::MinPanes(1));
    EXPECT_LT(LayoutConstraint::MinPanes(9), LayoutConstraint::ExactPanes(1));
    EXPECT_LT(LayoutConstraint::ExactPanes(99), LayoutConstraint::NoConstraint());
    EXPECT_EQ(LayoutConstraint::NoConstraint(), LayoutConstraint::NoConstraint());
}

TEST(LayoutModel, PercentOrFixedFromText) {
    struct Case {
        const char* text;
        std::optional<PercentOrFixed> value;
        const char* error;
    };
    const Case cases[] = {
        {"50%", PercentOrFixed::Percent(50), nullptr},
        {"100%", PercentOrFixed::Percent(100), nullptr},
        {"0%", PercentOrFixed::Percent(0), nullptr},
        {"+7", PercentOrFixed::Fixed(7), nullptr},
        {"0", PercentOrFixed::Fixed(0), nullptr},
        {"101%", std::nullopt, "Percent must be between 0 and 100"},
        {"-5", std::nullopt, "invalid digit found in string"},
        {" 5", std::nullopt, "invalid digit found in string"},
        {"5 %", std::nullopt, "invalid digit found in string"},
        {"%", std::nullopt, "cannot parse integer from empty string"},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"+", std::nullopt, "invalid digit found in string"},
        {"\xC3\xA9%", std::nullopt, "invalid digit found in string"},
        {"99999999999999999999999", std::nullopt, "number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        const auto r = PercentOrFixed::from_str(c.text);
        if (c.value) {
            ASSERT_TRUE(r.ok()) << c.text;
            EXPECT_EQ(r.value(), *c.value) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

TEST(LayoutModel, DefaultPaneIsOneUnfocusedPane) {
    const TiledPaneLayout pane;
    EXPECT_EQ(pane.pane_count(), 1u);
    EXPECT_FALSE(pane.has_focused_node());
    EXPECT_EQ(pane.canvas_phase, CanvasLayoutPhase::Content);
    EXPECT_EQ(pane.children_split_direction, SplitDirection::Horizontal);
    FloatingPaneLayout floating = FloatingPaneLayout::from(pane);
    EXPECT_EQ(floating, FloatingPaneLayout{});
}

}  // namespace
}  // namespace korrin
