#include "hoc/warden_text.hpp"

#include <cmath>
#include <cstdio>

#include "hoc/bounded_file.hpp"

namespace hoc::warden {

namespace {

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string left(std::string_view s, std::size_t w) {
    std::string out(s);
    for (std::size_t n = char_count(s); n < w; ++n) out += ' ';
    return out;
}

std::string right(std::string_view s, std::size_t w) {
    std::string out;
    for (std::size_t n = char_count(s); n < w; ++n) out += ' ';
    return out + std::string(s);
}

std::string cells(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const auto& p : parts) {
        if (!first) out += ' ';
        out += p;
        first = false;
    }
    return out;
}

std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.string()); }

std::string empty_panel(std::string_view title, std::string_view text) {
    return section_title(title, 0) + std::string(text) + "\n\n";
}

const char* wave_label(WaveState s) {
    switch (s) {
        case WaveState::Pending: return "pending";
        case WaveState::InProgress: return "in-progress";
        case WaveState::Completed: return "completed";
        case WaveState::Failed: return "failed";
    }
    return "pending";
}

const char* status_mark(FleetHealthStatus s) {
    switch (s) {
        case FleetHealthStatus::Ok: return "\u2713";
        case FleetHealthStatus::Warn: return "!";
        case FleetHealthStatus::Blocked: return "\u2717";
        case FleetHealthStatus::Unknown: return "?";
    }
    return "?";
}

const char* priority_mark(ActionPriority p) {
    switch (p) {
        case ActionPriority::Critical: return "!!";
        case ActionPriority::High: return "!";
        case ActionPriority::Normal: return "-";
    }
    return "-";
}

const char* kind_label(ActionQueueKind k) {
    switch (k) {
        case ActionQueueKind::StalledRun: return "stalled";
        case ActionQueueKind::Failure: return "failure";
        case ActionQueueKind::Polarize: return "polarize";
        case ActionQueueKind::ReportReady: return "report";
    }
    return "report";
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

}  // namespace

std::string clip(std::string_view text, std::size_t width) {
    if (char_count(text) <= width) return std::string(text);
    std::size_t keep = width - 3, n = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (n == keep) break;
            ++n;
        }
    }
    return std::string(text.substr(0, i)) + "...";
}

std::string section_title(std::string_view title, std::size_t count) {
    if (title == "DataQuality") return "== DataQuality ==\n";
    return "== " + std::string(title) + " (" + std::to_string(count) + ") ==\n";
}

std::string header(const MissionSnapshot& s) {
    return "Mission Control\ncontrol plane: " + path_text(s.control_plane_root) + "\nartifact root: " +
           path_text(s.artifact_root) + "\n\n";
}

std::string duration_cell(const std::optional<double>& seconds) {
    if (!seconds) return "-";
    double s = *seconds;
    if (s < 60) return fmt("%.0f", s) + "s";
    if (s < 3600) return fmt("%.1f", s / 60) + "m";
    return fmt("%.1f", s / 3600) + "h";
}

std::string percent_cell(float fraction) {
    float pct = fraction * 100.0f;
    return std::to_string(static_cast<long long>(std::round(pct)));
}

std::string render_settlement(const SettlementBoardCounts& b) {
    return section_title("Settlement board", b.total_settled) + b.render_strip() +
           "\nnote: f/x/n reads settlement_verdict on retained snapshots only.\n\n";
}

std::string render_active_dispatches(const std::vector<ActiveDispatch>& rows) {
    const char* title = "Active dispatches";
    if (rows.empty()) return empty_panel(title, "no live dispatches");
    std::string out = section_title(title, rows.size()) +
                      cells({left("RUN_ID", 28), left("AGENT", 10), left("SKILL", 16), left("WAVE", 18), left("AGE", 12)}) +
                      " ETA\n";
    for (const auto& r : rows)
        out += cells({left(clip(r.run_id, 28), 28), left(clip(r.agent, 10), 10), left(clip(r.skill, 16), 16),
                      left(clip(r.wave ? *r.wave : "-", 18), 18), left(clip(r.age_label, 12), 12), r.eta_label}) +
               "\n";
    return out + "\n";
}

std::string render_wave_atlas(const std::vector<WaveSegment>& rows) {
    const char* title = "Wave atlas";
    if (rows.empty()) return empty_panel(title, "no waves in the last 30d");
    std::string out = section_title(title, rows.size()) +
                      cells({left("STATE", 14), left("WAVE", 34), right("TOTAL", 5), right("COMPLETE", 9),
                             right("FAILED", 7), right("ACTIVE", 7)}) +
                      "\n";
    for (const auto& w : rows)
        out += cells({left(wave_label(w.latest_state), 14), left(clip(w.wave_id, 34), 34), right(std::to_string(w.total), 5),
                      right(std::to_string(w.completed), 9), right(std::to_string(w.failed), 7),
                      right(std::to_string(w.active), 7)}) +
               "\n";
    return out + "\n";
}

std::string render_agent_stats(const std::vector<AgentStatsRow>& rows) {
    const char* title = "Per-agent stats";
    if (rows.empty()) return empty_panel(title, "no agent activity in window");
    std::string out = section_title(title, rows.size()) +
                      cells({left("AGENT", 14), right("RUNS", 5), right("COMPLETE", 9), right("FAILED", 7),
                             right("SUCCESS", 8), right("MODEL", 8)}) +
                      " AVG_DUR\n";
    for (const auto& r : rows)
        out += cells({left(clip(r.agent, 14), 14), right(std::to_string(r.total_runs), 5), right(std::to_string(r.completed), 9),
                      right(std::to_string(r.failed), 7), right(percent_cell(r.success_rate), 7) + "%",
                      right(percent_cell(r.model_known_rate), 7) + "%", duration_cell(r.avg_duration_s)}) +
               "\n";
    return out + "\n";
}

std::string render_skill_stats(const std::vector<SkillStatsRow>& rows) {
    const char* title = "Per-skill stats";
    if (rows.empty()) return empty_panel(title, "no skill invocations in window");
    std::string out = section_title(title, rows.size()) +
                      cells({left("SKILL", 22), right("INV", 5), right("COMPLETE", 9), right("FAILED", 7)}) + " AVG_DUR\n";
    for (const auto& r : rows)
        out += cells({left(clip(r.skill, 22), 22), right(std::to_string(r.invocations), 5), right(std::to_string(r.completed), 9),
                      right(std::to_string(r.failed), 7), duration_cell(r.avg_duration_s)}) +
               "\n";
    return out + "\n";
}

std::string render_fleet_health(const std::vector<FleetHealthSignal>& rows) {
    const char* title = "Fleet health";
    if (rows.empty()) return empty_panel(title, "fleet not probed");
    std::string out = section_title(title, rows.size()) + cells({left("STATUS", 9), left("SIGNAL", 18)}) + " DETAIL\n";
    for (const auto& r : rows)
        out += cells({left(status_mark(r.status), 9), left(clip(r.label, 18), 18), r.detail}) + "\n";
    return out + "\n";
}

std::string render_failure_board(std::string_view title, const std::vector<FailureEntry>& rows) {
    if (rows.empty()) return empty_panel(title, "no failures in window");
    std::string out = section_title(title, rows.size()) +
                      cells({left("RUN_ID", 28), left("AGENT", 10), left("SKILL", 18), left("AGE", 12)}) + " REASON\n";
    for (const auto& f : rows) {
        out += cells({left(clip(f.run_id, 28), 28), left(clip(f.agent, 10), 10), left(clip(f.skill, 18), 18),
                      left(clip(f.age_label, 12), 12), f.reason}) +
               "\n";
        if (f.source_path && !f.source_path->empty()) out += left("", 28) + " source: " + path_text(*f.source_path) + "\n";
    }
    return out + "\n";
}

std::string render_action_queue(const std::vector<ActionQueueItem>& rows) {
    const char* title = "Operator action queue";
    if (rows.empty()) return empty_panel(title, "nothing to press");
    std::string out = section_title(title, rows.size()) + cells({left("PRIORITY", 8), left("KIND", 10)}) + " SUMMARY\n";
    for (const auto& a : rows) {
        out += cells({left(priority_mark(a.priority), 8), left(kind_label(a.kind), 10), a.summary}) + "\n";
        if (a.source_path && !a.source_path->empty())
            out += cells({left("", 8), left("", 10)}) + " source: " + path_text(*a.source_path) + "\n";
    }
    return out + "\n";
}

std::string render_quality_footer(const DataQuality& q, std::string_view generated_at) {
    return section_title("DataQuality", 0) + "artifact root present: " + yes_no(q.artifact_root_present) + "\n" +
           "artifact root: " + (q.artifact_root ? path_text(*q.artifact_root) : std::string("unset")) + "\n" +
           "generated at: " + std::string(generated_at) + "\n" + "derived runs scanned: " +
           std::to_string(q.scanned_meta_files) + "\n" + "scan capped: " + yes_no(q.capped) + "\n" +
           "missing model: " + std::to_string(q.missing_model) + "\n" + "missing duration: " +
           std::to_string(q.missing_duration) + "\n" + "parse failures: " + std::to_string(q.parse_failures) + "\n\n";
}

std::string render_status(const MissionSnapshot& s) {
    const auto& m = s.state;
    return header(s) + render_settlement(m.settlement) + render_active_dispatches(m.active_dispatches) +
           render_wave_atlas(m.wave_atlas) + render_agent_stats(m.agent_stats) + render_skill_stats(m.skill_stats) +
           render_fleet_health(m.fleet_health) + render_failure_board("Failure board 24h", m.failures) +
           render_action_queue(m.action_queue) + render_quality_footer(m.data_quality, m.generated_at);
}

std::string render_single(const MissionSnapshot& s, std::string_view panel) {
    return header(s) + std::string(panel) + render_quality_footer(s.state.data_quality, s.state.generated_at);
}

}  // namespace hoc::warden
