#pragma once

#include <optional>
#include <string_view>

#include <simdjson.h>

namespace meterra::adapter {

// Agents' log lines nest no deeper than this; deeper lines are refused.
inline constexpr std::size_t MAX_JSON_LINE_DEPTH = 127;

// Parses one line into a reused, thread-owned parser: only white space may
// follow the value. The element lives until the next parse on the thread.
std::optional<simdjson::dom::element> parse_json_line(std::string_view line);

}  // namespace meterra::adapter
