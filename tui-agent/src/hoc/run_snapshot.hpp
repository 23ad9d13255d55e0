#pragma once
// One agent run as mission control sees it, the recent events it keeps, and
// the pure judgements over a run: canonical records, routing, in-flight
// verdict and the mission-control class at a moment.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/read_error.hpp"
#include "model/event.hpp"
#include "model/run_status.hpp"
#include "reader/routing.hpp"
#include "text/rfc3339.hpp"

namespace hoc {

using Instant = hy::control::text::Instant;
using Json = nlohmann::json;

struct RunSnapshot {
    std::string run_id;
    std::optional<std::string> session_id;
    std::optional<std::string> agent;
    std::optional<std::string> skill;
    std::optional<std::string> mode;
    std::optional<std::string> state;
    std::optional<std::string> status;
    std::optional<std::string> started_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> last_heartbeat;
    std::optional<std::string> root;
    std::optional<std::string> operator_session;
    std::optional<std::string> latest_report;
    std::optional<std::string> latest_transcript;
    std::optional<std::string> last_error;
    std::map<std::string, Json> extra;

    // The entry of `extra` under `key` when it is a JSON string.
    const std::string* extra_text(std::string_view key) const;
    bool is_runtime_inflight() const;
    bool operator==(const RunSnapshot&) const = default;
};

// One retained run file: a JSON object, nothing but white space after it.
hy::control::json::ReadResult<RunSnapshot> run_snapshot_from_text(std::string_view text);

struct RunEvent {
    std::string ts;
    std::optional<std::string> run_id;
    std::string kind;
    std::optional<std::string> message;
    std::optional<Json> payload;
    bool operator==(const RunEvent&) const = default;
};

enum class RunClass { Active, FinishedRecently, Finished, Failed, Stalled, Paused, Unknown };

inline constexpr std::int64_t SILENCE_SECONDS = 960;
inline constexpr std::int64_t RECENT_END_SECONDS = 86'400;
inline constexpr std::string_view ROUTING_SOURCE = "control-core:runtime-meta";

namespace state {

using hy::control::reader::RunRouting;
using hy::control::model::RunStatus;

RunSnapshot canonical_run_snapshot(RunStatus status, const std::optional<RunRouting>& routing);
void replace_run_routing(RunSnapshot& snapshot, const std::optional<RunRouting>& routing);
RunEvent canonical_run_event(hy::control::model::Event event);
// Gives a canonical snapshot the keys only its retained file has; the
// canonical values win, and no named field of the file survives.
void absorb_retained_extra(RunSnapshot& canonical, RunSnapshot retained, const std::optional<RunRouting>& routing);
RunClass classify_run(const RunSnapshot& snapshot, Instant now);
bool is_active_like(std::string_view word);
// RFC 3339 with an offset, else a signed count of Unix seconds.
std::optional<Instant> parse_timestamp(std::string_view text);
std::optional<Instant> completed_at_timestamp(const RunSnapshot& snapshot);
// The state word: `state`, else `status`, else "unknown", Unicode lower-cased.
std::string state_word(const RunSnapshot& snapshot);

}  // namespace state

// Shared small helpers of the panels.
bool is_blank(std::string_view s);
// A signed 64-bit decimal with an optional sign and digits only.
std::optional<std::int64_t> parse_i64_strict(std::string_view s);
// Whole seconds from `then` to `now`, rounded down.
std::int64_t floor_seconds_between(Instant then, Instant now);

}  // namespace hoc
