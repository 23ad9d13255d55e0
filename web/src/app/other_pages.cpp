// Pages whose bodies belong to neighbouring tools (intent search, skills,
// code reports, settings, history, projects): their heads and frames, with
// bodies drawn from what this server can read itself.
#include "app/pages.hpp"
#include "app/reports.hpp"
#include "chrome/chrome.hpp"
#include "html/writer.hpp"

namespace hy::web::app {

using chrome::ConsoleSection;

namespace {

std::string framed(RenderContext& ctx, std::string_view title, std::string_view description, std::string_view status,
                   ConsoleSection section, const std::string& body) {
    ctx.title(title);
    if (!description.empty()) ctx.meta("description", description);
    return chrome::ServerFrame(status, [&] { return body; }, section);
}

}  // namespace

std::string StructurePage(RenderContext& ctx) {
    auto docs = list_cartolin_report_documents(configured_cartolin_reports_dir());
    html::Writer w;
    w.open("div", {{"class", "server-console-shell route-page-shell"}})
        .open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, "Cartolin")
        .leaf("h1", {{"class", "run-detail-title"}}, "Code intelligence")
        .leaf("p", {{"class", "route-page-description"}},
              "Report documents from the configured Cartolin reports directory. File names only \xE2\x80\x94 this room is not a plan shelf.")
        .close("div")
        .close("section");
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Code intelligence"}})
        .open("div", {{"class", "control-panel-head"}})
        .leaf("h2", {}, "Cartolin reports")
        .leaf("span", {}, std::to_string(docs.size()))
        .close("div");
    if (docs.empty()) {
        w.leaf("p", {{"class", "control-empty"}, {"data-code-empty"}}, "Code intelligence has no report documents in the configured directory.");
    } else {
        w.open("ul", {{"class", "control-warning-list"}, {"data-code-reports"}, {"aria-label", "Cartolin reports"}});
        for (const auto& d : docs) w.leaf("li", {{"data-code-report", d}}, d);
        w.close("ul");
    }
    w.close("section").close("div");
    std::string status = docs.empty() ? "no reports" : std::to_string(docs.size()) + " reports";
    return framed(ctx, "Code intelligence - hy-server", "Cartolin report documents. Not a plan shelf.", status,
                  ConsoleSection::Structure, w.str());
}

namespace {

const char* const ORVANE_SCRIPT = R"JS(<script>(function () {
  var form = document.getElementById("orvane-search-form"), query = document.getElementById("orvane-search-query");
  var project = document.getElementById("orvane-search-project"), status = document.getElementById("orvane-search-status");
  var results = document.getElementById("orvane-search-results");
  if (!form || !query || !status || !results) return;
  var initial = (new URLSearchParams(location.search).get("q") || "").trim();
  if (initial && !query.value) query.value = initial;
  var SLUG = /^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}\/[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$/;
  function fail(message) { status.textContent = "ORVANE unavailable: " + message; }
  function search() {
    var q = query.value.trim();
    if (!q) return;
    var scope = project ? project.value.trim() : "";
    if (scope && !SLUG.test(scope)) {
      status.textContent = "Project must be an owner/repo slug (for example brasswick/halcyra).";
      return;
    }
    status.textContent = "Searching ORVANE\u2026";
    results.textContent = "";
    var params = new URLSearchParams({ q: q });
    if (scope) params.set("project", scope);
    fetch("/api/orvane/search?" + params.toString(), { credentials: "same-origin" }).then(function (r) {
      return r.json().then(function (body) { return { r: r, body: body }; });
    }).then(function (x) {
      if (!x.r.ok) {
        var message = (x.body && x.body.error) || ("ORVANE search failed (HTTP " + x.r.status + ")");
        if ((x.body && x.body.kind === "validation") || x.r.status === 400) { status.textContent = message; return; }
        throw new Error(message);
      }
      var items = (x.body && x.body.items) || [];
      status.textContent = items.length ? items.length + " result(s)" : "No ORVANE results.";
      items.forEach(function (item) {
        var li = document.createElement("li");
        var label = [item.agent, item.date, item.session_id].filter(function (v) { return v; }).join(" \u00b7 ") || "session";
        var head;
        if (item.reference) {
          head = document.createElement("a");
          head.className = "control-run-open";
          head.href = item.reference;
          head.textContent = label + " \u2192";
        } else {
          head = document.createElement("strong");
          head.textContent = label;
        }
        li.appendChild(head);
        li.appendChild(document.createTextNode(" \u2014 " + (item.matches || []).join(" ")));
        results.appendChild(li);
      });
    }).catch(function (e) { fail(e && e.message ? e.message : String(e)); });
  }
  form.addEventListener("submit", function (e) { e.preventDefault(); search(); });
  if (query.value.trim()) search();
})();</script>)JS";

}  // namespace

std::string OrvanePage(RenderContext& ctx) {
    html::Writer w;
    w.open("div", {{"class", "server-console-shell route-page-shell"}})
        .open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, "Intent")
        .leaf("h1", {{"class", "run-detail-title"}}, "ORVANE search")
        .leaf("p", {{"class", "route-page-description"}},
              "Search runs the installed ORVANE CLI on this host. The corpus is private: results are served to local peers "
              "only, and every hit opens through a server-owned reference route.")
        .close("div")
        .close("section");
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "ORVANE search"}})
        .open("div", {{"class", "control-panel-head"}}).leaf("h2", {}, "ORVANE").leaf("span", {}, "intent").close("div")
        .open("form", {{"class", "server-console-links"}, {"id", "orvane-search-form"}})
        .empty("input", {{"id", "orvane-search-query"}, {"name", "q"}, {"type", "search"}, {"required"}, {"maxlength", "512"},
                         {"placeholder", "Search intent (query)"}})
        .empty("input", {{"id", "orvane-search-project"}, {"name", "project"}, {"type", "text"}, {"maxlength", "129"},
                         {"placeholder", "owner/repo (optional)"}})
        .leaf("button", {{"class", "server-console-link server-console-link-primary"}, {"type", "submit"}}, "Search ORVANE")
        .close("form")
        .leaf("p", {{"id", "orvane-search-status"}, {"class", "control-empty"}}, "Enter a query to search the local ORVANE corpus.")
        .leaf("ul", {{"id", "orvane-search-results"}, {"class", "control-warning-list"}}, "")
        .raw(ORVANE_SCRIPT)
        .close("section");
    w.open("p", {{"class", "server-console-links"}})
        .leaf("a", {{"class", "server-console-link"}, {"href", "/structure"}}, "Back to Structure")
        .leaf("a", {{"class", "server-console-link"}, {"href", "/agents"}}, "Agent Manager")
        .close("p")
        .close("div");
    return framed(ctx, "ORVANE search - hy-server", "Search the local ORVANE intent corpus through the installed CLI.",
                  "intent search", ConsoleSection::Structure, w.str());
}

std::string HistoryPage(RenderContext& ctx) {
    return framed(ctx, "History & context - hy-server",
                  "Sessions and intents this host remembers, from the local ORVANE corpus.", "0 remembered",
                  ConsoleSection::History,
                  route_page("History", "History & context",
                             "Sessions and intents this host remembers, from the local ORVANE corpus.",
                             "<p class=\"control-empty\">Nothing remembered yet.</p>"));
}

std::string ProjectsPage(RenderContext& ctx) {
    return framed(ctx, "Projects - hy-server", "Repositories, then the plans that belong to each one.", "projects",
                  ConsoleSection::Projects,
                  route_page("Projects", "Projects", "Repositories, then the plans that belong to each one.",
                             "<p class=\"control-empty\">No repositories with plans yet.</p>"));
}

std::string ProjectPlansPage(RenderContext& ctx) {
    std::string label = std::string(ctx.param("org")) + "/" + std::string(ctx.param("repo"));
    return framed(ctx, label + " - Projects - hy-server", "Plans for one repository, filtered from the artifact shelf.",
                  "projects", ConsoleSection::Projects,
                  route_page("Project", label, "Plans for one repository, filtered from the artifact shelf.",
                             "<p class=\"control-empty\">No plans for this repository yet.</p>"));
}

}  // namespace hy::web::app
