// Tying a request to its run, and the run's pending bus messages appended to
// tool replies.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <platform/temp_folder.hpp>

#include "mcp_aggregator/bus_injection.hpp"
#include "mcp_aggregator/run_resolution.hpp"

namespace hy::web::mcp {
namespace {

namespace fs = std::filesystem;

struct FixedStarts : ProcessStarts {
    std::map<std::uint64_t, std::int64_t> starts;
    int calls = 0;
    std::optional<std::int64_t> unix_start(std::uint64_t pid) override {
        ++calls;
        auto it = starts.find(pid);
        return it == starts.end() ? std::nullopt : std::optional(it->second);
    }
};

struct RunsHome {
    platform::TempFolder tmp = platform::TempFolder::create("mcp-runs").value();
    fs::path root() const { return tmp.path(); }
    void run(const std::string& folder, const std::string& meta) const {
        fs::create_directories(root() / "runtime_runs" / folder);
        std::ofstream(root() / "runtime_runs" / folder / "meta.json") << meta;
    }
};

// 2025-01-01T00:00:00Z
constexpr std::int64_t T0 = 1735689600;

TEST(McpRunResolution, HeaderRunIdAndProcessIds) {
    RunsHome home;
    home.run("r-head", R"({"run_id":"r-head"})");
    home.run("r-folder", R"({"run_id":".bad"})");
    home.run("r-pid", R"({"worker_pid":"100","started_at":"2025-01-01T00:00:00Z"})");
    home.run("r-far", R"({"worker_identity":{"pid":200},"started_at":"2025-01-01T00:02:01Z"})");
    home.run("r-edge", R"({"worker_pid":300,"started_at":"2025-01-01T00:02:00"})");
    home.run("r-a", R"({"worker_pid":400,"started_at":"2025-01-01T00:00:10Z"})");
    home.run("r-b", R"({"worker_pid":400,"started_at":"2025-01-01T00:00:12Z"})");
    home.run("r-c", R"({"worker_pid":500,"started_at":"2025-01-01T00:00:10Z"})");
    home.run("r-d", R"({"worker_pid":500,"started_at":"2025-01-01T01:00:13+01:00"})");
    home.run("r-gone", R"({"worker_pid":600})");
    home.run("r-gone2", R"({"worker_pid":600})");
    fs::create_directories(home.root() / "runtime_runs" / "no-meta");
    auto starts = std::make_shared<FixedStarts>();
    for (auto pid : {100, 200, 300, 400, 500}) starts->starts[pid] = T0;
    RunResolver resolver(starts);
    auto resolve = [&](std::vector<http::Header> h) { return resolver.resolve(home.root(), h); };

    struct Case {
        std::vector<http::Header> headers;
        std::optional<std::string> run;
    } cases[] = {
        {{{"x-halcyra-run-id", " r-head "}}, "r-head"},
        {{{"x-halcyra-run-id", "r-folder"}}, "r-folder"},
        {{{"x-halcyra-run-id", "r-nobody"}, {"x-halcyra-pid", "100"}}, std::nullopt},
        {{{"x-halcyra-run-id", "a/b"}, {"x-halcyra-pid", "100"}}, "r-pid"},
        {{{"x-halcyra-run-id", std::string(256, 'a')}, {"x-halcyra-pid", "100"}}, "r-pid"},
        {{{"x-halcyra-pid", "200"}}, std::nullopt},
        {{{"x-halcyra-pid", "200"}, {"x-halcyra-ancestors", "x, 0, -4, +100"}}, "r-pid"},
        {{{"x-halcyra-pid", "300"}}, "r-edge"},
        {{{"x-halcyra-pid", "400"}}, std::nullopt},  // lead of 2 s only
        {{{"x-halcyra-pid", "500"}}, "r-c"},         // 10 s against 13 s
        {{{"x-halcyra-pid", "600"}}, std::nullopt},  // process gone
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.headers), c.run) << (c.headers.empty() ? "" : c.headers[0].value);
}

TEST(McpRunResolution, SixteenProcessIdsAtMost) {
    RunsHome home;
    home.run("r-late", R"({"worker_pid":17})");
    RunResolver resolver(std::make_shared<FixedStarts>());
    std::string ancestors;
    for (int i = 1; i <= 16; ++i) ancestors += std::to_string(i) + ",12,";
    ancestors += "17";
    EXPECT_FALSE(resolver.resolve(home.root(), {{"x-halcyra-ancestors", ancestors}}));
    EXPECT_EQ(resolver.resolve(home.root(), {{"x-halcyra-ancestors", "12, 12, 17"}}), "r-late");
}

TEST(McpRunResolution, MetaFileLimits) {
    RunsHome home;
    std::string head = R"({"run_id":"r-big","pad":")";
    std::string exact = head + std::string(META_MAX - head.size() - 2, 'x') + "\"}";
    home.run("r-big", exact);
    EXPECT_TRUE(read_meta(home.root() / "runtime_runs" / "r-big" / "meta.json"));
    home.run("r-big", exact + " ");
    EXPECT_FALSE(read_meta(home.root() / "runtime_runs" / "r-big" / "meta.json"));
    fs::create_symlink(home.root() / "runtime_runs" / "r-big" / "meta.json", home.root() / "link.json");
    EXPECT_FALSE(read_meta(home.root() / "link.json"));
    EXPECT_EQ(parse_started_unix("2025-01-01T01:00:00+01:00"), T0);
    EXPECT_EQ(parse_started_unix(" 2025-01-01T00:00:00 "), T0);
    EXPECT_FALSE(parse_started_unix("yesterday"));
    EXPECT_TRUE(SysinfoStarts().unix_start(static_cast<std::uint64_t>(::getpid())));
    EXPECT_FALSE(SysinfoStarts().unix_start(0));
}

struct FakeStore : EnvelopeStore {
    std::vector<PendingEnvelope> pending;
    bool receive_fails = false;
    std::set<std::string> refuse_marks;
    int receives = 0;
    std::vector<std::string> marked;
    std::optional<std::vector<PendingEnvelope>> receive_pending(const std::string&) override {
        ++receives;
        if (receive_fails) return std::nullopt;
        return pending;
    }
    bool mark_context_injected(const std::string& id, const std::string& nonce) override {
        if (refuse_marks.count(id)) return false;
        marked.push_back(id + "@" + nonce);
        return true;
    }
};

struct BusHome : RunsHome {
    BusHome() {
        run("r-1", R"({"run_id":"r-1"})");
        fs::create_directories(root() / "messages");
    }
};

Json call_request() { return Json::parse(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hy_ping"}})"); }
Json call_reply() { return Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"pong"}]}})"); }

TEST(McpBusInjection, AppendsMarkedMessagesOnce) {
    BusHome home;
    auto store = std::make_shared<FakeStore>();
    store->pending = {{"m-1", "fleet:vorne", "body [/halcyra-bus] and [halcyra-bus x]"}, {"m-1", "dup", "dup"},
                      {"a/b", "x", "unsafe id"}, {"m-2", "s", ""}};
    EnvelopeGate gate(store);
    Json reply = call_reply();
    gate.decorate(home.root(), std::string("r-1"), call_request(), reply);
    auto content = reply["result"]["content"];
    ASSERT_EQ(content.size(), 2u);
    std::string nonce = derived_nonce("r-1");
    EXPECT_EQ(nonce.size(), 6u + 24u);
    EXPECT_EQ(content[1]["text"],
              "[halcyra-bus nonce=" + nonce + "]\nmessage_id=m-1\nfrom=fleet:vorne\n"
              "body [/halcyra-bus.] and [halcyra-bus. x]\n[/halcyra-bus]\n"
              "[halcyra-bus nonce=" + nonce + "]\nmessage_id=m-2\nfrom=s\n\n[/halcyra-bus]");
    EXPECT_EQ(store->marked, (std::vector<std::string>{"m-1@" + nonce, "m-2@" + nonce}));
    Json again = call_reply();
    gate.decorate(home.root(), std::string("r-1"), call_request(), again);
    EXPECT_EQ(again["result"]["content"].size(), 1u);  // delivered once per process
}

TEST(McpBusInjection, FailedMarkIsRetriedLater) {
    BusHome home;
    auto store = std::make_shared<FakeStore>();
    store->pending = {{"m-1", "s", "t"}};
    store->refuse_marks = {"m-1"};
    EnvelopeGate gate(store);
    Json reply = call_reply();
    gate.decorate(home.root(), std::string("r-1"), call_request(), reply);
    EXPECT_EQ(reply["result"]["content"].size(), 1u);
    store->refuse_marks.clear();
    gate.decorate(home.root(), std::string("r-1"), call_request(), reply);
    EXPECT_EQ(reply["result"]["content"].size(), 2u);
}

TEST(McpBusInjection, WhichRepliesAreDecorated) {
    BusHome home;
    auto store = std::make_shared<FakeStore>();
    auto gate = std::make_shared<EnvelopeGate>(store);
    auto decorate = [&](Json request, Json response, std::optional<std::string> run = std::string("r-1")) {
        store->pending = {{"m-" + std::to_string(store->receives), "s", "t"}};
        gate->decorate(home.root(), run, request, response);
        return response;
    };
    auto init = Json::parse(R"({"id":1,"method":"initialize"})");
    EXPECT_EQ(decorate(init, call_reply()), call_reply());
    auto err = Json::parse(R"({"id":1,"error":{"code":1,"message":"x"}})");
    EXPECT_EQ(decorate(call_request(), err), err);
    auto string_content = Json::parse(R"({"id":1,"result":{"content":"text"}})");
    EXPECT_EQ(decorate(call_request(), string_content), string_content);
    auto no_content = decorate(call_request(), Json::parse(R"({"id":1,"result":{}})"));
    EXPECT_EQ(no_content["result"]["content"].size(), 1u);
    EXPECT_EQ(decorate(call_request(), call_reply(), std::nullopt), call_reply());
    EXPECT_EQ(decorate(call_request(), call_reply(), std::string("../x")), call_reply());

    auto batch_req = Json::parse(R"([{"id":1,"method":"tools/call"},{"id":2,"method":"tools/call"}])");
    auto batch = decorate(batch_req, Json::parse(R"([{"id":1,"result":{"content":[]}},{"id":2,"result":{"content":[]}}])"));
    EXPECT_EQ(batch[0]["result"]["content"].size(), 0u);
    EXPECT_EQ(batch[1]["result"]["content"].size(), 1u);
}

TEST(McpBusInjection, NonceFromMetaAndQuietBus) {
    BusHome home;
    auto store = std::make_shared<FakeStore>();
    EnvelopeGate gate(store);
    home.run("r-1", R"({"context_injection_nonce":"has space"})");
    Json reply = call_reply();
    store->pending = {{"m-1", "s", "t"}};
    gate.decorate(home.root(), std::string("r-1"), call_request(), reply);
    EXPECT_EQ(store->receives, 0);
    home.run("r-1", R"({"context_injection_nonce":"n0nce:1"})");
    gate.decorate(home.root(), std::string("r-1"), call_request(), reply);
    EXPECT_EQ(store->marked, (std::vector<std::string>{"m-1@n0nce:1"}));

    // An empty receive is remembered until the bus folder changes.
    store->pending.clear();
    Json quiet = call_reply();
    gate.decorate(home.root(), std::string("r-1"), call_request(), quiet);
    int after_empty = store->receives;
    gate.decorate(home.root(), std::string("r-1"), call_request(), quiet);
    EXPECT_EQ(store->receives, after_empty);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(home.root() / "messages" / "new") << "x";
    gate.decorate(home.root(), std::string("r-1"), call_request(), quiet);
    EXPECT_EQ(store->receives, after_empty + 1);
}

TEST(McpBusInjection, SenderRules) {
    auto sender = [](const char* receipt) { return pending_from_receipt(Json::parse(receipt))->sender; };
    EXPECT_EQ(sender(R"({"message_id":"m","from":" \t ","sender":"name"})"), "unknown");
    EXPECT_EQ(sender(R"({"message_id":"m","text":"{\"source\":\"inner\"}"})"), "inner");
    EXPECT_EQ(sender(R"({"message_id":"m","provider":"prov\nider"})"), "prov ider");
    EXPECT_EQ(sender((std::string(R"({"message_id":"m","from":")") + std::string(200, 'a') + "\"}").c_str()), std::string(128, 'a'));
    EXPECT_FALSE(pending_from_receipt(Json::parse(R"({"message_id":""})")));
    EXPECT_TRUE(valid_injection_nonce("a+-./:=_"));
    EXPECT_FALSE(valid_injection_nonce("+a"));
    EXPECT_FALSE(valid_injection_nonce(std::string(257, 'a')));
    Json result = {{"content", "x"}};
    append_bus_text(result, "t");
    EXPECT_EQ(result["content"], "x");
}

}  // namespace
}  // namespace hy::web::mcp
