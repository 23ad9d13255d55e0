// The pages drawn from the control-plane snapshot: overview, runs,
// workspaces, sessions, lifecycle and activity, plus usage, transcripts
// and diagnostics.
#include <algorithm>
#include <set>

#include "app/dashboard.hpp"
#include "app/pages.hpp"
#include "control/lifecycle_api.hpp"
#include "control/quota.hpp"
#include "chrome/chrome.hpp"
#include "html/writer.hpp"
#include "main/cli.hpp"

namespace hy::web::app {

using chrome::ConsoleSection;

namespace {

std::string count_label(std::string_view source_status, std::size_t n) {
    if (source_status.empty() || source_status == "unavailable") return "Unknown";
    return std::to_string(n);
}

// head, the embedded snapshot, then the frame.
std::string dashboard_shape(RenderContext& ctx, std::string_view title, std::string_view description,
                            const DashboardData& d, std::string_view status, ConsoleSection section,
                            const std::string& body) {
    ctx.title(title);
    ctx.meta("description", description);
    std::string out = "<script id=\"hy-dashboard-data\" type=\"application/json\">" + encode_dashboard_embed(d) + "</script>";
    out += chrome::ServerFrame(status, [&] { return body; }, section);
    return out;
}

void panel_open(html::Writer& w, std::string_view label, std::string_view heading, std::string_view count) {
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", label}})
        .open("div", {{"class", "control-panel-head"}})
        .leaf("h2", {}, heading)
        .leaf("span", {}, count)
        .close("div");
}

void empty_or_error(html::Writer& w, bool unavailable, std::string_view error, bool empty, std::string_view empty_text) {
    w.open("p", unavailable ? std::initializer_list<html::Attr>{{"class", "control-empty control-error"}}
                            : std::initializer_list<html::Attr>{{"class", "control-empty control-error"}, {"hidden"}})
        .text(error)
        .close("p");
    w.open("p", empty && !unavailable ? std::initializer_list<html::Attr>{{"class", "control-empty"}}
                                      : std::initializer_list<html::Attr>{{"class", "control-empty"}, {"hidden"}})
        .text(empty_text)
        .close("p");
}

void time_el(html::Writer& w, std::string_view ts) {
    w.open("time", {{"datetime", ts}, {"data-age", ""}}).text(ts).close("time");
}

void run_table(html::Writer& w, const std::vector<DashboardRun>& runs) {
    w.open("table", {{"class", "run-table"}})
        .open("thead")
        .open("tr")
        .leaf("th", {}, "Run")
        .leaf("th", {}, "State")
        .leaf("th", {}, "Agent")
        .leaf("th", {}, "Skill")
        .leaf("th", {}, "Updated")
        .close("tr")
        .close("thead")
        .open("tbody");
    for (const auto& r : runs) {
        std::string href = "/run/" + url_component(r.run_id);
        std::string transcript = r.transcript_open ? "/api/control/runs/" + url_component(r.run_id) + "/transcript" : "";
        std::string meta = r.agent + (r.skill.empty() ? "" : " · " + r.skill) + (r.mode.empty() ? "" : " · " + r.mode);
        w.open("tr", {{"data-run-id", r.run_id}, {"data-ppm", "run"}, {"data-href", href},
                      {"data-transcript-url", transcript}, {"data-report", r.latest_report},
                      {"data-error", r.last_error}, {"data-meta", meta}, {"data-focus-root", r.root}});
        w.open("td").open("a", {{"href", href}}).text(r.run_id).close("a").close("td");
        w.open("td").text(r.state).text(r.health.empty() ? "" : " · " + r.health).close("td");
        w.leaf("td", {}, r.agent).leaf("td", {}, r.skill);
        w.open("td");
        time_el(w, r.updated_at);
        w.close("td").close("tr");
    }
    w.close("tbody").close("table");
}

void runs_panel(html::Writer& w, std::string_view heading, const std::vector<DashboardRun>& runs,
                std::string_view empty_text, std::string_view band = {}) {
    if (!band.empty()) w.open("div", {{"data-rail-band", band}});
    panel_open(w, heading, heading, std::to_string(runs.size()));
    w.open("p", runs.empty() ? std::initializer_list<html::Attr>{{"class", "control-empty"}}
                             : std::initializer_list<html::Attr>{{"class", "control-empty"}, {"hidden"}})
        .text(empty_text)
        .close("p");
    if (!runs.empty()) run_table(w, runs);
    w.close("section");
    if (!band.empty()) w.close("div");
}

void inspector(html::Writer& w) {
    w.open("aside", {{"id", "overview-inspector"}, {"aria-label", "Run inspector"}, {"hidden"}})
        .leaf("p", {{"class", "section-eyebrow"}}, "Inspector")
        .leaf("strong", {{"data-inspector-id"}}, "")
        .leaf("p", {{"class", "control-run-meta"}, {"data-inspector-meta"}}, "")
        .leaf("p", {{"class", "control-run-meta"}, {"data-inspector-root"}}, "")
        .leaf("p", {{"class", "control-run-meta"}, {"data-inspector-report"}}, "")
        .leaf("p", {{"class", "control-error"}, {"data-inspector-error"}, {"hidden"}}, "")
        .leaf("a", {{"class", "inspector-link server-console-link"}, {"data-inspector-open"}, {"href", "#"}}, "Open run")
        .leaf("pre", {{"class", "inspector-tail"}, {"data-inspector-tail"}}, "")
        .close("aside");
}

bool live_run(const DashboardRun& r) { return r.health == "active" && !is_terminal_state(r.state) && !is_quarantined_run(r); }

struct Destination {
    std::string_view path, label, description;
};
constexpr Destination DESTINATIONS[] = {
    {"/runs", "Runs", "Live work and retained reports"},
    {"/projects", "Projects", "Open or rejoin a workspace"},
    {"/usage", "Costs & usage", "Known readings · missing usage stays unknown"},
    {"/skills", "Skills", "Browse and edit your tools"},
    {"/artifacts", "Artifacts", "Plans, briefs and checkpoints"},
    {"/structure", "Code intelligence", "Explore the repository map"},
    {"/history", "History & context", "Recover intent and decisions"},
    {"/settings", "Settings & config", "Runtime and tool configuration"},
    {"/diagnostics", "Diagnostics", "Read health and available checks"},
    {"/help", "Help & docs", "Find the next practical step"},
    {"/about", "About", "Version and product identity"},
};

std::string overview_status(std::string_view server_status) {
    std::string s(server_status);
    auto b = s.find_first_not_of(" \t\r\n\f\v");
    auto e = s.find_last_not_of(" \t\r\n\f\v");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    if (s.empty() || http::iequals(s, "loading") || http::iequals(s, "starting")) return "still starting";
    return "server up";
}

void workspace_card(html::Writer& w, const DashboardWorkspace& ws) {
    w.open("article", {{"class", "workspace-card"}, {"data-workspace-id", ws.workspace_id},
                       {"data-focus-root", ws.root}, {"data-selected", ws.selected ? "1" : "0"}});
    w.open("div", {{"class", "control-run-primary"}}).leaf("strong", {}, ws.title).leaf("code", {}, ws.root).close("div");
    w.open("div", {{"class", "control-run-tags"}})
        .leaf("span", {{"class", "control-badge"}}, ws.status)
        .leaf("span", {{"class", "control-badge"}}, std::to_string(ws.active_runs) + " active")
        .leaf("span", {{"class", "control-badge"}}, std::to_string(ws.recent_runs) + " recent")
        .close("div");
    w.open("div", {{"class", "control-run-meta"}});
    time_el(w, ws.updated_at);
    w.close("div").close("article");
}

}  // namespace

std::string ConsolePage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    std::vector<DashboardRun> live;
    for (const auto& r : d.active_runs)
        if (live_run(r)) live.push_back(r);
    auto projects = d.workspaces;
    if (projects.size() >= 2)
        std::stable_sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) {
            if ((a.active_runs > 0) != (b.active_runs > 0)) return a.active_runs > 0;
            return a.updated_at > b.updated_at;
        });
    if (projects.size() > 5) projects.resize(5);
    std::string selected_root;
    for (const auto& w : d.workspaces)
        if (w.selected) {
            selected_root = w.root;
            break;
        }
    std::vector<DashboardRun> failures;
    for (const auto* list : {&d.active_runs, &d.stalled_runs, &d.recent_runs})
        for (const auto& r : *list)
            if (r.settlement_verdict == "failed" || r.settlement_verdict == "needs_attention") failures.push_back(r);

    html::Writer w;
    w.open("div", {{"class", "server-console-shell overview-split"}});
    w.open("div", {{"class", "overview-desk-column"}});
    w.leaf("div", {{"id", "hy-focus-context"}, {"data-selected-workspace-root", selected_root}, {"hidden"}}, "");
    w.open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, "Overview")
        .leaf("h1", {{"class", "run-detail-title"}}, "Operator overview")
        .leaf("p", {{"class", "route-page-description"}}, "Generated " + d.generated_at)
        .close("div")
        .close("section");
    struct Tile {
        std::string_view label, description;
        std::string value;
        std::string_view rail;
    };
    Tile tiles[] = {
        {"Live runs", "Active runs in the current projection", count_label(d.control_status, live.size()), "active"},
        {"Live workspaces", "Loom sessions running at the last reading",
         count_label(d.workspace_status, d.live_loom_sessions.size()), ""},
        {"Retained projects", "Projects in the retained workspace catalog",
         count_label(d.workspace_status, d.workspaces.size()), ""},
        {"Recent run records", "Records in the bounded recent-run projection, not a lifetime total",
         count_label(d.control_status, d.recent_runs.size()), "failures"},
    };
    w.open("div", {{"class", "control-grid"}});
    for (const auto& t : tiles) {
        w.open("div", {{"class", "control-stat"}});
        if (!t.rail.empty()) w.open("a", {{"href", "/?rail=" + std::string(t.rail)}, {"data-rail-filter", t.rail}});
        w.leaf("span", {{"class", "section-eyebrow"}}, t.label).leaf("strong", {}, t.value);
        if (!t.rail.empty()) w.close("a");
        w.leaf("small", {{"class", "control-run-meta"}}, t.description).close("div");
    }
    w.close("div");
    empty_or_error(w, d.control_status == "unavailable", d.control_error, false, "");
    runs_panel(w, "Live runs", live, "No live runs right now.", "active");
    runs_panel(w, "Needs a look", failures, "No failed or flagged runs.", "failures");
    runs_panel(w, "Recent runs", d.recent_runs, "No recent runs.", "recent");
    w.open("div", {{"data-rail-band", "health"}, {"hidden"}});
    panel_open(w, "Health", "Health", d.server_status);
    w.open("ul", {{"class", "control-warning-list"}});
    for (const auto& warn : d.warnings) w.leaf("li", {}, warn);
    w.close("ul").close("section").close("div");
    panel_open(w, "Recent projects", "Recent projects", std::to_string(projects.size()));
    empty_or_error(w, d.workspace_status == "unavailable", d.workspace_error, d.workspaces.empty(), "No projects yet.");
    for (const auto& ws : projects) workspace_card(w, ws);
    w.close("section");
    panel_open(w, "Destinations", "Destinations", "");
    w.open("ul", {{"class", "control-run-list"}});
    for (const auto& dest : DESTINATIONS)
        w.open("li")
            .open("a", {{"href", dest.path}})
            .leaf("strong", {}, dest.label)
            .close("a")
            .leaf("span", {{"class", "control-run-meta"}}, " " + std::string(dest.description))
            .close("li");
    w.close("ul").close("section");
    w.close("div");
    inspector(w);
    w.close("div");
    ctx.meta("theme-color", "#21211f");
    ctx.raw_head(R"(<link rel="preload" as="font" type="font/woff2" crossorigin="anonymous" href="/fonts/inter-var-latin.woff2"><link rel="preload" as="font" type="font/woff2" crossorigin="anonymous" href="/fonts/jetbrains-mono-var-latin.woff2">)");
    // Title and description first in the head, as every page declares them.
    std::string extra = std::move(ctx.head);
    ctx.head.clear();
    std::string page = dashboard_shape(ctx, "Overview - hy-server", "Halcyra operator overview.", d,
                                       overview_status(d.server_status), ConsoleSection::Overview, w.str());
    ctx.head += extra;
    return page;
}

std::string RunsPage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    std::vector<DashboardRun> success, attention, failures, queued, current;
    std::set<std::string> seen;
    for (const auto* list : {&d.active_runs, &d.stalled_runs, &d.recent_runs}) {
        for (const auto& r : *list) {
            if (!seen.insert(r.run_id).second) continue;
            if (r.settlement_verdict == "failed") failures.push_back(r);
            else if (r.settlement_verdict == "needs_attention") attention.push_back(r);
            else if (r.settlement_verdict == "finalized") success.push_back(r);
            else if (http::iequals(r.state, "queued")) queued.push_back(r);
            else if ((r.health == "active" || r.health == "stalled") && !is_terminal_state(r.state) && !is_quarantined_run(r))
                current.push_back(r);
        }
    }
    for (const auto& l : d.lifecycle_runs) {
        if (!http::iequals(l.status, "queued") || !seen.insert(l.run_id).second) continue;
        DashboardRun r;
        r.run_id = l.run_id;
        r.state = "queued";
        r.health = "queued";
        r.agent = l.next_agent;
        r.skill = l.workflow;
        r.latest_report = l.report_path;
        r.updated_at = l.updated_at;
        r.plan_id = l.plan_id;
        r.plan_href = l.plan_href;
        r.transcript_open = l.transcript_open;
        queued.push_back(std::move(r));
    }
    std::size_t n = std::count_if(current.begin(), current.end(), [](const auto& r) { return r.health == "active"; });
    html::Writer w;
    w.open("div", {{"class", "server-console-shell overview-split"}}).open("div");
    w.open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, "Runs")
        .leaf("h1", {{"class", "run-detail-title"}}, "Agent runs")
        .leaf("p", {{"class", "route-page-description"}}, d.control_plane)
        .close("div")
        .close("section");
    empty_or_error(w, d.control_status == "unavailable", d.control_error, d.control_status == "not_initialized",
                   "The control plane is not initialized yet.");
    runs_panel(w, "Current", current, "No current runs.");
    runs_panel(w, "Queued", queued, "Nothing queued.");
    runs_panel(w, "Needs attention", attention, "Nothing needs attention.");
    runs_panel(w, "Failures", failures, "No failures.");
    runs_panel(w, "Success", success, "No finalized runs yet.");
    w.close("div");
    inspector(w);
    w.close("div");
    return dashboard_shape(ctx, "runs - hy-server", "Agent runs in five buckets, with plan, transcript, and dock.", d,
                           std::to_string(n) + " current", ConsoleSection::Runs, w.str());
}

std::string WorkspacesPage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    std::set<std::string> live_ids;
    for (const auto& l : d.live_loom_sessions) live_ids.insert(l.workspace_id);
    std::vector<DashboardWorkspace> catalog;
    for (const auto& ws : d.workspaces)
        if (live_ids.empty() || !live_ids.count(ws.workspace_id)) catalog.push_back(ws);
    if (catalog.size() >= 2)
        std::stable_sort(catalog.begin(), catalog.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    html::Writer w;
    panel_open(w, "Live sessions", "Live sessions", std::to_string(d.live_loom_sessions.size()));
    w.open("ul", {{"class", "control-run-list"}});
    for (const auto& l : d.live_loom_sessions)
        w.open("li", {{"data-focus-root", l.workspace_root}})
            .leaf("strong", {}, l.name)
            .leaf("span", {{"class", "control-run-meta"}}, " " + l.workspace_title)
            .close("li");
    w.close("ul").close("section");
    panel_open(w, "Workspace catalog", "Workspace catalog", std::to_string(catalog.size()));
    empty_or_error(w, d.workspace_status == "unavailable", d.workspace_error, catalog.empty(),
                   d.workspace_status == "not_initialized" ? "No workspace catalog yet." : "No other workspaces.");
    for (const auto& ws : catalog) workspace_card(w, ws);
    w.close("section");
    return dashboard_shape(ctx, "workspaces - hy-server", "Canonical Halcyra workspace identities and activity.", d,
                           std::to_string(d.live_loom_sessions.size()) + " live \xC2\xB7 " +
                               std::to_string(d.workspaces.size()) + " in catalog",
                           ConsoleSection::Workspaces,
                           route_page("Workspaces", "Workspaces", "Canonical workspace identities and their activity.", w.str()));
}

std::string SessionsPage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    html::Writer w;
    panel_open(w, "Sessions", "Sessions", std::to_string(d.sessions.size()));
    empty_or_error(w, d.workspace_status == "unavailable", d.workspace_error, d.sessions.empty(), "No workspace sessions.");
    for (const auto& s : d.sessions) {
        w.open("article", {{"class", "workspace-card"}, {"data-copy-id", s.session_id}, {"data-ppm", "session"}});
        w.open("div", {{"class", "control-run-primary"}}).leaf("strong", {}, s.session_id).leaf("span", {}, s.workspace_title).close("div");
        w.open("div", {{"class", "control-run-tags"}})
            .leaf("span", {{"class", "control-badge"}}, s.state)
            .leaf("span", {{"class", "control-badge"}}, s.runtime)
            .leaf("span", {{"class", "control-badge"}}, std::to_string(s.runs.size()) + " runs")
            .close("div");
        w.open("div", {{"class", "control-run-meta"}});
        time_el(w, s.updated_at);
        w.close("div").close("article");
    }
    w.close("section");
    return dashboard_shape(ctx, "sessions - hy-server", "Canonical workspace session attachments.", d,
                           std::to_string(d.sessions.size()) + " sessions", ConsoleSection::Sessions,
                           route_page("Sessions", "Sessions", "Canonical workspace session attachments.", w.str()));
}

std::string LifecyclePage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    std::vector<const DashboardLifecycleRun*> kept;
    for (const auto& l : d.lifecycle_runs)
        if (!is_terminal_state(l.status) && l.run_id.rfind("smoke-", 0) != 0) kept.push_back(&l);
    html::Writer w;
    panel_open(w, "Lifecycle batons", "Lifecycle batons", std::to_string(kept.size()));
    w.open("p", kept.empty() ? std::initializer_list<html::Attr>{{"class", "control-empty"}}
                             : std::initializer_list<html::Attr>{{"class", "control-empty"}, {"hidden"}})
        .text("No lifecycle baton waits for a decision.")
        .close("p");
    for (const auto* l : kept) {
        w.open("article", {{"class", "workspace-card"}, {"data-run-id", l->run_id}, {"data-ppm", "run"},
                           {"data-href", "/run/" + url_component(l->run_id)}});
        w.open("div", {{"class", "control-run-primary"}})
            .open("a", {{"href", "/run/" + url_component(l->run_id)}})
            .text(l->run_id)
            .close("a")
            .leaf("span", {}, l->workflow)
            .close("div");
        w.open("div", {{"class", "control-run-tags"}})
            .leaf("span", {{"class", "control-badge"}}, l->status)
            .leaf("span", {{"class", "control-badge"}}, l->dou_label)
            .leaf("span", {{"class", "control-badge"}}, l->next_stage.empty() ? "no next stage" : "next " + l->next_stage)
            .close("div");
        w.leaf("p", {{"class", "control-run-meta"}}, l->next_action);
        w.close("article");
    }
    w.close("section");
    return dashboard_shape(ctx, "lifecycle - hy-server", "Lifecycle batons that need an operator decision.", d,
                           std::to_string(kept.size()) + " next", ConsoleSection::Lifecycle,
                           route_page("Lifecycle", "Lifecycle", "Lifecycle batons that need an operator decision.", w.str()));
}

std::string ActivityPage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    html::Writer w;
    panel_open(w, "Warnings", "Warnings", std::to_string(d.warnings.size()));
    w.open("ul", {{"class", "control-warning-list"}});
    for (const auto& s : d.warnings) w.leaf("li", {}, s);
    w.close("ul").close("section");
    panel_open(w, "Events", "Events", std::to_string(d.events.size()));
    w.open("ul", {{"class", "control-event-list"}});
    for (const auto& e : d.events) {
        w.open("li").leaf("code", {}, e.kind).text(" ").text(e.message).text(" ");
        if (!e.run_id.empty()) w.open("a", {{"href", "/run/" + url_component(e.run_id)}}).text(e.run_id).close("a").text(" ");
        time_el(w, e.ts);
        w.close("li");
    }
    w.close("ul").close("section");
    return dashboard_shape(ctx, "activity - hy-server", "Warnings and current control-plane event tail.", d,
                           std::to_string(d.warnings.size()) + " warnings", ConsoleSection::Activity,
                           route_page("Activity", "Activity", "Warnings and the current control-plane event tail.", w.str()));
}

std::string UsagePage(RenderContext& ctx) {
    auto agents = control::quota::all_agents(hy::control::reader::halcyra_home(), {});
    html::Writer w;
    panel_open(w, "Provider quota", "Provider quota", std::to_string(agents.size()));
    w.open("div", {{"class", "control-grid quota-board"}});
    for (const auto& a : agents) {
        w.open("article", {{"class", "workspace-card quota-card"}, {"data-quota-id", a.id}, {"data-state", a.state}});
        w.open("div", {{"class", "control-run-primary"}}).leaf("strong", {}, a.name).leaf("span", {}, a.headline).close("div");
        w.open("div", {{"class", "control-run-tags"}}).leaf("span", {{"class", "control-badge"}}, a.state);
        for (const auto& b : a.bars)
            w.leaf("span", {{"class", "control-badge"}, {"data-level", b.level}}, b.label + " " + b.text);
        w.close("div");
        w.leaf("p", {{"class", "control-run-meta"}}, a.detail);
        w.leaf("p", {{"class", "control-run-meta"}}, a.source);
        w.close("article");
    }
    w.close("div").close("section");
    w.open("p", {{"class", "control-plane-meta"}})
        .text("Token and cost readings per run come from ")
        .open("a", {{"href", "/api/usage?window=7d"}})
        .text("/api/usage")
        .close("a")
        .text("; usage that was not measured stays unknown, never zero.")
        .close("p");
    ctx.title("Usage - hy-server");
    ctx.meta("description", "Provider-neutral Halcyra token and cost telemetry.");
    return chrome::ServerFrame(
        "usage telemetry",
        [&] {
            return route_page("Usage", "Costs & usage",
                              "Known readings only: usage that was not measured stays unknown, never zero.", w.str());
        },
        ConsoleSection::Usage);
}

std::string TranscriptsPage(RenderContext& ctx) {
    auto plane = hy::control::reader::ControlPlane::from_home(hy::control::reader::halcyra_home());
    auto found = control::search_transcripts(plane, ctx.query_value("q"), 0, 200);
    html::Writer w;
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Transcript search"}})
        .open("form", {{"method", "get"}, {"action", "/transcripts"}})
        .empty("input", {{"type", "search"}, {"name", "q"}, {"value", found.q}, {"maxlength", "512"},
                         {"aria-label", "Search transcripts"}})
        .leaf("button", {{"type", "submit"}, {"class", "server-console-link"}}, "Search")
        .close("form")
        .close("section");
    panel_open(w, "Transcripts", "Transcripts", std::to_string(found.total));
    w.open("p", found.hits.empty() ? std::initializer_list<html::Attr>{{"class", "control-empty"}}
                                   : std::initializer_list<html::Attr>{{"class", "control-empty"}, {"hidden"}})
        .text(found.q.empty() ? "No readable transcript on this host yet." : "No transcript matches.")
        .close("p");
    w.open("ul", {{"class", "control-run-list"}});
    for (const auto& h : found.hits) {
        std::string href = "/run/" + url_component(h.run_id);
        w.open("li", {{"data-run-id", h.run_id}, {"data-ppm", "run"}, {"data-href", href}, {"data-focus-root", h.root}});
        w.open("div", {{"class", "control-run-primary"}})
            .open("a", {{"href", href}})
            .text(h.run_id)
            .close("a")
            .leaf("span", {{"class", "control-run-meta"}}, h.agent + (h.skill.empty() ? "" : " \xC2\xB7 " + h.skill))
            .close("div");
        w.leaf("pre", {{"class", "transcript-preview"}}, h.snippet);
        w.close("li");
    }
    w.close("ul").close("section");
    ctx.title("transcripts - hy-server");
    ctx.meta("description", "Every human transcript on this host, searchable in the browser.");
    return chrome::ServerFrame(
        "transcripts", [&] { return route_page("Transcripts", "Transcripts", "Every human transcript on this host.", w.str()); },
        ConsoleSection::Transcripts);
}

std::string DiagnosticsPage(RenderContext& ctx) {
    auto d = load_dashboard_data();
    html::Writer w;
    panel_open(w, "Server health", "Server health", "ok");
    w.open("dl", {{"class", "run-detail-grid"}})
        .leaf("dt", {}, "Version")
        .leaf("dd", {}, hub::VERSION)
        .leaf("dt", {}, "Control plane")
        .leaf("dd", {}, d.control_plane)
        .leaf("dt", {}, "Control status")
        .leaf("dd", {}, d.control_status)
        .leaf("dt", {}, "Workspace status")
        .leaf("dd", {}, d.workspace_status)
        .leaf("dt", {}, "Snapshot generated")
        .leaf("dd", {}, d.generated_at)
        .close("dl")
        .close("section");
    panel_open(w, "Warnings", "Warnings", std::to_string(d.warnings.size()));
    w.open("ul", {{"class", "control-warning-list"}});
    for (const auto& s : d.warnings) w.leaf("li", {}, s);
    w.close("ul").close("section");
    ctx.title("diagnostics - hy-server");
    ctx.meta("description", "Logs, events, tools, server health, and process stats.");
    return chrome::ServerFrame(
        "diagnostics",
        [&] { return route_page("Diagnostics", "Diagnostics", "Server health and the control plane's warnings.", w.str()); },
        ConsoleSection::Diagnostics);
}

}  // namespace hy::web::app
