#include "model/lenient.hpp"

#include <charconv>
#include <limits>

#include "text/unicode.hpp"

namespace hy::control::model {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<std::int64_t> signed_from_text(std::string_view raw) {
    std::string_view s = text::trim(raw);
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (!all_digits(digits)) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::uint64_t> unsigned_from_text(std::string_view raw) {
    std::string_view s = text::trim(raw);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (!all_digits(s)) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::int64_t> coerce_int_value(const json::Node& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value.value)) return *i;
    if (const auto* u = std::get_if<std::uint64_t>(&value.value)) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*u);
    }
    if (const auto* s = value.as_string()) return signed_from_text(*s);
    return std::nullopt;
}

std::optional<std::int64_t> coerce_int_value(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) return signed_from_text(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::uint64_t> coerce_u64_value(const json::Node& value) {
    if (const auto* u = std::get_if<std::uint64_t>(&value.value)) return *u;
    if (const auto* s = value.as_string()) return unsigned_from_text(*s);
    return std::nullopt;
}

json::VoidResult de_coerced_int(const json::Node& v, std::optional<std::int64_t>& out) {
    out = coerce_int_value(v);
    return json::done();
}

json::VoidResult de_nonnegative_int(const json::Node& v, std::optional<std::int64_t>& out) {
    out = coerce_int_value(v);
    if (out && *out < 0) out.reset();
    return json::done();
}

json::VoidResult de_optional_u64(const json::Node& v, std::optional<std::uint64_t>& out) {
    out = coerce_u64_value(v);
    return json::done();
}

}  // namespace hy::control::model
