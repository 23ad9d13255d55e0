#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/continuity.hpp"
#include "model/operator_agent.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::value_of;

namespace {

json::ReadResult<OperatorAgentProjection> agent(std::string_view text) {
    return operator_agent_record_from_node(value_of(text));
}

}  // namespace

TEST(OperatorAgent, MinimalRecordRoundTripsInBothKeyOrders) {
    const char* text = R"({"role":"r","policy":{"selection":"s","supported":false},"supervision":{"state":"s"}})";
    auto a = agent(text);
    ASSERT_TRUE(a.ok()) << a.error().to_string();
    EXPECT_EQ(json::to_json_text(*a), text);
    EXPECT_EQ(json::to_json_value(*a).dump(),
              R"({"policy":{"selection":"s","supported":false},"role":"r","supervision":{"state":"s"}})");
}

TEST(OperatorAgent, StrictFields) {
    const char* policy = R"("policy":{"selection":"s","supported":true})";
    const char* sup = R"("supervision":{"state":"s"})";
    auto with = [&](std::string extra) {
        return "{\"role\":\"r\"," + std::string(policy) + "," + sup + extra + "}";
    };
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s","supported":true}})").ok());
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s","supported":true},"supervision":null})").ok());
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s"},"supervision":{"state":"s"}})").ok());
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s","supported":"true"},"supervision":{"state":"s"}})").ok());
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s","supported":1},"supervision":{"state":"s"}})").ok());
    EXPECT_FALSE(agent(with(R"(,"prompt_role":null)")).ok());
    EXPECT_FALSE(agent(R"({"role":"r","policy":{"selection":"s","supported":true,"permissions":["read"]},"supervision":{"state":"s"}})").ok());
    auto empty_prompt = agent(with(R"(,"prompt_role":"","extra":5)"));
    ASSERT_TRUE(empty_prompt.ok());
    EXPECT_EQ(json::to_json_text(*empty_prompt).find("prompt_role"), std::string::npos);
    EXPECT_EQ(json::to_json_text(*empty_prompt).find("extra"), std::string::npos);

    auto missing = agent(R"({"policy":{"selection":"s","supported":true}})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "missing field `role`");
}

TEST(OperatorAgent, OptionalPolicyTextsKeepEmptyApartFromAbsent) {
    auto p = operator_agent_policy_from_node(value_of(R"({"selection":"s","supported":true,"permissions":null,"provider":""})"));
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p->permissions);
    EXPECT_EQ(p->provider, "");
    EXPECT_EQ(json::to_json_text(*p), R"({"selection":"s","provider":"","supported":true})");

    auto arr = operator_agent_policy_from_node(value_of(R"(["s",null,null,true])"));
    ASSERT_TRUE(arr.ok());
    EXPECT_FALSE(arr->provider);
    EXPECT_TRUE(arr->supported);
}

TEST(OperatorAgent, ObservationIsKeptAsAGenericValue) {
    auto r = supervision_relation_from_node(value_of(R"({"state":"s","observation":{"b":1,"a":[true]}})"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(json::to_json_text(*r), R"({"state":"s","observation":{"a":[true],"b":1}})");
    auto n = supervision_relation_from_node(value_of(R"({"state":"s","observation":null})"));
    ASSERT_TRUE(n.ok());
    EXPECT_FALSE(n->observation);
}

TEST(OperatorAgent, ArrayFormLengths) {
    const char* pol = R"({"selection":"s","supported":true})";
    const char* sup = R"({"state":"s"})";
    auto only_role = agent(R"(["r"])");
    ASSERT_FALSE(only_role.ok());
    EXPECT_EQ(only_role.error().kind, json::ReadErrorKind::InvalidLength);
    EXPECT_EQ(only_role.error().message,
              "invalid length 3, expected struct OperatorAgentProjection with 6 elements");
    auto five = agent(std::string(R"(["r","","",)") + pol + "," + sup + "]");
    ASSERT_TRUE(five.ok());
    EXPECT_EQ(five->stop_actor_run_id, "");
    EXPECT_FALSE(agent(std::string(R"(["r","","",)") + pol + "," + sup + R"(,"x","y"])").ok());
    auto empty = agent("[]");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "invalid length 0, expected struct OperatorAgentProjection with 6 elements");
}

TEST(OperatorAgent, NullIsNoAgentButOtherKindsFail) {
    auto none = operator_agent_from_value(nullptr);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    EXPECT_FALSE(operator_agent_from_value("x").ok());
}

TEST(NativeResume, Decision) {
    struct Case {
        const char* agent;
        const char* session;
        bool candidate;
    };
    const Case cases[] = {
        {" claude\n", " abc123 ", true},  {"claude", "PENDING", false}, {"claude", " None ", false},
        {"claude", "null", false},        {"claude", "Unknown", false}, {"claude", "   ", false},
        {"UNKNOWN", "abc", false},        {"unknownish", "abc", true},  {"claude", "pending-1", true},
        {"", "abc", false},
    };
    for (const auto& c : cases) {
        auto r = native_resume_candidate(c.agent, c.session);
        EXPECT_EQ(r.has_value(), c.candidate) << c.agent << "/" << c.session;
    }
    auto r = native_resume_candidate(" claude\n", " abc123 ");
    EXPECT_EQ(r->agent, "claude");
    EXPECT_EQ(r->agent_session_id, "abc123");
}

TEST(Continuity, ReadAndWrite) {
    auto c = continuity_from_node(value_of(R"({"mode":"m","lineage_id":"l","supported":true,"status":""})"));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(json::to_json_text(*c), R"({"mode":"m","lineage_id":"l","supported":true,"materialized":null})");
    auto f = continuity_from_node(value_of(R"({"mode":"m","lineage_id":"l","supported":true,"materialized":false})"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(json::to_json_text(*f), R"({"mode":"m","lineage_id":"l","supported":true,"materialized":false})");
    auto missing = continuity_from_node(value_of(R"({"mode":"m","lineage_id":"l"})"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "missing field `supported`");
}

TEST(Controls, ReadAndWrite) {
    EXPECT_FALSE(run_controls_from_node(value_of(R"({"await":true})")).ok());
    auto c = run_controls_from_node(value_of(R"({"await":true,"stop":false,"retry":false})"));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(json::to_json_text(*c), R"({"await":true,"stop":false,"retry":false,"native_resume_candidate":null})");
    auto cand = run_controls_from_node(value_of(
        R"({"await":true,"stop":false,"retry":false,"native_resume_candidate":{"agent":"a","agent_session_id":"s","x":1}})"));
    ASSERT_TRUE(cand.ok());
    EXPECT_EQ(cand->native_resume_candidate->agent, "a");
    EXPECT_FALSE(run_controls_from_node(value_of(
        R"({"await":true,"stop":false,"retry":false,"native_resume_candidate":{"agent":"a","agent_session_id":null}})")).ok());
}
