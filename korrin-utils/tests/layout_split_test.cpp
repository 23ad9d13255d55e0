#include <gtest/gtest.h>

#include <set>

#include "input/layout.hpp"

namespace korrin {
namespace {


PaneGeom screen(std::size_t cols, std::size_t rows) {
    PaneGeom g;
    g.cols = Dimension{Constraint::Percent(100), cols};
    g.rows = Dimension{Constraint::Percent(100), rows};
    return g;
}

TiledPaneLayout pane(std::string name, std::optional<SplitSize> size = {}) {
    TiledPaneLayout p;
    p.name = std::move(name);
    p.split_size = size;
    return p;
}

TiledPaneLayout container(SplitDirection dir, std::vector<TiledPaneLayout> kids, std::optional<SplitSize> size = {}) {
    TiledPaneLayout c;
    c.children_split_direction = dir;
    c.children = std::move(kids);
    c.split_size = size;
    return c;
}

struct Box {
    std::string name;
    std::size_t x, y, cols, rows;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.name << "@" << b.x << "," << b.y << " " << b.cols << "x" << b.rows;
}

std::vector<Box> boxes(const std::vector<std::pair<TiledPaneLayout, PaneGeom>>& placed) {
    std::vector<Box> out;
    for (const auto& [p, g] : placed) out.push_back({p.name.value_or("?"), g.x, g.y, g.cols.inner, g.rows.inner});
    return out;
}

TEST(SpaceSplitting, TableOfShapes) {
    const auto V = SplitDirection::Vertical;
    const auto H = SplitDirection::Horizontal;
    struct Case {
        const char* what;
        TiledPaneLayout tree;
        std::size_t cols, rows;
        std::vector<Box> expected;
    };
    const Case cases[] = {
        {"one pane fills the area", pane("a"), 80, 24, {{"a", 0, 0, 80, 24}}},
        {"three flexible columns, rounding to the last",
         container(V, {pane("a"), pane("b"), pane("c")}), 100, 40,
         {{"a", 0, 0, 33, 40}, {"b", 33, 0, 33, 40}, {"c", 66, 0, 34, 40}}},
        {"nested shares measure against the tab",
         container(V, {pane("X", SplitSize::Percent(50)),
                       container(V, {pane("Y1", SplitSize::Fixed(10)), pane("Y2")})}),
         100, 40,
         {{"X", 0, 0, 50, 40}, {"Y1", 50, 0, 10, 40}, {"Y2", 60, 0, 40, 40}}},
        {"fixed rows and a flexible rest",
         container(H, {pane("bar", SplitSize::Fixed(1)), pane("main"), pane("status", SplitSize::Fixed(2))}), 80, 24,
         {{"bar", 0, 0, 80, 1}, {"main", 0, 1, 80, 21}, {"status", 0, 22, 80, 2}}},
        {"exact integer percentages", container(V, {pane("a", SplitSize::Percent(29)), pane("b")}), 100, 10,
         {{"a", 0, 0, 29, 10}, {"b", 29, 0, 71, 10}}},
        {"container panes list first pane first, the rest after",
         container(V, {pane("A"), container(H, {pane("B1"), pane("B2")}), pane("C")}), 90, 20,
         {{"A", 0, 0, 30, 20}, {"B1", 30, 0, 30, 10}, {"C", 60, 0, 30, 20}, {"B2", 30, 10, 30, 10}}},
    };
    for (const auto& c : cases) {
        const auto r = c.tree.position_panes_in_space(screen(c.cols, c.rows), std::nullopt, false, false);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(boxes(r.value()), c.expected) << c.what;
    }
}

TEST(SpaceSplitting, StacksTakeOneRowPerMemberAndIds) {
    std::vector<TiledPaneLayout> members;
    for (const char* n : {"s1", "s2", "s3", "s4", "s5"}) members.push_back(pane(n));
    auto stack = container(SplitDirection::Horizontal, members);
    stack.children_are_stacked = true;

    auto small = stack.position_panes_in_space(screen(80, 7), std::nullopt, false, false);
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error(), "Not enough room for stacked panes in this layout");

    auto fits = stack.position_panes_in_space(screen(80, 8), std::nullopt, false, false);
    ASSERT_TRUE(fits.ok()) << fits.error();
    const auto b = boxes(fits.value());
    EXPECT_EQ(b.back(), (Box{"s5", 0, 4, 80, 4}));  // the last member expands
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b[i].rows, 1u);
    EXPECT_EQ(fits.value()[0].second.stacked, std::optional<std::size_t>(0));

    stack.children[1].is_expanded_in_stack = true;
    stack.children[3].is_expanded_in_stack = true;
    auto first_marked = stack.position_panes_in_space(screen(80, 8), std::nullopt, false, false);
    EXPECT_EQ(boxes(first_marked.value())[1].rows, 4u);

    auto two = container(SplitDirection::Vertical, {stack, stack});
    auto both = two.position_panes_in_space(screen(80, 8), std::nullopt, false, false);
    ASSERT_TRUE(both.ok());
    std::set<std::size_t> ids;
    for (const auto& [p, g] : both.value()) ids.insert(*g.stacked);
    EXPECT_EQ(ids, (std::set<std::size_t>{0, 1}));
    // Two calls give equal results: the counter restarts.
    EXPECT_EQ(boxes(two.position_panes_in_space(screen(80, 8), std::nullopt, false, false).value()), boxes(both.value()));
}

TEST(SpaceSplitting, Refusals) {
    const auto V = SplitDirection::Vertical;
    auto too_fixed = container(V, {pane("a", SplitSize::Fixed(50)), pane("b", SplitSize::Fixed(50)), pane("c")});
    auto r = too_fixed.position_panes_in_space(screen(100, 10), std::nullopt, false, false);
    EXPECT_EQ(r.error(), "Not enough room for panes");

    auto zero_wide = container(V, {pane("a", SplitSize::Percent(1)), pane("b")});
    r = zero_wide.position_panes_in_space(screen(50, 10), std::nullopt, false, false);
    EXPECT_EQ(r.error(), "No room on screen for this layout!");

    auto implicit_in_fixed = container(V, {container(V, {pane("a"), pane("b")}, SplitSize::Fixed(20)), pane("c")});
    r = implicit_in_fixed.position_panes_in_space(screen(100, 10), std::nullopt, false, false);
    EXPECT_EQ(r.error(), "Implicit sizing within fixed-size panes is not supported");
}

TEST(SpaceSplitting, IgnoringPercentagesSharesEvenly) {
    auto tree = container(SplitDirection::Vertical, {pane("a", SplitSize::Percent(80)), pane("b")});
    auto r = tree.position_panes_in_space(screen(100, 10), std::nullopt, true, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(boxes(r.value()), (std::vector<Box>{{"a", 0, 0, 50, 10}, {"b", 50, 0, 50, 10}}));
}

TEST(SpaceSplitting, TargetPaneCount) {
    auto holder = container(SplitDirection::Vertical, {pane("main")});
    holder.external_children_index = 1;
    auto grown = holder.position_panes_in_space(screen(90, 10), 3, false, true);
    ASSERT_TRUE(grown.ok());
    // N - count + 1 new panes join; the last of them takes the focus.
    ASSERT_EQ(grown.value().size(), 4u);
    EXPECT_EQ(grown.value().back().first.focus, std::optional<bool>(true));

    auto no_point = container(SplitDirection::Vertical, {pane("a")});
    auto same = no_point.position_panes_in_space(screen(90, 10), 3, false, true);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same.value().size(), 1u);

    auto many = container(SplitDirection::Vertical, {pane("a"), pane("b", {}), pane("c")});
    auto one = many.position_panes_in_space(screen(90, 10), 1, false, true);
    ASSERT_TRUE(one.ok());
    ASSERT_EQ(one.value().size(), 1u);
    EXPECT_EQ(one.value()[0].first.focus, std::optional<bool>(true));
    EXPECT_EQ(one.value()[0].first.name, "a");

    // Without focus anywhere, the deepest pane (last on a tie) is focused.
    auto deep = container(SplitDirection::Vertical,
                          {container(SplitDirection::Horizontal, {pane("d1"), pane("d2")}), pane("flat")});
    auto focused = deep.position_panes_in_space(screen(90, 10), 3, false, true);
    ASSERT_TRUE(focused.ok());
    for (const auto& [p, g] : focused.value()) EXPECT_EQ(p.focus == true, p.name == "d2") << *p.name;
}

}  // namespace
}  // namespace korrin
