#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/run_status.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::fixture_text;

namespace {

nlohmann::json required() { return nlohmann::json::parse(fixture_text("run_status_required.json")); }

json::ReadResult<RunStatus> read_with(const std::string& key, const std::string& value) {
    auto j = required();
    j[key] = nlohmann::json::parse(value);
    return run_status_from_value(j);
}

}  // namespace

TEST(RunStatus, RequiredKeysOnlyReadAndWriteBack) {
    auto r = run_status_from_value(required());
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_FALSE(r->recovery_required);
    EXPECT_FALSE(r->exit_code);
    EXPECT_FALSE(r->controls);
    EXPECT_EQ(json::to_json_text(*r),
              R"({"run_id":"r1","state":"running","agent":"claude","skill":"implement","mode":"solo","root":"/w",)"
              R"("operator_session":"w-r1","latest_report":"","latest_transcript":"","last_error":"",)"
              R"("updated_at":"2024-05-01T10:00:00Z","started_at":"2024-05-01T09:00:00Z","health":"active",)"
              R"("source":"snapshot","lock_present":false,"exit_code":null,"liveness":"","launcher_pid":null,)"
              R"("completed_at":"","session_id":"","current_loop":null,"total_loops":null})");
    EXPECT_EQ(run_status_to_value(*r).begin().key(), "agent");
    // What the writer emits reads back into the same record.
    auto back = run_status_from_value(nlohmann::json::parse(json::to_json_text(*r)));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *r);
}

TEST(RunStatus, MissingRequiredKeysNameTheFirstInDeclarationOrder) {
    auto j = required();
    j.erase("lock_present");
    EXPECT_EQ(run_status_from_value(j).error().message, "missing field `lock_present`");
    auto k = required();
    k.erase("run_id");
    k.erase("source");
    EXPECT_EQ(run_status_from_value(k).error().message, "missing field `run_id`");
    auto fault = required();
    fault.erase("run_id");
    fault["state"] = 5;
    EXPECT_EQ(run_status_from_value(fault).error().kind, json::ReadErrorKind::InvalidType);
}

TEST(RunStatus, FieldKinds) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {
        {"commit_sha", "null", false},
        {"exit_code", "null", true},
        {"exit_code", "1.0", false},
        {"exit_code", "\"1\"", false},
        {"exit_code", "9223372036854775808", false},
        {"exit_code", "-1", true},
        {"attempt", "-1", false},
        {"attempt", "18446744073709551615", true},
        {"settlement_verdict", "3", true},
        {"settlement_verdict", "\"bogus\"", true},
        {"execution_state", "\"bogus\"", false},
        {"execution_state", "\"Running\"", false},
        {"execution_state", "null", true},
        {"operator_agent", "null", true},
        {"operator_agent", "\"x\"", false},
        {"recovery_required", "null", false},
        {"worker_alive", "null", true},
        {"lock_present", "1", false},
        {"Run_Id", "5", true},
        {"controls", R"({"await":true})", false},
    };
    for (const auto& c : cases) {
        auto r = read_with(c.key, c.value);
        EXPECT_EQ(r.ok(), c.ok) << c.key << "=" << c.value << (r.ok() ? "" : " " + r.error().to_string());
    }
    EXPECT_EQ(read_with("exit_code", "-1")->exit_code, -1);
    EXPECT_EQ(read_with("settlement_verdict", "\" Finalized \"")->settlement_verdict, SettlementVerdict::Finalized);
    EXPECT_FALSE(read_with("settlement_verdict", "3")->settlement_verdict);
    EXPECT_EQ(read_with("exit_code", "9223372036854775808").error().kind, json::ReadErrorKind::InvalidValue);
    EXPECT_EQ(read_with("attempt", "-1").error().kind, json::ReadErrorKind::InvalidValue);
}

TEST(RunStatus, LogicalSessionAliases) {
    auto j = required();
    j["logical_session_id"] = "a";
    j["workspace_session_id"] = "b";
    auto dup = run_status_from_value(j);
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().message, "duplicate field `logical_session_id`");

    auto k = required();
    k["halcyra_session_id"] = "h";
    auto r = run_status_from_value(k);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->logical_session_id, "h");
    auto text = json::to_json_text(*r);
    EXPECT_NE(text.find(R"("logical_session_id":"h")"), std::string::npos);
    EXPECT_EQ(text.find("halcyra_session_id"), std::string::npos);
}

TEST(RunStatus, OmissionRulesOfTheWriter) {
    RunStatus r = *run_status_from_value(required());
    r.worker_alive = false;
    r.recovery_required = false;
    auto text = json::to_json_text(r);
    EXPECT_NE(text.find(R"("worker_alive":false)"), std::string::npos);
    EXPECT_EQ(text.find("recovery_required"), std::string::npos);
    r.recovery_required = true;
    r.worker_alive.reset();
    r.settlement_tui = SettlementTui::N;
    r.seal = DeliverySealRef{};
    text = json::to_json_text(r);
    EXPECT_NE(text.find(R"("recovery_required":true)"), std::string::npos);
    EXPECT_EQ(text.find("worker_alive"), std::string::npos);
    EXPECT_NE(text.find(R"("settlement_tui":"n")"), std::string::npos);
    EXPECT_NE(text.find(R"("seal":{"schema":"")"), std::string::npos);
}

TEST(RunStatus, ArrayForm) {
    auto j = required();
    nlohmann::json arr = nlohmann::json::array();
    for (const char* k : {"run_id", "state", "agent", "skill", "mode", "root"}) arr.push_back(j[k]);
    arr.push_back("");  // commit_sha
    for (const char* k : {"operator_session", "latest_report", "latest_transcript", "last_error", "updated_at",
                          "started_at", "health", "source", "lock_present"}) {
        arr.push_back(j[k]);
    }
    ASSERT_EQ(arr.size(), 16u);
    auto r = run_status_from_value(arr);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, *run_status_from_value(j));

    auto short_arr = arr;
    short_arr.erase(short_arr.end() - 1);
    EXPECT_EQ(run_status_from_value(short_arr).error().message,
              "invalid length 15, expected struct RunStatus with 52 elements");
    nlohmann::json six(arr.begin(), arr.begin() + 6);
    EXPECT_EQ(run_status_from_value(six).error().message,
              "invalid length 7, expected struct RunStatus with 52 elements");
    auto long_arr = arr;
    while (long_arr.size() < 53) long_arr.push_back(nullptr);
    EXPECT_EQ(run_status_from_value(long_arr).error().kind, json::ReadErrorKind::InvalidLength);
    EXPECT_EQ(run_status_from_value("run").error().message, "invalid type: string \"run\", expected struct RunStatus");
}

TEST(RunStatus, ListAndOptionalMembers) {
    RunStatus r = *run_status_from_value(required());
    std::string out;
    json::Writer w(out);
    w.begin_object();
    write_optional_run_member(w, "run", std::nullopt);
    std::vector<RunStatus> runs{r, r};
    write_run_list_member(w, "active", runs);
    w.end_object();
    auto parsed = nlohmann::json::parse(out);
    EXPECT_TRUE(parsed["run"].is_null());
    EXPECT_EQ(parsed["active"].size(), 2u);
    EXPECT_EQ(out.rfind(R"({"run":null,"active":[{"run_id":"r1")", 0), 0u);
}

TEST(RunStatus, TerminalTestAndResumeCandidate) {
    RunStatus r = *run_status_from_value(required());
    EXPECT_FALSE(r.is_terminal());
    r.exit_code = 0;
    EXPECT_TRUE(r.is_terminal());
    r.agent_session_id = "s-1";
    ASSERT_TRUE(r.native_resume_candidate());
    EXPECT_EQ(r.native_resume_candidate()->agent, "claude");
}
