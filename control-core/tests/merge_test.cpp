#include <gtest/gtest.h>

#include "model/merge.hpp"

using namespace hy::control::model;

namespace {

RunStatus run(std::string updated_at, std::string state = "running") {
    RunStatus r;
    r.run_id = "r1";
    r.state = std::move(state);
    r.updated_at = std::move(updated_at);
    return r;
}

}  // namespace

TEST(MergeStatus, NoExistingRecordReturnsIncomingUnchanged) {
    RunStatus in = run("2024-05-01T10:00:00Z", "failed");
    in.controls = RunControls{true, true, true, std::nullopt};
    EXPECT_EQ(merge_status(std::nullopt, in), in);
}

TEST(MergeStatus, PrimaryIsTheNewerRecord) {
    struct Case {
        const char* existing;
        const char* incoming;
        const char* state;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", "existing"},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:01Z", "incoming"},
        {"2024-05-01T10:00:00Z", "yesterday", "existing"},
        {"yesterday", "2024-05-01T10:00:00Z", "incoming"},
        {"yesterday", "", "incoming"},
        {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z", "existing"},
    };
    for (const auto& c : cases) {
        auto m = merge_status(run(c.existing, "existing"), run(c.incoming, "incoming"));
        EXPECT_EQ(m.state, c.state) << c.existing << " vs " << c.incoming;
    }
}

TEST(MergeStatus, PrimaryStateWinsEvenWhenEmptyAndTextsFillIn) {
    RunStatus e = run("2024-05-01T10:00:00Z", "running");
    e.agent = "claude";
    e.root = "/w";
    e.exit_code = 3;
    e.worker_alive = true;
    RunStatus i = run("2024-05-01T10:00:01Z", "");
    i.root = "/other";
    i.worker_alive = false;
    i.lock_present = false;
    e.lock_present = true;
    e.recovery_required = true;
    auto m = merge_status(e, i);
    EXPECT_EQ(m.state, "");
    EXPECT_EQ(m.agent, "claude");
    EXPECT_EQ(m.root, "/other");
    EXPECT_EQ(m.updated_at, "2024-05-01T10:00:01Z");
    EXPECT_EQ(m.exit_code, 3);
    EXPECT_EQ(m.worker_alive, false);
    EXPECT_TRUE(m.lock_present);
    EXPECT_TRUE(m.recovery_required);
}

TEST(MergeStatus, SettlementFieldsComeTogetherFromOneRecord) {
    struct Case {
        std::optional<std::uint64_t> primary_rev;
        std::optional<SettlementVerdict> primary_verdict;
        std::optional<std::uint64_t> secondary_rev;
        const char* from;
    };
    const Case cases[] = {
        {2, {}, 3, "secondary"},
        {3, {}, 3, "primary"},
        {3, {}, 2, "primary"},
        {3, {}, std::nullopt, "primary"},
        {std::nullopt, {}, 1, "secondary"},
        {std::nullopt, SettlementVerdict::Finalized, std::nullopt, "primary"},
        {std::nullopt, std::nullopt, std::nullopt, "secondary"},
    };
    for (const auto& c : cases) {
        RunStatus p = run("2024-05-01T10:00:01Z");
        p.settlement_revision = c.primary_rev;
        p.settlement_verdict = c.primary_verdict;
        p.settlement_reason = "primary";
        RunStatus s = run("2024-05-01T10:00:00Z");
        s.settlement_revision = c.secondary_rev;
        s.settlement_reason = "secondary";
        s.trust_receipt = TrustReceiptV1{};
        auto m = merge_status(s, p);
        EXPECT_EQ(m.settlement_reason, c.from);
        EXPECT_EQ(m.trust_receipt.has_value(), std::string(c.from) == "secondary");
        EXPECT_EQ(m.settlement_revision, std::string(c.from) == "primary" ? c.primary_rev : c.secondary_rev);
    }
}

TEST(MergeStatus, ControlsAreRebuilt) {
    RunStatus e = run("2024-05-01T10:00:00Z");
    e.controls = RunControls{true, true, true, std::nullopt};
    RunStatus i = run("2024-05-01T10:00:01Z");
    i.exit_code = 0;
    auto ended = merge_status(e, i);
    EXPECT_EQ(ended.controls, (RunControls{false, false, true, std::nullopt}));

    RunStatus a = run("2024-05-01T10:00:00Z");
    RunStatus b = run("2024-05-01T10:00:01Z");
    b.worker_alive = true;
    b.agent = "codex";
    b.agent_session_id = "s1";
    auto alive = merge_status(a, b);
    ASSERT_TRUE(alive.controls);
    EXPECT_TRUE(alive.controls->await);
    EXPECT_TRUE(alive.controls->stop);
    EXPECT_EQ(alive.controls->native_resume_candidate, (NativeResumeCandidate{"codex", "s1"}));
    b.worker_alive.reset();
    EXPECT_FALSE(merge_status(a, b).controls->stop);

    RunStatus c = run("2024-05-01T10:00:01Z");
    c.controls = RunControls{false, false, false, std::nullopt};
    c.worker_alive = true;
    auto kept = merge_status(a, c);
    EXPECT_FALSE(kept.controls->await);
    EXPECT_FALSE(kept.controls->stop);
}
