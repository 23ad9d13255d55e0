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
    auto dir = configured_cartolin_reports_dir();
    auto docs = list_cartolin_report_documents(dir);
    html::Writer w;
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Report documents"}})
        .open("div", {{"class", "control-panel-head"}})
        .leaf("h2", {}, "Report documents")
        .leaf("span", {}, std::to_string(docs.size()))
        .close("div");
    w.leaf("p", {{"class", "control-plane-meta"}}, dir.string());
    if (docs.empty()) w.leaf("p", {{"class", "control-empty"}}, "No report documents in this folder yet.");
    w.open("ul", {{"class", "control-run-list"}});
    for (const auto& d : docs) w.open("li").leaf("code", {}, d).close("li");
    w.close("ul").close("section");
    return framed(ctx, "Code intelligence - hy-server", "Cartolin report documents of the configured reports directory.",
                  "code intelligence", ConsoleSection::Structure,
                  route_page("Code intelligence", "Code intelligence",
                             "Structural reports of the workspace's repositories.", w.str()));
}

std::string OrvanePage(RenderContext& ctx) {
    html::Writer w;
    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Intent search"}})
        .open("form", {{"method", "get"}, {"action", "/orvane"}})
        .empty("input", {{"type", "search"}, {"name", "q"}, {"value", ctx.query_value("q")}, {"maxlength", "512"},
                         {"aria-label", "Search intent"}})
        .leaf("button", {{"type", "submit"}, {"class", "server-console-link"}}, "Search")
        .close("form")
        .close("section");
    return framed(ctx, "ORVANE search - hy-server", "Search the local ORVANE intent corpus through the installed CLI.",
                  "intent search", ConsoleSection::Structure,
                  route_page("Intent", "ORVANE search", "Search the local intent corpus.", w.str()));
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
