#include <gtest/gtest.h>

#include "plexwire/protocol.hpp"

namespace plexwire::ipc {
namespace {

const char* SNAPSHOT =
    R"({"service_name":"svc","name":"srv","server_status":"Running","status_text":"up","level":"Ok","restarts":3,)"
    R"("connected_clients":1,"active_clients":1,"max_active_clients":8,"pending_requests":4294967301,)"
    R"("cached_initialize":false,"initializing":false,"queue_depth":0,"max_request_bytes":1024,)"
    R"("heartbeat":{"enabled":true,"total_success":1,"total_failures":0,"consecutive_failures":0},)"
    R"("uptime_ms":5,"in_backoff":false,"restart_backoff_ms":0,"restart_backoff_max_ms":0,"max_restarts":5,"extra":[1]})";

TEST(PlexwireCommands, EncodeCompactlyInKeyOrder) {
    EXPECT_EQ(encode_command(cmd::GetStatus{}), R"({"cmd":"GetStatus"})");
    EXPECT_EQ(encode_command(cmd::Verify{NamedClient::Claude}), R"({"cmd":"Verify","args":{"client_kind":"claude"}})");
    EXPECT_EQ(encode_command(cmd::Verify{ClientKindGeneric{"x\n\"y"}}),
              R"({"cmd":"Verify","args":{"client_kind":{"generic":{"name":"x\n\"y"}}}})");
    EXPECT_EQ(encode_command(cmd::RestartService{"hub\x01"}), R"({"cmd":"RestartService","args":{"name":"hub\u0001"}})");
    EXPECT_EQ(encode_command(cmd::Shutdown{true}), R"({"cmd":"Shutdown","args":{"graceful":true}})");
    EXPECT_EQ(encode_command(cmd::Subscribe{}), R"({"cmd":"Subscribe"})");
}

TEST(PlexwireReplies, DecodeAndRefuse) {
    struct Case {
        std::string line;
        std::size_t kind;     // variant index when it decodes
        const char* error;    // part of the error otherwise
    } cases[] = {
        {R"({"status":"Ok"})", 0, nullptr},
        {R"({"status":"Ok","payload":null})", 0, nullptr},
        {R"({"status":"Ok","payload":{}})", 0, "payload"},
        {R"({"status":"Error"})", 0, "missing field `payload`"},
        {R"({"payload":"boom","status":"Error"})", 5, nullptr},
        {R"({"status":"Shutdown"})", 0, "unknown variant"},
        {R"({"status":"Ok"} {"status":"Ok"})", 0, "end of input"},
        {R"(["Routes",[{"client":"claude","server":"s","status":"up"}]])", 3, nullptr},
        {R"({"status":"Routes","payload":[["c","s"]]})", 0, "struct Route with 3 elements"},
        {std::string(R"({"status":"Status","payload":)") + SNAPSHOT + "}", 1, nullptr},
        {R"({"status":"Status","payload":{"service_name":"s"}})", 0, "missing field"},
        {R"({"status":"VerifyResult","payload":{"ok":false,"non_mux_servers":[{"client":"c","path":"p","line":1,"server_name":"n"}]}})", 2, nullptr},
        {R"({"status":"Event","payload":{"type":"SpawnUpdate","payload":{"run_id":"r","agent":"a","skill":"s","mode":"m","state":"x","exit_code":-1,"ts":"t"}}})", 4, nullptr},
        {R"({"status":"Event","payload":{"type":"SpawnUpdate","payload":{"run_id":"r","agent":"a","skill":"s","mode":"m","state":"x","launcher_pid":-1,"ts":"t"}}})", 0, "u32"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        auto r = decode_response(c.line);
        if (!c.error) {
            ASSERT_TRUE(r.ok()) << c.line << " -> " << r.error().to_string();
            EXPECT_EQ(r->index(), c.kind) << c.line;
        } else {
            ASSERT_FALSE(r.ok()) << c.line;
            EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << c.line << " -> " << r.error().to_string();
        }
    }
}

TEST(PlexwireReplies, SnapshotFieldsAndStatusForms) {
    auto r = decode_response(std::string(R"({"status":"Status","payload":)") + SNAPSHOT + "}");
    ASSERT_TRUE(r.ok());
    const auto& s = std::get<resp::Status>(*r).snapshot;
    EXPECT_EQ(s.pending_requests, 4294967301ULL);
    EXPECT_FALSE(s.last_reset);
    EXPECT_FALSE(s.child_pid);
    std::string failed = SNAPSHOT;
    failed.replace(failed.find("\"Running\""), 9, R"({"Failed":"bad \"x\""})");
    auto f = decode_response(std::string(R"({"status":"Status","payload":)") + failed + "}");
    ASSERT_TRUE(f.ok()) << f.error().to_string();
    EXPECT_EQ(std::get<resp::Status>(*f).snapshot.server_status.text(), "Failed(\"bad \\\"x\\\"\")");
    std::string bare = SNAPSHOT;
    bare.replace(bare.find("\"Running\""), 9, R"("Failed")");
    EXPECT_FALSE(decode_response(std::string(R"({"status":"Status","payload":)") + bare + "}").ok());
}

}  // namespace
}  // namespace plexwire::ipc
