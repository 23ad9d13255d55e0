#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "meterra/copilot/types.hpp"

namespace meterra::copilot {

using Attributes = std::map<std::string, Json, std::less<>>;
using TraceContexts = std::unordered_map<std::string, TraceContext>;

std::optional<std::uint64_t> number_value(const Json* value);
std::optional<std::string> attr_string(const Attributes* attributes, std::string_view name);
std::optional<std::string> nested_string(const Json* value, std::string_view name);
std::uint64_t attr_number_first(const Attributes* attributes, std::initializer_list<std::string_view> names);
std::string normalize_copilot_model(std::string_view text);
std::optional<std::string> first_non_empty_model_attr(const Attributes* attributes);
std::optional<std::pair<std::string, std::uint8_t>> best_session_attr(const Attributes* attributes);
std::optional<std::string> trace_id_from_record(const CopilotRecord& record);

TraceContexts build_trace_contexts(const std::vector<CopilotRecord>& records);
std::vector<CopilotUsageCandidate> extract_candidates(const std::vector<CopilotRecord>& records,
                                                      const TraceContexts& contexts, TimestampMs fallback);
std::unordered_set<std::string> source_trace_ids(const std::vector<CopilotUsageCandidate>& candidates,
                                                 CandidateKind kind);
std::unordered_set<std::string> source_response_ids(const std::vector<CopilotUsageCandidate>& candidates,
                                                    CandidateKind kind);

}  // namespace meterra::copilot
