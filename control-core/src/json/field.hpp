#pragma once
// Strict readers of single field values: no coercion, each JSON type only
// where the field's type says so.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/node.hpp"
#include "json/read_error.hpp"

namespace hy::control::json {

using VoidResult = ReadResult<std::monostate>;
inline VoidResult done() { return std::monostate{}; }

// A text: a JSON string only, null included in what fails.
VoidResult read_text(const Node& v, std::string& out);
// null gives absent.
VoidResult read_opt_text(const Node& v, std::optional<std::string>& out);
VoidResult read_bool(const Node& v, bool& out);
VoidResult read_opt_bool(const Node& v, std::optional<bool>& out);
// A JSON integer within the signed 64-bit range; null gives absent.
VoidResult read_opt_i64(const Node& v, std::optional<std::int64_t>& out);
// A JSON integer from 0 to the largest unsigned 64-bit value.
VoidResult read_u64(const Node& v, std::uint64_t& out);
VoidResult read_opt_u64(const Node& v, std::optional<std::uint64_t>& out);
// A JSON array of strings.
VoidResult read_text_list(const Node& v, std::vector<std::string>& out);
// Any JSON value, kept as a generic value.
VoidResult read_any(const Node& v, nlohmann::json& out);
// A JSON object, kept as a generic value (keys sorted).
VoidResult read_object(const Node& v, nlohmann::json& out);

}  // namespace hy::control::json
