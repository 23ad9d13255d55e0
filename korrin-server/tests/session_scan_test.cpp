#include "session_scan.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/temp_folder.hpp"

namespace korrin::background_jobs {
namespace {

// A socket file left at `path`, as a crashed server leaves it.
void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SessionScan : public ::testing::Test {
protected:
    hy::platform::TempFolder tmp = std::move(hy::platform::TempFolder::create("scan").value());
    fs::path socks = tmp.path() / "s";
    fs::path cache = tmp.path() / "c";
    void SetUp() override {
        fs::create_directories(socks);
        fs::create_directories(cache);
    }
};

TEST_F(SessionScan, LiveSessionsAreSocketsAndResurrectableOnesHaveALayoutAndNoSocket) {
    make_socket(socks / "Zed");
    make_socket(socks / "alive");
    fs::create_directories(socks / ".hy-loom-socket-leases");
    write_file(socks / "plainfile", "not a session");
    SessionInfo saved;
    saved.name = "alive";
    saved.rail_order = 4;
    write_file(cache / "alive" / "session-metadata.kdl", saved.to_kdl_string());
    write_file(cache / "alive" / "session-layout.kdl", "layout {\n}\n");
    write_file(cache / "dead" / "session-layout.kdl", "layout {\n}\n");
    write_file(cache / "metaonly" / "session-metadata.kdl", saved.to_kdl_string());
    write_file(cache / "toplevel-file", "x");

    auto live = read_other_live_session_states("alive", socks, cache);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live.begin()->first, "Zed") << "names sort byte-wise";
    EXPECT_EQ(live.at("Zed").name, "Zed") << "a socket without metadata still counts, with a blank record";
    EXPECT_EQ(live.at("Zed").rail_order, 0u);
    EXPECT_FALSE(live.at("Zed").is_current_session);
    EXPECT_TRUE(live.at("alive").is_current_session);
    EXPECT_EQ(live.at("alive").rail_order, 4u);

    auto dead = find_resurrectable_sessions(live, cache);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_TRUE(dead.contains("dead"));
}

TEST_F(SessionScan, OverlayKeepsTheLargerAgeAndTheRailPositionFromDisk) {
    LiveSessions live;
    SessionInfo scanned;
    scanned.name = "me";
    scanned.creation_time = std::chrono::seconds(10);
    scanned.rail_order = 3;
    live["me"] = scanned;
    SessionInfo mine;
    mine.name = "me";
    mine.creation_time = std::chrono::seconds(2);
    mine.tabs.push_back(TabInfo{});
    overlay_current_session_info(live, "me", mine, {});
    EXPECT_TRUE(live.at("me").is_current_session);
    EXPECT_EQ(live.at("me").creation_time, std::chrono::seconds(10));
    EXPECT_EQ(live.at("me").rail_order, 3u);
    EXPECT_EQ(live.at("me").tabs.size(), 1u);

    // Before the session has reported itself nothing changes.
    SessionInfo unnamed;
    overlay_current_session_info(live, "other", unnamed, {});
    EXPECT_FALSE(live.contains("other"));
}

TEST(HostRole, OnlyAPluginsLoomHostChildWithTrueMarksTheSession) {
    const std::pair<const char*, bool> cases[] = {
        {"layout { tab { pane { plugin location=\"x\" { loom_host true; }; }; }; }", true},
        {"layout { plugin location=\"x\" { loom_host \"true\"; }; }", true},
        {"layout { plugin location=\"x\" { loom_host false; }; }", false},
        {"layout { plugin location=\"x\" { loom_host; }; }", false},
        {"layout { plugin location=\"x\" { loom_host false; loom_host true; }; }", false},
        {"layout { pane { loom_host true; }; }", false},
        {"not kdl {", false},
    };
    for (auto [text, want] : cases) EXPECT_EQ(saved_layout_is_loom_host(text), want) << text;
}

}  // namespace
}  // namespace korrin::background_jobs
