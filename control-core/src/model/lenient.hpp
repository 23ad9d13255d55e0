#pragma once
// Lenient integer fields: an integer written as text, or a value of the
// wrong kind, never makes a whole record unreadable.

#include <cstdint>
#include <optional>

#include "json/field.hpp"
#include "json/node.hpp"

namespace hy::control::model {

// A JSON integer within the signed 64-bit range, or a text holding an
// optional "-" and decimal digits after trimming; anything else gives nothing.
std::optional<std::int64_t> coerce_int_value(const json::Node& value);
std::optional<std::int64_t> coerce_int_value(const nlohmann::json& value);

// The unsigned rule: a non-negative JSON integer, or a text holding an
// optional "+" and decimal digits after trimming.
std::optional<std::uint64_t> coerce_u64_value(const json::Node& value);

// Field readers: they never fail on a well-formed value.
json::VoidResult de_coerced_int(const json::Node& v, std::optional<std::int64_t>& out);
json::VoidResult de_nonnegative_int(const json::Node& v, std::optional<std::int64_t>& out);
json::VoidResult de_optional_u64(const json::Node& v, std::optional<std::uint64_t>& out);

}  // namespace hy::control::model
