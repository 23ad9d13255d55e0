#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "input/layout.hpp"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Layout must(const std::string& text, std::optional<fs::path> cwd = std::nullopt,
            std::optional<std::string> swap = std::nullopt, std::optional<std::string> file = std::nullopt) {
    std::optional<std::pair<std::string, std::string>> swap_doc;
    if (swap) swap_doc = std::make_pair(std::string("swap.kdl"), *swap);
    auto r = Layout::from_kdl(text, file, swap_doc, cwd);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message());
    return r.ok() ? r.value() : Layout{};
}

std::vector<std::string> names(const std::vector<TiledPaneLayout>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.name.value_or("-"));
    return out;
}

TEST(LayoutShapes, OnePaneOneTabAndExplicitTabs) {
    const Layout bare = must("layout");
    EXPECT_TRUE(bare.tabs.empty());
    ASSERT_TRUE(bare.template_.has_value());
    EXPECT_EQ(bare.template_->tiled, TiledPaneLayout{});
    EXPECT_EQ(must("layout {}"), bare);

    const Layout named = must("layout name=\"main\"");
    ASSERT_EQ(named.tabs.size(), 1u);
    EXPECT_EQ(named.tabs[0].name, "main");
    EXPECT_EQ(named.tabs[0].tiled, named.template_->tiled);

    const Layout two = must("layout { pane name=\"a\"; pane name=\"b\"; }");
    EXPECT_TRUE(two.tabs.empty());
    EXPECT_EQ(names(two.template_->tiled.children), (std::vector<std::string>{"a", "b"}));
    const Layout vertical = must("layout split_direction=\"vertical\" { pane; pane; }");
    ASSERT_EQ(vertical.tabs.size(), 1u);
    EXPECT_EQ(vertical.tabs[0].tiled.children_split_direction, SplitDirection::Vertical);

    const Layout tabs = must("layout { tab; tab focus=true name=\"x\" { pane; pane; }; }");
    ASSERT_EQ(tabs.tabs.size(), 2u);
    EXPECT_EQ(tabs.focused_tab_index, std::optional<std::size_t>(1));
    EXPECT_TRUE(tabs.tabs[0].tiled.children.empty());
    EXPECT_EQ(tabs.tabs[1].tiled.children.size(), 2u);
    EXPECT_FALSE(must("layout { tab; tab; }").focused_tab_index.has_value());
    EXPECT_EQ(must("layout { tab {}; }").tabs[0].tiled.children.size(), 1u);

    // Floating panes directly under `layout` join the template's.
    const Layout floating = must("layout { floating_panes { pane x=1; }; }");
    ASSERT_EQ(floating.template_->floating.size(), 1u);
    EXPECT_EQ(floating.template_->floating[0].x, PercentOrFixed::Fixed(1));

    // Accepted and without effect.
    EXPECT_NO_FATAL_FAILURE(must("layout { size 1; }"));
    EXPECT_NO_FATAL_FAILURE(must("layout\nfloating_panes\nsomething_else 1"));
    EXPECT_FALSE(must("layout name=1 { tab; }").tabs.empty());
}

TEST(LayoutShapes, TabTemplatesAndTheDefaultTemplate) {
    const char* doc = R"(layout {
        tab_template name="t" { pane name="top"; children; pane name="bottom"; }
        t { pane name="mine"; }
        t
        t {}
    })";
    const Layout layout = must(doc);
    ASSERT_EQ(layout.tabs.size(), 3u);
    EXPECT_EQ(names(layout.tabs[0].tiled.children), (std::vector<std::string>{"top", "-", "bottom"}));
    EXPECT_EQ(names(layout.tabs[0].tiled.children[1].children), std::vector<std::string>{"mine"});
    EXPECT_EQ(names(layout.tabs[1].tiled.children), (std::vector<std::string>{"top", "-", "bottom"}));
    EXPECT_TRUE(layout.tabs[1].tiled.children[1].children.empty());
    EXPECT_EQ(layout.tabs[2].tiled.children[1].children.size(), 1u);
    EXPECT_FALSE(layout.tabs[0].tiled.external_children_index.has_value());

    const Layout with_default = must(R"(layout {
        default_tab_template split_direction="vertical" { pane name="bar"; children; }
        tab name="a" { pane name="work"; }
        tab canvas_state="materialized" { pane name="raw"; }
    })");
    EXPECT_EQ(names(with_default.tabs[0].tiled.children), (std::vector<std::string>{"bar", "-"}));
    EXPECT_EQ(with_default.tabs[1].tiled.canvas_phase, CanvasLayoutPhase::Materialized);
    EXPECT_EQ(names(with_default.tabs[1].tiled.children), std::vector<std::string>{"raw"});
    // New tabs get the default template with an empty pane at its point.
    EXPECT_EQ(names(with_default.template_->tiled.children), (std::vector<std::string>{"bar", "-"}));

    // One-pane shape: the layout's own direction replaces the template's.
    const Layout one_pane = must(R"(layout { default_tab_template split_direction="vertical" { children; } })");
    EXPECT_EQ(one_pane.template_->tiled.children_split_direction, SplitDirection::Horizontal);
}

TEST(LayoutShapes, SessionLayerMountsSwapArrangements) {
    const Layout layout = must(R"(layout {
        session_layer { pane name="top"; pane { children; }; pane name="bottom"; }
        swap_tiled_layout name="s" {
            tab max_panes=2 hy_tab_instance_id="id" hide_floating_panes=true { pane name="p"; }
            tab canvas_state="materialized" { pane name="m"; }
        }
    })");
    ASSERT_TRUE(layout.session_layer.has_value());
    ASSERT_EQ(layout.swap_tiled_layouts.size(), 1u);
    const auto& arrangements = layout.swap_tiled_layouts[0].layouts;
    ASSERT_EQ(arrangements.size(), 2u);
    const TiledPaneLayout& mounted = arrangements.at(LayoutConstraint::MaxPanes(2));
    EXPECT_EQ(mounted.canvas_phase, CanvasLayoutPhase::Materialized);
    EXPECT_EQ(names(mounted.children), (std::vector<std::string>{"top", "-", "bottom"}));
    EXPECT_EQ(names(mounted.children[1].children[0].children), std::vector<std::string>{"p"});
    const TiledPaneLayout& raw = arrangements.at(LayoutConstraint::NoConstraint());
    EXPECT_EQ(names(raw.children), std::vector<std::string>{"m"});

    // Tabs are mounted when handed out.
    const Layout tabbed = must(R"(layout {
        session_layer { pane name="rail"; pane { children; }; }
        tab name="a" { pane name="work"; }
    })");
    const auto mounted_tabs = tabbed.tabs_mounted();
    EXPECT_EQ(names(mounted_tabs[0].tiled.children), (std::vector<std::string>{"rail", "-"}));
}

TEST(LayoutShapes, SwapLayoutsOrderAndTheSwapDocument) {
    const Layout layout = must(R"(layout {
        tab_template name="ui" { pane name="bar"; children; }
        swap_tiled_layout name="v" {
            tab min_panes=5; tab max_panes=2; tab; tab exact_panes=3; tab max_panes=2 { pane name="later"; }
        }
        swap_tiled_layout name="empty" {}
        swap_tiled_layout name="nothing"
        swap_floating_layout name="f" { floating_panes max_panes=1 { pane x="50%"; }; }
        tab
    })",
                               std::nullopt,
                               std::string(R"(swap_tiled_layout name="from-swap" { ui max_panes=4 { pane; pane; }; })"
                                           "\nsomething_unknown 1\n"));
    ASSERT_EQ(layout.swap_tiled_layouts.size(), 3u);
    std::vector<LayoutConstraint> keys;
    for (const auto& [k, v] : layout.swap_tiled_layouts[0].layouts) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<LayoutConstraint>{LayoutConstraint::MaxPanes(2), LayoutConstraint::MinPanes(5),
                                                   LayoutConstraint::ExactPanes(3), LayoutConstraint::NoConstraint()}));
    EXPECT_EQ(names(layout.swap_tiled_layouts[0].layouts.at(LayoutConstraint::MaxPanes(2)).children),
              std::vector<std::string>{"later"});
    EXPECT_EQ(layout.swap_tiled_layouts[1].name, "empty");
    EXPECT_EQ(layout.swap_tiled_layouts[2].name, "from-swap");
    const auto& from_swap = layout.swap_tiled_layouts[2].layouts.at(LayoutConstraint::MaxPanes(4));
    EXPECT_EQ(names(from_swap.children), (std::vector<std::string>{"bar", "-"}));
    ASSERT_EQ(layout.swap_floating_layouts.size(), 1u);
    EXPECT_EQ(layout.swap_floating_layouts[0].layouts.at(LayoutConstraint::MaxPanes(1))[0].x, PercentOrFixed::Percent(50));

    struct SwapCase {
        const char* swap;
        const char* message;
    };
    const SwapCase bad[] = {
        {"layout", "Swap layouts should not have their own layout node"},
        {"pane", "Swap layouts should not contain bare nodes of type: pane"},
        {"swap_tiled_layout { tab max_panes=-1; }", "max_panes should be a positive number, found -1"},
        {"swap_tiled_layout {", nullptr},
    };
    for (const auto& c : bad) {
        auto r = Layout::from_kdl("layout", std::nullopt, std::make_pair(std::string("my.swap.kdl"), std::string(c.swap)),
                                  std::nullopt);
        ASSERT_FALSE(r.ok()) << c.swap;
        const auto* k = r.error().kdl_error();
        if (c.message) {
            EXPECT_EQ(k->error_message, c.message);
        }
        EXPECT_EQ(k->src->name, "my.swap.kdl");
        EXPECT_EQ(k->src->text, c.swap);
    }
}

TEST(LayoutShapes, ReaderErrorsBecomeLayoutErrors) {
    auto unterminated = Layout::from_kdl("layout { pane foo\"bar\" }", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(unterminated.ok());
    const auto* k = unterminated.error().kdl_error();
    EXPECT_EQ(k->error_message.size(), 394u);
    EXPECT_EQ(k->error_message.substr(0, 33), "Failed to deserialize KDL node. \n");
    EXPECT_EQ(k->src->name, "N/A");
    EXPECT_FALSE(k->help_message.has_value());

    auto other = Layout::from_kdl("layout \"open", std::string("my.kdl"), std::nullopt, std::nullopt);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().kdl_error()->error_message, "close it with '\"'");
    EXPECT_EQ(other.error().kdl_error()->src->name, "my.kdl");

    // Deep nesting is refused, not recursed into.
    std::string deep = "layout ";
    for (int i = 0; i < 5000; ++i) deep += "{ pane ";
    EXPECT_FALSE(Layout::from_kdl(deep, std::nullopt, std::nullopt, std::nullopt).ok());
}

TEST(LayoutShapes, RunsPathsAndPlugins) {
    setenv("HY_TEST_HOME_DIR", "/home/u", 1);
    const Layout layout = must(R"(layout {
        pane cwd="/only"
        pane command="htop" cwd="rel" close_on_exit=true start_suspended=true { args "-d" "5"; }
        pane edit="f.txt" cwd="/w"
        pane command="$HY_TEST_HOME_DIR/bin/x" { args r"-a"; }
        pane cwd="/ignored" {
            plugin location="tab-bar" cwd="sub" { key "value"; num 0x10; flag true; nested { a 1; }; }
        }
        pane { plugin location="hy-loom:status-bar" key="value" num=0x10; }
    })");
    const auto& panes = layout.template_->tiled.children;
    ASSERT_EQ(panes.size(), 6u);
    EXPECT_EQ(panes[0].run, (korrin::Run{RunCwd{"/only"}}));
    const RunCommand* htop = panes[1].run->command();
    ASSERT_NE(htop, nullptr);
    EXPECT_EQ(htop->cwd, PathValue("rel"));
    EXPECT_FALSE(htop->hold_on_close);
    EXPECT_TRUE(htop->hold_on_start);
    EXPECT_EQ(htop->args, (std::vector<std::string>{"-d", "5"}));
    EXPECT_EQ(panes[2].run, (korrin::Run{EditFile{"/w/f.txt", std::nullopt, fs::path("/w")}}));
    EXPECT_EQ(panes[3].run->command()->command, fs::path("/home/u/bin/x"));

    const auto* alias = std::get_if<PluginAlias>(&panes[4].run->plugin()->value);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->name, "tab-bar");
    EXPECT_EQ(alias->initial_cwd, fs::path("sub"));
    EXPECT_EQ(alias->configuration->inner,
              (std::map<std::string, std::string>{{"flag", "true"}, {"key", "value"}, {"nested", "a 1;"}, {"num", "16"}}));
    const auto* plugin = std::get_if<RunPlugin>(&panes[5].run->plugin()->value);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->configuration.inner, (std::map<std::string, std::string>{{"key", "\"value\""}, {"num", "0x10"}}));

    // The global folder reaches every pane once.
    const Layout global = must("layout { pane command=\"ls\" cwd=\"c\"; pane; }", fs::path("/work"));
    EXPECT_EQ(global.template_->tiled.children[0].run->command()->cwd, PathValue("/work/c"));
    EXPECT_EQ(global.template_->tiled.children[1].run, (korrin::Run{RunCwd{"/work"}}));
}

TEST(LayoutShapes, PaneTemplatesApplied) {
    const Layout layout = must(R"(layout {
        pane_template name="cmd" command="top" { args "-a"; }
        pane_template name="frame" { pane name="head"; children; }
        pane_template name="float" x=5
        pane_template name="outer" { frame; }
        cmd name="one"
        cmd name="two" close_on_exit=true { args "-b"; }
        frame { pane name="c1"; pane name="c2"; }
        frame stacked=true
        outer
        floating_panes { float name="f"; cmd; }
    })");
    const auto& panes = layout.template_->tiled.children;
    ASSERT_EQ(panes.size(), 5u);
    EXPECT_EQ(panes[0].name, "one");
    EXPECT_EQ(panes[0].run->command()->args, std::vector<std::string>{"-a"});
    EXPECT_EQ(panes[1].run->command()->args, std::vector<std::string>{"-b"});
    EXPECT_FALSE(panes[1].run->command()->hold_on_close);
    EXPECT_EQ(names(panes[2].children), (std::vector<std::string>{"head", "-"}));
    EXPECT_EQ(names(panes[2].children[1].children), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_EQ(panes[3].children.size(), 2u);
    EXPECT_TRUE(panes[3].children[1].children_are_stacked);
    EXPECT_EQ(names(panes[4].children[0].children), (std::vector<std::string>{"head", "-"}));
    const auto& floating = layout.template_->floating;
    ASSERT_EQ(floating.size(), 2u);
    EXPECT_EQ(floating[0].name, "f");
    EXPECT_EQ(floating[0].x, PercentOrFixed::Fixed(5));
    EXPECT_EQ(floating[1].run->command()->command, fs::path("top"));
}

// Faults of the plain reading rules that this parser mends.
TEST(LayoutShapes, MendedFaults) {
    // A relative layout cwd is applied once.
    const Layout rel = must("layout cwd=\"rel\" { pane command=\"ls\"; floating_panes { pane; }; }");
    ASSERT_EQ(rel.tabs.size(), 1u);
    EXPECT_EQ(rel.tabs[0].tiled.children[0].run->command()->cwd, PathValue("rel"));
    EXPECT_EQ(rel.tabs[0].floating[0].run, (korrin::Run{RunCwd{"rel"}}));
    const Layout rel_one_pane = must("layout cwd=\"rel\" { floating_panes { pane; }; }");
    EXPECT_EQ(rel_one_pane.template_->floating[0].run, (korrin::Run{RunCwd{"rel"}}));
    // ... also on the tab root and on the one-pane shape.
    EXPECT_EQ(rel.tabs[0].tiled.run, (korrin::Run{RunCwd{"rel"}}));
    const Layout empty = must("layout cwd=\"w\" { }");
    ASSERT_TRUE(empty.template_.has_value());
    EXPECT_EQ(empty.template_->tiled.run, (korrin::Run{RunCwd{"w"}}));
    const Layout one_pane = must("layout cwd=\"w\" { pane; }");
    EXPECT_EQ(one_pane.template_->tiled.children[0].run, (korrin::Run{RunCwd{"w"}}));

    // Floating panes of the one-pane shape stay when a new tab template exists.
    const Layout kept = must("layout { new_tab_template { pane; }; floating_panes { pane name=\"f\"; }; }");
    ASSERT_EQ(kept.template_->floating.size(), 1u);
    EXPECT_EQ(kept.template_->floating[0].name, "f");

    // A template's children position stays within the children it has.
    const Layout clamped = must(R"(layout {
        pane_template name="t" { children; }
        swap_tiled_layout { tab { t { pane; pane; pane; children; }; }; }
    })");
    const auto& arrangement = clamped.swap_tiled_layouts[0].layouts.at(LayoutConstraint::NoConstraint());
    const TiledPaneLayout& used = arrangement.children[0];
    ASSERT_TRUE(used.external_children_index.has_value());
    EXPECT_LE(*used.external_children_index, used.children.size());

    // Contents files: regular files only, size-capped; missing ones are skipped.
    char tmpl[] = "/tmp/hy-contents-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "hello.txt") << "hello";
    const std::string file = (dir / "layout.kdl").string();
    const Layout contents = must("layout { pane contents_file=\"hello.txt\"; pane contents_file=\"missing.txt\"; }",
                                 std::nullopt, std::nullopt, file);
    EXPECT_EQ(contents.template_->tiled.children[0].pane_initial_contents, "hello");
    EXPECT_FALSE(contents.template_->tiled.children[1].pane_initial_contents.has_value());
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto fifo = Layout::from_kdl("layout { pane contents_file=\"fifo\"; }", file, std::nullopt, std::nullopt);
    ASSERT_FALSE(fifo.ok());
    EXPECT_NE(fifo.error().kdl_error()->error_message.find("is not a regular file"), std::string::npos);
    {
        std::ofstream big(dir / "big.txt");
        big << std::string(5 * 1024 * 1024, 'x');
    }
    auto big = Layout::from_kdl("layout { pane contents_file=\"big.txt\"; }", file, std::nullopt, std::nullopt);
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().kdl_error()->error_message.find("is larger than"), std::string::npos);
    fs::remove_all(dir);

    // A layout from the network may not read local files into panes, by
    // absolute path or by climbing out of its "folder".
    for (const char* name : {"/etc/passwd", "../../../../etc/passwd", "hello.txt"}) {
        const std::string text = std::string("layout { floating_panes { pane contents_file=\"") + name +
                                 "\"; }; pane contents_file=\"" + name + "\"; }";
        auto fetched = Layout::from_kdl(text, std::string("https://example.invalid/a/b/layout.kdl"), std::nullopt,
                                        std::nullopt);
        ASSERT_FALSE(fetched.ok()) << name;
        EXPECT_NE(fetched.error().kdl_error()->error_message.find("not allowed in a layout fetched from the network"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace korrin
