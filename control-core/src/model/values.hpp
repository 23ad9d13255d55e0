#pragma once
// The closed value sets of a run's execution, proof, delivery, settlement
// and trust, each with exactly one text form.

#include <array>
#include <optional>
#include <string_view>

#include "json/field.hpp"
#include "json/node.hpp"

namespace hy::control::model {

enum class ExecutionState { Created, Launched, Running, Exited, Interrupted, TimedOut, Failed };
enum class ProofState { Undeclared, Declared, Running, Passed, Failed, Invalid, Stale };
enum class DeliveryState { Unverified, Delivered, Sealed, Invalidated };
enum class SettlementVerdict { Finalized, Failed, NeedsAttention, Invalid };
enum class SettlementTui { F, X, N };
enum class TrustVerdict { Pass, PassWithGaps, Block };

// The texts of each set, in declaration order.
template <class E>
struct EnumTexts;

template <>
struct EnumTexts<ExecutionState> {
    static constexpr std::string_view name = "ExecutionState";
    static constexpr std::array<std::string_view, 7> texts = {
        "created", "launched", "running", "exited", "interrupted", "timed_out", "failed"};
};
template <>
struct EnumTexts<ProofState> {
    static constexpr std::string_view name = "ProofState";
    static constexpr std::array<std::string_view, 7> texts = {
        "undeclared", "declared", "running", "passed", "failed", "invalid", "stale"};
};
template <>
struct EnumTexts<DeliveryState> {
    static constexpr std::string_view name = "DeliveryState";
    static constexpr std::array<std::string_view, 4> texts = {"unverified", "delivered", "sealed",
                                                              "invalidated"};
};
template <>
struct EnumTexts<SettlementVerdict> {
    static constexpr std::string_view name = "SettlementVerdict";
    static constexpr std::array<std::string_view, 4> texts = {"finalized", "failed",
                                                              "needs_attention", "invalid"};
};
template <>
struct EnumTexts<SettlementTui> {
    static constexpr std::string_view name = "SettlementTui";
    static constexpr std::array<std::string_view, 3> texts = {"f", "x", "n"};
};
template <>
struct EnumTexts<TrustVerdict> {
    static constexpr std::string_view name = "TrustVerdict";
    static constexpr std::array<std::string_view, 3> texts = {"pass", "pass-with-gaps", "block"};
};

template <class E>
constexpr std::string_view to_text(E v) {
    return EnumTexts<E>::texts[static_cast<std::size_t>(v)];
}

// Exact text, or the tagged form: an object of one member named by the text
// and holding null.
template <class E>
json::ReadResult<E> read_strict(const json::Node& v);

// As read_strict, null giving absent.
template <class E>
json::VoidResult read_opt_strict(const json::Node& v, std::optional<E>& out) {
    if (v.is_null()) {
        out.reset();
        return json::done();
    }
    auto r = read_strict<E>(v);
    if (!r) return json::fail_read(std::move(r).error());
    out = *r;
    return json::done();
}

template <class E>
json::VoidResult read_strict_into(const json::Node& v, E& out) {
    auto r = read_strict<E>(v);
    if (!r) return json::fail_read(std::move(r).error());
    out = *r;
    return json::done();
}

// Lenient: trimmed and lower-cased text; anything unrecognised is absent.
std::optional<SettlementVerdict> lenient_settlement_verdict(const json::Node& v);
std::optional<SettlementTui> lenient_settlement_tui(const json::Node& v);
json::VoidResult de_optional_settlement_verdict(const json::Node& v,
                                                std::optional<SettlementVerdict>& out);
json::VoidResult de_optional_settlement_tui(const json::Node& v, std::optional<SettlementTui>& out);

extern template json::ReadResult<ExecutionState> read_strict<ExecutionState>(const json::Node&);
extern template json::ReadResult<ProofState> read_strict<ProofState>(const json::Node&);
extern template json::ReadResult<DeliveryState> read_strict<DeliveryState>(const json::Node&);
extern template json::ReadResult<SettlementVerdict> read_strict<SettlementVerdict>(const json::Node&);
extern template json::ReadResult<SettlementTui> read_strict<SettlementTui>(const json::Node&);
extern template json::ReadResult<TrustVerdict> read_strict<TrustVerdict>(const json::Node&);

}  // namespace hy::control::model
