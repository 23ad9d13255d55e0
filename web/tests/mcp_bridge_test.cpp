// The stdio bridge and its channel: framing read from a pipe, and a real
// child (a small python MCP server) started, used, failed and restarted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "mcp_bridge/bridge.hpp"

namespace hy::web::mcp {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> frames_of(const std::string& bytes, std::string* last_error = nullptr) {
    int p[2], stop[2];
    EXPECT_EQ(::pipe(p), 0);
    EXPECT_EQ(::pipe(stop), 0);
    std::thread writer([&] {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            ssize_t n = ::write(p[1], rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::close(p[1]);
    });
    FrameReader reader(p[0], stop[0]);
    std::vector<std::string> out;
    while (true) {
        auto f = reader.read_frame();
        if (f.kind == FrameReader::Kind::Frame) {
            out.push_back(f.bytes);
            continue;
        }
        if (last_error) *last_error = f.kind == FrameReader::Kind::Error ? f.bytes : "";
        break;
    }
    writer.join();
    for (int fd : {p[0], stop[0], stop[1]}) ::close(fd);
    return out;
}

TEST(McpChannel, Framing) {
    std::string err;
    EXPECT_EQ(frames_of("{\"a\":1}\r\n\n noise\n[1]\ncontent-length: 7\r\nX-Other: {\r\n\r\n{\"b\":2}{\"c\":3}", &err),
              (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}));
    EXPECT_EQ(err, "");
    EXPECT_EQ(frames_of("CONTENT-LENGTH: +2\n\n{}"), (std::vector<std::string>{"{}"}));
    EXPECT_EQ(frames_of("Content-Length :2\n{}\n"), (std::vector<std::string>{"{}"}));  // not a header: stray line
    struct Case {
        std::string bytes;
        std::string error;
    } errors[] = {
        {"Content-Length: -1\n\n", "malformed Content-Length"},
        {"Content-Length: 5\nX: y\n", "truncated mcp headers"},
        {"Content-Length: 10\n\n{}", "early eof"},
        {"Content-Length: 8388609\n\n", "mcp frame exceeds 8MiB"},
        {"{" + std::string(FRAME_MAX, ' ') + "\n", "mcp frame exceeds 8MiB"},
    };
    for (const auto& c : errors) {
        frames_of(c.bytes, &err);
        EXPECT_EQ(err, c.error) << c.bytes.substr(0, 30);
    }
    std::string body = "{" + std::string(FRAME_MAX - 2, ' ') + "}";
    EXPECT_EQ(frames_of("Content-Length: 8388608\n\n" + body).size(), 1u);
    EXPECT_EQ(parse_content_length("Content-Length:   42  "), 42u);
    EXPECT_FALSE(parse_content_length("Content-Length: +"));
    EXPECT_FALSE(parse_content_length("Content-Length: 99999999999999999999"));
}

TEST(McpChannel, RemoteErrorShapes) {
    struct Case {
        std::string error;
        std::int32_t code;
        std::string message;
    } cases[] = {
        {"null", -32000, "remote error"},
        {R"({"code":1.5,"message":"m"})", -32000, "m"},
        {R"({"code":2147483648,"message":""})", -32000, ""},
        {R"({"code":-5})", -5, "remote error"},
        {R"({})", -32000, "remote error"},
    };
    for (const auto& c : cases) {
        int in[2], out[2], stop[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(stop), 0);
        Session s = Session::fresh(in[1], 1);
        std::thread reader([&] { read_stdout(out[0], stop[0], s); });
        std::thread child([&] {
            char buf[256];
            ssize_t n = ::read(in[0], buf, sizeof buf);
            ASSERT_GT(n, 0);
            std::string reply = R"({"jsonrpc":"2.0","id":1,"error":)" + c.error + "}\n";
            (void)!::write(out[1], reply.data(), reply.size());
        });
        auto r = rpc(s, "tools/call", Json::object(), 5000ms);
        child.join();
        ::close(out[1]);
        reader.join();
        ASSERT_TRUE(std::holds_alternative<BridgeError>(r)) << c.error;
        auto remote = std::get<BridgeRemote>(std::get<BridgeError>(r));
        EXPECT_EQ(remote.code, c.code) << c.error;
        EXPECT_EQ(remote.message, c.message) << c.error;
        EXPECT_EQ(std::get<BridgeChildExited>(std::get<BridgeError>(rpc(s, "x", nullptr, 100ms))).reason, "child is not running");
        for (int fd : {in[0], out[0], stop[0], stop[1]}) ::close(fd);
    }
}

TEST(McpBridge, BackoffSequence) {
    std::vector<long> got;
    for (std::uint32_t k = 0; k < 8; ++k) got.push_back(backoff_delay(k, 200ms, 5000ms).count());
    EXPECT_EQ(got, (std::vector<long>{200, 400, 800, 1600, 3200, 5000, 5000, 5000}));
    EXPECT_EQ(backoff_delay(3, 200ms, 200ms), 200ms);
    auto huge = std::chrono::milliseconds(INT64_MAX / 1'000'000);
    EXPECT_EQ(backoff_delay(UINT32_MAX, huge, huge), huge);  // the product overflows: the largest delay
}

BridgeLaunch launch(const std::string& mode, std::chrono::milliseconds timeout = 10000ms,
                    std::chrono::milliseconds backoff = 100ms) {
    BridgeLaunch l;
    l.command = BridgeCommand{"python3", {std::string(HY_TEST_FIXTURES) + "/mcp/fake_child.py"}, {{"FAKE_MODE", mode}}, std::nullopt};
    l.call_timeout = timeout;
    l.backoff = backoff;
    l.backoff_max = backoff * 4;
    return l;
}

bool process_gone(int pid) {
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(McpBridge, CallsListsAndCaches) {
    StdioBridge bridge(launch("normal"));
    auto a = std::async(std::launch::async, [&] { return bridge.call_tool("hy_echo", Json{{"x", 1}}); });
    auto b = std::async(std::launch::async, [&] { return bridge.call_tool("hy_echo", Json{{"x", 2}}); });
    auto ra = a.get(), rb = b.get();
    ASSERT_TRUE(std::holds_alternative<Json>(ra)) << rpc_message(std::get<BridgeError>(ra));
    ASSERT_TRUE(std::holds_alternative<Json>(rb));
    EXPECT_EQ(std::get<Json>(ra)["echo"]["x"], 1);
    EXPECT_EQ(std::get<Json>(ra)["pid"], std::get<Json>(rb)["pid"]);  // one child for both
    int pid = bridge.child_pid();

    auto tools = std::get<std::vector<Json>>(bridge.list_tools());
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0]["name"], "hy_a");
    EXPECT_EQ(std::get<std::vector<Json>>(bridge.list_tools()).size(), 4u);

    auto remote = bridge.call_tool("hy_fail", nullptr);
    auto& e = std::get<BridgeRemote>(std::get<BridgeError>(remote));
    EXPECT_EQ(e.code, -32099);
    EXPECT_EQ(e.message, "tool said no");
    EXPECT_EQ(bridge.child_pid(), pid);  // a tool's error leaves the child in service

    auto asked = std::get<Json>(bridge.call_tool("hy_ask", nullptr));
    EXPECT_EQ(asked["refusal"]["error"]["code"], -32601);
    EXPECT_EQ(asked["refusal"]["id"], 99);
}

TEST(McpBridge, DeadChildBacksOffThenRestarts) {
    StdioBridge bridge(launch("normal", 10000ms, 1500ms));
    ASSERT_TRUE(std::holds_alternative<Json>(bridge.call_tool("hy_echo", nullptr)));
    int first = bridge.child_pid();
    auto died = bridge.call_tool("hy_die", nullptr);
    EXPECT_TRUE(std::holds_alternative<BridgeChildExited>(std::get<BridgeError>(died)));
    EXPECT_TRUE(process_gone(first));
    auto during = bridge.call_tool("hy_echo", nullptr);
    auto& restarting = std::get<BridgeRestarting>(std::get<BridgeError>(during));
    EXPECT_GT(restarting.retry_after_ms, 0u);
    EXPECT_LE(restarting.retry_after_ms, 1500u);
    EXPECT_EQ(rpc_code(std::get<BridgeError>(during)), -32001);
    std::this_thread::sleep_for(1600ms);
    ASSERT_TRUE(std::holds_alternative<Json>(bridge.call_tool("hy_echo", nullptr)));
    EXPECT_NE(bridge.child_pid(), first);
}

TEST(McpBridge, StartFailures) {
    struct Case {
        BridgeLaunch launch;
        std::string starts_with;
    } cases[] = {
        {launch("silent", 300ms), "mcp bridge timeout"},
        {launch("exit"), "mcp bridge child exited: "},
        {launch("cursor"), ""},
    };
    for (auto& c : cases) {
        StdioBridge bridge(c.launch);
        auto r = bridge.list_tools();
        ASSERT_TRUE(std::holds_alternative<BridgeError>(r));
        std::string text = rpc_message(std::get<BridgeError>(r));
        if (c.starts_with.empty()) {
            EXPECT_EQ(text, "mcp bridge protocol: tools/list cursor did not terminate");
        } else {
            EXPECT_EQ(text.rfind(c.starts_with, 0), 0u) << text;
        }
        EXPECT_EQ(bridge.child_pid(), 0);
    }
    BridgeLaunch misconfigured;
    misconfigured.config_error = "HY_MCP_BRIDGE_ARGS must be a JSON array of strings";
    StdioBridge bad(misconfigured);
    EXPECT_EQ(rpc_message(std::get<BridgeError>(bad.call_tool("hy_x", nullptr))),
              "mcp bridge spawn: HY_MCP_BRIDGE_ARGS must be a JSON array of strings");
    BridgeLaunch missing = launch("normal");
    missing.command->program = "/nonexistent/halcyra-mcp";
    missing.command->args.clear();
    StdioBridge nothing(missing);
    auto r = nothing.call_tool("hy_x", nullptr);
    ASSERT_TRUE(std::holds_alternative<BridgeError>(r));
    EXPECT_EQ(rpc_code(std::get<BridgeError>(r)), -32003);
}

TEST(McpBridge, FramedChildAndTearDown) {
    int pid = 0;
    {
        StdioBridge bridge(launch("framed"));
        auto tools = bridge.list_tools();
        ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(tools)) << rpc_message(std::get<BridgeError>(tools));
        pid = bridge.child_pid();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(process_gone(pid));
}

}  // namespace
}  // namespace hy::web::mcp
