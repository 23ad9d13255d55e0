// The message bus: envelope checks, addressing, the runtime tool's command
// lines and outputs (through a stand-in script), the MCP message tools and
// the HTTP intake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>

#include "bus/intake.hpp"
#include "bus/message_tools.hpp"
#include "server_support.hpp"

namespace hy::web::bus {
namespace {

namespace fs = std::filesystem;

Json valid_envelope() {
    return Json::parse(R"({"spec":"fleet.envelope/0.1","id":"m-1","messageId":"m-1","source":"fleet:vorne",
        "type":"fleet.message","time":"2025-01-01T00:00:00Z","traceparent":"00-abc","contextId":"ctx-1","taskId":null,
        "referenceTaskIds":[],"role":"agent","parts":[{"kind":"text","text":"hello"}],"recipient":"talvia",
        "hopCount":0,"maxHops":3,"status":null,"statusDetail":null,"metadata":{"halcyra":{"run_id":"r-1"}}})");
}

TEST(BusEnvelope, MemberChecks) {
    EXPECT_FALSE(check_envelope(valid_envelope()));
    struct Case {
        std::function<void(Json&)> change;
        std::string detail;
    } cases[] = {
        {[](Json& e) { e = Json::array(); }, "object"},
        {[](Json& e) { e["extra"] = 1; }, "keys"},
        {[](Json& e) { e.erase("statusDetail"); }, "keys"},
        {[](Json& e) { e["spec"] = "fleet.envelope/0.2"; }, "spec"},
        {[](Json& e) { e["messageId"] = "m-2"; }, "id"},
        {[](Json& e) { e["id"] = e["messageId"] = "-m"; }, "id"},
        {[](Json& e) { e["id"] = e["messageId"] = std::string(129, 'a'); }, "id"},
        {[](Json& e) { e["messageId"] = ""; }, "messageId"},
        {[](Json& e) { e["source"] = "slack:"; }, "source"},
        {[](Json& e) { e["source"] = "slack:a/b"; }, "source"},
        {[](Json& e) { e["source"] = "fleet:nobody"; }, "source"},
        {[](Json& e) { e["type"] = "fleet.other"; }, "type"},
        {[](Json& e) { e["traceparent"] = std::string("a\0b", 3); }, "traceparent"},
        {[](Json& e) { e["taskId"] = 1; }, "taskId"},
        {[](Json& e) { e["referenceTaskIds"] = Json::array({1}); }, "referenceTaskIds"},
        {[](Json& e) { e["role"] = "bot"; }, "role"},
        {[](Json& e) { e["parts"] = Json::array(); }, "parts"},
        {[](Json& e) { e["parts"][0]["x"] = 1; }, "parts"},
        {[](Json& e) { e["parts"][0]["kind"] = "data"; }, "parts"},
        {[](Json& e) { e["recipient"] = "vorne "; }, "recipient"},
        {[](Json& e) { e["hopCount"] = 8; e["maxHops"] = 8; }, "hopCount"},
        {[](Json& e) { e["maxHops"] = 9; }, "hopCount"},
        {[](Json& e) { e["maxHops"] = 0; }, "hopCount"},
        {[](Json& e) { e["hopCount"] = -1; }, "hopCount"},
        {[](Json& e) { e["hopCount"] = 1.5; }, "hopCount"},
        {[](Json& e) { e["maxHops"] = 2.0; }, "maxHops"},
        {[](Json& e) { e["status"] = "done"; }, "status"},
        {[](Json& e) { e["statusDetail"] = 3; }, "statusDetail"},
    };
    for (const auto& c : cases) {
        Json e = valid_envelope();
        c.change(e);
        auto f = check_envelope(e);
        ASSERT_TRUE(f) << c.detail;
        EXPECT_EQ(f->body, (Json{{"error", "invalid_envelope"}, {"detail", c.detail}})) << e.dump();
    }
    for (auto change : std::vector<std::function<void(Json&)>>{
             [](Json& e) { e["id"] = e["messageId"] = std::string(128, 'a'); },
             [](Json& e) { e["source"] = "slack:Team_a-1"; },
             [](Json& e) { e["parts"][0]["text"] = ""; },
             [](Json& e) { e["hopCount"] = 7; e["maxHops"] = 8; },
             [](Json& e) { e["status"] = "input-required"; }}) {
        Json e = valid_envelope();
        change(e);
        EXPECT_FALSE(check_envelope(e)) << e.dump();
    }
}

TEST(BusEnvelope, Address) {
    struct Case {
        Json metadata;
        std::string detail;  // empty: accepted
    } cases[] = {
        {Json::parse(R"({"halcyra":{"run_id":"r","session":"s","retry":true}})"), ""},
        {Json::parse(R"({"other":1})"), ""},
        {Json::parse(R"([])"), "metadata"},
        {Json::parse(R"({"halcyra":[]})"), "metadata.halcyra"},
        {Json::parse(R"({"halcyra":{"extra":1}})"), "metadata.halcyra"},
        {Json::parse(R"({"halcyra":{"run_id":null}})"), "metadata.halcyra"},
        {Json::parse(R"({"halcyra":{"session":"a b"}})"), "metadata.halcyra"},
        {Json::parse(R"({"halcyra":{"retry":"true"}})"), "metadata.halcyra.retry"},
    };
    for (const auto& c : cases) {
        Json e = valid_envelope();
        e["metadata"] = c.metadata;
        auto r = halcyra_target(e);
        if (c.detail.empty()) {
            EXPECT_TRUE(std::holds_alternative<Address>(r)) << c.metadata;
        } else {
            ASSERT_TRUE(std::holds_alternative<Fail>(r)) << c.metadata;
            EXPECT_EQ(std::get<Fail>(r).body["detail"], c.detail);
        }
    }
}

// A stand-in for the runtime's tool: records its arguments and the body
// file, then runs the behaviour the test wrote into mode.sh.
struct FakeCli {
    platform::TempFolder tmp = platform::TempFolder::create("bus-cli").value();
    CliTool tool;
    FakeCli() {
        auto script = tmp.path() / "halcyra";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$@\" >> \"$dir/args.txt\"\n"
                                 "prev=\n"
                                 "for a in \"$@\"; do\n"
                                 "  if [ \"$prev\" = --file ]; then stat -c %a \"$a\" > \"$dir/mode.txt\"; cp \"$a\" \"$dir/body.json\"; fi\n"
                                 "  prev=$a\n"
                                 "done\n"
                                 ". \"$dir/mode.sh\"\n";
        ::chmod(script.c_str(), 0755);
        tool.program = script.string();
        behave("exit 0");
    }
    void behave(const std::string& sh) const { std::ofstream(tmp.path() / "mode.sh", std::ios::trunc) << sh << "\n"; }
    std::vector<std::string> args() const {
        std::ifstream in(tmp.path() / "args.txt");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        fs::remove(tmp.path() / "args.txt");
        return out;
    }
    std::string file(const std::string& name) const {
        std::ifstream in(tmp.path() / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

const char* RECEIPT = R"(echo '{"message_id":"m-1","delivery_state":"queued","run_id":"r-1"}')";

TEST(BusCli, SendCommandLineAndBodyFile) {
    FakeCli cli;
    cli.behave(std::string(RECEIPT) + "; exit 0");
    Json e = valid_envelope();
    e["metadata"]["halcyra"] = {{"run_id", "r-1"}, {"session", "s-1"}, {"retry", true}};
    auto r = send_envelope(cli.tool, e, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Json>(r));
    EXPECT_EQ(std::get<Json>(r)["delivery_state"], "queued");
    auto args = cli.args();
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 8),
              (std::vector<std::string>{"message", "--run-id", "r-1", "--session", "s-1", "--idempotency-key", "m-1", "--retry"}));
    EXPECT_EQ(args[8], "--file");
    EXPECT_EQ(args[10], "--json");
    EXPECT_EQ(cli.file("mode.txt"), "600\n");
    EXPECT_EQ(Json::parse(cli.file("body.json")), e);
    EXPECT_FALSE(fs::exists(args[9]));  // removed after the call

    // A reply hint addresses the run and drops the session.
    auto reply = send_envelope(cli.tool, e, std::string("r-9"));
    ASSERT_TRUE(std::holds_alternative<Json>(reply));
    auto reply_args = cli.args();
    EXPECT_EQ(std::vector<std::string>(reply_args.begin(), reply_args.begin() + 6),
              (std::vector<std::string>{"message", "--run-id", "r-9", "--idempotency-key", "m-1", "--retry"}));

    Json unaddressed = valid_envelope();
    unaddressed["metadata"] = Json::object();
    EXPECT_EQ(std::get<Fail>(send_envelope(cli.tool, unaddressed, std::nullopt)).body["error"], "run_id_or_session_required");
    EXPECT_TRUE(std::holds_alternative<Json>(send_envelope(cli.tool, unaddressed, std::string("r-2"))));
    EXPECT_EQ(std::get<Fail>(send_envelope(cli.tool, unaddressed, std::string("a/b"))).body["error"], "receipt_run_missing");
    Json big = valid_envelope();
    big["parts"][0]["text"] = std::string(ENVELOPE_MAX, 'x');
    EXPECT_EQ(std::get<Fail>(send_envelope(cli.tool, big, std::nullopt)).body["error"], "message_too_large");
}

TEST(BusCli, OutputsBecomeReceiptsOrFailures) {
    FakeCli cli;
    struct Case {
        std::string behaviour;
        int status;  // 200: a receipt
        Json body;
    } cases[] = {
        {std::string(RECEIPT) + "; exit 1", 200, {}},
        {std::string(RECEIPT) + "; echo 'error: busy' >&2; exit 2", 400, {{"error", "busy"}}},
        {"echo 'error: bad_run' >&2; exit 2", 400, {{"error", "bad_run"}}},
        {"echo 'error: bad_run' >&2; exit 1", 502, {{"error", "message_store_failed"}}},
        {"echo \"error: $(printf '%0161d' 0)\" >&2; exit 2", 502, {{"error", "message_store_failed"}}},
        {"echo 'message not found: m-7 ' >&2; exit 0", 404, {{"error", "message_not_found"}, {"message_id", "m-7"}}},
        {"echo '{\"message_id\":\"a/b\",\"delivery_state\":\"x\"}'; exit 0", 502, {{"error", "message_store_failed"}}},
        {"echo 'not json'; exit 0", 502, {{"error", "message_store_failed"}}},
    };
    for (const auto& c : cases) {
        cli.behave(c.behaviour);
        auto r = dispatch(cli.tool, {"message", "--inspect", "m-1", "--json"});
        if (c.status == 200) {
            EXPECT_TRUE(std::holds_alternative<Json>(r)) << c.behaviour;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Fail>(r)) << c.behaviour;
        EXPECT_EQ(std::get<Fail>(r).status, c.status) << c.behaviour;
        EXPECT_EQ(std::get<Fail>(r).body, c.body) << c.behaviour;
    }
    CliTool missing{"halcyra-missing-for-test", std::chrono::milliseconds(20000)};
    EXPECT_EQ(std::get<Fail>(dispatch(missing, {"message"})).body["error"], "message_cli_missing");
    cli.behave("sleep 30");
    CliTool slow = cli.tool;
    slow.limit = std::chrono::milliseconds(300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::get<Fail>(dispatch(slow, {"message"})).body["error"], "message_cli_timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(BusTools, SendReplyStatus) {
    FakeCli cli;
    auto call = [&](const std::string& name, const Json& args) { return call_message_tool(cli.tool, name, args); };
    EXPECT_EQ(std::get<std::string>(call("hy_message_send", Json{{"envelope", valid_envelope()}, {"x", 1}})), "invalid params");
    EXPECT_EQ(std::get<std::string>(call("hy_message_send", Json::array())), "invalid params");
    EXPECT_EQ(std::get<std::string>(call("hy_message_status", Json{{"message_id", 5}})), "invalid params");
    EXPECT_EQ(std::get<std::string>(call("hy_message_other", Json::object())), "unknown tool");

    Json unaddressed = valid_envelope();
    unaddressed["metadata"] = Json::object();
    auto refused = std::get<Json>(call("hy_message_send", Json{{"envelope", unaddressed}}));
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(refused["content"][0]["text"], "run_id_or_session_required");

    auto unsafe = std::get<Json>(call("hy_message_status", Json{{"message_id", "a/b"}}));
    EXPECT_EQ(unsafe["content"][0]["text"], "invalid_message_id");
    EXPECT_TRUE(cli.args().empty());  // the tool never ran

    cli.behave(std::string(RECEIPT));
    auto status = std::get<Json>(call("hy_message_status", Json{{"message_id", "m-1"}}));
    EXPECT_EQ(status["isError"], false);
    EXPECT_EQ(status["content"][0]["text"], "message_id=m-1 delivery_state=queued");
    EXPECT_EQ(status["structuredContent"]["run_id"], "r-1");
    cli.args();

    // The reply goes to the receipt's run, whatever the envelope names.
    Json reply = valid_envelope();
    reply["metadata"]["halcyra"]["run_id"] = "r-elsewhere";
    EXPECT_EQ(std::get<Json>(call("hy_message_reply", Json{{"message_id", "m-1"}, {"envelope", reply}}))["isError"], false);
    auto args = cli.args();
    ASSERT_GE(args.size(), 7u);
    EXPECT_EQ(args[4], "message");  // inspect first (4 lines), then the send
    EXPECT_EQ(args[6], "r-1");

    // Context check against the original envelope in the receipt text.
    Json original = valid_envelope();
    original["contextId"] = "ctx-other";
    cli.behave("echo '" + Json{{"message_id", "m-1"}, {"delivery_state", "queued"}, {"run_id", "r-1"}, {"text", original.dump()}}.dump() + "'");
    auto mismatch = std::get<Json>(call("hy_message_reply", Json{{"message_id", "m-1"}, {"envelope", reply}}));
    EXPECT_EQ(mismatch["content"][0]["text"], "context_mismatch");
    EXPECT_EQ(mismatch["structuredContent"]["detail"], "contextId");
    EXPECT_EQ(cli.args().size(), 4u);  // only the inspect ran

    cli.behave(R"(echo '{"message_id":"m-1","delivery_state":"queued"}')");
    auto no_run = std::get<Json>(call("hy_message_reply", Json{{"message_id", "m-1"}, {"envelope", reply}}));
    EXPECT_EQ(no_run["content"][0]["text"], "receipt_run_missing");
}

TEST(BusIntake, HttpChecks) {
    FakeCli cli;
    cli.behave(RECEIPT);
    BusAttach attach{"tok", cli.tool};
    auto request = [&](std::vector<http::Header> headers, std::string body) {
        http::Request r;
        r.method = "POST";
        r.headers = std::move(headers);
        r.body = std::move(body);
        return post_message(attach, r);
    };
    std::string env = valid_envelope().dump();
    http::Header auth{"Authorization", "bearer tok"}, json{"Content-Type", "Application/JSON; charset=utf-8"};
    struct Case {
        std::vector<http::Header> headers;
        std::string body;
        int status;
        Json error;
    } cases[] = {
        {{auth, json}, env, 200, nullptr},
        {{auth, json, {"Origin", "http://evil.com"}}, env, 403, "origin rejected"},
        {{auth, json, {"Origin", "http://localhost:9"}}, env, 200, nullptr},
        {{{"Authorization", "Bearer tokX"}, json}, env, 401, "unauthorized"},
        {{json}, env, 401, "unauthorized"},
        {{auth, {"Content-Type", "text/json"}}, env, 400, "invalid_envelope"},
        {{auth}, env, 400, "invalid_envelope"},
        {{auth, json}, std::string(ENVELOPE_MAX + 1, ' '), 400, "message_too_large"},
        {{auth, json}, "{", 400, "invalid_envelope"},
    };
    for (const auto& c : cases) {
        auto r = request(c.headers, c.body);
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 20);
        if (!c.error.is_null()) {
            EXPECT_EQ(Json::parse(r.body)["error"], c.error);
        }
        EXPECT_EQ(r.header("cache-control").value_or(""), "no-store");
    }
    // Padding to exactly the limit still passes; the compact form is what is bounded.
    EXPECT_EQ(request({auth, json}, env + std::string(ENVELOPE_MAX - env.size(), ' ')).status, 200);
    BusAttach closed{"", cli.tool};
    http::Request r;
    r.headers = {{"Authorization", "Bearer "}, json};
    r.body = env;
    EXPECT_EQ(post_message(closed, r).status, 401);
}

}  // namespace
}  // namespace hy::web::bus
