#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/trust.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::value_of;

namespace {

const char* RECEIPT =
    R"({"zzz":1,"claim_digest":"d","settlement_revision":3,"settlement_tui":"f","settlement_verdict":"finalized",)"
    R"("trust_verdict":"pass-with-gaps","commit_sha":"c","run_id":"r","repo_root":"/p","receipt_id":"id","schema":"s"})";

std::string receipt_with(const std::string& key, const std::string& value) {
    auto j = nlohmann::json::parse(RECEIPT);
    j[key] = nlohmann::json::parse(value);
    return j.dump();
}

}  // namespace

TEST(TrustReceipt, ReadsAnyKeyOrderAndWritesDeclarationOrder) {
    auto r = trust_receipt_from_node(value_of(RECEIPT));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(json::to_json_text(*r),
              R"({"schema":"s","receipt_id":"id","repo_root":"/p","run_id":"r","commit_sha":"c",)"
              R"("trust_verdict":"pass-with-gaps","settlement_verdict":"finalized","settlement_tui":"f",)"
              R"("settlement_revision":3,"claim_digest":"d"})");
}

TEST(TrustReceipt, FieldFailures) {
    struct Case {
        std::string key;
        std::string value;
        json::ReadErrorKind kind;
    };
    const Case cases[] = {
        {"settlement_revision", "-1", json::ReadErrorKind::InvalidValue},
        {"settlement_revision", "2.0", json::ReadErrorKind::InvalidType},
        {"settlement_revision", "1e3", json::ReadErrorKind::InvalidType},
        {"settlement_revision", "18446744073709551616", json::ReadErrorKind::InvalidType},
        {"settlement_revision", "\"2\"", json::ReadErrorKind::InvalidType},
        {"trust_verdict", "\"Pass\"", json::ReadErrorKind::UnknownVariant},
        {"trust_verdict", "\" pass\"", json::ReadErrorKind::UnknownVariant},
        {"schema", "null", json::ReadErrorKind::InvalidType},
    };
    for (const auto& c : cases) {
        auto r = trust_receipt_from_node(value_of(receipt_with(c.key, c.value)));
        ASSERT_FALSE(r.ok()) << c.key << "=" << c.value;
        EXPECT_EQ(r.error().kind, c.kind) << c.key << "=" << c.value;
    }
    for (const char* ok : {"0", "18446744073709551615"}) {
        EXPECT_TRUE(trust_receipt_from_node(value_of(receipt_with("settlement_revision", ok))).ok()) << ok;
    }

    auto j = nlohmann::json::parse(RECEIPT);
    j.erase("run_id");
    j.erase("claim_digest");
    auto missing = trust_receipt_from_value(j);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "missing field `run_id`");

    auto k = nlohmann::json::parse(RECEIPT);
    k["run_id"] = 1;
    k["commit_sha"] = 2;
    auto first = trust_receipt_from_value(k);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().path, std::vector<std::string>{"commit_sha"});
}

TEST(TrustReceipt, ArrayForm) {
    const char* ten = R"(["s","id","/p","r","c","pass","failed","x",0,"d")";
    EXPECT_TRUE(trust_receipt_from_node(value_of(std::string(ten) + "]")).ok());
    auto nine = trust_receipt_from_node(value_of(R"(["s","id","/p","r","c","pass","failed","x",0])"));
    ASSERT_FALSE(nine.ok());
    EXPECT_EQ(nine.error().message, "invalid length 9, expected struct TrustReceiptV1 with 10 elements");
    auto eleven = trust_receipt_from_node(value_of(std::string(ten) + ",1]"));
    ASSERT_FALSE(eleven.ok());
    EXPECT_EQ(eleven.error().message, "invalid length 11, expected fewer elements in array");
    auto other = trust_receipt_from_node(value_of("null"));
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, "invalid type: null, expected struct TrustReceiptV1");
}

TEST(DeliverySeal, ReadsFromText) {
    auto empty = delivery_seal_from_text("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, DeliverySealRef{});

    auto three = delivery_seal_from_text(R"(["s","id","t"])");
    ASSERT_TRUE(three.ok());
    EXPECT_EQ(three->issued_at, "t");
    EXPECT_EQ(three->issuer, "");

    EXPECT_TRUE(delivery_seal_from_text("{\"seal_id\":\"a\"}\n").ok());
    struct Case {
        const char* text;
        json::ReadErrorKind kind;
    };
    const Case bad[] = {
        {R"({"branch":null})", json::ReadErrorKind::InvalidType},
        {R"({"issued_at":5})", json::ReadErrorKind::InvalidType},
        {R"({"seal_id":"a"} {})", json::ReadErrorKind::TrailingCharacters},
        {R"({"branch":"a","branch":"a"})", json::ReadErrorKind::DuplicateField},
        {R"(["1","2","3","4","5","6","7","8","9","10","11","12","13"])", json::ReadErrorKind::TrailingCharacters},
        {"5", json::ReadErrorKind::InvalidType},
    };
    for (const auto& c : bad) {
        auto r = delivery_seal_from_text(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
    }
    EXPECT_EQ(delivery_seal_from_text(R"({"branch":"a","branch":"b"})").error().message, "duplicate field `branch`");
}

TEST(DeliverySeal, WritesEveryKeyInOrder) {
    DeliverySealRef s;
    s.seal_id = "x";
    EXPECT_EQ(json::to_json_text(s),
              R"({"schema":"","seal_id":"x","issued_at":"","issuer":"","run_id":"","lifecycle_id":"","cut_id":"",)"
              R"("proof_id":"","repo":"","branch":"","final_head":"","report_sha256":""})");
    EXPECT_EQ(json::to_json_value(s).begin().key(), "branch");
}

TEST(DeliveryAxes, StatedAxesWinAndTheRestDerive) {
    using A = DeliveryAxes;
    EXPECT_EQ(delivery_axes_for_receipt("completed", {}, {}, {}),
              (A{ExecutionState::Exited, ProofState::Undeclared, DeliveryState::Unverified}));
    EXPECT_EQ(delivery_axes_for_receipt("Completed", {}, {}, {}).execution_state, ExecutionState::Running);
    EXPECT_EQ(delivery_axes_for_receipt("completed ", {}, {}, {}).execution_state, ExecutionState::Running);
    EXPECT_EQ(delivery_axes_for_receipt("", {}, ProofState::Passed, DeliveryState::Sealed),
              (A{ExecutionState::Running, ProofState::Passed, DeliveryState::Sealed}));
    EXPECT_EQ(delivery_axes_for_receipt("failed", ExecutionState::Running, {}, {}).execution_state,
              ExecutionState::Running);
    const std::pair<const char*, ExecutionState> derived[] = {
        {"initialized", ExecutionState::Created},       {"first_output_seen", ExecutionState::Launched},
        {"report_validated", ExecutionState::Exited},   {"killed_by_operator", ExecutionState::Interrupted},
        {"timed_out", ExecutionState::TimedOut},        {"process_dead", ExecutionState::Failed},
        {"settled", ExecutionState::Running},           {"abandoned", ExecutionState::Running},
    };
    for (const auto& [state, exec] : derived) {
        EXPECT_EQ(delivery_axes_for_receipt(state, {}, {}, {}).execution_state, exec) << state;
    }
}
