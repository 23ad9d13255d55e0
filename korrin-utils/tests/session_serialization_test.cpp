#include "session_serialization.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_env.hpp"

namespace korrin {
namespace {

// A pane at (x, y) of cols × rows cells; `pc`/`pr` give percent constraints
// for the columns/rows (0: fixed to the actual size).
PaneLayoutManifest pane(std::size_t x, std::size_t y, std::size_t cols, std::size_t rows, double pc = 0,
                        double pr = 0, std::optional<std::size_t> stack = std::nullopt) {
    PaneLayoutManifest p;
    p.geom.x = x;
    p.geom.y = y;
    p.geom.cols = {pc > 0 ? Constraint::Percent(pc) : Constraint::Fixed(cols), cols};
    p.geom.rows = {pr > 0 ? Constraint::Percent(pr) : Constraint::Fixed(rows), rows};
    p.geom.stacked = stack;
    return p;
}

std::vector<std::optional<SplitSize>> child_sizes(const TiledPaneLayout& node) {
    std::vector<std::optional<SplitSize>> out;
    for (const auto& c : node.children) out.push_back(c.split_size);
    return out;
}

const auto P = [](std::size_t n) { return std::optional<SplitSize>(SplitSize::Percent(n)); };
const auto F = [](std::size_t n) { return std::optional<SplitSize>(SplitSize::Fixed(n)); };
const std::optional<SplitSize> NONE;

TEST(PaneGeometry, SplitsAndTheirSizes) {
    struct Case {
        const char* what;
        std::vector<PaneLayoutManifest> panes;
        SplitDirection direction;
        std::vector<std::optional<SplitSize>> sizes;
    };
    const Case cases[] = {
        {"side by side, 50% each", {pane(0, 0, 40, 20, 50), pane(40, 0, 40, 20, 50)}, SplitDirection::Vertical,
         {P(50), P(50)}},
        {"one above the other, 30% and 70%", {pane(0, 0, 80, 6, 0, 30), pane(0, 6, 80, 14, 0, 70)},
         SplitDirection::Horizontal, {P(30), P(70)}},
        {"fixed parts measured by extent", {pane(0, 0, 80, 1), pane(0, 1, 80, 2)}, SplitDirection::Horizontal,
         {F(1), F(2)}},
        {"one percent part among fixed ones", {pane(0, 0, 80, 1), pane(0, 1, 80, 18, 0, 90), pane(0, 19, 80, 1)},
         SplitDirection::Horizontal, {F(1), NONE, F(1)}},
        {"two 30% parts beside fixed ones", {pane(0, 0, 80, 1), pane(0, 1, 80, 9, 0, 30), pane(0, 10, 80, 9, 0, 30)},
         SplitDirection::Horizontal, {F(1), P(50), P(50)}},
        {"truncated after normalising",
         {pane(0, 0, 30, 10, 33.4), pane(30, 0, 30, 10, 33.3), pane(60, 0, 30, 10, 33.3)}, SplitDirection::Vertical,
         {P(33), P(33), P(33)}},
    };
    for (const auto& c : cases) {
        auto tree = get_tiled_panes_layout_from_panegeoms(c.panes, std::nullopt);
        ASSERT_TRUE(tree.has_value()) << c.what;
        EXPECT_EQ(tree->children_split_direction, c.direction) << c.what;
        EXPECT_EQ(child_sizes(*tree), c.sizes) << c.what;
        EXPECT_FALSE(tree->split_size.has_value()) << c.what;
    }
}

TEST(PaneGeometry, LeavesStacksAndUndecomposableTabs) {
    auto none = get_tiled_panes_layout_from_panegeoms({}, SplitSize::Percent(40));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->run.has_value());
    EXPECT_EQ(none->split_size, P(40));

    auto one_pane = pane(0, 0, 80, 20);
    one_pane.cwd = "/work";
    one_pane.title = "editor";
    one_pane.is_focused = true;
    auto leaf = get_tiled_panes_layout_from_panegeoms({one_pane}, std::nullopt);
    ASSERT_TRUE(leaf);
    ASSERT_TRUE(leaf->run && leaf->run->is_cwd());
    EXPECT_EQ(leaf->run->get_cwd(), std::filesystem::path("/work"));
    EXPECT_EQ(leaf->name, "editor");
    EXPECT_EQ(leaf->focus, true);
    EXPECT_EQ(leaf->borderless, false);

    // A stack of three, the middle one expanded.
    auto stack = get_tiled_panes_layout_from_panegeoms(
        {pane(0, 0, 80, 1, 0, 0, 7), pane(0, 1, 80, 18, 0, 0, 7), pane(0, 19, 80, 1, 0, 0, 7)}, std::nullopt);
    ASSERT_TRUE(stack);
    EXPECT_TRUE(stack->children_are_stacked);
    ASSERT_EQ(stack->children.size(), 3u);
    EXPECT_FALSE(stack->children[0].is_expanded_in_stack);
    EXPECT_TRUE(stack->children[1].is_expanded_in_stack);
    EXPECT_FALSE(stack->children[2].is_expanded_in_stack);

    // Two stacks side by side, and two stacks one above the other.
    auto beside = get_tiled_panes_layout_from_panegeoms(
        {pane(0, 0, 40, 1, 50, 0, 1), pane(0, 1, 40, 19, 50, 0, 1), pane(40, 0, 40, 19, 50, 0, 2),
         pane(40, 19, 40, 1, 50, 0, 2)},
        std::nullopt);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->children_split_direction, SplitDirection::Vertical);
    ASSERT_EQ(beside->children.size(), 2u);
    EXPECT_TRUE(beside->children[0].children_are_stacked && beside->children[1].children_are_stacked);
    auto above = get_tiled_panes_layout_from_panegeoms(
        {pane(0, 0, 80, 1, 0, 0, 1), pane(0, 1, 80, 9, 0, 0, 1), pane(0, 10, 80, 9, 0, 0, 2),
         pane(0, 19, 80, 1, 0, 0, 2)},
        std::nullopt);
    ASSERT_TRUE(above);
    EXPECT_EQ(above->children_split_direction, SplitDirection::Horizontal);
    ASSERT_EQ(above->children.size(), 2u);

    // A pinwheel admits no full cut: a container without children.
    auto pinwheel = get_tiled_panes_layout_from_panegeoms(
        {pane(0, 0, 6, 2), pane(6, 0, 4, 6), pane(4, 6, 6, 4), pane(0, 2, 4, 8), pane(4, 2, 2, 4)}, std::nullopt);
    ASSERT_TRUE(pinwheel);
    EXPECT_TRUE(pinwheel->children.empty());
    EXPECT_FALSE(pinwheel->children_are_stacked);

    // A part whose walk meets a gap (nothing starts at row 5) fails.
    EXPECT_FALSE(get_tiled_panes_layout_from_panegeoms({pane(0, 0, 80, 2), pane(0, 3, 80, 2)}, std::nullopt));
}

GlobalLayoutManifest manifest_with(std::vector<std::pair<std::string, TabLayoutManifest>> tabs) {
    GlobalLayoutManifest m;
    m.tabs = std::move(tabs);
    return m;
}

TabLayoutManifest tab_of(std::vector<PaneLayoutManifest> tiled, std::vector<PaneLayoutManifest> floating = {}) {
    TabLayoutManifest t;
    t.tiled_panes = std::move(tiled);
    t.floating_panes = std::move(floating);
    return t;
}

korrin::Run command_run(std::string cmd, std::vector<std::string> args) {
    RunCommand c;
    c.command = std::move(cmd);
    c.args = std::move(args);
    return korrin::Run{c};
}

std::string snapshot_text(GlobalLayoutManifest m) {
    auto s = serialize_session_layout(std::move(m));
    EXPECT_TRUE(s.ok());
    return s.ok() ? s->layout_kdl : "";
}

TEST(SessionSnapshot, DocumentShapes) {
    EXPECT_EQ(snapshot_text({}), "layout {\n}\n");

    GlobalLayoutManifest with_cwd;
    with_cwd.global_cwd = "/home/me";
    with_cwd.tabs.push_back({"", tab_of({})});
    EXPECT_EQ(snapshot_text(with_cwd),
              "layout {\n"
              "    cwd \"/home/me\"\n"
              "    tab canvas_state=\"materialized\" name=\"\" {\n"
              "    }\n"
              "}\n");

    auto one = tab_of({pane(0, 0, 80, 20)});
    one.is_focused = true;
    one.tab_instance_id = "t-1";
    EXPECT_EQ(snapshot_text(manifest_with({{"main", one}})),
              "layout {\n"
              "    tab canvas_state=\"materialized\" name=\"main\" hy_tab_instance_id=\"t-1\" focus=true {\n"
              "        pane\n"
              "    }\n"
              "}\n");

    EXPECT_EQ(snapshot_text(manifest_with({{"t", tab_of({pane(0, 0, 40, 20, 50), pane(40, 0, 40, 20, 50)})}})),
              "layout {\n"
              "    tab canvas_state=\"materialized\" name=\"t\" {\n"
              "        pane split_direction=\"vertical\" {\n"
              "            pane size=\"50%\"\n"
              "            pane size=\"50%\"\n"
              "        }\n"
              "    }\n"
              "}\n");

    EXPECT_EQ(snapshot_text(manifest_with({{"t", tab_of({pane(0, 0, 80, 6, 0, 30), pane(0, 6, 80, 14, 0, 70)})}})),
              "layout {\n"
              "    tab canvas_state=\"materialized\" name=\"t\" {\n"
              "        pane size=\"30%\"\n"
              "        pane size=\"70%\"\n"
              "    }\n"
              "}\n");

    auto stacked = tab_of({pane(0, 0, 80, 1, 0, 50, 3), pane(0, 1, 80, 19, 0, 50, 3)});
    EXPECT_EQ(snapshot_text(manifest_with({{"s", stacked}})),
              "layout {\n"
              "    tab canvas_state=\"materialized\" name=\"s\" {\n"
              "        pane stacked=true {\n"
              "            pane\n"
              "            pane expanded=true\n"
              "        }\n"
              "    }\n"
              "}\n");

    auto pinwheel =
        tab_of({pane(0, 0, 6, 2), pane(6, 0, 4, 6), pane(4, 6, 6, 4), pane(0, 2, 4, 8), pane(4, 2, 2, 4)});
    EXPECT_EQ(snapshot_text(manifest_with({{"p", pinwheel}})),
              "layout {\n    tab canvas_state=\"materialized\" name=\"p\" {\n        pane\n    }\n}\n");
}

TEST(SessionSnapshot, PaneAttributesContentsAndCommands) {
    auto plain = pane(0, 0, 40, 20, 50);
    plain.pane_contents = "same text";
    plain.cwd = "/src";
    auto twin = pane(40, 0, 40, 10, 50);
    twin.pane_contents = "same text";
    auto cmd = pane(40, 10, 40, 10, 50);
    cmd.run = command_run("htop", {"-d", "5"});
    cmd.pane_contents = "not saved";
    cmd.title = "he said \"hi\"\tnow";

    auto floating = pane(5, 5, 30, 10);
    floating.cwd = "/lost";
    floating.geom.is_pinned = true;
    auto floating_cmd = pane(2, 3, 20, 8, 40, 50);
    floating_cmd.run = command_run("hoc", {"--view", "runs"});

    auto s = serialize_session_layout(manifest_with({{"w", tab_of({plain, twin, cmd}, {floating, floating_cmd})}}));
    ASSERT_TRUE(s.ok());
    const std::string hash = pane_contents_file_name("same text");
    EXPECT_EQ(hash, "pane_contents_sha256_" + sha256_hex("same text"));
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ASSERT_EQ(s->contents.size(), 1u);
    EXPECT_EQ(s->contents.at(hash), "same text");
    const std::string& text = s->layout_kdl;
    EXPECT_NE(text.find("pane cwd=\"/src\" contents_file=\"" + hash + "\" size=\"50%\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pane command=\"htop\" name=\"he said \\\"hi\\\"\\tnow\""), std::string::npos) << text;
    EXPECT_NE(text.find("args \"-d\" \"5\"\n"), std::string::npos);
    EXPECT_EQ(text.find("not saved"), std::string::npos);
    EXPECT_EQ(text.find("/lost"), std::string::npos);  // a floating pane without a run drops its folder
    EXPECT_NE(text.find("pane command=\"hoc\" {\n                start_suspended true\n                height \"50%\"\n"
                        "                width \"40%\"\n                x 2\n                y 3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("pinned true"), std::string::npos);
    EXPECT_EQ(text.find("false"), std::string::npos);

    // Resurrection reads the snapshot back as an ordinary layout.
    testing::TempDir dir;
    auto written = write_session_snapshot_files(dir.path(), *s);
    ASSERT_TRUE(written.ok()) << written.error().display();
    auto layout = Layout::from_kdl(text, (dir.path() / "session-layout.kdl").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(layout.ok()) << layout.error().message() << "\n" << text;
    ASSERT_EQ(layout->tabs.size(), 1u);
    EXPECT_EQ(layout->tabs[0].name, "w");
    EXPECT_EQ(layout->tabs[0].floating.size(), 2u);
}

TEST(SessionSnapshot, HostHomeCommandsFollowTheHostPlugin) {
    auto host = pane(0, 0, 40, 20, 50);
    RunPlugin plugin;
    plugin.location.value = RunPluginLocation::Korrin{"host-home"};
    plugin.configuration.inner = {{"loom_host", "true"}};
    host.run = korrin::Run{RunPluginOrAlias{plugin}};
    auto home = pane(40, 0, 40, 20, 50);
    home.run = command_run("/usr/bin/hoc", {"--view", "host-runs"});

    GlobalLayoutManifest m = manifest_with({{"h", tab_of({host, home})}});
    RunCommand original;
    original.command = "hoc";
    original.args = {"--view", "host-projects"};
    original.cwd = PathValue("/projects");
    TabEntry entry;
    entry.tiled.run = korrin::Run{original};
    m.default_layout.tabs.push_back(entry);
    std::string text = snapshot_text(m);
    EXPECT_NE(text.find("pane command=\"hy-o\" cwd=\"/projects\" size=\"50%\" {\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("start_suspended"), std::string::npos) << text;
    EXPECT_NE(text.find("plugin location=\"hy-loom:host-home\" {\n                    loom_host \"true\"\n"),
              std::string::npos)
        << text;

    // Without a host plugin nothing is rewritten and the command is held.
    std::string plain = snapshot_text(manifest_with({{"h", tab_of({home})}}));
    EXPECT_NE(plain.find("command=\"/usr/bin/hoc\""), std::string::npos);
}

TEST(SessionSnapshot, UndecomposableTabRejectsTheWholeSnapshot) {
    auto bad = tab_of({pane(0, 0, 80, 2), pane(0, 3, 80, 2)});
    auto s = serialize_session_layout(manifest_with({{"fine", tab_of({pane(0, 0, 80, 20)})}, {"bad", bad}}));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), INCOMPLETE_SNAPSHOT);
}

TEST(SessionSnapshot, ContentsFilesAreImmutable) {
    testing::TempDir dir;
    SessionSnapshot snap{"layout {\n}\n", {{pane_contents_file_name("abc"), "abc"}}};
    ASSERT_TRUE(write_session_snapshot_files(dir.path(), snap).ok());
    ASSERT_TRUE(write_session_snapshot_files(dir.path(), snap).ok());  // same bytes: left in place
    std::ifstream in(dir.path() / pane_contents_file_name("abc"));
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "abc");

    SessionSnapshot misnamed{"layout {\n}\n", {{"pane_contents_sha256_00", "abc"}}};
    auto refused = write_session_snapshot_files(dir.path(), misnamed);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "invalid immutable pane content name: pane_contents_sha256_00");

    std::ofstream(dir.path() / pane_contents_file_name("xyz")) << "tampered";
    SessionSnapshot other{"layout {\n}\n", {{pane_contents_file_name("xyz"), "xyz"}}};
    auto mismatch = write_session_snapshot_files(dir.path(), other);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_TRUE(mismatch.error().display().starts_with("immutable pane content mismatch: "));
}

}  // namespace
}  // namespace korrin
