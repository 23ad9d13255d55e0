#include <poll.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "tray/ipc_client.hpp"

namespace tray::ipc_client {
namespace {

using testing::FakeDaemon;
using plexwire::ipc::cmd::GetStatus;

std::string error_of(const Exchange::Outcome& o) {
    const auto* e = std::get_if<ClientError>(&o);
    return e ? e->chained() : "<no error>";
}

TEST(IpcClient, RepliesAndFailuresOfOneExchange) {
    struct Case {
        const char* name;
        std::string reply;  // written after the request line, then the connection closes
        std::string error;  // empty: decodes
    } cases[] = {
        {"closes at once", "", "mux IPC returned no response"},
        {"empty line", "\n", "decode mux response: "},
        {"no final line feed", R"({"status":"Ok"})", ""},
        {"carriage return", "{\"status\":\"Ok\"}\r\n", ""},
        {"two lines", "{\"status\":\"Ok\"}\nnot json\n", ""},
        {"error reply", "{\"status\":\"Error\",\"payload\":\"nope\"}\n", ""},
        {"bad bytes", "\xff\xfe\n", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        FakeDaemon d([&](int fd, const std::string&) { FakeDaemon::write_all(fd, c.reply); });
        auto out = send_command(d.path(), GetStatus{});
        if (c.error.empty()) EXPECT_TRUE(std::holds_alternative<plexwire::ipc::MuxControlResponse>(out)) << c.name << ": " << error_of(out);
        else EXPECT_EQ(error_of(out).rfind(c.error, 0), 0u) << c.name << ": " << error_of(out);
        ASSERT_EQ(d.lines().size(), 1u) << c.name;
        EXPECT_EQ(d.lines()[0], R"({"cmd":"GetStatus"})");
    }
}

TEST(IpcClient, PathChecksBeforeConnecting) {
    EXPECT_EQ(error_of(send_command("/tmp/" + std::string(99, 'a'), GetStatus{})), "path must be shorter than SUN_LEN");
    EXPECT_NE(error_of(send_command("/tmp/" + std::string(98, 'a'), GetStatus{})), "path must be shorter than SUN_LEN");
    EXPECT_EQ(error_of(send_command(std::string("/tmp/a\0b", 8), GetStatus{})), "paths must not contain interior null bytes");
    EXPECT_EQ(error_of(send_command("/nonexistent-dir/mux.sock", GetStatus{})), "No such file or directory (os error 2)");
}

TEST(IpcClient, SharedFolderWithoutStickyBitIsRefused) {
    FakeDaemon d([](int fd, const std::string&) { FakeDaemon::write_all(fd, "{\"status\":\"Ok\"}\n"); });
    auto folder = std::filesystem::path(d.path()).parent_path();
    ::chmod(folder.c_str(), 0777);
    EXPECT_NE(error_of(send_command(d.path(), GetStatus{})).find("writable by other users"), std::string::npos);
    ::chmod(folder.c_str(), 01777);
    EXPECT_TRUE(std::holds_alternative<plexwire::ipc::MuxControlResponse>(send_command(d.path(), GetStatus{})));
    ::chmod(folder.c_str(), 0700);
}

TEST(IpcClient, SilentDaemonTimesOutAndLongLineIsCapped) {
    FakeDaemon silent([](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(send_command(silent.path(), GetStatus{}, std::chrono::milliseconds(100))), "mux IPC timed out after 100ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    FakeDaemon flood([](int fd, const std::string&) { FakeDaemon::write_all(fd, std::string(100'000, 'x')); });
    Exchange ex(flood.path(), GetStatus{}, std::chrono::seconds(10), 4096);
    Exchange::Outcome out;
    while (true) {
        auto s = ex.step();
        if (auto* done = std::get_if<Exchange::Outcome>(&s)) {
            out = std::move(*done);
            break;
        }
        struct pollfd p{std::get<Wait>(s).fd, std::get<Wait>(s).events, 0};
        ::poll(&p, 1, 1000);
    }
    EXPECT_EQ(error_of(out), "mux IPC reply longer than 4096 bytes");
}

TEST(IpcClient, EnvironmentOverridesTheConfiguredPath) {
    ::setenv("HALCYRA_MUX_SOCKET", "/run/user/1/mux.sock", 1);
    EXPECT_EQ(effective_socket_path("/tmp/halcyra-mux.sock"), "/run/user/1/mux.sock");
    ::unsetenv("HALCYRA_MUX_SOCKET");
    EXPECT_EQ(effective_socket_path("/tmp/halcyra-mux.sock"), "/tmp/halcyra-mux.sock");
}

}  // namespace
}  // namespace tray::ipc_client
