// Plugin panes as a user meets them: a layout that places a built-in plugin
// shows what the plugin draws.
#include <fstream>

#include "loom_fixture.hpp"

namespace hy::e2e {
namespace {

std::string bar_layout(const LoomSandbox& sandbox) {
    const auto layout = sandbox.root() / "bar.kdl";
    std::ofstream(layout) << "layout {\n"
                             "    pane size=1 borderless=true {\n"
                             "        plugin location=\"hy-loom:tab-bar\"\n"
                             "    }\n"
                             "    pane\n"
                             "}\n";
    return layout.string();
}

TEST_F(LoomTest, LayoutPluginPaneShowsTheTabBar) {
    START_SESSION_OR_SKIP(term, "bars", {"--layout", bar_layout(sandbox())});
    // The bar names the mode and the tab on the first row.
    REQUIRE_FEATURE(term->wait_until(
                        [](const VirtualScreen& s) {
                            return s.row(0).find("NORMAL") != std::string::npos &&
                                   s.row(0).find("1 Tab #1") != std::string::npos;
                        },
                        20s),
                    "tab bar drawn in its layout pane");
}

TEST_F(LoomTest, TabBarFollowsRenamedTabs) {
    START_SESSION_OR_SKIP(term, "rename", {"--layout", bar_layout(sandbox())});
    ASSERT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.row(0).find("1 Tab #1") != std::string::npos; },
                                 20s))
        << diag();
    auto renamed = action("rename", {"rename-tab", "renamed"});
    REQUIRE_FEATURE(renamed.status == 0, "rename-tab: " + renamed.err);
    EXPECT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.row(0).find("1 renamed") != std::string::npos; },
                                 10s))
        << diag();
}

TEST_F(LoomCliTest, DumpPluginsWritesEveryBuiltInModule) {
    const auto dir = sandbox().root() / "dumped";
    auto dumped = sandbox().run({"setup", "--dump-plugins", dir.string()});
    REQUIRE_FEATURE(dumped.status == 0, "setup --dump-plugins: " + dumped.err);
    for (const char* name : {"tab-bar.wasm", "status-bar.wasm", "compact-bar.wasm"}) {
        std::ifstream in(dir / "plugins" / name, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), std::string("\0asm", 4)) << name;
    }
}

}  // namespace
}  // namespace hy::e2e
