#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "meterra/copilot/session_state.hpp"
#include "meterra/copilot/types.hpp"
#include "meterra/result.hpp"

namespace meterra::copilot {

// Reads one export (false) or session-state events file (true).
Result<CopilotSourceUsage> read_source_file(const std::filesystem::path& path, bool is_session_state);

// The per-file selection of telemetry usage, from the file's records.
std::vector<CopilotUsageEntry> parse_otel_records(const std::vector<CopilotRecord>& records, TimestampMs fallback);

// What one session-state event adds to a file's usage.
void add_session_state_event(const CopilotSessionStateEvent& event, const std::string& session_id,
                             CopilotSourceUsage& into);

// The session id a session-state file's folder name gives, if any.
std::optional<std::string> session_id_from_path(const std::filesystem::path& path);

// Rounded to the nearest whole number, halves away from zero, saturating;
// nullopt unless finite and not negative.
std::optional<std::uint64_t> rounded_nano_aiu(std::optional<double> value);

}  // namespace meterra::copilot
