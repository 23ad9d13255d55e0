#pragma once
// The mission-control panels as fixed-width console text.

#include <filesystem>
#include <string>
#include <vector>

#include "hoc/mission_control.hpp"

namespace hoc::warden {

struct MissionSnapshot {
    std::filesystem::path control_plane_root;
    std::filesystem::path artifact_root;
    MissionControlState state;
};

std::string clip(std::string_view text, std::size_t width);
std::string header(const MissionSnapshot& snapshot);
std::string section_title(std::string_view title, std::size_t count);
std::string render_settlement(const SettlementBoardCounts& board);
std::string render_active_dispatches(const std::vector<ActiveDispatch>& rows);
std::string render_wave_atlas(const std::vector<WaveSegment>& rows);
std::string render_agent_stats(const std::vector<AgentStatsRow>& rows);
std::string render_skill_stats(const std::vector<SkillStatsRow>& rows);
std::string render_fleet_health(const std::vector<FleetHealthSignal>& rows);
std::string render_failure_board(std::string_view title, const std::vector<FailureEntry>& rows);
std::string render_action_queue(const std::vector<ActionQueueItem>& rows);
std::string render_quality_footer(const DataQuality& quality, std::string_view generated_at);
std::string render_status(const MissionSnapshot& snapshot);
std::string render_single(const MissionSnapshot& snapshot, std::string_view panel);
std::string duration_cell(const std::optional<double>& seconds);
std::string percent_cell(float fraction);

// Rows whose name contains the query, ASCII letters compared without case.
template <class Row, class Name>
std::vector<Row> filter_by(const std::vector<Row>& rows, const std::optional<std::string>& query, Name name) {
    if (!query) return rows;
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    std::string q = lower(*query);
    std::vector<Row> out;
    for (const auto& r : rows)
        if (lower(name(r)).find(q) != std::string::npos) out.push_back(r);
    return out;
}

}  // namespace hoc::warden
