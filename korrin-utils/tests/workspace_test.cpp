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

namespace korrin {
namespace {

TEST(WorkspaceProjection, ReceiptAndReadyJson) {
    WorkspaceProjectionReceipt receipt{"r1", 1, 7, "g", std::nullopt, 3, ProjectionStatus::Handled, ""};
    EXPECT_EQ(receipt.to_json(),
              R"({"request_id":"r1","client_id":1,"plugin_id":7,"guest":"g","tab":null,"pane_id":3,"status":"Handled","detail":""})");
    receipt.pane_id.reset();
    receipt.tab = 2;
    receipt.status = ProjectionStatus::Unavailable;
    receipt.detail = "no \"guest\"";
    EXPECT_EQ(receipt.to_json(),
              R"({"request_id":"r1","client_id":1,"plugin_id":7,"guest":"g","tab":2,"pane_id":null,"status":"Unavailable","detail":"no \"guest\""})");

    WorkspaceProjectionReady ready{"r2", "host", 4, 9, "guest", std::nullopt, 12};
    auto back = WorkspaceProjectionReady::from_json(ready.to_json());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ready);
    ready.tab = 1;
    EXPECT_EQ(WorkspaceProjectionReady::from_json(ready.to_json()), ready);
    EXPECT_EQ(ready.debug(),
              "WorkspaceProjectionReady { request_id: \"r2\", host: \"host\", client_id: 4, plugin_id: 9, guest: "
              "\"guest\", tab: Some(1), pane_id: 12 }");
    for (const char* bad : {"", "[]", R"({"request_id":"r"})",
                            R"({"request_id":"r","host":"h","client_id":70000,"plugin_id":1,"guest":"g","tab":null,"pane_id":1})"}) {
        EXPECT_FALSE(WorkspaceProjectionReady::from_json(bad)) << bad;
    }
}

TEST(WorkspaceProjection, GuestSurfacePayloads) {
    using R = GuestSurfaceRequest;
    const std::pair<const char*, std::optional<R>> cases[] = {
        {R"({"host_view":"host-runs","session":"s"})", R{R::HostHome{HostHomeRoute::HomeRuns}}},
        {R"({"host_view":"Host"})", std::nullopt},
        {R"({"host_view":3,"session":"s","close_tab_id":4})", R{R::CloseTab{"s", 4}}},
        {R"({"session":"s","project":true,"close_tab_id":2})", R{R::Project{"s", std::nullopt}}},
        {R"({"session":"s","project":true,"activate_tab":5})", R{R::Project{"s", 5}}},
        {R"({"session":"s","activate_tab":1})", R{R::ActivateTab{"s", 1}}},
        {R"({"session":"s","activate_tab":-1,"tabs":[]})", R{R::Tabs{"s", {}, std::nullopt}}},
        {R"({"session":"s","activate_tab":1.5,"tabs":[],"host_plugin_id":4294967297})", R{R::Tabs{"s", {}, 1}}},
        {R"({"session":"s","close_tab_id":1e3,"tabs":{}})", std::nullopt},
        {R"({"session":7,"tabs":[]})", std::nullopt},
        {R"({})", std::nullopt},
        {"not json", std::nullopt},
        {R"(["session"])", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_guest_surface_payload(text), expected) << text;

    auto tabs = parse_guest_surface_payload(
        R"({"session":"s","tabs":[{},{"name":"two","active":true,"position":9,"tab_id":4,"dead":true,)"
        R"("selectable_tiled_panes_count":2,"selectable_floating_panes_count":0},7,{"name":5,"position":-2}]})");
    ASSERT_TRUE(tabs);
    const auto& list = std::get<R::Tabs>(tabs->kind).tabs;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (GuestSurfaceTab{"tab", false, 0, std::nullopt, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(list[1], (GuestSurfaceTab{"two", true, 9, 4, true, 2, 0}));
    EXPECT_EQ(list[2].position, 2u);
    EXPECT_EQ(list[3].name, "tab");
    EXPECT_EQ(list[3].position, 3u);
}

TEST(WorkspaceProjection, OwnersAndPipeTargets) {
    using S = ProjectionOwnerSelection;
    EXPECT_EQ(select_configured_projection_owner({5, 5}, {2}), (S{S::Selected{5, 2}}));
    EXPECT_EQ(select_configured_projection_owner({5, 6}, {}), S{S::NoCandidate{}});
    EXPECT_EQ(select_configured_projection_owner({}, {1}), S{S::NoCandidate{}});
    EXPECT_EQ(select_configured_projection_owner({5, 6}, {1, 2, 3}), S{S::Ambiguous{6}});

    EXPECT_TRUE(plugin_is_configured_projection_owner({{"loom_host", "true"}, {"rail", "true"}}));
    EXPECT_FALSE(plugin_is_configured_projection_owner({{"loom_host", "true"}, {"rail", "yes"}}));
    EXPECT_FALSE(plugin_is_configured_projection_owner({}));

    const std::vector<PipeTarget> targets = {{4, 1}, {3, 1}, {3, 2}, {4, 1}};
    EXPECT_EQ(unique_guest_surface_pipe_targets(GUEST_SURFACE_PIPE, targets, std::nullopt, std::nullopt),
              (std::vector<PipeTarget>{{4, 1}}));
    EXPECT_EQ(unique_guest_surface_pipe_targets(GUEST_SURFACE_PIPE, targets, std::nullopt, 2),
              (std::vector<PipeTarget>{{3, 1}, {4, 1}}));
    EXPECT_EQ(unique_guest_surface_pipe_targets(GUEST_SURFACE_PIPE, targets, 2, 1), (std::vector<PipeTarget>{{3, 2}}));
    // No excluded client drops the entries without a client.
    EXPECT_EQ(unique_guest_surface_pipe_targets(GUEST_SURFACE_PIPE, {{9, std::nullopt}, {9, 1}}, std::nullopt,
                                                std::nullopt),
              (std::vector<PipeTarget>{{9, 1}}));
    EXPECT_EQ(unique_guest_surface_pipe_targets("other", targets, std::nullopt, std::nullopt), targets);
}

}  // namespace
}  // namespace korrin
