#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "meterra/types.hpp"

namespace meterra::claude {

// One usage line into its record, or nullopt when the line is rejected.
std::optional<UsageEntry> deserialize_usage_line(std::string_view line);

// Whether a parsed line holds a null where the record cannot take one.
bool has_unsupported_null_value(simdjson::dom::element node, bool in_iterations,
                                const std::vector<simdjson::dom::element>& iteration_lists);

// When a usage-limit error line says the limit lifts, in milliseconds.
std::optional<TimestampMs> usage_limit_reset_time_from_line_bytes(std::string_view line, bool is_api_error);

struct AdvisorUsage {
  TokenUsageRaw usage;
  std::string model;
};
std::vector<AdvisorUsage> advisor_usages_from_line(std::string_view line);

}  // namespace meterra::claude
