#include <gtest/gtest.h>

#include "hoc/run_snapshot.hpp"
#include "support.hpp"

namespace hoc {
namespace {

using testing::at;

TEST(RunSnapshotRead, AcceptsAndRefusesDocuments) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    } cases[] = {
        {R"({"runId":"r1"})", nullptr},
        {"{\"run_id\":\"r1\"}\n", nullptr},
        {R"({"run_id":"a","runId":"b"})", "duplicate field `run_id`"},
        {R"({"updated_at":"x","updatedAt":"y","run_id":"a"})", "duplicate field `updated_at`"},
        {R"({"agent":"a"})", "missing field `run_id`"},
        {R"({"run_id":null})", "invalid type"},
        {R"({"run_id":"a","agent":3})", "invalid type"},
        {R"(["run_id"])", "struct RunSnapshot"},
        {R"({"run_id":"a"} x)", "end of input"},
    };
    for (const auto& c : cases) {
        auto r = run_snapshot_from_text(c.text);
        if (!c.error) {
            EXPECT_TRUE(r.ok()) << c.text;
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << c.text << " -> " << r.error().to_string();
    }
}

TEST(RunSnapshotRead, KeepsFieldsAndExtraWithTheirTypes) {
    auto r = run_snapshot_from_text(
        R"({"run_id":"r","state":null,"status":"","updatedAt":"t","Agent":"x","health":"active","exit_code":2,"artifact_errors":[1]})");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->state.has_value());
    EXPECT_EQ(r->status, std::optional<std::string>(""));
    EXPECT_EQ(r->updated_at, std::optional<std::string>("t"));
    EXPECT_FALSE(r->agent.has_value());
    EXPECT_EQ(r->extra.at("Agent"), "x");
    EXPECT_TRUE(r->extra.at("exit_code").is_number_integer());
    EXPECT_TRUE(r->extra.at("artifact_errors").is_array());
    EXPECT_EQ(r->extra.size(), 4u);
}

TEST(CanonicalSnapshot, BlankTextsBecomeAbsentAndRoutingReplaces) {
    hy::control::model::RunStatus st;
    st.run_id = "r";
    st.agent = "  ";
    st.started_at = "2025-01-01T00:00:00Z";
    st.health = "active";
    st.exit_code = 0;
    auto s = state::canonical_run_snapshot(st, std::nullopt);
    EXPECT_FALSE(s.agent);
    EXPECT_EQ(s.last_heartbeat, std::optional<std::string>("2025-01-01T00:00:00Z"));
    EXPECT_EQ(s.extra.at("health"), "active");
    EXPECT_EQ(s.extra.at("source"), "");
    EXPECT_EQ(s.extra.at("exit_code"), 0);
    EXPECT_FALSE(s.extra.count("routing_source"));

    s.root = "/old";
    s.extra["workspace_session_id"] = "stale";
    state::RunRouting routing;
    routing.workspace_id = "w1";
    state::replace_run_routing(s, routing);
    EXPECT_FALSE(s.root);
    EXPECT_EQ(s.extra.at("routing_source"), "control-core:runtime-meta");
    EXPECT_EQ(s.extra.at("workspace_id"), "w1");
    EXPECT_FALSE(s.extra.count("workspace_session_id"));
    auto again = s;
    state::replace_run_routing(again, routing);
    EXPECT_EQ(again, s);
    state::replace_run_routing(again, std::nullopt);
    EXPECT_FALSE(again.extra.count("routing_source"));
}

TEST(CanonicalSnapshot, RetainedFileAddsOnlyItsOwnKeys) {
    hy::control::model::RunStatus st;
    st.run_id = "r";
    st.health = "active";
    auto canonical = state::canonical_run_snapshot(st, std::nullopt);
    auto retained = run_snapshot_from_text(
        R"({"run_id":"r","agent":"named","health":"stalled","mine":1,"workspace_id":"old"})").value();
    state::absorb_retained_extra(canonical, retained, std::nullopt);
    EXPECT_FALSE(canonical.agent);  // named fields of the file never fill gaps
    EXPECT_EQ(canonical.extra.at("health"), "active");
    EXPECT_EQ(canonical.extra.at("mine"), 1);
    EXPECT_FALSE(canonical.extra.count("workspace_id"));  // stale routing is cleared
}

RunSnapshot snap(std::optional<std::string> state, Json extra = Json::object()) {
    RunSnapshot s;
    s.run_id = "r";
    s.state = std::move(state);
    for (auto& [k, v] : extra.items()) s.extra[k] = v;
    return s;
}

TEST(RunSnapshotInflight, FollowsWordsLivenessExitAndHealth) {
    EXPECT_TRUE(snap("RUNNING").is_runtime_inflight());
    EXPECT_FALSE(snap("running", {{"exit_code", 0}}).is_runtime_inflight());
    EXPECT_FALSE(snap("running", {{"health", "final"}}).is_runtime_inflight());
    EXPECT_TRUE(snap("running", {{"health", 3}}).is_runtime_inflight());
    EXPECT_TRUE(snap("weird", {{"health", "stalled"}}).is_runtime_inflight());
    EXPECT_FALSE(snap("Killed_By_Operator", {{"health", "active"}}).is_runtime_inflight());
    EXPECT_FALSE(snap("running", {{"liveness", "terminal"}}).is_runtime_inflight());
}

TEST(ParseTimestamp, TakesRfc3339AndUnixSeconds) {
    using hy::control::text::format_rfc3339_utc;
    EXPECT_EQ(format_rfc3339_utc(*state::parse_timestamp("86400")), "1970-01-02T00:00:00+00:00");
    EXPECT_EQ(format_rfc3339_utc(*state::parse_timestamp("-86400")), "1969-12-31T00:00:00+00:00");
    EXPECT_EQ(format_rfc3339_utc(*state::parse_timestamp("2025-01-01T10:00:00+02:00")), "2025-01-01T08:00:00+00:00");
    EXPECT_FALSE(state::parse_timestamp(" 86400"));
    EXPECT_FALSE(state::parse_timestamp("1.5"));
    EXPECT_FALSE(state::parse_timestamp("99999999999999999999"));
}

TEST(ClassifyRun, Table) {
    const auto now = at("2025-06-01T12:00:00Z");
    auto ago = [&](int secs) { return hy::control::text::format_rfc3339_utc(now - std::chrono::seconds(secs)); };
    struct Case {
        RunSnapshot s;
        RunClass want;
    };
    auto with = [](RunSnapshot s, auto f) {
        f(s);
        return s;
    };
    std::vector<Case> cases{
        {with(snap("running"), [&](auto& s) { s.last_heartbeat = ago(959); }), RunClass::Active},
        {with(snap("running"), [&](auto& s) { s.last_heartbeat = ago(960); }), RunClass::Stalled},
        {snap("running", {{"health", "unknown"}}), RunClass::Unknown},
        {snap("running"), RunClass::Active},
        {with(snap("odd", {{"health", "active"}}), [&](auto& s) { s.updated_at = ago(600); }), RunClass::Active},
        {with(snap("odd", {{"health", "active"}}), [&](auto& s) { s.updated_at = ago(1200); }), RunClass::Unknown},
        {snap("completed", {{"completed_at", ago(23 * 3600)}}), RunClass::FinishedRecently},
        {snap("completed", {{"completed_at", ago(25 * 3600)}}), RunClass::Finished},
        {snap("completed"), RunClass::Finished},
        {snap("running", {{"exit_code", " -3 "}}), RunClass::Active},
        {snap("running", {{"exit_code", "0"}}), RunClass::Finished},
        {snap("some_error_here"), RunClass::Failed},
        {snap("xgcx"), RunClass::Finished},
        {snap("paused_by_user"), RunClass::Paused},
        {with(snap(std::nullopt), [](auto& s) { s.status = "STALLED"; }), RunClass::Stalled},
        {snap("completed", {{"artifact_ok", false}}), RunClass::Finished},
        {with(snap("running"), [](auto& s) { s.last_error = "boom"; }), RunClass::Failed},
        {snap("cancelled"), RunClass::Finished},
        {snap("ghost"), RunClass::Failed},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(state::classify_run(cases[i].s, now), cases[i].want) << "case " << i;
}

TEST(CanonicalEvent, BlankTextsAndEmptyPayloadAreAbsent) {
    hy::control::model::Event e;
    e.ts = "t";
    e.run_id = " ";
    e.kind = "k";
    auto r = state::canonical_run_event(e);
    EXPECT_FALSE(r.run_id);
    EXPECT_FALSE(r.message);
    EXPECT_FALSE(r.payload);
    e.payload["a"] = 1;
    EXPECT_TRUE(state::canonical_run_event(e).payload);
}

}  // namespace
}  // namespace hoc
