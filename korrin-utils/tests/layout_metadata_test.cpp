#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "input/layout_metadata.hpp"
#include "log.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Layout parsed(const std::string& text) {
    auto layout = Layout::from_kdl(text, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(layout.ok()) << layout.error().message();
    return layout.value();
}

PaneMetadata pane(std::optional<std::string> name, bool is_plugin = false, bool is_builtin = false) {
    return PaneMetadata{std::move(name), is_plugin, is_builtin};
}

TEST(LayoutMetadata, PanesAreSummarisedByNameOrByWhatTheyRun) {
    const Layout layout = parsed(R"(
        layout {
            tab name="t" {
                pane name="named" command="htop"
                pane split_direction="vertical" {
                    pane command="/usr/bin/top"
                    pane edit="/notes/todo.txt"
                    pane
                }
                pane { plugin location="hy-loom:tab-bar"; }
                pane { plugin location="https://example.com/p.wasm"; }
                pane { plugin location="my-alias"; }
                floating_panes {
                    pane { plugin location="hy-loom:strider"; }
                    pane command="watch"
                }
            }
        }
    )");
    ASSERT_EQ(layout.tabs.size(), 1u);
    const auto& tab = layout.tabs[0];
    const TabMetadata summary = tab_metadata_from(tab.name, tab.tiled, tab.floating);
    EXPECT_EQ(summary.name, "t");
    const std::vector<PaneMetadata> expected = {
        pane("named"),
        pane("/usr/bin/top"),
        pane("todo.txt"),
        pane(std::nullopt),
        pane("hy-loom:tab-bar", true, true),
        pane("https://example.com/p.wasm", true, false),
        pane("my-alias", true, false),
        pane("hy-loom:strider", true, true),
        pane("watch"),
    };
    EXPECT_EQ(summary.panes, expected);
}

TEST(LayoutMetadata, ResolvedAliasesCountAsBuiltInOnlyWhenTiled) {
    RunPlugin builtin{false, RunPluginLocation{RunPluginLocation::Korrin{"tab-bar"}}, {}, std::nullopt};
    PluginAlias alias = PluginAlias::make("bar", std::nullopt, std::nullopt);
    alias.run_plugin = builtin;
    TiledPaneLayout tiled;
    tiled.run = korrin::Run{RunPluginOrAlias{alias}};
    FloatingPaneLayout floating;
    floating.run = tiled.run;
    const TabMetadata summary = tab_metadata_from(std::nullopt, tiled, {floating});
    ASSERT_EQ(summary.panes.size(), 2u);
    EXPECT_TRUE(summary.panes[0].is_builtin_plugin);
    EXPECT_FALSE(summary.panes[1].is_builtin_plugin);
    EXPECT_EQ(summary.panes[1].name, "bar");
}

TEST(LayoutMetadata, FilesAreReadAndFailuresLogged) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "two.kdl") << "layout { tab name=\"a\" { pane command=\"x\"; }; tab { pane; }; }";
    std::ofstream(dir.path() / "bare.kdl") << "layout { pane command=\"y\"; }";
    std::ofstream(dir.path() / "broken.kdl") << "layout { pane size=\"x\"; }";

    auto two = read_layout_tabs(dir.path() / "two.kdl");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].name, "a");
    EXPECT_EQ((*two)[0].panes, (std::vector<PaneMetadata>{pane("x")}));

    // Without tabs, the tab a new tab would be.
    auto bare = read_layout_tabs(dir.path() / "bare.kdl");
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->size(), 1u);
    EXPECT_FALSE((*bare)[0].name);
    EXPECT_EQ((*bare)[0].panes, (std::vector<PaneMetadata>{pane("y")}));

    std::vector<std::string> logged;
    set_log_sink([&](const LogRecord& r) { logged.push_back(r.message); });
    EXPECT_FALSE(read_layout_tabs(dir.path() / "broken.kdl"));
    EXPECT_FALSE(read_layout_tabs(dir.path() / "missing.kdl"));
    set_log_sink(nullptr);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].starts_with("Failed to parse layout: ")) << logged[0];
    EXPECT_TRUE(logged[1].starts_with("Failed to read layout file: IoError: ")) << logged[1];
}

TEST(LayoutMetadata, ListedFilesCarryTheirSummary) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "mine.kdl") << "layout { tab name=\"w\" { pane command=\"htop\"; }; }";
    auto [found, failed] = Layout::list_available_layouts(dir.path(), std::nullopt);
    EXPECT_TRUE(failed.empty());
    const auto file = std::find_if(found.begin(), found.end(), [](const LayoutInfo& info) {
        return std::holds_alternative<LayoutInfo::File>(info.value);
    });
    ASSERT_NE(file, found.end());
    const auto& metadata = std::get<LayoutInfo::File>(file->value).metadata;
    ASSERT_EQ(metadata.tabs.size(), 1u);
    EXPECT_EQ(metadata.tabs[0].name, "w");
    EXPECT_EQ(metadata.tabs[0].panes, (std::vector<PaneMetadata>{pane("htop")}));
    EXPECT_FALSE(metadata.update_time.empty());
}

TEST(LayoutMetadata, ProductUtilityCommandsComeFromTheBuiltInLayouts) {
    const auto commands = product_layout_commands();
    ASSERT_FALSE(commands.empty());
    // The agents tab of the project layout contributes; its shell tab does not.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.find("hy-agent-workshop.py") != std::string::npos; }));
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string& c) { return c.find("Halcyra Shell") != std::string::npos; }));
}

}  // namespace
}  // namespace korrin
