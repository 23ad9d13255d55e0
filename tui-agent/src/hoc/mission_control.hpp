#pragma once
// The operator's mission-control snapshot: every panel, stamped with the
// moment it was made, plus the count of untitled markdown files under the
// artifact root with its process-wide cache.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hoc/fleet_health.hpp"
#include "hoc/panels.hpp"

namespace hoc {

struct MissionControlState {
    std::string generated_at;
    std::vector<ActiveDispatch> active_dispatches;
    std::vector<WaveSegment> wave_atlas;
    std::vector<AgentStatsRow> agent_stats;
    std::vector<SkillStatsRow> skill_stats;
    SettlementBoardCounts settlement;
    std::vector<FleetHealthSignal> fleet_health;
    std::vector<FailureEntry> failures;
    std::vector<ActionQueueItem> action_queue;
    DataQuality data_quality;

    static MissionControlState build(const ControlPlaneState& state, const fs::path& artifact_root);
    static MissionControlState build_at_with_scope(const ControlPlaneState& state, const fs::path& artifact_root,
                                                   const std::vector<PolarizeInput>& polarize, Instant now,
                                                   const std::optional<fs::path>& scope);
};

namespace mission_control {

fs::path default_artifact_root();
std::uint64_t cached_orphan_markdown_count(const fs::path& artifact_root);
std::uint64_t count_orphan_markdown_files(const fs::path& root);
// Test seam: entries of the orphan cache and a clock offset for its ages.
std::size_t orphan_cache_size();
void orphan_cache_clear();
void orphan_cache_advance(std::chrono::seconds by);

}  // namespace mission_control
}  // namespace hoc
