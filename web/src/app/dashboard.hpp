#pragma once
// The one control-plane snapshot the console pages and the dashboard
// endpoint share, its loader and its JSON form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <reader/control_plane.hpp>
#include <text/rfc3339.hpp>

namespace hy::web::app {

struct DashboardWorkspace {
    std::string workspace_id, title, root, status;
    bool selected = false;
    std::size_t active_runs = 0, recent_runs = 0;
    std::string updated_at;
};
struct DashboardSessionRun {
    std::string run_id, state, health;
};
struct DashboardSession {
    std::string session_id, workspace_id, workspace_title, workspace_instance_id, runtime, state, updated_at;
    std::vector<DashboardSessionRun> runs;
};
struct DashboardLoomSession {
    std::string name, session_id, workspace_id, workspace_title, workspace_root;
};
struct DashboardSettlement {
    std::string scope = "retained_control_plane_snapshots";
    std::uint64_t active = 0, f = 0, x = 0, n = 0, invalid = 0, unclassified = 0, total_settled = 0;
};
struct DashboardRun {
    std::string run_id, logical_session_id, state, health, agent, skill, mode, root, latest_report,
        latest_transcript, updated_at, settlement_tui, settlement_verdict, plan_id, plan_href;
    bool transcript_open = false;
    std::string last_error;
};
struct DashboardLifecycleRun {
    std::string run_id, workflow, status, current_stage, next_stage, next_agent, dou_label;
    std::int64_t accepted_dou = 0;
    std::vector<std::string> human_controls;
    std::size_t human_controls_count = 0, operator_actions_count = 0;
    std::string next_action, updated_at, report_path, transcript_path, plan_id, plan_href;
    bool transcript_open = false;
};
struct DashboardEvent {
    std::string ts, run_id, kind, message;
};

struct DashboardData {
    std::string server_status = "healthy";
    std::string control_plane, control_status, control_error, generated_at, workspace_status, workspace_error;
    std::vector<DashboardWorkspace> workspaces;
    std::vector<DashboardSession> sessions;
    std::vector<DashboardLoomSession> live_loom_sessions;
    DashboardSettlement settlement;
    std::vector<DashboardRun> active_runs, stalled_runs, recent_runs;
    std::vector<DashboardLifecycleRun> lifecycle_runs;
    std::vector<std::string> warnings;
    std::vector<DashboardEvent> events;
    std::string cartolin_report;
};

DashboardData load_dashboard_data();
DashboardData load_dashboard_data_from(const hy::control::reader::ControlPlane& plane, hy::control::text::Instant now);
DashboardRun run_summary(const std::filesystem::path& control_plane, hy::control::model::RunStatus run);

std::pair<std::string, std::string> plan_from_report_path(std::string_view path);
bool is_terminal_state(std::string_view state);
bool is_quarantined_run(const DashboardRun& run);
std::string url_component(std::string_view text);

nlohmann::ordered_json dashboard_json(const DashboardData& d);
// The JSON text safe inside a script element.
std::string encode_dashboard_embed(const DashboardData& d);
// "<" as \u003c, U+2028 and U+2029 escaped.
std::string script_safe_json(std::string_view json);

}  // namespace hy::web::app
