#pragma once
// Folding run statuses into a run list, completing a status from a JSON
// payload, and the lenient value readers the run readers share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/node.hpp"
#include "model/run_status.hpp"
#include "model/values.hpp"
#include "reader/process_probe.hpp"

namespace hy::control::reader {

using model::RunStatus;

// Merges `incoming` with the first entry of the same run id (which moves to
// the end of the list), or appends it.
void absorb_status(std::vector<RunStatus>& runs, RunStatus incoming);

// Worker liveness (only with a probe), settlement fields, recovery flag and
// controls from a run's JSON payload.
void enrich_run_status(RunStatus& status, const json::Node& payload, const ProcessProbe* probe);

std::optional<model::SettlementVerdict> settlement_verdict(std::string_view text);
std::optional<model::SettlementTui> settlement_tui(std::string_view text);
std::optional<std::uint64_t> json_u64(const json::Node& value);
// The text under payload.settlement.<key>, untrimmed; empty otherwise.
std::string nested_string(const json::Node& payload, std::string_view key);
std::optional<std::int64_t> parse_nonnegative_i64(std::string_view text);

// Readings of a free JSON object's keys.
std::string text_of(const json::Node& obj, std::string_view key);          // string or empty
std::string nonempty_text(const json::Node& obj, std::string_view key, std::string_view fallback_key);
std::optional<bool> flag_of(const json::Node& obj, std::string_view key);  // true or false only
std::optional<std::int64_t> int_of(const json::Node& obj, std::string_view key);

// Whether a JSON string value under `key` is non-empty after trimming.
bool has_trimmed_text(const json::Node& obj, std::string_view key);

}  // namespace hy::control::reader
