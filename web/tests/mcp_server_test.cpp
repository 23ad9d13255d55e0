// /mcp and the bus intake on the real hy-server: a real MCP client (the npm
// MCP SDK) lists and calls tools through the stdio bridge and an upstream;
// the bridge child ends with the server however the server ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include <nlohmann/json.hpp>
#include <platform/child_process.hpp>

#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const fs::path CLIENT_DIR = fs::path(HY_TEST_FIXTURES).parent_path() / "mcp_client";
const std::string TOKEN = "test-bearer-1";

bool have_node() { return ::access("/usr/bin/node", X_OK) == 0; }

// A node program that prints "port N" and runs until its standard input closes.
struct NodeUpstream {
    pid_t pid = -1;
    int in = -1;
    int port = 0;
    explicit NodeUpstream(const fs::path& script) {
        int to[2], from[2];
        EXPECT_EQ(::pipe2(to, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(from, O_CLOEXEC), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            ::execl("/usr/bin/node", "node", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        in = to[1];
        std::string line = read_for(from[0], 20s, "\n");
        ::close(from[0]);
        if (line.rfind("port ", 0) == 0) port = std::stoi(line.substr(5));
    }
    ~NodeUpstream() {
        if (in >= 0) ::close(in);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

Reply mcp_post(const Server& s, const std::string& body, std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> h{{"Authorization", "Bearer " + TOKEN}, {"Content-Type", "application/json"}};
    h.insert(h.end(), extra.begin(), extra.end());
    return s.request("POST", "/mcp", h, body);
}

TEST(McpServer, RealClientListsAndCallsTools) {
    if (!have_node() || !fs::exists(CLIENT_DIR / "node_modules")) GTEST_SKIP() << "node or the npm MCP SDK is not installed";
    NodeUpstream upstream(CLIENT_DIR / "fake_upstream.mjs");
    ASSERT_GT(upstream.port, 0);
    auto config = fs::temp_directory_path() / ("hy-mcp-cfg-" + std::to_string(::getpid()));
    write_file(config / "halcyra" / "config.toml",
               "[mcp.upstream.up]\nurl = \"http://127.0.0.1:" + std::to_string(upstream.port) + "/mcp\"\ntimeout_ms = 5000\n");
    Server s("home_basic", {"HY_SERVER_MCP_BEARER=" + TOKEN, "XDG_CONFIG_HOME=" + config.string(),
                            "HY_MCP_BRIDGE_COMMAND=/usr/bin/node",
                            "HY_MCP_BRIDGE_ARGS=[\"" + (CLIENT_DIR / "fake_stdio_child.mjs").string() + "\"]"});
    platform::ChildSpec check;
    check.program = "/usr/bin/node";
    check.args = {(CLIENT_DIR / "client_check.mjs").string(), "http://" + s.host() + "/mcp", TOKEN};
    check.timeout = 60s;
    auto r = platform::run_bounded(check);
    fs::remove_all(config);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->succeeded()) << r->stderr_bytes << r->stdout_bytes;
    auto seen = Json::parse(r->stdout_bytes);
    EXPECT_EQ(seen["version"], "2025-03-26");
    EXPECT_EQ(seen["server"]["name"], "hy-server");
    EXPECT_EQ(seen["tools"], Json::parse(R"(["hy_ping","hy_run_status","hy_message_send","hy_message_reply",
                                              "hy_message_status","hy_echo","up_add"])"));
    EXPECT_EQ(seen["echo"], "echo:hi");
    EXPECT_EQ(seen["add"]["sum"], 5);
    EXPECT_EQ(seen["missing"]["isError"], true);
    EXPECT_EQ(seen["ping"]["version"].get<std::string>().empty(), false);
}

// The bridge child's process id, as the fake child reports it.
int bridged_child_pid(const Server& s) {
    auto r = mcp_post(s, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hy_echo"}})");
    auto body = Json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.contains("result")) {
        ADD_FAILURE() << r.raw;
        return 0;
    }
    return body["result"]["pid"].get<int>();
}

bool gone_within(int pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(McpServer, BridgeChildEndsWithTheServer) {
    const std::string child = std::string(HY_TEST_FIXTURES) + "/mcp/fake_child.py";
    auto empty_path = fs::temp_directory_path() / ("hy-mcp-nopath-" + std::to_string(::getpid()));
    fs::create_directories(empty_path);
    struct Case {
        std::string name;
        std::string path;  // PATH of the server: with python3 the supervisor wraps the child
        int signal;
    } cases[] = {
        {"supervised, server killed", "/usr/bin:/bin", SIGKILL},
        {"unsupervised, server killed", empty_path.string(), SIGKILL},
        {"unsupervised, server terminated", empty_path.string(), SIGTERM},
    };
    for (const auto& c : cases) {
        Server s("home_basic", {"HY_SERVER_MCP_BEARER=" + TOKEN, "PATH=" + c.path, "HY_MCP_BRIDGE_COMMAND=/usr/bin/python3",
                                "HY_MCP_BRIDGE_ARGS=[\"" + child + "\"]"});
        int pid = bridged_child_pid(s);
        ASSERT_GT(pid, 0) << c.name;
        ::kill(s.pid(), c.signal);
        EXPECT_TRUE(gone_within(pid, 5s)) << c.name;
        if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
    }
    fs::remove_all(empty_path);
}

TEST(McpServer, ClosedWithoutBearer) {
    Server s("home_basic");
    auto mcp = s.request("POST", "/mcp", {{"Content-Type", "application/json"}, {"Authorization", "Bearer x"}}, "{}");
    EXPECT_EQ(mcp.status, 401);
    EXPECT_EQ(mcp.header("www-authenticate"), "Bearer realm=\"hy-server\"");
    auto bus = s.request("POST", "/api/bus/messages", {{"Content-Type", "application/json"}, {"Authorization", "Bearer x"}}, "{}");
    EXPECT_EQ(bus.status, 401);
    EXPECT_EQ(s.request("DELETE", "/mcp").status, 405);
}

TEST(McpServer, StampsTheResolvedRun) {
    Server s("home_basic", {"HY_SERVER_MCP_BEARER=" + TOKEN});
    auto r = mcp_post(s, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {{"x-halcyra-run-id", "r-alpha"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("x-halcyra-run-id"), "r-alpha");
    EXPECT_EQ(Json::parse(r.body)["result"], Json::object());
}

}  // namespace
}  // namespace hy::web::testing
