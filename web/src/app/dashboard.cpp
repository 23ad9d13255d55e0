#include "app/dashboard.hpp"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <model/values.hpp>

#include "control/state.hpp"
#include "http/message.hpp"
#include "run_detail/transcript.hpp"

namespace hy::web::app {

namespace fs = std::filesystem;
namespace reader = hy::control::reader;
namespace model = hy::control::model;

namespace {

std::string trim_copy(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

bool human_transcript_opens(const fs::path& control_plane, std::string_view run_id) {
    return run_detail::load_human_transcript(control_plane, run_id).available;
}

}  // namespace

std::string url_component(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) out.push_back(static_cast<char>(c));
        else if (c == '-' || c == '.' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::pair<std::string, std::string> plan_from_report_path(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != "plans") continue;
        if (i + 1 >= parts.size()) return {};
        std::string id(parts[i + 1]);
        if (i < 3) return {id, "/scaffold?plan_id=" + url_component(id)};
        return {id, "/scaffold?org=" + url_component(parts[i - 3]) + "&repo=" + url_component(parts[i - 2]) +
                        "&day=" + url_component(parts[i - 1]) + "&plan_id=" + url_component(id)};
    }
    return {};
}

bool is_terminal_state(std::string_view state) {
    std::string s(state);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const std::set<std::string, std::less<>> terminal{"closed", "failed", "blocked", "stopped", "completed",
                                                             "converged", "finalized", "cancelled", "report_validated"};
    return terminal.count(s) > 0;
}

bool is_quarantined_run(const DashboardRun& run) {
    if (run.run_id.rfind("smoke-", 0) == 0) return true;
    return http::iequals(run.skill, "marbles") && run.health != "active";
}

DashboardRun run_summary(const fs::path& control_plane, model::RunStatus run) {
    DashboardRun d;
    if (run.settlement_tui) d.settlement_tui = std::string(model::to_text(*run.settlement_tui));
    if (run.settlement_verdict) d.settlement_verdict = std::string(model::to_text(*run.settlement_verdict));
    auto [plan_id, plan_href] = plan_from_report_path(run.latest_report);
    d.plan_id = std::move(plan_id);
    d.plan_href = std::move(plan_href);
    if (human_transcript_opens(control_plane, run.run_id)) {
        d.transcript_open = true;
    } else if (std::string t = trim_copy(run.latest_transcript); !t.empty()) {
        d.transcript_open = static_cast<bool>(reader::open_provider_transcript(t));
    }
    d.run_id = std::move(run.run_id);
    d.logical_session_id = std::move(run.logical_session_id);
    d.state = std::move(run.state);
    d.health = std::move(run.health);
    d.agent = std::move(run.agent);
    d.skill = std::move(run.skill);
    d.mode = std::move(run.mode);
    d.root = std::move(run.root);
    d.latest_report = std::move(run.latest_report);
    d.latest_transcript = std::move(run.latest_transcript);
    d.updated_at = std::move(run.updated_at);
    d.last_error = std::move(run.last_error);
    return d;
}

DashboardData load_dashboard_data() {
    auto plane = reader::ControlPlane::from_home(reader::halcyra_home());
    return load_dashboard_data_from(plane, hy::control::text::now_utc());
}

DashboardData load_dashboard_data_from(const reader::ControlPlane& plane, hy::control::text::Instant now) {
    DashboardData d;
    const fs::path& cp = plane.control_plane();
    {
        std::error_code ec;
        fs::directory_iterator it(cp, ec);
        if (!ec) d.control_status = "available";
        else if (ec == std::errc::no_such_file_or_directory) d.control_status = "not_initialized";
        else {
            d.control_status = "unavailable";
            d.control_error = ec.message();
        }
    }
    auto env = control::state_payload(cp, now);
    d.control_plane = env.control_plane;
    d.generated_at = env.generated_at;
    d.warnings = env.warnings;
    auto summaries = plane.load_recent_lifecycle_run_summaries();
    for (const auto* list : {&env.active_runs, &env.recent_runs}) {
        if (!d.cartolin_report.empty()) break;
        for (const auto& r : *list) {
            fs::path p = fs::path(r.root) / ".cartolin/report.html";
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) {
                d.cartolin_report = http::lossy_utf8(p.string());
                break;
            }
        }
    }
    if (d.control_status == "unavailable") d.warnings.push_back("Control-plane data unavailable: " + d.control_error);

    auto projection = plane.load_workspace_projection();
    if (!projection) {
        d.workspace_status = "unavailable";
        d.workspace_error = projection.error().to_string();
        d.warnings.push_back("Workspace data unavailable: " + d.workspace_error);
    } else {
        const auto& proj = *projection;
        d.workspace_status = proj.catalog ? "available" : "not_initialized";
        std::map<std::string, std::pair<std::string, std::string>> catalog;
        if (proj.catalog)
            for (const auto& w : proj.catalog->workspaces) catalog[w.workspace_id] = {w.display_label, w.canonical_root};
        auto dirs = proj.loom_socket_dirs();
        std::set<std::string> unique(dirs.begin(), dirs.end());
        auto inventory = reader::LoomSessionInventory::scan(std::vector<std::string>(unique.begin(), unique.end()));
        std::set<std::string> live_ids;
        for (auto& live : inventory.live_sessions(proj)) {
            DashboardLoomSession s;
            s.name = live.name;
            if (live.owner) {
                s.session_id = live.owner->session_id;
                s.workspace_id = live.owner->workspace_id;
                live_ids.insert(s.session_id);
                if (auto it = catalog.find(s.workspace_id); it != catalog.end()) {
                    s.workspace_title = it->second.first;
                    s.workspace_root = it->second.second;
                }
            }
            d.live_loom_sessions.push_back(std::move(s));
        }
        std::map<std::string, std::vector<DashboardSessionRun>> groups;
        for (const auto* list : {&env.active_runs, &env.recent_runs})
            for (const auto& r : *list)
                if (auto id = trim_copy(r.logical_session_id); !id.empty())
                    groups[id].push_back({r.run_id, r.state, r.health});
        for (const auto& s : proj.sessions) {
            DashboardSession ds;
            ds.session_id = s.session_id;
            ds.workspace_id = s.workspace_id;
            auto it = catalog.find(s.workspace_id);
            ds.workspace_title = it != catalog.end() ? it->second.first : "Unknown workspace";
            ds.workspace_instance_id = s.workspace_instance_id;
            std::set<std::string> runtimes;
            for (const auto& a : s.attachments)
                if (auto rt = trim_copy(a.runtime); !rt.empty()) runtimes.insert(rt);
            for (const auto& rt : runtimes) ds.runtime += (ds.runtime.empty() ? "" : ", ") + rt;
            ds.state = live_ids.count(s.session_id) ? "live" : s.attachments.empty() ? "detached" : "inactive";
            ds.updated_at = s.updated_at;
            if (auto g = groups.find(s.session_id); g != groups.end()) {
                ds.runs = std::move(g->second);
                groups.erase(g);
            }
            d.sessions.push_back(std::move(ds));
        }
        if (proj.catalog) {
            for (const auto& w : proj.catalog->workspaces) {
                DashboardWorkspace dw;
                dw.workspace_id = w.workspace_id;
                dw.title = w.display_label;
                dw.root = w.canonical_root;
                dw.status = w.status;
                dw.selected = proj.catalog->selected_workspace_id && *proj.catalog->selected_workspace_id == w.workspace_id;
                for (const auto& r : env.active_runs) dw.active_runs += r.root == w.canonical_root;
                for (const auto& r : env.recent_runs) dw.recent_runs += r.root == w.canonical_root;
                dw.updated_at = w.updated_at;
                d.workspaces.push_back(std::move(dw));
            }
        }
    }
    for (auto& r : env.active_runs) d.active_runs.push_back(run_summary(cp, std::move(r)));
    for (auto& r : env.stalled_runs) d.stalled_runs.push_back(run_summary(cp, std::move(r)));
    for (auto& r : env.recent_runs) d.recent_runs.push_back(run_summary(cp, std::move(r)));
    for (auto& s : summaries) {
        DashboardLifecycleRun l;
        if (s.dou_readiness == "zero" && s.dou_index && *s.dou_index == 0) l.dou_label = "ZERO DoU";
        else if (s.dou_readiness == "open" && s.dou_index) l.dou_label = "DoU " + std::to_string(*s.dou_index);
        else l.dou_label = "DoU unknown";
        auto [plan_id, plan_href] = plan_from_report_path(s.report_path);
        l.plan_id = std::move(plan_id);
        l.plan_href = std::move(plan_href);
        l.transcript_open = human_transcript_opens(cp, s.run_id) ||
                            (!trim_copy(s.transcript_path).empty() &&
                             static_cast<bool>(reader::open_provider_transcript(trim_copy(s.transcript_path))));
        l.run_id = std::move(s.run_id);
        l.workflow = std::move(s.workflow);
        l.status = std::move(s.status);
        l.current_stage = std::move(s.current_stage);
        l.next_stage = std::move(s.next_stage);
        l.next_agent = std::move(s.next_agent);
        l.accepted_dou = s.accepted_dou;
        l.human_controls = std::move(s.human_controls);
        l.human_controls_count = s.human_controls_count;
        l.operator_actions_count = s.operator_actions_count;
        l.next_action = std::move(s.next_action);
        l.updated_at = std::move(s.updated_at);
        l.report_path = std::move(s.report_path);
        l.transcript_path = std::move(s.transcript_path);
        d.lifecycle_runs.push_back(std::move(l));
    }
    for (auto& e : env.events) d.events.push_back({e.ts, e.run_id, e.kind, e.message});
    const auto& b = env.settlement_counts;
    d.settlement.active = b.active;
    d.settlement.f = b.f;
    d.settlement.x = b.x;
    d.settlement.n = b.n;
    d.settlement.invalid = b.invalid;
    d.settlement.unclassified = b.unclassified;
    d.settlement.total_settled = b.total_settled;
    return d;
}

namespace {

using OJ = nlohmann::ordered_json;

OJ run_json(const DashboardRun& r) {
    return OJ{{"run_id", r.run_id}, {"logical_session_id", r.logical_session_id}, {"state", r.state},
              {"health", r.health}, {"agent", r.agent}, {"skill", r.skill}, {"mode", r.mode}, {"root", r.root},
              {"latest_report", r.latest_report}, {"latest_transcript", r.latest_transcript},
              {"updated_at", r.updated_at}, {"settlement_tui", r.settlement_tui},
              {"settlement_verdict", r.settlement_verdict}, {"plan_id", r.plan_id}, {"plan_href", r.plan_href},
              {"transcript_open", r.transcript_open}, {"last_error", r.last_error}};
}

OJ runs_json(const std::vector<DashboardRun>& runs) {
    OJ a = OJ::array();
    for (const auto& r : runs) a.push_back(run_json(r));
    return a;
}

}  // namespace

OJ dashboard_json(const DashboardData& d) {
    OJ j;
    j["server_status"] = d.server_status;
    j["control_plane"] = d.control_plane;
    j["control_status"] = d.control_status;
    j["control_error"] = d.control_error;
    j["generated_at"] = d.generated_at;
    j["workspace_status"] = d.workspace_status;
    j["workspace_error"] = d.workspace_error;
    j["workspaces"] = OJ::array();
    for (const auto& w : d.workspaces)
        j["workspaces"].push_back(OJ{{"workspace_id", w.workspace_id}, {"title", w.title}, {"root", w.root},
                                     {"status", w.status}, {"selected", w.selected}, {"active_runs", w.active_runs},
                                     {"recent_runs", w.recent_runs}, {"updated_at", w.updated_at}});
    j["sessions"] = OJ::array();
    for (const auto& s : d.sessions) {
        OJ runs = OJ::array();
        for (const auto& r : s.runs) runs.push_back(OJ{{"run_id", r.run_id}, {"state", r.state}, {"health", r.health}});
        j["sessions"].push_back(OJ{{"session_id", s.session_id}, {"workspace_id", s.workspace_id},
                                   {"workspace_title", s.workspace_title},
                                   {"workspace_instance_id", s.workspace_instance_id}, {"runtime", s.runtime},
                                   {"state", s.state}, {"updated_at", s.updated_at}, {"runs", runs}});
    }
    j["live_loom_sessions"] = OJ::array();
    for (const auto& l : d.live_loom_sessions)
        j["live_loom_sessions"].push_back(OJ{{"name", l.name}, {"session_id", l.session_id},
                                             {"workspace_id", l.workspace_id}, {"workspace_title", l.workspace_title},
                                             {"workspace_root", l.workspace_root}});
    const auto& s = d.settlement;
    j["settlement"] = OJ{{"scope", s.scope}, {"active", s.active}, {"f", s.f}, {"x", s.x}, {"n", s.n},
                         {"invalid", s.invalid}, {"unclassified", s.unclassified}, {"total_settled", s.total_settled}};
    j["active_runs"] = runs_json(d.active_runs);
    j["stalled_runs"] = runs_json(d.stalled_runs);
    j["recent_runs"] = runs_json(d.recent_runs);
    j["lifecycle_runs"] = OJ::array();
    for (const auto& l : d.lifecycle_runs)
        j["lifecycle_runs"].push_back(OJ{
            {"run_id", l.run_id}, {"workflow", l.workflow}, {"status", l.status}, {"current_stage", l.current_stage},
            {"next_stage", l.next_stage}, {"next_agent", l.next_agent}, {"dou_label", l.dou_label},
            {"accepted_dou", l.accepted_dou}, {"human_controls", l.human_controls},
            {"human_controls_count", l.human_controls_count}, {"operator_actions_count", l.operator_actions_count},
            {"next_action", l.next_action}, {"updated_at", l.updated_at}, {"report_path", l.report_path},
            {"transcript_path", l.transcript_path}, {"plan_id", l.plan_id}, {"plan_href", l.plan_href},
            {"transcript_open", l.transcript_open}});
    j["warnings"] = d.warnings;
    j["events"] = OJ::array();
    for (const auto& e : d.events)
        j["events"].push_back(OJ{{"ts", e.ts}, {"run_id", e.run_id}, {"kind", e.kind}, {"message", e.message}});
    j["cartolin_report"] = d.cartolin_report;
    return j;
}

std::string script_safe_json(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '<') {
            out += "\\u003c";
        } else if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 2;
        } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out.push_back(json[i]);
        }
    }
    return out;
}

std::string encode_dashboard_embed(const DashboardData& d) {
    return script_safe_json(dashboard_json(d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace hy::web::app
