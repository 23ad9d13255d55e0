#include <gtest/gtest.h>

#include "input/layout.hpp"
#include "layout_test_util.hpp"

namespace korrin {
namespace {

using testing_util::named;

Layout with_layer() {
    Layout layout;
    auto layer = named("layer", {named("top"), named("bottom")});
    layer.external_children_index = 1;
    FloatingPaneLayout f;
    f.name = "layer-float";
    layout.session_layer = TiledFloatingPair{layer, {f}};
    return layout;
}

TEST(SessionLayer, MountsTabContentAtTheInsertionPoint) {
    const Layout layout = with_layer();
    auto tab = named("content");
    tab.tab_instance_id = "tab-1";
    tab.hide_floating_panes = true;
    FloatingPaneLayout own;
    own.name = "own";
    const auto mounted = layout.mount_session_layer(tab, {own});
    EXPECT_EQ(mounted.tiled.name, "layer");
    EXPECT_EQ(mounted.tiled.canvas_phase, CanvasLayoutPhase::Materialized);
    EXPECT_EQ(mounted.tiled.tab_instance_id, "tab-1");
    EXPECT_TRUE(mounted.tiled.hide_floating_panes);
    ASSERT_EQ(mounted.tiled.children.size(), 3u);
    const auto& inner = mounted.tiled.children[1];
    EXPECT_EQ(inner.name, "content");
    EXPECT_FALSE(inner.tab_instance_id.has_value());
    EXPECT_FALSE(inner.hide_floating_panes);
    EXPECT_EQ(inner.canvas_phase, CanvasLayoutPhase::Content);
    ASSERT_EQ(mounted.floating.size(), 2u);
    EXPECT_EQ(mounted.floating[1].name, "layer-float");

    // Already materialized: unchanged.
    auto done = named("done");
    done.canvas_phase = CanvasLayoutPhase::Materialized;
    EXPECT_EQ(layout.mount_session_layer(done, {}).tiled, done);

    // No layer: only marked.
    EXPECT_EQ(Layout{}.mount_session_layer(named("x"), {}).tiled.canvas_phase, CanvasLayoutPhase::Materialized);

    // A layer without insertion point leaves the tab as it was.
    Layout broken = layout;
    broken.session_layer->tiled.external_children_index.reset();
    const auto kept = broken.mount_session_layer(tab, {own});
    EXPECT_EQ(kept.tiled, tab);
    EXPECT_EQ(kept.floating.size(), 1u);

    // New tabs: the template, or one empty pane, mounted.
    EXPECT_EQ(layout.new_tab().tiled.children[1], TiledPaneLayout{});
    ASSERT_EQ(Layout{}.workspace_tabs_for_shared_canvas().size(), 1u);
}

TEST(SessionLayer, HostHomeNormalisationAndStartSuspended) {
    RunCommand home;
    home.command = "/usr/bin/hoc";
    home.args = {"--view", "host-runs"};
    home.hold_on_start = true;
    auto home_pane = named("home");
    home_pane.run = korrin::Run{home};
    home_pane.pane_initial_contents = "banner";

    RunPlugin host;
    host.location = RunPluginLocation{RunPluginLocation::Korrin{"session-manager"}};
    host.configuration.inner["loom_host"] = "true";
    auto rail = named("rail");
    rail.run = korrin::Run{RunPluginOrAlias{host}};

    Layout layout;
    layout.tabs.push_back(TabEntry{"t", named("root", {rail, home_pane}), {}});
    Layout not_host = layout;
    std::get<RunPlugin>(not_host.tabs[0].tiled.children[0].run->plugin()->value).configuration.inner["loom_host"] = "yes";
    const Layout before = not_host;
    not_host.normalize_host_home(std::filesystem::path("/proj"));
    EXPECT_EQ(not_host, before);

    layout.normalize_host_home(std::filesystem::path("/proj"));
    const auto& normalized = layout.tabs[0].tiled.children[1];
    EXPECT_EQ(normalized.run->command()->command, std::filesystem::path("hy-o"));
    EXPECT_FALSE(normalized.run->command()->hold_on_start);
    EXPECT_EQ(normalized.run->command()->cwd, PathValue("/proj"));
    EXPECT_FALSE(normalized.pane_initial_contents.has_value());
    EXPECT_EQ(host_home_folder(layout.tabs[0].tiled.extract_run_instructions()), std::filesystem::path("/proj"));

    RunCommand shell;
    shell.command = "bash";
    FloatingPaneLayout floating;
    floating.run = korrin::Run{shell};
    layout.template_ = TiledFloatingPair{named("tpl"), {floating}};
    layout.template_->tiled.run = korrin::Run{shell};
    layout.recursively_add_start_suspended_including_template();
    EXPECT_TRUE(layout.template_->tiled.run->command()->hold_on_start);
    EXPECT_TRUE(layout.template_->floating[0].run->command()->hold_on_start);
    EXPECT_TRUE(layout.tabs[0].tiled.children[1].run->command()->hold_on_start);
}

}  // namespace
}  // namespace korrin
