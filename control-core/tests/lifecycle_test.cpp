#include <gtest/gtest.h>

#include "model/lifecycle.hpp"
#include "model/lifecycle_summary.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::fixture_text;
using namespace std::chrono;

namespace {

const text::Instant NOW = *text::parse_rfc3339("2024-05-01T12:00:00Z");

LifecycleRun decode(std::string_view text) {
    auto r = lifecycle_run_from_text(text);
    EXPECT_TRUE(r.ok()) << text << (r.ok() ? "" : " " + r.error().to_string());
    return r.ok() ? *r : LifecycleRun{};
}

std::string ago(seconds s) { return text::format_rfc3339_utc(NOW - s); }

}  // namespace

TEST(LifecycleRun, FixtureDecodes) {
    auto run = decode(fixture_text("lifecycle_state.json"));
    EXPECT_EQ(run.schema, "halcyra.lifecycle.v1");
    EXPECT_EQ(run.pid, -5);
    EXPECT_FALSE(run.owner_pid);
    EXPECT_TRUE(run.await_stages);
    ASSERT_EQ(run.operator_actions.size(), 1u);
    EXPECT_EQ(run.operator_actions[0].details, 3);
    EXPECT_EQ(run.operator_actions[0].at, "");
    EXPECT_EQ(run.baton.dou_index, 7);
    ASSERT_EQ(run.stages.size(), 2u);
    ASSERT_TRUE(run.stages[0].transition);
    EXPECT_EQ(*run.stages[0].transition, LifecycleTransition{});
    EXPECT_FALSE(run.stages[1].dou_index);
    EXPECT_FALSE(run.stages[1].transition);
    ASSERT_TRUE(run.dou_index);
    EXPECT_FALSE(run.dou_index->value);
    EXPECT_EQ(run.dou_index->stage, "build");
    EXPECT_EQ(run.accepted_dou, 12);
    EXPECT_EQ(run.proof_state, ProofState::Passed);
}

TEST(LifecycleRun, EmptyObjectAndArrayForms) {
    auto empty = decode("{}");
    EXPECT_EQ(empty, LifecycleRun{});
    EXPECT_TRUE(empty.spec_document.is_null());
    auto two = decode(R"(["s","r1"])");
    EXPECT_EQ(two.schema, "s");
    EXPECT_EQ(two.run_id, "r1");
    std::string long_arr = "[null";
    for (int i = 0; i < 31; ++i) long_arr += ",null";
    EXPECT_FALSE(lifecycle_run_from_text(long_arr + "]").ok());
    EXPECT_EQ(lifecycle_run_from_text("5").error().message, "invalid type: integer `5`, expected struct LifecycleRun");
}

TEST(LifecycleRun, LenientFields) {
    struct Case {
        const char* doc;
        std::optional<std::int64_t> accepted;
    };
    const Case cases[] = {
        {R"({"accepted_dou":12})", 12},   {R"({"accepted_dou":"12"})", 12}, {R"({"accepted_dou":-1})", std::nullopt},
        {R"({"accepted_dou":1.5})", std::nullopt}, {R"({"accepted_dou":"x"})", std::nullopt},
        {R"({"accepted_dou":true})", std::nullopt}, {R"({"accepted_dou":null})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.doc).accepted_dou, c.accepted) << c.doc;

    for (const char* non_object : {"5", "\"x\"", "[1]", "null"}) {
        EXPECT_FALSE(decode(std::string(R"({"dou_index":)") + non_object + "}").dou_index) << non_object;
    }
    auto empty_index = decode(R"({"dou_index":{}})");
    ASSERT_TRUE(empty_index.dou_index);
    EXPECT_EQ(*empty_index.dou_index, LifecycleDouIndex{});
    EXPECT_FALSE(decode(R"({"dou_index":{"value":-2}})").dou_index->value);
    EXPECT_EQ(decode(R"({"dou_index":{"value":" 4 "}})").dou_index->value, 4);
}

TEST(LifecycleRun, StrictFailures) {
    struct Case {
        const char* doc;
        const char* message;  // empty: any
    };
    const Case cases[] = {
        {R"({"run_id":null})", ""},
        {R"({"status":"a","status":"a"})", "duplicate field `status`"},
        {R"({"pid":"5"})", ""},
        {R"({"pid":1.0})", ""},
        {R"({"await_stages":null})", ""},
        {R"({"human_controls":[1]})", ""},
        {R"({"baton":null})", ""},
        {R"({"stages":[{}, 5]})", ""},
        {R"({"stages":[{"name":null}]})", ""},
        {R"({"stages":[{"changed_files":null}]})", ""},
        {R"({"stages":[{"changed_files":["a",1]}]})", ""},
        {R"({"stages":[{"execution_state":"bogus"}]})", ""},
        {R"({"stages":[{"id":"a","id":"a"}]})", "duplicate field `id`"},
        {R"({"stages":[["1","2","3","4","5","6",null,null,"9","10",[],[],null,null,null,null,null,null]]})", ""},
        {R"({"operator_actions":[{"at":5}]})", ""},
        {R"({"dou_index":{"stage":5}})", ""},
        {R"({"dou_index":{"value":1,"value":2}})", "duplicate field `value`"},
        {R"({"execution_state":"Running"})", ""},
        {R"({} x)", ""},
    };
    for (const auto& c : cases) {
        auto r = lifecycle_run_from_text(c.doc);
        ASSERT_FALSE(r.ok()) << c.doc;
        if (*c.message) {
            EXPECT_EQ(r.error().message, c.message) << c.doc;
        }
    }
    auto stage = decode(R"({"stages":[["a","b"]]})");
    EXPECT_EQ(stage.stages[0].id, "a");
    EXPECT_EQ(stage.stages[0].name, "b");
}

TEST(LifecycleSummary, EmptyRecord) {
    auto run = decode("{}");
    auto s = lifecycle_summary(run, "", std::nullopt, NOW);
    EXPECT_EQ(s.status, "unknown");
    EXPECT_EQ(s.agent, "unknown");
    EXPECT_EQ(s.current_stage, "");
    EXPECT_FALSE(s.dou_index);
    EXPECT_EQ(s.dou_readiness, "unknown");
    EXPECT_EQ(s.accepted_dou, 0);
    EXPECT_EQ(s.next_action, "Inspect the latest runtime event");
    EXPECT_EQ(s.source, "lifecycle_runs");

    auto r = lifecycle_to_run_status(run, "", std::nullopt, NOW);
    EXPECT_EQ(r.state, "unknown");
    EXPECT_EQ(r.health, "unknown");
    EXPECT_EQ(r.skill, "lifecycle");
    EXPECT_EQ(r.mode, "lifecycle");
    EXPECT_EQ(r.liveness, "");
    EXPECT_EQ(r.operator_session, "halcyra");
    EXPECT_TRUE(r.controls->await);
    EXPECT_EQ(r.execution_state, ExecutionState::Running);
    EXPECT_EQ(r.proof_state, ProofState::Undeclared);
    EXPECT_EQ(r.delivery_state, DeliveryState::Unverified);

    auto v = lifecycle_summary_to_value(s);
    EXPECT_EQ(v.size(), 23u);
    EXPECT_EQ(v.begin().key(), "accepted_dou");
    EXPECT_TRUE(v["schema"].is_null());
}

TEST(LifecycleSummary, NextActionSentences) {
    struct Case {
        const char* doc;
        std::string updated_at;
        const char* sentence;
    };
    const Case cases[] = {
        {R"({"status":"abandoned","human_controls":["stop"]})", ago(minutes{90}), "Abandoned \xC2\xB7 1h without owner"},
        {R"({"status":"abandoned"})", "", "Abandoned \xC2\xB7 unknown age without owner"},
        {R"({"status":"abandoned"})", "garbage", "Abandoned \xC2\xB7 unknown age without owner"},
        {R"({"status":"Abandoned","human_controls":["","approve"]})", "", "Operator: approve"},
        {R"({"baton":{"next_stage":"b","next_agent":"c"}})", "", "Launch b with c"},
        {R"({"baton":{"next_stage":"b"}})", "", "Advance to b"},
        {R"({"baton":{"next_agent":"c"},"next_stage":"z"})", "", "Hand off to c"},
        {R"({"next_stage":"z"})", "", "Inspect the latest runtime event"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lifecycle_summary(decode(c.doc), c.updated_at, std::nullopt, NOW).next_action, c.sentence) << c.doc;
    }
    auto two = lifecycle_summary(decode(R"({"human_controls":["","approve"]})"), "", std::nullopt, NOW);
    EXPECT_EQ(two.human_controls_count, 2u);
}

TEST(LifecycleSummary, DouIndexAndAcceptedCounts) {
    auto run = decode(R"({"dou_index":{},"baton":{"dou_index":7},"stages":[{"dou_index":9}]})");
    auto s = lifecycle_summary(run, "", 4, NOW);
    EXPECT_EQ(s.dou_index, 4);
    EXPECT_EQ(s.dou_readiness, "open");
    EXPECT_EQ(s.baton_dou_index, 7);
    EXPECT_EQ(lifecycle_summary(run, "", std::nullopt, NOW).dou_index, 7);
    EXPECT_EQ(lifecycle_summary(decode(R"({"stages":[{"dou_index":0}]})"), "", std::nullopt, NOW).dou_readiness, "zero");
    EXPECT_EQ(lifecycle_summary(decode(R"({"dou_index":{"value":2}})"), "", 4, NOW).dou_index, 2);

    EXPECT_EQ(lifecycle_summary(decode(R"({"accepted_dou_findings":[1,2,3]})"), "", {}, NOW).accepted_dou, 3);
    EXPECT_EQ(lifecycle_summary(decode(R"({"accepted_dou":0,"accepted_dou_findings":[1,2,3]})"), "", {}, NOW).accepted_dou, 0);
}

TEST(LifecycleSummary, FixtureProjection) {
    auto run = decode(fixture_text("lifecycle_state.json"));
    auto s = lifecycle_summary(run, ago(seconds{30}), std::nullopt, NOW);
    EXPECT_EQ(s.current_stage, "build");
    EXPECT_EQ(s.next_stage, "build");
    EXPECT_EQ(s.exit_code, 2);
    EXPECT_EQ(s.dou_index, 7);
    EXPECT_EQ(s.next_action, "Launch build with claude");
    EXPECT_EQ(s.operator_actions_count, 1u);
    auto r = lifecycle_to_run_status(run, ago(seconds{30}), std::nullopt, NOW);
    EXPECT_EQ(r.health, "active");
    EXPECT_FALSE(r.exit_code);  // shown only once the run is final
    EXPECT_EQ(r.skill, "deliver");
    EXPECT_EQ(r.operator_session, "repo-wflw-20240501-x");
    EXPECT_EQ(r.proof_state, ProofState::Passed);
    EXPECT_EQ(r.execution_state, ExecutionState::Running);
}

TEST(LifecycleSummary, HealthAndFinalRuns) {
    struct Case {
        const char* doc;
        std::string updated_at;
        const char* health;
    };
    const Case cases[] = {
        {R"({"status":"running"})", ago(seconds{1200}), "active"},
        {R"({"status":"running"})", ago(seconds{1201}), "stalled"},
        {R"({"status":"running"})", ago(seconds{-600}), "active"},
        {R"({"status":"running"})", "nope", "unknown"},
        {R"({"status":"completed"})", "", "final"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lifecycle_to_run_status(decode(c.doc), c.updated_at, {}, NOW).health, c.health) << c.updated_at;
    }
    auto done = lifecycle_to_run_status(decode(R"({"status":"completed","stages":[{"await":{"exit_code":"2"}}]})"), "", {}, NOW);
    EXPECT_EQ(done.liveness, "terminal");
    EXPECT_EQ(done.process_truth, "terminal");
    EXPECT_EQ(done.exit_code, 2);
    EXPECT_FALSE(done.controls->await);
    EXPECT_EQ(done.execution_state, ExecutionState::Exited);
    EXPECT_FALSE(lifecycle_summary(decode(R"({"stages":[{"await":5}]})"), "", {}, NOW).exit_code);
}
