// The /mcp endpoint in process: the request checks, framing and batches of
// the HTTP layer, the JSON-RPC envelope rules, the own tools and the run
// header.
#include <gtest/gtest.h>

#include <platform/temp_folder.hpp>

#include "mcp/dispatch.hpp"
#include "mcp/endpoint.hpp"
#include "mcp/server_tools.hpp"

namespace hy::web::mcp {
namespace {

struct NoStarts : ProcessStarts {
    std::optional<std::int64_t> unix_start(std::uint64_t) override { return std::nullopt; }
};
struct EmptyStore : EnvelopeStore {
    std::optional<std::vector<PendingEnvelope>> receive_pending(const std::string&) override { return std::vector<PendingEnvelope>{}; }
    bool mark_context_injected(const std::string&, const std::string&) override { return false; }
};
struct NoTransport : UpstreamTransport {
    ExchangeResult exchange(const UpstreamSpec&, const std::optional<std::string>&, const Json&) override {
        return UpstreamFault::Unreachable;
    }
};

McpAttach test_attach(const std::string& bearer = "secret-token") {
    McpAttach a;
    a.bearer = bearer;
    a.home = std::filesystem::path(HY_TEST_FIXTURES) / "home_basic";
    a.control_plane = a.home / "control_plane";
    a.aggregator = std::make_shared<Aggregator>(std::vector<UpstreamSpec>{}, std::nullopt, std::make_shared<NoTransport>(),
                                                std::make_shared<NoStarts>(), std::make_shared<EmptyStore>());
    return a;
}

http::Request post(std::string body, std::vector<http::Header> extra = {}) {
    http::Request r;
    r.method = "POST";
    r.path = "/mcp";
    r.headers = {{"Authorization", "Bearer secret-token"}, {"Content-Type", "application/json"}};
    for (auto& h : extra) {
        std::erase_if(r.headers, [&](const http::Header& x) { return http::iequals(x.name, h.name); });
        r.headers.push_back(h);
    }
    r.body = std::move(body);
    return r;
}

Json body_of(const http::Response& r) { return Json::parse(r.body); }

TEST(McpEndpoint, OriginRule) {
    struct Case {
        const char* origin;
        bool allowed;
    } cases[] = {
        {"http://localhost:5173", true},   {"https://127.0.0.1", true},      {"http://[::1]:9", true},
        {"http://user@localhost", true},   {"  http://localhost  ", true},   {"http://LOCALHOST", false},
        {"http://localhost.evil.com", false}, {"null", false},              {"", false},
        {"http://::1", false},             {"ftp://localhost", false},       {"http://evil.com", false},
    };
    for (const auto& c : cases) {
        http::Request r;
        r.headers = {{"Origin", c.origin}};
        EXPECT_EQ(origin_allowed(r), c.allowed) << c.origin;
    }
    http::Request none;
    EXPECT_TRUE(origin_allowed(none));
}

TEST(McpEndpoint, BearerChecks) {
    auto a = test_attach();
    struct Case {
        std::string auth;
        int status;
    } cases[] = {
        {"bearer secret-token", 200},  {"Bearer  secret-token", 200}, {"Bearer secret\ttoken", 401},
        {"Basic secret-token", 401},   {"Bearer secret-toke", 401},   {"Bearer secret-tokenX", 401},
        {"Bearer", 401},
    };
    for (const auto& c : cases) {
        auto req = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {{"Authorization", c.auth}});
        auto r = mcp_post(a, req);
        EXPECT_EQ(r.status, c.status) << c.auth;
    }
    auto missing = post(R"({"id":1,"method":"ping"})");
    missing.headers.erase(missing.headers.begin());
    auto r = mcp_post(a, missing);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.header("www-authenticate").value_or(""), "Bearer realm=\"hy-server\"");
    EXPECT_EQ(r.header("cache-control").value_or(""), "no-store");

    auto closed = test_attach("");
    auto req = post(R"({"id":1,"method":"ping"})", {{"Authorization", "Bearer "}});
    EXPECT_EQ(mcp_post(closed, req).status, 401);
    auto foreign = post(R"({"id":1,"method":"ping"})", {{"Origin", "http://evil.com"}});
    EXPECT_EQ(mcp_post(closed, foreign).status, 403);
    EXPECT_TRUE(bearer_matches("abc", "abc"));
    EXPECT_FALSE(bearer_matches("abc", "abcd"));
    EXPECT_FALSE(bearer_matches("", "a"));
}

TEST(McpEndpoint, RequestChecksInOrder) {
    auto a = test_attach();
    struct Case {
        std::vector<http::Header> headers;
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {{{"mcp-protocol-version", "2025-03-26 "}}, R"({"id":1,"method":"ping"})", 200, ""},
        {{{"mcp-protocol-version", "2024-11-05"}}, R"({"id":1,"method":"ping"})", 400, "unsupported protocol version"},
        {{{"Content-Type", "Application/JSON; charset=utf-8"}}, R"({"id":1,"method":"ping"})", 200, ""},
        {{{"Content-Type", "text/plain"}}, R"({"id":1,"method":"ping"})", 415, "content type must be application/json"},
        {{}, std::string(MCP_BODY_MAX + 1, ' '), 413, "body too large"},
    };
    for (auto& c : cases) {
        auto req = post(c.body, c.headers);
        auto r = mcp_post(a, req);
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 40);
        if (!c.error.empty()) {
            EXPECT_EQ(body_of(r)["error"], c.error);
        }
    }
    auto exact = post(std::string(MCP_BODY_MAX - 2, ' ') + "{}");
    EXPECT_EQ(mcp_post(a, exact).status, 200);
    auto bad = post("{nope");
    auto r = mcp_post(a, bad);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");
}

TEST(McpEndpoint, FramingAndBatches) {
    auto a = test_attach();
    auto call = [&](std::string body, std::string accept = "") {
        std::vector<http::Header> h;
        if (!accept.empty()) h.push_back({"Accept", accept});
        auto req = post(std::move(body), h);
        return mcp_post(a, req);
    };
    std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
    EXPECT_EQ(call(ping, "application/json, text/event-stream").header("content-type"), "application/json");
    auto sse = call(ping, "text/event-stream");
    EXPECT_EQ(sse.header("content-type"), "text/event-stream");
    EXPECT_EQ(sse.body, "event: message\ndata: {\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n\n");
    EXPECT_EQ(call(ping, "TEXT/EVENT-STREAM").header("content-type"), "application/json");

    auto notes = call(R"([{"method":"notifications/initialized"},{"method":"notifications/x","id":null}])");
    EXPECT_EQ(notes.status, 202);
    EXPECT_TRUE(notes.body.empty());
    EXPECT_FALSE(notes.header("content-type"));

    auto mixed = call(R"([{"method":"notifications/initialized"},{"id":1,"method":"ping"}])");
    EXPECT_EQ(body_of(mixed), Json::parse(R"([{"id":1,"jsonrpc":"2.0","result":{}}])"));
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + ping;
    seventeen += "]";
    for (const std::string& bad : {std::string("[]"), seventeen}) {
        auto r = call(bad);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(body_of(r), Json::parse(R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"));
    }
}

TEST(McpEndpoint, GetOpensStreamOrRefuses) {
    auto a = test_attach();
    http::Request get;
    get.method = "GET";
    get.headers = {{"Authorization", "Bearer secret-token"}, {"Accept", "application/json"}};
    EXPECT_EQ(mcp_get(a, get).status, 406);
    get.headers[1].value = "";
    EXPECT_EQ(mcp_get(a, get).status, 406);
    get.headers.pop_back();
    auto r = mcp_get(a, get);
    EXPECT_EQ(r.status, 200);
    ASSERT_TRUE(r.stream);
    struct Sink : http::BodySink {
        std::string got;
        int waits = 0;
        bool write(std::string_view b) override {
            got += b;
            return true;
        }
        bool wait(std::chrono::milliseconds) override { return ++waits < 3; }
    } sink;
    r.stream(sink);
    EXPECT_EQ(sink.got.rfind("event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"", 0), 0u);
    EXPECT_NE(sink.got.find(": keepalive\n\n: keepalive\n\n"), std::string::npos);
}

TEST(McpDispatch, EnvelopeRules) {
    auto a = test_attach();
    auto answer = [&](const std::string& text) { return handle_message(a, Json::parse(text)); };
    struct Case {
        const char* message;
        const char* reply;  // nullptr: no reply
    } cases[] = {
        {R"([1])", R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"},
        {R"("x")", R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":7,"jsonrpc":null,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":7,"jsonrpc":2,"method":"ping"})", R"({"error":{"code":-32600,"message":"invalid request"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":7,"jsonrpc":"2.0 ","method":"ping"})", R"({"error":{"code":-32600,"message":"invalid request"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":8,"method":""})", R"({"error":{"code":-32600,"message":"invalid request"},"id":8,"jsonrpc":"2.0"})"},
        {R"({"id":8,"method":5})", R"({"error":{"code":-32600,"message":"invalid request"},"id":8,"jsonrpc":"2.0"})"},
        {R"({"method":"notifications/initialized"})", nullptr},
        {R"({"method":"notifications/anything","id":null})", nullptr},
        {R"({"method":"notifications/initialized","id":3})", R"({"error":{"code":-32600,"message":"invalid request"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":{"k":1},"method":"ping"})", R"({"id":{"k":1},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1,"method":"resources/list"})", R"({"error":{"code":-32601,"message":"method not found"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"nope","params":[]})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call"})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":5}})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"hy_other"}})", R"({"error":{"code":-32602,"message":"unknown tool"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"zz"}})", R"({"error":{"code":-32602,"message":"unknown tool"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"hy_ping","arguments":{"x":1}}})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"hy_run_status","arguments":{"run_id":5}}})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"hy_run_status","arguments":{"run_id":"a","x":1}}})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"hy_message_send","arguments":{"envelope":{},"x":1}}})", R"({"error":{"code":-32602,"message":"invalid params"},"id":1,"jsonrpc":"2.0"})"},
    };
    for (const auto& c : cases) {
        auto got = answer(c.message);
        if (!c.reply) {
            EXPECT_FALSE(got) << c.message;
            continue;
        }
        ASSERT_TRUE(got) << c.message;
        EXPECT_EQ(*got, Json::parse(c.reply)) << c.message;
    }
}

TEST(McpDispatch, InitializeAndCatalogue) {
    auto a = test_attach();
    auto init = [&](const char* params) {
        return (*handle_message(a, Json::parse(std::string(R"({"id":1,"method":"initialize","params":)") + params + "}")))["result"];
    };
    EXPECT_EQ(init(R"({"protocolVersion":"2025-06-18"})")["protocolVersion"], "2025-06-18");
    EXPECT_EQ(init(R"({"protocolVersion":"2024-11-05"})")["protocolVersion"], "2025-03-26");
    EXPECT_EQ(init("null")["protocolVersion"], "2025-03-26");
    EXPECT_EQ(init("null")["serverInfo"]["name"], "hy-server");
    EXPECT_EQ(init("null")["capabilities"], Json::parse(R"({"tools":{"listChanged":false}})"));

    auto list = (*handle_message(a, Json::parse(R"({"id":2,"method":"tools/list","params":{"cursor":"x"}})")))["result"];
    EXPECT_FALSE(list.contains("nextCursor"));
    std::vector<std::string> names;
    for (const auto& t : list["tools"]) names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"hy_ping", "hy_run_status", "hy_message_send", "hy_message_reply", "hy_message_status"}));
    EXPECT_EQ(list["tools"][1]["inputSchema"]["required"], Json::parse(R"(["run_id"])"));
    EXPECT_FALSE(list["tools"][0]["inputSchema"].contains("required"));
}

TEST(McpServerTools, PingAndRunStatus) {
    auto ping = std::get<Json>(ping_call(Json()));
    std::string text = ping["content"][0]["text"];
    EXPECT_EQ(text.rfind("hy-server ", 0), 0u);
    EXPECT_EQ(ping["structuredContent"].size(), 2u);
    std::string time = ping["structuredContent"]["time"];
    EXPECT_EQ(time.size(), 20u);
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_TRUE(std::holds_alternative<Json>(ping_call(Json::object())));
    EXPECT_TRUE(std::holds_alternative<CallFailure>(ping_call(Json::array())));

    auto cp = std::filesystem::path(HY_TEST_FIXTURES) / "home_basic" / "control_plane";
    auto found = std::get<Json>(run_status_call(cp, Json{{"run_id", "  r-alpha "}}));
    EXPECT_EQ(found["isError"], false);
    EXPECT_EQ(found["structuredContent"]["run_id"], "r-alpha");
    EXPECT_EQ(found["structuredContent"]["last_error"], "");
    EXPECT_TRUE(found["structuredContent"]["lock_present"].is_boolean());
    EXPECT_EQ(found["structuredContent"].size(), 11u);
    EXPECT_EQ(found["content"][0]["text"].get<std::string>().rfind("run_id=r-alpha state=", 0), 0u);
    for (std::string bad : {std::string(" ../r-alpha "), std::string("a/b"), std::string(256, 'a'), std::string("")}) {
        auto missing = std::get<Json>(run_status_call(cp, Json{{"run_id", bad}}));
        EXPECT_EQ(missing["isError"], true);
        EXPECT_EQ(missing["content"][0]["text"], "run not found: " + bad);
        EXPECT_FALSE(missing.contains("structuredContent"));
    }
}

TEST(McpServerTools, RunHeaderStamp) {
    EXPECT_FALSE(stamp_run(http::Response{}, std::nullopt).header("x-halcyra-run-id"));
    EXPECT_FALSE(stamp_run(http::Response{}, std::string("a\nb")).header("x-halcyra-run-id"));
    EXPECT_EQ(stamp_run(http::Response{}, std::string("a\tb")).header("x-halcyra-run-id").value_or(""), "a\tb");
}

TEST(McpEndpoint, RunHeaderFromRunIdHeader) {
    auto a = test_attach();
    auto req = post(R"({"id":1,"method":"ping"})", {{"x-halcyra-run-id", " r-alpha "}});
    EXPECT_EQ(mcp_post(a, req).header("x-halcyra-run-id").value_or(""), "r-alpha");
    auto unknown = post(R"({"id":1,"method":"ping"})", {{"x-halcyra-run-id", "r-nobody"}});
    EXPECT_FALSE(mcp_post(a, unknown).header("x-halcyra-run-id"));
}

}  // namespace
}  // namespace hy::web::mcp
