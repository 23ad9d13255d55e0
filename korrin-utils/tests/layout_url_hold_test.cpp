#include <gtest/gtest.h>

#include <algorithm>

#include "downloader.hpp"
#include "input/layout.hpp"
#include "input/layout_lookup.hpp"
#include "layout_command_census.hpp"

namespace korrin {
namespace {

using testing::COMMANDS_EVERYWHERE;
using testing::CommandCensus;

Layout everywhere() {
    auto layout = Layout::from_kdl(COMMANDS_EVERYWHERE, "everywhere.kdl", std::nullopt, std::nullopt);
    EXPECT_TRUE(layout.ok()) << (layout.ok() ? "" : render_config_error(layout.error()));
    return layout.ok() ? std::move(layout.value()) : Layout{};
}

TEST(HoldEveryCommand, ReachesEveryPlaceALayoutHoldsACommand) {
    Layout layout = everywhere();
    CommandCensus before;
    before.layout(layout);
    // Every place of the fixture carries a command that would start at once.
    EXPECT_TRUE(before.held.empty());
    for (const char* name : {"layer-cmd", "template-cmd", "template-float", "tab-cmd", "nested-cmd", "tab-float",
                             "swap-cmd", "swap-float"}) {
        EXPECT_NE(std::find(before.running.begin(), before.running.end(), name), before.running.end()) << name;
    }

    layout.start_every_command_suspended();
    CommandCensus after;
    after.layout(layout);
    EXPECT_EQ(after.running, std::vector<std::string>{});
    EXPECT_EQ(after.held.size(), before.running.size());

    // Tabs handed out later are mounted into the session layer, which was
    // held as well.
    for (const auto& tab : layout.tabs_mounted()) {
        CommandCensus mounted;
        mounted.tree(tab.tiled);
        mounted.floating(tab.floating);
        EXPECT_EQ(mounted.running, std::vector<std::string>{});
        EXPECT_FALSE(mounted.held.empty());
    }
}

TEST(HoldEveryCommand, LeavesEverythingElseAsItWas) {
    Layout layout = everywhere();
    Layout held = layout;
    held.start_every_command_suspended();
    EXPECT_NE(held, layout);
    // Undo only the flag: what remains must be the layout as it was read.
    auto release = [](TiledPaneLayout& t, auto& self) -> void {
        if (t.run && t.run->command()) t.run->command()->hold_on_start = false;
        for (auto& c : t.children) self(c, self);
    };
    auto release_floating = [](std::vector<FloatingPaneLayout>& panes) {
        for (auto& f : panes) {
            if (f.run && f.run->command()) f.run->command()->hold_on_start = false;
        }
    };
    for (auto& tab : held.tabs) {
        release(tab.tiled, release);
        release_floating(tab.floating);
    }
    for (auto* pair : {&*held.template_, &*held.session_layer}) {
        release(pair->tiled, release);
        release_floating(pair->floating);
    }
    for (auto& s : held.swap_tiled_layouts) {
        for (auto& [c, t] : s.layouts) release(t, release);
    }
    for (auto& s : held.swap_floating_layouts) {
        for (auto& [c, f] : s.layouts) release_floating(f);
    }
    EXPECT_EQ(held, layout);
}

class UrlLayoutInfo : public ::testing::Test {
protected:
    void TearDown() override { set_blocking_fetch(nullptr); }
};

TEST_F(UrlLayoutInfo, SessionStartHoldsEveryCommandOfADownloadedLayout) {
    std::vector<std::string> fetched;
    set_blocking_fetch([&](const std::string& url) -> Result<std::string, DownloaderError> {
        fetched.push_back(url);
        return std::string(COMMANDS_EVERYWHERE);
    });
    auto layout = Layout::from_layout_info(std::nullopt, LayoutInfo{LayoutInfo::Url{"https://example.com/l.kdl"}});
    ASSERT_TRUE(layout.ok()) << render_config_error(layout.error());
    EXPECT_EQ(fetched, std::vector<std::string>{"https://example.com/l.kdl"});
    CommandCensus census;
    census.layout(*layout);
    EXPECT_EQ(census.running, std::vector<std::string>{});
    EXPECT_GE(census.held.size(), 8u);

    // The same text given inline is the user's own and keeps its settings.
    auto inline_text = Layout::from_layout_info(std::nullopt, LayoutInfo{LayoutInfo::Stringified{COMMANDS_EVERYWHERE}});
    ASSERT_TRUE(inline_text.ok());
    CommandCensus own;
    own.layout(*inline_text);
    EXPECT_TRUE(own.held.empty());
}

}  // namespace
}  // namespace korrin
