// Plugin panes as a user meets them: a layout that places a built-in plugin
// shows what the plugin draws.
#include <fstream>

#include "loom_fixture.hpp"

namespace hy::e2e {
namespace {

TEST_F(LoomTest, LayoutPluginPaneShowsTheTabBar) {
    const auto layout = sandbox().root() / "bar.kdl";
    std::ofstream(layout) << "layout {\n"
                             "    pane size=1 borderless=true {\n"
                             "        plugin location=\"hy-loom:tab-bar\"\n"
                             "    }\n"
                             "    pane\n"
                             "}\n";
    START_SESSION_OR_SKIP(term, "bars", {"--layout", layout.string()});
    // The bar names the mode and the tab on the first row.
    REQUIRE_FEATURE(term->wait_until(
                        [](const VirtualScreen& s) {
                            return s.row(0).find("NORMAL") != std::string::npos &&
                                   s.row(0).find("1 Tab #1") != std::string::npos;
                        },
                        20s),
                    "tab bar drawn in its layout pane");
}

}  // namespace
}  // namespace hy::e2e
