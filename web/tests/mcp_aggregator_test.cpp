// The upstream side of /mcp: the HTTP transport against a loopback server,
// and the aggregator's sessions, prefixes, caches and down marks over a
// scripted transport.
#include <gtest/gtest.h>

#include <thread>

#include "http/server.hpp"
#include "mcp_aggregator/aggregator.hpp"
#include "mcp_aggregator/http_transport.hpp"
#include "server_support.hpp"

namespace hy::web::mcp {
namespace {

using namespace std::chrono_literals;

struct Upstreams {
    http::Router router;
    std::unique_ptr<http::Listener> listener;
    int port = 0;

    Upstreams() {
        auto reply = [](int status, std::string body, std::string type = "application/json") {
            return [=](http::Request&) {
                http::Response r;
                r.status = status;
                r.body = body;
                if (!type.empty()) r.set("Content-Type", type);
                return r;
            };
        };
        router.post("/json", [](http::Request&) {
            auto r = http::Response::json(200, R"({"jsonrpc":"2.0","id":1,"result":{}})");
            r.set("mcp-session-id", "  tok  ");
            return r;
        });
        router.post("/headers", [](http::Request& req) {
            Json seen = Json::object();
            for (const auto& h : req.headers) seen[testing::lower(h.name)] = h.value;
            seen["body"] = req.body;
            return http::Response::json(200, seen.dump());
        });
        router.post("/accepted", [](http::Request&) {
            http::Response r;
            r.status = 202;
            r.set("mcp-session-id", "s-202");
            return r;
        });
        router.post("/blank-session", [](http::Request&) {
            auto r = http::Response::json(200, "{}");
            r.set("mcp-session-id", "   ");
            return r;
        });
        router.post("/sse", reply(200, "event: message\nid: 1\ndata:not json\n  data: {\"a\":1}  \r\ndata: {\"b\":2}\n\n",
                                  "text/event-stream"));
        router.post("/sse-upper", reply(200, "DATA: {\"a\":1}\ndata : {\"a\":2}\n", "text/event-stream"));
        router.post("/sse-done", reply(200, "data: [DONE]\n\n", "text/event-stream"));
        router.post("/empty", reply(200, ""));
        router.post("/empty-sse", reply(200, "", "text/event-stream"));
        router.post("/two-docs", reply(200, "{} {}"));
        router.post("/stray", reply(200, "{} x"));
        router.post("/404", reply(404, "{}"));
        router.post("/401", reply(401, "{}"));
        router.post("/429", reply(429, "{}"));
        router.post("/503", reply(503, "{}"));
        router.post("/slow-head", [](http::Request& req) {
            req.client_wait(1500ms);
            return http::Response::json(200, "{}");
        });
        router.post("/slow-body", [](http::Request&) {
            http::Response r;
            r.set("Content-Type", "application/json");
            r.stream = [](http::BodySink& sink) {
                sink.write("{\"a\":");
                sink.wait(1500ms);
                sink.write("1}");
            };
            return r;
        });
        router.post("/huge", [](http::Request&) {
            http::Response r;
            r.set("Content-Type", "application/json");
            r.stream_length = UPSTREAM_BODY_MAX + 3;
            r.stream = [](http::BodySink& sink) {
                std::string chunk(65536, ' ');
                std::size_t left = UPSTREAM_BODY_MAX + 1;
                if (!sink.write("{}")) return;
                while (left > 0) {
                    std::size_t n = std::min(left, chunk.size());
                    if (!sink.write(std::string_view(chunk).substr(0, n))) return;
                    left -= n;
                }
            };
            return r;
        });
        std::string error;
        listener = http::Listener::bind(*testing::parse_endpoint("127.0.0.1:0"), error);
        port = listener->local_endpoint().port();
        std::thread([this] { listener->serve(router, http::Limits{}); }).detach();
    }

    UpstreamSpec at(const std::string& path, std::chrono::milliseconds timeout = 2000ms) const {
        return {"up", "http://127.0.0.1:" + std::to_string(port) + path, timeout};
    }
};

Upstreams& upstreams() {
    static auto* u = new Upstreams();
    return *u;
}

TEST(McpTransport, HeadersAndBody) {
    HttpTransport t;
    Json init = {{"id", 1}, {"method", "initialize"}};
    auto r = std::get<UpstreamExchange>(t.exchange(upstreams().at("/headers"), std::string("sess-1"), init));
    EXPECT_FALSE(r.reply.contains("mcp-protocol-version"));
    EXPECT_EQ(r.reply["mcp-session-id"], "sess-1");
    EXPECT_EQ(r.reply["accept"], "application/json, text/event-stream");
    EXPECT_EQ(r.reply["content-type"], "application/json");
    EXPECT_FALSE(r.reply.contains("user-agent"));
    EXPECT_EQ(r.reply["body"], R"({"id":1,"method":"initialize"})");
    for (Json m : {Json{{"method", "tools/list"}}, Json{{"method", 5}}, Json(3)}) {
        auto x = std::get<UpstreamExchange>(t.exchange(upstreams().at("/headers"), std::nullopt, m));
        EXPECT_EQ(x.reply["mcp-protocol-version"], "2025-03-26") << m;
        EXPECT_FALSE(x.reply.contains("mcp-session-id"));
    }
    EXPECT_EQ(std::get<UpstreamFault>(t.exchange(upstreams().at("/headers"), std::string("a\nb"), init)),
              UpstreamFault::Unreachable);
}

TEST(McpTransport, AnswersAndFaults) {
    HttpTransport t;
    Json msg = {{"method", "tools/list"}};
    auto ok = std::get<UpstreamExchange>(t.exchange(upstreams().at("/json"), std::nullopt, msg));
    EXPECT_EQ(ok.session_id, "tok");
    auto accepted = std::get<UpstreamExchange>(t.exchange(upstreams().at("/accepted"), std::nullopt, msg));
    EXPECT_TRUE(accepted.reply.is_null());
    EXPECT_EQ(accepted.session_id, "s-202");
    EXPECT_FALSE(std::get<UpstreamExchange>(t.exchange(upstreams().at("/blank-session"), std::nullopt, msg)).session_id);
    Json a1 = {{"a", 1}};
    EXPECT_EQ(std::get<UpstreamExchange>(t.exchange(upstreams().at("/sse"), std::nullopt, msg)).reply, a1);
    EXPECT_TRUE(std::get<UpstreamExchange>(t.exchange(upstreams().at("/empty"), std::nullopt, msg)).reply.is_null());

    struct Case {
        std::string path;
        UpstreamFault fault;
    } faults[] = {
        {"/empty-sse", UpstreamFault::BadResponse}, {"/sse-done", UpstreamFault::BadResponse},
        {"/sse-upper", UpstreamFault::BadResponse}, {"/two-docs", UpstreamFault::BadResponse},
        {"/stray", UpstreamFault::BadResponse},     {"/404", UpstreamFault::BadResponse},
        {"/401", UpstreamFault::BadResponse},       {"/429", UpstreamFault::BadResponse},
        {"/503", UpstreamFault::Unreachable},       {"/huge", UpstreamFault::BadResponse},
    };
    for (const auto& c : faults) {
        auto r = t.exchange(upstreams().at(c.path), std::nullopt, msg);
        ASSERT_TRUE(std::holds_alternative<UpstreamFault>(r)) << c.path;
        EXPECT_EQ(std::get<UpstreamFault>(r), c.fault) << c.path;
    }
    EXPECT_EQ(std::get<UpstreamFault>(t.exchange(upstreams().at("/slow-head", 300ms), std::nullopt, msg)), UpstreamFault::Timeout);
    EXPECT_EQ(std::get<UpstreamFault>(t.exchange(upstreams().at("/slow-body", 300ms), std::nullopt, msg)), UpstreamFault::BadResponse);
    // A closed port refuses at once.
    UpstreamSpec closed{"c", "http://127.0.0.1:1/mcp", 2000ms};
    EXPECT_EQ(std::get<UpstreamFault>(t.exchange(closed, std::nullopt, msg)), UpstreamFault::Unreachable);
    UpstreamSpec bad_url{"c", "ftp://127.0.0.1/x", 2000ms};
    EXPECT_EQ(std::get<UpstreamFault>(t.exchange(bad_url, std::nullopt, msg)), UpstreamFault::Unreachable);
}

TEST(McpTransport, FirstSseJson) {
    EXPECT_EQ(first_sse_json("data:{\"x\":1}"), Json({{"x", 1}}));
    EXPECT_EQ(first_sse_json(": comment\nevent: e\ndata: 5\n"), Json(5));
    EXPECT_FALSE(first_sse_json("data: {\"x\":\n data: 1}\n"));
    EXPECT_FALSE(first_sse_json(""));
    // The answer to a request is the message with its id, whatever the
    // upstream sends before it.
    const Json id = 7;
    const std::string stream =
        "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"sampling/createMessage\"}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":6,\"result\":{}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"ok\":true}}\n\n";
    auto answer = first_sse_json(stream, &id);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["result"]["ok"], true);
    EXPECT_FALSE(first_sse_json("data: {\"jsonrpc\":\"2.0\",\"method\":\"x\"}\n", &id));
}

// Scripted upstreams: every message is recorded; replies come from a handler.
struct ScriptedTransport : UpstreamTransport {
    struct Sent {
        std::string upstream;
        std::optional<std::string> session;
        Json message;
    };
    std::mutex lock;
    std::vector<Sent> sent;
    std::function<ExchangeResult(const UpstreamSpec&, const Json&)> reply;

    ExchangeResult exchange(const UpstreamSpec& up, const std::optional<std::string>& session, const Json& m) override {
        {
            std::lock_guard l(lock);
            sent.push_back({up.name, session, m});
        }
        return reply(up, m);
    }
    std::vector<std::string> methods(const std::string& upstream) {
        std::lock_guard l(lock);
        std::vector<std::string> out;
        for (const auto& s : sent)
            if (s.upstream == upstream) out.push_back(s.message.value("method", ""));
        return out;
    }
};

struct NoStarts : ProcessStarts {
    std::optional<std::int64_t> unix_start(std::uint64_t) override { return std::nullopt; }
};
struct EmptyStore : EnvelopeStore {
    std::optional<std::vector<PendingEnvelope>> receive_pending(const std::string&) override { return std::nullopt; }
    bool mark_context_injected(const std::string&, const std::string&) override { return false; }
};

// A well-behaved MCP upstream: sessions when `session` is set, tools by name.
ExchangeResult good_upstream(const Json& m, std::optional<std::string> session, std::vector<Json> tools) {
    std::string method = m.value("method", "");
    if (method == "initialize") return UpstreamExchange{session, Json{{"id", m["id"]}, {"result", Json::object()}}};
    if (method == "notifications/initialized") return UpstreamExchange{std::nullopt, nullptr};
    if (method == "tools/list") return UpstreamExchange{std::nullopt, Json{{"result", {{"tools", tools}}}}};
    if (method == "tools/call") return UpstreamExchange{std::nullopt, Json{{"result", {{"called", m["params"]}}}}};
    return UpstreamFault::BadResponse;
}

std::shared_ptr<Aggregator> make(std::vector<UpstreamSpec> ups, std::shared_ptr<ScriptedTransport> t) {
    return std::make_shared<Aggregator>(std::move(ups), std::nullopt, std::move(t), std::make_shared<NoStarts>(),
                                        std::make_shared<EmptyStore>());
}

TEST(McpAggregator, CallRoutesByLongestPrefix) {
    auto t = std::make_shared<ScriptedTransport>();
    t->reply = [](const UpstreamSpec&, const Json& m) { return good_upstream(m, std::nullopt, {}); };
    auto agg = make({{"a", "http://x/a", 800ms}, {"a_b", "http://x/ab", 800ms}}, t);
    struct Case {
        std::string name;
        std::string upstream;  // empty: unknown tool
        std::string tool;
    } cases[] = {{"a_b_c", "a_b", "c"}, {"a_x", "a", "x"}, {"a_", "", ""}, {"a", "", ""}, {"zz", "", ""}};
    for (const auto& c : cases) {
        t->sent.clear();
        auto r = agg->call(c.name, Json{{"k", 1}});
        if (c.upstream.empty()) {
            ASSERT_TRUE(std::holds_alternative<CallFailure>(r)) << c.name;
            EXPECT_EQ(std::get<InvalidParams>(std::get<CallFailure>(r)).message, "unknown tool");
            EXPECT_TRUE(t->sent.empty());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Json>(r)) << c.name;
        EXPECT_EQ(std::get<Json>(r)["called"]["name"], c.tool);
        EXPECT_EQ(t->sent.back().upstream, c.upstream);
    }
}

TEST(McpAggregator, SessionsAndIds) {
    auto t = std::make_shared<ScriptedTransport>();
    t->reply = [](const UpstreamSpec& up, const Json& m) {
        return good_upstream(m, up.name == "keeps" ? std::optional<std::string>("S1") : std::nullopt, {});
    };
    auto agg = make({{"keeps", "http://x/1", 800ms}, {"forgets", "http://x/2", 800ms}}, t);
    for (int i = 0; i < 2; ++i) {
        agg->call("keeps_t", nullptr);
        agg->call("forgets_t", nullptr);
    }
    EXPECT_EQ(t->methods("keeps"), (std::vector<std::string>{"initialize", "notifications/initialized", "tools/call", "tools/call"}));
    EXPECT_EQ(t->methods("forgets"), (std::vector<std::string>{"initialize", "notifications/initialized", "tools/call",
                                                               "initialize", "notifications/initialized", "tools/call"}));
    std::vector<std::uint64_t> ids;
    for (const auto& s : t->sent) {
        if (s.message.contains("id")) ids.push_back(s.message["id"]);
        if (s.upstream == "keeps" && s.message.value("method", "") == "tools/call") {
            EXPECT_EQ(s.session, "S1");
        }
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(McpAggregator, ListingNamesCacheAndDownMarks) {
    auto t = std::make_shared<ScriptedTransport>();
    std::atomic<bool> second_up{false};
    t->reply = [&](const UpstreamSpec& up, const Json& m) -> ExchangeResult {
        if (up.name == "down" && !second_up) return UpstreamFault::Unreachable;
        return good_upstream(m, std::nullopt,
                             {Json{{"name", "search"}, {"description", "d"}}, Json{{"name", std::string(128, 'x')}},
                              Json{{"name", std::string(129, 'x')}}, Json{{"name", "has space"}}, Json{{"name", "a.b"}},
                              Json{{"name", ""}}, Json(3)});
    };
    auto agg = make({{"orv", "http://x/1", 800ms}, {"down", "http://x/2", 800ms}}, t);
    agg->set_down_ttl(200ms);
    auto first = agg->list_remote();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["name"], "orv_search");
    EXPECT_EQ(first[0]["description"], "d");
    EXPECT_EQ(first[1]["name"], "orv_" + std::string(128, 'x'));
    auto sent_after_first = t->sent.size();
    agg->list_remote();
    EXPECT_EQ(t->sent.size(), sent_after_first);  // fresh entry and down mark both served from the cache
    second_up = true;
    std::this_thread::sleep_for(250ms);
    auto third = agg->list_remote();
    EXPECT_EQ(third.size(), 4u);
    EXPECT_EQ(third[2]["name"], "down_search");

    // A failed call hides that upstream's tools until the down mark expires.
    t->reply = [&](const UpstreamSpec& up, const Json& m) -> ExchangeResult {
        if (up.name == "orv" && m.value("method", "") == "tools/call") return UpstreamExchange{std::nullopt, Json{{"error", {{"code", 1}}}}};
        return good_upstream(m, std::nullopt, {Json{{"name", "search"}}});
    };
    auto failed = agg->call("orv_search", nullptr);
    auto& f = std::get<UpstreamFailure>(std::get<CallFailure>(failed));
    EXPECT_EQ(f.upstream, "orv");
    EXPECT_EQ(f.tool, "orv_search");
    EXPECT_EQ(f.reason, "bad_response");
    auto hidden = agg->list_remote();
    for (const auto& tool : hidden) EXPECT_NE(tool["name"].get<std::string>().rfind("orv_", 0), 0u);
}

TEST(McpAggregator, BadHandshakesFail) {
    auto t = std::make_shared<ScriptedTransport>();
    t->reply = [](const UpstreamSpec& up, const Json& m) -> ExchangeResult {
        std::string method = m.value("method", "");
        if (up.name == "noresult" && method == "initialize") return UpstreamExchange{std::nullopt, Json{{"id", 1}}};
        if (up.name == "badnote" && method == "notifications/initialized") return UpstreamFault::Timeout;
        if (up.name == "slow") return UpstreamFault::Timeout;
        return good_upstream(m, std::string("S"), {});
    };
    auto agg = make({{"noresult", "u", 800ms}, {"badnote", "u", 800ms}, {"slow", "u", 800ms}}, t);
    EXPECT_EQ(std::get<UpstreamFault>(agg->ensure_session(agg->upstreams()[0])), UpstreamFault::BadResponse);
    EXPECT_EQ(std::get<UpstreamFault>(agg->ensure_session(agg->upstreams()[1])), UpstreamFault::Unreachable);
    auto r = agg->call("slow_x", nullptr);
    EXPECT_EQ(std::get<UpstreamFailure>(std::get<CallFailure>(r)).reason, "timeout");
}

}  // namespace
}  // namespace hy::web::mcp
