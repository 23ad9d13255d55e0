// The agent runs the control plane knows, polled by the session metadata
// loop and handed to every plugin as the custom message "hy.live-runs.v1"
// whenever the published text changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "thread_bus.hpp"

namespace korrin::hy_live_runs {

inline constexpr const char* SCHEMA = "hy.live-runs.v1";
inline constexpr std::chrono::milliseconds REQUEST_LIMIT{900};
// The state is a few runs; anything beyond this is not a control plane.
inline constexpr std::size_t MAX_BODY_BYTES = 4 * 1024 * 1024;

struct LiveRunCard {
    std::string run_id, agent, skill, mode, root, repo;
    std::optional<std::string> workspace_title, task_title, plan_title;
    std::string operator_session, health, execution_state, proof_state, delivery_state, started_at;
    std::optional<std::int64_t> worker_pid;
    std::string census_bucket;
    friend bool operator==(const LiveRunCard&, const LiveRunCard&) = default;
};

struct LiveRunsSnapshot {
    std::optional<std::string> server_url;
    std::optional<bool> available;
    std::vector<LiveRunCard> runs;
    static LiveRunsSnapshot unavailable() { return {std::nullopt, false, {}}; }
    // Compact JSON with the keys in their fixed order.
    std::string payload() const;
};

using Text = Result<std::string, std::string>;

// The variable's value trimmed; nothing when unset or blank.
std::optional<std::string> nonempty_env(const char* name);
// The origin ("scheme://host[:port]/") or the error naming `label`.
Text validate_server_origin(std::string_view text, std::string_view label);
// Where the control plane listens: HY_SERVER_URL, else the product
// settings file, else the default local port.
Text resolve_origin();
std::filesystem::path settings_file_path();
// The origin from the settings text (TOML), before validation.
Text origin_from_settings(std::string_view toml_text, const std::filesystem::path& path);

Result<std::vector<LiveRunCard>, std::string> parse_control_state(std::string_view body);
std::vector<LiveRunCard> cards_for_bucket(std::vector<LiveRunCard> runs, const std::string& bucket);
std::string repo_from_root(std::string_view root);

// GET origin + "api/control/state" within the time limit, body bounded.
Result<std::vector<LiveRunCard>, std::string> fetch_live_runs_from(const std::string& origin);

// The poll's memory between passes: the degraded flag and the last payload.
class LiveRunsPoll {
public:
    // One pass; sends the payload to the plugins when it changed.
    void pass(const ThreadSenders& senders);
    // The pass without network or sending, for a given fetch outcome.
    std::optional<std::string> next_payload(const Result<std::pair<std::string, std::vector<LiveRunCard>>, std::string>&
                                                outcome);

private:
    bool degraded_ = false;
    std::optional<std::string> last_payload_;
};

}  // namespace korrin::hy_live_runs
