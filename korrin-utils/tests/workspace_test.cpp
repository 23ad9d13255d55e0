#include <gtest/gtest.h>

#include "workspace.hpp"

namespace korrin {
namespace {

TEST(HostHome, RoutesByExactViewText) {
    EXPECT_EQ(host_home_route_from_view("host"), HostHomeRoute::HomeDashboard);
    EXPECT_EQ(host_home_route_from_view("host-dashboard"), HostHomeRoute::HomeDashboard);
    EXPECT_EQ(host_home_route_from_view("host-hoc"), HostHomeRoute::HomeConsole);
    EXPECT_FALSE(host_home_route_from_view("Host"));
    EXPECT_FALSE(host_home_route_from_view("host-"));
}

TEST(HostHome, CommandsThatShowTheHostHome) {
    struct Case {
        const char* command;
        std::vector<std::string> args;
        bool expected;
    };
    const Case cases[] = {
        {"hoc", {"--view", "host"}, true},
        {"/usr/local/bin/hy-o", {"x", "--view", "host-runs"}, true},
        {"hoc", {"--view"}, false},
        {"hoc", {"host", "--view"}, false},
        {"hoc", {"--view", "HOST"}, false},
        {"hoc", {"--view", "project"}, false},
        {"hy-o-extra", {"--view", "host"}, false},
        {"/bin/sh", {"--view", "host"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_host_home_command(c.command, c.args), c.expected) << c.command;
    }
}

}  // namespace
}  // namespace korrin
