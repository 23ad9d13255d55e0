#include <reader/control_plane.hpp>
#include <scaffold/store.hpp>

#include "chrome/chrome.hpp"
#include "scaffold/context.hpp"
#include "scaffold/naming.hpp"
#include "scaffold/pages.hpp"

namespace hy::web::scaffold {

std::string editor_scripts();

namespace {

namespace fs = std::filesystem;
using store::ScaffoldArtifact;
using store::ScaffoldWorkspace;


http::Response page(int status, std::string html) {
    return http::Response::text(status, std::move(html), "text/html; charset=utf-8");
}

std::string studio_head() { return "<style>" + std::string(SCAFFOLD_STUDIO_CSS) + "</style>"; }

std::string blocked_page(const store::ScaffoldPlanSummary& plan, const store::ScaffoldError& load_error) {
    store::ScaffoldArtifactStore st(hy::control::reader::halcyra_home());
    std::vector<store::KitMedicError> findings;
    if (auto report = st.doctor_with_repo(plan.org, plan.repo, plan.day, plan.plan_id, std::nullopt)) {
        findings = report->errors;
    }
    std::string items;
    for (const auto& f : findings) {
        items += "<li><div><span>" + escape_html(f.code) + (f.rule ? " \xC2\xB7 " + escape_html(*f.rule) : "") +
                 "</span><code>" + (f.path ? escape_html(*f.path) : "plan contract") + "</code></div><p>" +
                 escape_html(f.message) + "</p></li>";
    }
    if (findings.empty()) {
        items = "<li><div><span>runtime refusal</span><code>workspace</code></div><p>" +
                escape_html(load_error.display()) + "</p></li>";
    }
    std::string k = std::to_string(std::max<std::size_t>(findings.size(), 1));
    std::string body =
        "<div class=\"blocked-plan-shell\"><p class=\"blocked-plan-nav\"><a class=\"back-link\" href=\"/scaffold/library\">"
        "\xE2\x86\x90 All plans</a></p><header class=\"blocked-plan-head\"><p class=\"eyebrow\">" +
        escape_html(plan.org) + "/" + escape_html(plan.repo) + "</p><h1>" + escape_html(humanize_plan_id(plan.plan_id)) +
        "</h1><span class=\"blocked-pill\">" + k +
        " contract issues</span></header><div class=\"blocked-plan-grid\"><section class=\"blocked-explainer\">"
        "<p class=\"eyebrow\">Contract</p><h2>Cannot open this plan</h2><p>The manifest is indexed, but its artifact "
        "contract failed. Repair the findings below and the plan becomes reviewable.</p><dl><div><dt>day</dt><dd>" +
        escape_html(shown_day(plan.day)) + "</dd></div><div><dt>artifacts</dt><dd>" +
        std::to_string(plan.artifact_count) + "</dd></div><div><dt>root</dt><dd>" + escape_html(plan.plan_root) +
        "</dd></div></dl></section><section class=\"blocked-findings\"><div class=\"blocked-findings-head\">"
        "<p class=\"eyebrow\">Kit medic</p><strong>" +
        k + " findings</strong></div><ol>" + items + "</ol></section></div></div>";
    return chrome::render_document({"scaffold plan blocked - hy-server", k + " contract issues", studio_head(), body,
                                    "", chrome::ConsoleSection::Artifacts});
}

std::string panel(const ScaffoldWorkspace& ws, const ScaffoldArtifact& a, bool active) {
    std::string role(store::role_name(a.role));
    bool approved = a.checkpoint.approved;
    std::string context = hidden_context(ws, a);
    std::string out = "<article class=\"artifact-panel" + std::string(active ? " is-active" : "") + "\" id=\"" +
                      escape_attr(a.id) + "\" data-role=\"" + role + "\" data-render-mode=\"rich\"" +
                      (active ? "" : " hidden") + " aria-hidden=\"" + (active ? "false" : "true") + "\">";
    out += "<header class=\"artifact-head\"><div><p class=\"eyebrow\">" + role + "</p><h2>" + escape_html(a.title) +
           "</h2><p class=\"path\">" + escape_html(a.relative_path) +
           "</p></div><div class=\"artifact-head-actions\"><button type=\"button\" class=\"render-mode-btn\" "
           "data-next=\"edit\" title=\"Edit markdown source\" aria-label=\"Edit markdown source\">Edit</button>"
           "<span class=\"checkpoint-state\">" +
           (approved ? "checkpointed" : "needs checkpoint") + "</span></div></header>";
    out += "<form method=\"post\" action=\"/api/scaffold/artifact\" class=\"editor-form\">" + context +
           "<div class=\"editor-body\"><textarea name=\"content\" class=\"raw-pane\" spellcheck=\"false\" hidden>" +
           escape_html(a.content) +
           "</textarea><div class=\"rich-pane md-body\" aria-live=\"polite\"></div></div>"
           "<button type=\"submit\" class=\"save-artifact-btn\" hidden>Save artifact</button></form>";
    out += "<form method=\"post\" action=\"/api/scaffold/checkpoint\" class=\"checkpoint-form\">" + context +
           "<label><input type=\"checkbox\" name=\"approved\" value=\"1\"" + (approved ? " checked" : "") +
           "> Approved checkpoint</label><input type=\"text\" name=\"note\" value=\"" + escape_attr(a.checkpoint.note) +
           "\" placeholder=\"checkpoint note\"><button type=\"submit\">Update checkpoint</button></form>";
    if (a.role == store::ScaffoldArtifactRole::Dispatch) {
        out += "<form method=\"post\" action=\"/api/scaffold/dispatch\" class=\"dispatch-form\">" + context +
               "<p class=\"inspector-hint\">Runs the real <code>halcyra dispatch</code> door after doctor. Closing "
               "this studio does not stop workers.</p><button type=\"submit\">Dispatch</button>"
               "<p class=\"dispatch-status inspector-meta\" aria-live=\"polite\"></p></form>";
    }
    return out + "</article>";
}

std::string review_page(const ScaffoldWorkspace& ws) {
    std::size_t n = ws.artifacts.size(), c = 0;
    for (const auto& a : ws.artifacts) c += a.checkpoint.approved ? 1 : 0;
    std::string counted = std::to_string(c) + " / " + std::to_string(n) + " checkpointed";
    std::string first = ws.artifacts.empty() ? "" : ws.artifacts.front().id;
    std::string tabs, panels;
    for (const auto& a : ws.artifacts) {
        bool active = a.id == first;
        tabs += "<a class=\"tab tab-" + std::string(a.checkpoint.approved ? "done" : "open") +
                (active ? " is-active" : "") + "\" href=\"#" + escape_attr(a.id) + "\" role=\"tab\" aria-selected=\"" +
                (active ? "true" : "false") + "\"><span>" + escape_html(a.title) + "</span><small>" +
                std::string(store::role_name(a.role)) + "</small></a>";
        panels += panel(ws, a, active);
    }
    std::string q = "org=" + url_component(ws.org) + "&amp;repo=" + url_component(ws.repo) + "&amp;day=" +
                    url_component(ws.day) + "&amp;plan_id=" + url_component(ws.plan_id);
    std::string body =
        "<div class=\"review-shell\" data-first-artifact=\"" + escape_attr(first) +
        "\"><nav class=\"review-sidebar\" aria-label=\"Scaffold artifacts\"><div class=\"review-sidebar-head\">"
        "<div class=\"brand\">Artifact index</div><a class=\"review-library-link\" href=\"/scaffold/library\">All "
        "plans</a></div><div class=\"summary\"><strong>" +
        escape_html(ws.repo) + "</strong><span>" + counted + "</span><span>" + escape_html(ws.day) +
        "</span></div><div class=\"tabs\" role=\"tablist\">" + tabs +
        "</div></nav><div class=\"review-workspace\"><header class=\"review-topbar\" aria-label=\"Active artifact "
        "strip\"><div class=\"review-topbar-id\"><span class=\"mono-cap\" id=\"active-role\">\xE2\x80\x94</span>"
        "<strong id=\"active-title\">Select an artifact</strong><span class=\"path\" id=\"active-path\"></span></div>"
        "<div class=\"review-topbar-actions\" id=\"active-actions\"></div></header><section class=\"review-main\" "
        "aria-label=\"Artifact canvas\"><div id=\"status-saved\" class=\"status\">Saved. Agent endpoint is current."
        "</div><div id=\"status-error\" class=\"status status-error\">Save failed. Check server logs.</div>" +
        panels +
        "</section><footer class=\"review-statusbar\" aria-label=\"Plan statistics\"><span><b id=\"stat-mode\">rich"
        "</b> view</span><span id=\"stat-chars\">0 chars</span><span>" +
        counted + "</span><span class=\"stat-plan\">" + escape_html(ws.repo) + " \xC2\xB7 " + escape_html(ws.day) +
        "</span></footer></div><aside class=\"review-inspector\" aria-label=\"Tools and status\"><div "
        "class=\"inspector-head mono-cap\">Inspector</div><div class=\"inspector-block\"><h3>Status</h3><p "
        "id=\"inspector-checkpoint\" class=\"inspector-pill\">\xE2\x80\x94</p><p id=\"inspector-role\" "
        "class=\"inspector-meta\">role \xE2\x80\x94</p><p id=\"inspector-id\" class=\"inspector-meta\">id "
        "\xE2\x80\x94</p></div><div class=\"inspector-block\" id=\"inspector-checkpoint-slot\"><h3>Checkpoint</h3>"
        "<p class=\"inspector-hint\">Switch artifact to load checkpoint controls.</p></div><div "
        "class=\"inspector-block\" id=\"inspector-dispatch-slot\"><h3>Dispatch</h3><p class=\"inspector-hint\">Switch "
        "to a dispatch artifact to run the real <code>halcyra dispatch</code> door.</p></div><div "
        "class=\"inspector-block\"><h3>Endpoints</h3><a class=\"api-link\" target=\"_blank\" rel=\"noopener "
        "noreferrer\" href=\"/api/scaffold/artifacts?" +
        q + "\">artifact endpoint \xE2\x86\x97</a><a class=\"api-link\" target=\"_blank\" rel=\"noopener noreferrer\" "
            "href=\"/api/scaffold/changes?" +
        q + "\">change endpoint \xE2\x86\x97</a></div></aside></div>";
    return chrome::render_document({"scaffold review - hy-server", counted, studio_head(), body, editor_scripts(),
                                    chrome::ConsoleSection::Artifacts});
}

}  // namespace

http::Response api::editor(http::Request& req) {
    auto q = extract_query(req);
    if (auto* refused = std::get_if<http::Response>(&q)) return std::move(*refused);
    ScaffoldQuery query = std::get<ScaffoldQuery>(q);
    fs::path home = hy::control::reader::halcyra_home();
    store::ScaffoldArtifactStore st(home);
    if (!query.org && !query.repo && !query.day && !query.plan_id) {
        for (const auto& p : st.catalog()) {
            if (st.is_plan_reviewable(p.org, p.repo, p.day, p.plan_id)) {
                query.org = p.org;
                query.repo = p.repo;
                query.day = p.day;
                query.plan_id = p.plan_id;
                break;
            }
        }
    }
    auto ws = load_workspace(query);
    if (ws) return page(200, review_page(*ws));
    const auto& err = ws.error();
    if (err.kind == store::ScaffoldErrorKind::PlanSelectionRequired) {
        auto detailed = st.catalog_detailed();
        std::vector<store::ScaffoldPlanSummary> chosen;
        for (const auto& p : detailed.plans) {
            bool listed = std::find(err.plan_ids.begin(), err.plan_ids.end(), p.plan_id) != err.plan_ids.end();
            if (!listed || (query.org && p.org != *query.org) || (query.repo && p.repo != *query.repo) ||
                (query.day && p.day != *query.day)) {
                continue;
            }
            chosen.push_back(p);
        }
        std::vector<store::ScaffoldCatalogSkip> skipped;
        if (!query.plan_id) skipped = detailed.skipped;
        return page(200, render_plan_picker(plan_card_views(home, chosen), skipped));
    }
    if (query.org && query.repo && query.day && query.plan_id) {
        for (const auto& p : st.catalog()) {
            if (p.org == *query.org && p.repo == *query.repo && p.day == *query.day && p.plan_id == *query.plan_id) {
                return page(200, blocked_page(p, err));
            }
        }
    }
    return page(404, render_empty("Scaffold artifacts unavailable: " + err.display()));
}

}  // namespace hy::web::scaffold
