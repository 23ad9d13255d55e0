#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/agent_meta.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::fixture_text;
using hy::control::testing::value_of;
using namespace std::chrono;

namespace {

const text::Instant NOW = *text::parse_rfc3339("2024-05-01T12:00:00Z");

AgentMeta meta(std::string_view text) {
    auto r = agent_meta_from_node(value_of(text));
    EXPECT_TRUE(r.ok()) << text << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? *r : AgentMeta{};
}

RunStatus normalized(std::string_view text) {
    auto r = meta(text).normalize(NOW);
    EXPECT_TRUE(r.has_value()) << text;
    return r ? *r : RunStatus{};
}

}  // namespace

TEST(AgentMeta, FullDocumentNormalizes) {
    auto r = normalized(fixture_text("agent_meta_full.json"));
    EXPECT_EQ(r.run_id, "impl-20240501-a1");
    EXPECT_EQ(r.state, "running");
    EXPECT_EQ(r.skill, "implement");
    EXPECT_EQ(r.health, "active");
    EXPECT_EQ(r.source, "agent-meta");
    EXPECT_EQ(r.last_error, "waiting");
    EXPECT_EQ(r.started_at, "2024-05-01T11:50:00Z");
    EXPECT_EQ(r.operator_session, "my-repo-beta-impl-20240501-a1");
    EXPECT_EQ(r.latest_report, "/r/report.md");
    EXPECT_EQ(r.logical_session_id, "ws-1");
    EXPECT_EQ(r.launcher_pid, 4242);
    EXPECT_EQ(r.owner_pid, 17);
    EXPECT_FALSE(r.worker_pid);
    EXPECT_EQ(r.attempt, 2u);
    EXPECT_EQ(r.settlement_verdict, SettlementVerdict::NeedsAttention);
    EXPECT_FALSE(r.settlement_tui);
    EXPECT_EQ(r.settlement_revision, 3u);
    ASSERT_TRUE(r.operator_agent);
    EXPECT_EQ(r.operator_agent->role, "child");
    EXPECT_EQ(r.operator_agent->supervision.state, "attached");
    ASSERT_TRUE(r.controls);
    EXPECT_TRUE(r.controls->await);
    EXPECT_TRUE(r.controls->stop);
    EXPECT_FALSE(r.controls->retry);
    ASSERT_TRUE(r.controls->native_resume_candidate);
    EXPECT_EQ(r.controls->native_resume_candidate->agent_session_id, "sess-9");
}

TEST(AgentMeta, OnlyRunIdGivesDefaults) {
    auto r = normalized(R"({"run_id":"  r1  "})");
    EXPECT_EQ(r.run_id, "r1");
    EXPECT_EQ(r.state, "unknown");
    EXPECT_EQ(r.agent, "unknown");
    EXPECT_EQ(r.mode, "unknown");
    EXPECT_EQ(r.health, "unknown");
    EXPECT_EQ(r.started_at, "");
    EXPECT_FALSE(r.lock_present);
    EXPECT_EQ(r.controls, (RunControls{true, false, false, std::nullopt}));
    EXPECT_FALSE(meta(R"({"run_id":"   "})").normalize(NOW));
    EXPECT_FALSE(meta("{}").normalize(NOW));
}

TEST(AgentMeta, FinalityAndHealth) {
    struct Case {
        const char* doc;
        const char* health;
        bool await;
    };
    const Case cases[] = {
        {R"({"run_id":"r","exit_code":"0"})", "final", false},
        {R"({"run_id":"r","exit_code":null})", "unknown", true},
        {R"({"run_id":"r","exit_code":1.5,"status":"running","updated_at":"2024-05-01T11:59:00Z"})", "active", true},
        {R"({"run_id":"r","exit_code":"abc"})", "unknown", true},
        {R"({"run_id":"r","liveness":"terminal","status":"running"})", "final", false},
        {R"({"run_id":"r","liveness":"Terminal"})", "unknown", true},
        {R"({"run_id":"r","status":"failed"})", "final", false},
        {R"({"run_id":"r","status":"running","updated_at":"2024-05-01T11:40:00Z"})", "active", true},
        {R"({"run_id":"r","status":"running","updated_at":"2024-05-01T11:39:59Z"})", "stalled", true},
        {R"({"run_id":"r","status":"running","updated_at":"2024-05-01T11:39:59.1Z"})", "active", true},
        {R"({"run_id":"r","status":"running","updated_at":"2024-05-01T13:00:00Z"})", "active", true},
        {R"({"run_id":"r","status":"running","updated_at":"not a date"})", "unknown", true},
        {R"({"run_id":"r","status":"Failed","updated_at":"2024-05-01T11:59:00Z"})", "active", true},
    };
    for (const auto& c : cases) {
        auto r = normalized(c.doc);
        EXPECT_EQ(r.health, c.health) << c.doc;
        EXPECT_EQ(r.controls->await, c.await) << c.doc;
    }
}

TEST(AgentMeta, ReadFailuresAndTolerances) {
    struct Case {
        const char* doc;
        bool ok;
    };
    const Case cases[] = {
        {R"({"agent":null})", false},
        {R"({"recovery_required":null})", false},
        {R"({"worker_alive":null,"settlement_waived":null})", true},
        {R"({"worker_alive":"yes"})", false},
        {R"({"workspace_session_id":"a","halcyra_session_id":"b"})", false},
        {R"({"operator_policy":{"selection":"s"}})", false},
        {R"({"continuity":"x"})", false},
        {R"({"trust_receipt":{}})", false},
        {R"({"operator_policy":null,"trust_receipt":null})", true},
        {R"({"Agent":5,"x":{"y":[]}})", true},
        {"5", false},
    };
    for (const auto& c : cases) {
        auto r = agent_meta_from_node(value_of(c.doc));
        EXPECT_EQ(r.ok(), c.ok) << c.doc;
    }
    auto dup = agent_meta_from_node(value_of(R"({"workspace_session_id":"a","halcyra_session_id":"b"})"));
    EXPECT_EQ(dup.error().message, "duplicate field `logical_session_id`");
    EXPECT_EQ(agent_meta_from_node(value_of("5")).error().message, "invalid type: integer `5`, expected struct AgentMeta");
}

TEST(AgentMeta, LastErrorStartedAtAndControls) {
    EXPECT_EQ(normalized(R"({"run_id":"r","message":"","reason":"why"})").last_error, "why");
    EXPECT_EQ(normalized(R"({"run_id":"r","message":" ","reason":"why"})").last_error, " ");
    EXPECT_EQ(normalized(R"({"run_id":"r","updated_at":"u"})").started_at, "u");

    struct Case {
        const char* doc;
        bool stop;
        bool retry;
    };
    const Case cases[] = {
        {R"({"run_id":"marb-1","skill_code":"marb","status":"completed"})", false, true},
        {R"({"run_id":"r","status":"completed","prompt":" ","file":""})", false, false},
        {R"({"run_id":"r","status":"completed","file":"plan.md"})", false, true},
        {R"({"run_id":"r","status":"running","prompt":"go"})", false, false},
        {R"({"run_id":"r","status":"running","worker_alive":true})", true, false},
        {R"({"run_id":"r","status":"failed","worker_alive":true})", false, false},
        {R"({"run_id":"r","status":"running"})", false, false},
    };
    for (const auto& c : cases) {
        auto r = normalized(c.doc);
        EXPECT_EQ(r.controls->stop, c.stop) << c.doc;
        EXPECT_EQ(r.controls->retry, c.retry) << c.doc;
    }
}

TEST(AgentMeta, OperatorAgentNeedsRolePolicyAndSupervision) {
    const char* pol = R"("operator_policy":{"selection":"s","supported":true})";
    const char* sup = R"("supervision":{"state":"s"})";
    EXPECT_FALSE(normalized(std::string(R"({"run_id":"r","role":"",)") + pol + "," + sup + "}").operator_agent);
    EXPECT_FALSE(normalized(std::string(R"({"run_id":"r","role":"x",)") + pol + "}").operator_agent);
    EXPECT_TRUE(normalized(std::string(R"({"run_id":"r","role":"x",)") + pol + "," + sup + "}").operator_agent);
}

TEST(AgentMeta, ArrayForm) {
    nlohmann::json arr = nlohmann::json::array({"r1", "/w", "c"});
    auto three = agent_meta_from_value(arr);
    ASSERT_TRUE(three.ok());
    EXPECT_EQ(three->commit_sha, "c");
    EXPECT_EQ(three->skill_code, "");
    while (arr.size() < 49) arr.push_back(arr.size() == 32 ? nlohmann::json(false) : nlohmann::json(nullptr));
    // Null is refused by the text fields; give them texts.
    for (std::size_t i = 0; i < arr.size(); ++i) {
        if (arr[i].is_null() && i != 13 && i != 15 && i != 19 && i != 20 && i != 21 && i != 22 && i != 28 &&
            i != 29 && i != 30 && i != 37 && i != 40 && i != 41 && i != 46 && i != 47 && i != 48) {
            arr[i] = "";
        }
    }
    auto full = agent_meta_from_value(arr);
    ASSERT_TRUE(full.ok()) << full.error().to_string();
    arr.push_back("");
    EXPECT_EQ(agent_meta_from_value(arr).error().message, "invalid length 50, expected fewer elements in array");
}
