// The connection layer's bounds with short limits, in process: a stalled
// request is cut off, idle keep-alive connections are closed, and
// connections beyond the cap are refused at once.
#include <gtest/gtest.h>

#include <thread>

#include "http/server.hpp"
#include "server_support.hpp"

namespace hy::web::http {
namespace {

using namespace std::chrono_literals;

struct InProcessServer {
    Router router;
    std::unique_ptr<Listener> listener;
    int port = 0;

    explicit InProcessServer(Limits limits) {
        router.get("/ok", [](Request&) { return Response::text(200, "ok"); });
        router.get("/slow", [](Request& req) {
            req.client_wait(1500ms);
            return Response::text(200, "slow");
        });
        std::string error;
        listener = Listener::bind(*testing::parse_endpoint("127.0.0.1:0"), error);
        port = listener->local_endpoint().port();
        // The accept loop never returns; the server lives until the test
        // program ends.
        std::thread([this, limits] { listener->serve(router, limits); }).detach();
    }
};

InProcessServer& short_limits_server() {
    Limits limits;
    limits.request_timeout = 300ms;
    limits.idle_timeout = 300ms;
    limits.max_connections = 3;
    static auto* server = new InProcessServer(limits);
    return *server;
}

TEST(ConnectionLimits, StalledRequestIsCutOff) {
    auto& s = short_limits_server();
    int fd = testing::connect_to(s.port);
    testing::send_all(fd, "GET /ok HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    auto start = std::chrono::steady_clock::now();
    std::string got = testing::read_for(fd, 5s);
    auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_LT(took, 3s);
    EXPECT_NE(got.find("408"), std::string::npos) << got;
}

TEST(ConnectionLimits, IdleKeepAliveIsClosed) {
    auto& s = short_limits_server();
    int fd = testing::connect_to(s.port);
    testing::send_all(fd, "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
    auto start = std::chrono::steady_clock::now();
    std::string got = testing::read_for(fd, 5s);  // until the server closes
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
    ::close(fd);
}

TEST(ConnectionLimits, ConnectionsBeyondTheCapAreRefused) {
    auto& s = short_limits_server();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        int fd = testing::connect_to(s.port);
        testing::send_all(fd, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
        held.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);
    int extra = testing::connect_to(s.port);
    std::string got = testing::read_for(extra, 5s);
    EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
    ::close(extra);
    for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace hy::web::http
