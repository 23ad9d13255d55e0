#include <gtest/gtest.h>

#include "input/layout.hpp"
#include "layout_test_util.hpp"

namespace korrin {
namespace {

using testing_util::named;

korrin::Run command(std::string program, std::vector<std::string> args = {}, std::optional<std::filesystem::path> cwd = {}) {
    RunCommand c;
    c.command = std::move(program);
    c.args = std::move(args);
    c.cwd = std::move(cwd);
    return korrin::Run{c};
}

std::vector<std::string> names(const std::vector<TiledPaneLayout>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.name.value_or("?"));
    return out;
}

TEST(LayoutTree, CountsDepthAndFocus) {
    const auto tree = named("root", {named("c", {named("a"), named("b")}), named("d")});
    EXPECT_EQ(tree.pane_count(), 3u);
    EXPECT_EQ(tree.deepest_depth(), 3u);
    EXPECT_EQ(named("leaf").deepest_depth(), 1u);
    auto focused = tree;
    focused.children[0].children[1].focus = false;
    EXPECT_FALSE(focused.has_focused_node());
    focused.children[0].children[1].focus = true;
    EXPECT_TRUE(focused.has_focused_node());
}

TEST(LayoutTree, InsertionUsesTheFirstPointInPreOrderAndRefusesOutOfRange) {
    auto tree = named("root", {named("x", {named("x1")}), named("y")});
    tree.children[0].external_children_index = 1;
    tree.children[1].external_children_index = 0;
    EXPECT_EQ(tree.children_block_count(), 2u);
    auto r = tree.insert_children_layout(named("content"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value());
    EXPECT_EQ(names(tree.children[0].children), (std::vector<std::string>{"x1", "content"}));
    EXPECT_EQ(tree.children_block_count(), 1u);

    auto none = named("plain", {named("a")});
    const auto before = none;
    auto r2 = none.insert_children_layout(named("content"));
    ASSERT_TRUE(r2.ok());
    EXPECT_FALSE(r2.value());
    EXPECT_EQ(none, before);

    auto holder = named("h", {named("X"), named("Y")});
    holder.external_children_index = 1;
    std::vector<TiledPaneLayout> nodes{named("N1"), named("N2"), named("N3")};
    ASSERT_TRUE(holder.insert_children_nodes(nodes).value());
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(names(holder.children), (std::vector<std::string>{"X", "N1", "N2", "N3", "Y"}));

    auto beyond = named("b", {named("only")});
    beyond.external_children_index = 5;
    EXPECT_FALSE(beyond.insert_children_layout(named("c")).ok());
    EXPECT_EQ(beyond.children.size(), 1u);
}

TEST(LayoutTree, Truncate) {
    auto p = named("P");
    p.split_size = SplitSize::Fixed(3);
    p.run = command("top");
    auto root = named("root", {named("c", {p, named("Q")}), named("z")});
    EXPECT_EQ(root.truncate(1), 1u);
    EXPECT_EQ(root, p);

    auto three = named("r", {named("a"), named("b", {named("b1")}), named("c")});
    EXPECT_EQ(three.truncate(2), 2u);
    EXPECT_EQ(names(three.children), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(three.children[1].children.empty());

    auto mixed = named("r", {named("A"), named("B", {named("1"), named("2"), named("3"), named("4")})});
    EXPECT_EQ(mixed.truncate(5), 2u);
    EXPECT_EQ(mixed.children[1].children.size(), 4u);
    EXPECT_EQ(named("leaf").truncate(4), 1u);
}

TEST(LayoutTree, RunInstructionsFollowPaneOrderAndSkipIgnoredOnes) {
    auto a = named("A");
    a.run = command("a");
    auto b1 = named("B1");
    b1.run = command("b1");
    auto b2 = named("B2");
    auto c = named("C");
    c.run = korrin::Run{RunCwd{"/c"}};
    auto root = named("root", {a, named("B", {b1, b2}), c});
    auto runs = root.extract_run_instructions();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], command("a"));
    EXPECT_EQ(runs[1], command("b1"));
    EXPECT_EQ(runs[2], (korrin::Run{RunCwd{"/c"}}));
    EXPECT_FALSE(runs[3].has_value());

    // An ignored entry that matches removes it; one that matches nothing
    // removes the first empty one instead.
    root.ignore_run_instruction(command("b1"));
    root.ignore_run_instruction(command("nothing"));
    runs = root.extract_run_instructions();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], command("a"));
    EXPECT_FALSE(runs[1].has_value());

    auto busy = named("r", {a});
    busy.ignore_run_instruction(command("zzz"));
    EXPECT_EQ(busy.extract_run_instructions().size(), 1u);
}

TEST(LayoutTree, ReplaceNextEmptySlot) {
    auto cwd_leaf = named("cwd");
    cwd_leaf.run = korrin::Run{RunCwd{"/w"}};
    auto busy = named("busy");
    busy.run = command("vim");
    auto root = named("root", {named("nested", {named("deep")}), busy, cwd_leaf});
    EXPECT_TRUE(root.replace_next_empty_slot_with_run(command("htop")));
    EXPECT_EQ(root.children[2].run, command("htop"));  // leaf children first
    EXPECT_TRUE(root.replace_next_empty_slot_with_run(command("less")));
    EXPECT_EQ(root.children[0].children[0].run, command("less"));
    EXPECT_FALSE(root.replace_next_empty_slot_with_run(command("more")));
}

TEST(LayoutTree, WorkingFolderArgumentsAndStartSuspended) {
    auto root = named("root", {named("sub"), named("abs"), named("none"), named("edit")});
    root.children[0].run = command("ls", {}, "sub");
    root.children[1].run = command("ls", {}, "/abs");
    root.children[3].run = korrin::Run{EditFile{"f.txt", 3, std::nullopt}};
    root.add_cwd_to_layout("/w");
    EXPECT_EQ(root.run, (korrin::Run{RunCwd{"/w"}}));
    EXPECT_EQ(root.children[0].run->get_cwd(), std::filesystem::path("/w/sub"));
    EXPECT_EQ(root.children[1].run->get_cwd(), std::filesystem::path("/abs"));
    EXPECT_EQ(root.children[2].run, (korrin::Run{RunCwd{"/w"}}));
    EXPECT_EQ(root.children[3].run, (korrin::Run{EditFile{"/w/f.txt", 3, std::filesystem::path("/w")}}));

    korrin::Run r = command("ls", {"-l"});
    r.add_args(std::vector<std::string>{});
    EXPECT_EQ(r.command()->args, std::vector<std::string>{"-l"});
    r.add_args(std::vector<std::string>{"-a"});
    EXPECT_EQ(r.command()->args, std::vector<std::string>{"-a"});

    root.recursively_add_start_suspended(true);
    EXPECT_TRUE(root.children[0].run->command()->hold_on_start);
    root.recursively_add_start_suspended(false);
    EXPECT_FALSE(root.children[1].run->command()->hold_on_start);
}

TEST(LayoutTree, MergeRuns) {
    const korrin::Run base_cmd = command("base", {"-x"}, "/b");
    const korrin::Run plugin{RunPluginOrAlias{PluginAlias::make("tab-bar", std::nullopt, std::nullopt)}};
    const korrin::Run cwd{RunCwd{"/c"}};
    const korrin::Run edit{EditFile{"f", 2, std::nullopt}};
    struct Case {
        std::optional<korrin::Run> base;
        std::optional<korrin::Run> other;
        std::optional<korrin::Run> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, cwd, cwd},
        {base_cmd, std::nullopt, base_cmd},
        {plugin, base_cmd, base_cmd},
        {edit, cwd, cwd},
        {base_cmd, plugin, plugin},
        {base_cmd, command("other"), command("other", {"-x"}, "/b")},
        {base_cmd, command("other", {"-y"}, "/o"), command("other", {"-y"}, "/o")},
        {base_cmd, cwd, command("base", {"-x"}, "/c")},
        {base_cmd, edit, korrin::Run{EditFile{"/b/f", 2, std::filesystem::path("/b")}}},
        {command("nofolder"), edit, edit},
        {cwd, command("other"), command("other", {}, "/c")},
        {cwd, edit, korrin::Run{EditFile{"/c/f", 2, std::filesystem::path("/c")}}},
        {cwd, korrin::Run{EditFile{"f", 2, std::filesystem::path("/e")}}, korrin::Run{EditFile{"/e/f", 2, std::filesystem::path("/e")}}},
        {cwd, korrin::Run{RunCwd{"/d"}}, korrin::Run{RunCwd{"/d"}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(korrin::Run::merge(cases[i].base, cases[i].other), cases[i].expected) << "case " << i;
    }
}

}  // namespace
}  // namespace korrin
