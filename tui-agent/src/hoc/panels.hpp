#pragma once
// The run panels of the mission-control snapshot: derived run records and
// their age labels, settlement counts, active dispatches, the wave atlas,
// agent and skill statistics, the failure board and the action queue.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hoc/control_plane_state.hpp"

namespace hoc {

struct DerivedRecord {
    std::string run_id;
    std::string agent;
    std::string skill;
    std::optional<std::string> state;
    std::optional<std::string> model;
    std::optional<std::int64_t> exit_code;
    std::optional<double> duration_s;
    std::optional<std::string> wave;
    std::optional<std::string> latest_report;
    std::optional<fs::path> source_path;
    Instant timestamp;
};

inline constexpr std::int64_t DERIVED_WINDOW_SECONDS = 2'592'000;
inline constexpr std::size_t DERIVED_CAP = 5000;

struct SettlementBoardCounts {
    std::uint64_t f = 0, x = 0, n = 0, invalid = 0, unclassified = 0, active = 0, stalled = 0, orphans = 0,
                  total_settled = 0;
    std::string scope;
    static SettlementBoardCounts from_snapshots(const std::vector<RunSnapshot>& snapshots, std::uint64_t active,
                                                std::uint64_t stalled);
    std::string render_strip() const;
};

struct ActiveDispatch {
    std::string run_id, agent, skill;
    std::optional<std::string> wave;
    std::optional<std::string> started_at;
    std::string age_label, eta_label, root_label;
    std::optional<std::string> root;
};

enum class WaveState { Pending, InProgress, Completed, Failed };

struct WaveSegment {
    std::string wave_id;
    std::uint64_t total = 0, completed = 0, failed = 0, active = 0;
    WaveState latest_state = WaveState::Pending;
};

struct AgentStatsRow {
    std::string agent;
    std::uint64_t total_runs = 0, completed = 0, failed = 0;
    float success_rate = 0;
    std::optional<double> avg_duration_s;
    float model_known_rate = 0;
};

struct SkillStatsRow {
    std::string skill;
    std::uint64_t invocations = 0, completed = 0, failed = 0;
    std::optional<double> avg_duration_s;
};

struct FailureEntry {
    std::string run_id, agent, skill, reason;
    std::optional<std::string> occurred_at;
    std::string age_label;
    std::optional<fs::path> source_path;
};

enum class ActionQueueKind { StalledRun, Failure, Polarize, ReportReady };
enum class ActionPriority { Critical, High, Normal };
enum class PolarizeVerdict { Abort, Memo, Pass };

struct ActionQueueItem {
    ActionQueueKind kind;
    std::string summary;
    std::optional<fs::path> source_path;
    ActionPriority priority;
};

struct PolarizeInput {
    std::string subject;
    fs::path report_path;
    PolarizeVerdict verdict;
    std::uint8_t score;
};

namespace mission_control {

std::optional<std::string> extra_str(const RunSnapshot& snapshot, std::string_view key);
DerivedRecord derived_record_from_snapshot(const RunSnapshot& snapshot, Instant fallback);
// Newest first; the flag says the list was cut at the cap.
std::pair<std::vector<DerivedRecord>, bool> collect_derived_records(const ControlPlaneState& state, Instant now);
std::string relative_age(Instant then, Instant now);

std::vector<ActiveDispatch> active_dispatches_from_state(const ControlPlaneState& state, Instant now,
                                                         const std::optional<fs::path>& scope);
std::vector<WaveSegment> wave_atlas_from_derived(const std::vector<DerivedRecord>& records,
                                                 const ControlPlaneState& state, Instant now);
std::vector<AgentStatsRow> agent_stats_from_derived(const std::vector<DerivedRecord>& records);
std::vector<SkillStatsRow> skill_stats_from_derived(const std::vector<DerivedRecord>& records);
std::vector<FailureEntry> failure_board_from_derived(const std::vector<DerivedRecord>& records,
                                                     const ControlPlaneState& state, Instant now);
std::vector<ActionQueueItem> action_queue_from_inputs(const ControlPlaneState& state,
                                                      const std::vector<FailureEntry>& failures,
                                                      const std::vector<PolarizeInput>& polarize,
                                                      const std::vector<DerivedRecord>& records, Instant now);

}  // namespace mission_control

// Paths compare by their components: a trailing separator makes no difference.
bool same_path(const fs::path& a, const fs::path& b);

}  // namespace hoc
