// The action, layout and configuration models share their types, so one
// translation unit can use all three together.
#include <gtest/gtest.h>

#include "input/action.hpp"
#include "input/config.hpp"
#include "input/layout.hpp"

namespace korrin {
namespace {

TEST(SharedTypes, ActionLayoutAndConfigurationMeetInOneUnit) {
    auto layout = Layout::from_kdl("layout { pane command=\"htop\"; }", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(layout.ok());

    act::NewTab tab;
    tab.tiled_layout = layout->template_->tiled;
    const Action action(tab);
    EXPECT_EQ(action.get_if<act::NewTab>()->tiled_layout, layout->template_->tiled);

    Config config;
    config.options.layout_dir = "/layouts";
    auto read = Config::from_kdl("layout_dir \"/elsewhere\"", config);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->options.layout_dir, std::filesystem::path("/elsewhere"));
}

}  // namespace
}  // namespace korrin
