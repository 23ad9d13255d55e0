#include <gtest/gtest.h>

#include "model/values.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::model;
using hy::control::testing::value_of;

template <class E>
void expect_round_trip() {
    for (std::size_t i = 0; i < EnumTexts<E>::texts.size(); ++i) {
        auto v = static_cast<E>(i);
        json::Node text{std::string(to_text(v))};
        auto r = read_strict<E>(text);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, v);
    }
}

TEST(Values, EveryMemberReadsBackStrictly) {
    expect_round_trip<ExecutionState>();
    expect_round_trip<ProofState>();
    expect_round_trip<DeliveryState>();
    expect_round_trip<SettlementVerdict>();
    expect_round_trip<SettlementTui>();
    expect_round_trip<TrustVerdict>();
}

TEST(Values, StrictReadIsExactAndAcceptsTheTaggedForm) {
    EXPECT_FALSE(read_strict<SettlementVerdict>(value_of(R"(" Needs_Attention ")")).ok());
    EXPECT_FALSE(read_strict<TrustVerdict>(value_of(R"("pass_with_gaps")")).ok());
    EXPECT_EQ(*read_strict<TrustVerdict>(value_of(R"("pass-with-gaps")")), TrustVerdict::PassWithGaps);
    EXPECT_FALSE(read_strict<ExecutionState>(value_of(R"("Running")")).ok());
    EXPECT_EQ(*read_strict<ProofState>(value_of(R"({"passed":null})")), ProofState::Passed);
    EXPECT_FALSE(read_strict<ProofState>(value_of(R"({"passed":true})")).ok());
    EXPECT_FALSE(read_strict<ProofState>(value_of(R"({"passed":null,"failed":null})")).ok());
    EXPECT_FALSE(read_strict<ProofState>(value_of("3")).ok());

    auto r = read_strict<DeliveryState>(value_of(R"("gone")"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, json::ReadErrorKind::UnknownVariant);
    EXPECT_EQ(r.error().message,
              "unknown variant `gone`, expected one of `unverified`, `delivered`, `sealed`, `invalidated`");
}

TEST(Values, OptionalStrictReadTakesNullAsAbsent) {
    std::optional<ExecutionState> out = ExecutionState::Failed;
    EXPECT_TRUE(read_opt_strict<ExecutionState>(value_of("null"), out).ok());
    EXPECT_FALSE(out.has_value());
}

TEST(Values, LenientSettlementReads) {
    struct Case {
        const char* json;
        std::optional<SettlementVerdict> verdict;
        std::optional<SettlementTui> tui;
    };
    const Case cases[] = {
        {R"(" NEEDS_ATTENTION ")", SettlementVerdict::NeedsAttention, std::nullopt},
        {R"("needs-attention")", std::nullopt, std::nullopt},
        {R"(" X ")", std::nullopt, SettlementTui::X},
        {R"("f")", std::nullopt, SettlementTui::F},
        {R"("")", std::nullopt, std::nullopt},
        {R"("xx")", std::nullopt, std::nullopt},
        {"3", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"[\"failed\"]", std::nullopt, std::nullopt},
        {R"({"failed":null})", std::nullopt, std::nullopt},
        {R"("Failed")", SettlementVerdict::Failed, std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = value_of(c.json);
        EXPECT_EQ(lenient_settlement_verdict(v), c.verdict) << c.json;
        EXPECT_EQ(lenient_settlement_tui(v), c.tui) << c.json;
    }
}
