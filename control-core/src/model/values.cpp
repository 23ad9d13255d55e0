#include "model/values.hpp"

#include <string>
#include <vector>

#include "text/unicode.hpp"

namespace hy::control::model {
namespace {

template <class E>
std::optional<E> match(std::string_view text) {
    const auto& texts = EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class E>
json::ReadError unknown(std::string_view text) {
    const auto& texts = EnumTexts<E>::texts;
    return json::ReadError::unknown_variant(text, std::vector<std::string_view>(texts.begin(), texts.end()));
}

template <class E>
std::string expected_enum() {
    return "enum " + std::string(EnumTexts<E>::name);
}

// Lower-cased, trimmed text of a string value; empty for any other type.
std::string lenient_text(const json::Node& v) {
    const auto* s = v.as_string();
    if (!s) return {};
    return text::to_lower(text::trim(*s));
}

}  // namespace

template <class E>
json::ReadResult<E> read_strict(const json::Node& v) {
    if (const auto* s = v.as_string()) {
        if (auto m = match<E>(*s)) return *m;
        return json::fail_read(unknown<E>(*s));
    }
    if (const auto* obj = v.as_object(); obj && obj->size() == 1) {
        const auto& [key, inner] = obj->front();
        auto m = match<E>(key);
        if (!m) return json::fail_read(unknown<E>(key));
        if (!inner.is_null()) {
            return json::fail_read(json::ReadError::invalid_type(json::describe(inner), "unit variant"));
        }
        return *m;
    }
    return json::fail_read(json::ReadError::invalid_type(json::describe(v), expected_enum<E>()));
}

template json::ReadResult<ExecutionState> read_strict<ExecutionState>(const json::Node&);
template json::ReadResult<ProofState> read_strict<ProofState>(const json::Node&);
template json::ReadResult<DeliveryState> read_strict<DeliveryState>(const json::Node&);
template json::ReadResult<SettlementVerdict> read_strict<SettlementVerdict>(const json::Node&);
template json::ReadResult<SettlementTui> read_strict<SettlementTui>(const json::Node&);
template json::ReadResult<TrustVerdict> read_strict<TrustVerdict>(const json::Node&);

std::optional<SettlementVerdict> lenient_settlement_verdict(const json::Node& v) {
    return match<SettlementVerdict>(lenient_text(v));
}

std::optional<SettlementTui> lenient_settlement_tui(const json::Node& v) {
    // Only one character qualifies; the match itself checks that, as every
    // member text is one ASCII letter.
    return match<SettlementTui>(lenient_text(v));
}

json::VoidResult de_optional_settlement_verdict(const json::Node& v,
                                                std::optional<SettlementVerdict>& out) {
    out = lenient_settlement_verdict(v);
    return json::done();
}

json::VoidResult de_optional_settlement_tui(const json::Node& v, std::optional<SettlementTui>& out) {
    out = lenient_settlement_tui(v);
    return json::done();
}

}  // namespace hy::control::model
