#include "app/console.hpp"

#include <nlohmann/json.hpp>

#include "app/assets.hpp"
#include "app/pages.hpp"
#include "app/reports.hpp"
#include "html/writer.hpp"

namespace hy::web::app {

std::string_view RenderContext::param(std::string_view name) const {
    auto it = params.find(name);
    return it == params.end() || it->second.empty() ? std::string_view() : std::string_view(it->second.front());
}

std::string_view RenderContext::query_value(std::string_view name) const {
    auto it = query.find(name);
    return it == query.end() || it->second.empty() ? std::string_view() : std::string_view(it->second.front());
}

void RenderContext::title(std::string_view text) { head += "<title>" + html::escape_text(text) + "</title>"; }

void RenderContext::meta(std::string_view name, std::string_view content) {
    html::Writer w;
    w.empty("meta", {{"name", name}, {"content", content}});
    head += w.take();
}

void RenderContext::raw_head(std::string_view markup) { head += markup; }

const std::vector<ConsoleRoute>& console_routes() {
    static const std::vector<ConsoleRoute> routes{
        {"/", ConsolePage},
        {"/workspaces", WorkspacesPage},
        {"/sessions", SessionsPage},
        {"/agents", AgentManagerPage},
        {"/runs", RunsPage},
        {"/usage", UsagePage},
        {"/transcripts", TranscriptsPage},
        {"/lifecycle", LifecyclePage},
        {"/activity", ActivityPage},
        {"/structure", StructurePage},
        {"/code", StructurePage},
        {"/orvane", OrvanePage},
        {"/history", HistoryPage},
        {"/loom", LoomPage},
        {"/guide", GuidePage},
        {"/help", HelpPage},
        {"/about", AboutPage},
        {"/projects", ProjectsPage},
        {"/projects/:org/:repo", ProjectPlansPage},
        {"/skills", SkillsPage},
        {"/skills/:name", SkillEditorPage},
        {"/settings", SettingsPage},
        {"/diagnostics", DiagnosticsPage},
        {"/run/:run_id", RunDetailPage},
    };
    return routes;
}

std::vector<std::string> console_router_paths() {
    std::vector<std::string> out;
    for (const auto& r : console_routes()) {
        std::string p;
        std::string_view pat = r.pattern;
        for (std::size_t i = 0; i < pat.size(); ++i) {
            if (pat[i] == ':' && i > 0 && pat[i - 1] == '/') {
                auto end = pat.find('/', i);
                p += "{" + std::string(pat.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1)) + "}";
                i = end == std::string_view::npos ? pat.size() : end - 1;
            } else {
                p.push_back(pat[i]);
            }
        }
        out.push_back(p);
    }
    return out;
}

std::optional<ConsoleMatch> match_console_path(std::string_view path) {
    for (const auto& r : console_routes()) {
        std::string_view rest = path;
        ParamMap params;
        bool ok = true;
        std::string_view pat = r.pattern;
        if (pat == "/") pat = "";
        while (ok && !pat.empty()) {
            pat.remove_prefix(1);  // the "/" before each segment
            auto end = pat.find('/');
            std::string_view seg = pat.substr(0, end);
            pat = end == std::string_view::npos ? std::string_view() : pat.substr(end);
            if (!seg.empty() && seg[0] == ':') {
                if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
                auto stop = rest.find('/');
                std::string_view value = rest.substr(0, stop);
                rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop);
                auto decoded = value.empty() ? std::nullopt : http::percent_decode(value);
                if (!decoded || !http::valid_utf8(*decoded)) {
                    ok = false;
                    break;
                }
                params[std::string(seg.substr(1))].push_back(*decoded);
            } else {
                if (rest.empty() || rest[0] != '/') {
                    ok = false;
                    break;
                }
                rest.remove_prefix(1);
                auto stop = rest.find('/');
                if (rest.substr(0, stop) != seg) {
                    ok = false;
                    break;
                }
                rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop);
            }
        }
        if (ok && (rest.empty() || rest == "/")) return ConsoleMatch{r.page, std::move(params)};
    }
    return std::nullopt;
}

std::string report_names_island(const std::vector<std::string>& names) {
    std::string json;
    try {
        json = nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        json = "[]";
    }
    std::string out;
    for (char c : json) {
        if (c == '<') out += "\\u003c";
        else out.push_back(c);
    }
    return out;
}

std::string shell(const http::Request& req, const hub::ServerOptions&) {
    RenderContext ctx;
    ctx.path = req.path.empty() ? "/" : req.path;
    for (auto& [k, v] : http::parse_query(req.query)) ctx.query[k].push_back(v);
    std::string body;
    if (auto m = match_console_path(ctx.path)) {
        ctx.params = std::move(m->params);
        body = m->page(ctx);
    } else {
        body = NotFoundPage(ctx);
    }
    std::string island = report_names_island(list_cartolin_report_documents(configured_cartolin_reports_dir()));
    std::string d;
    d.reserve(body.size() + assets_size() + 1024);
    d += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    d += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
    d += ctx.head;
    d += "<script>" + std::string(THEME_BOOT_JS) + "</script>";
    d += "<script>" + std::string(FOCUS_BOOT_JS) + "</script>";
    d += "<style>" + std::string(TOKENS_CSS) + "</style>";
    d += "<style>" + std::string(FONTS_CSS) + "</style>";
    d += "<style>" + std::string(CONSOLE_CSS) + "</style>";
    d += "</head><body>";
    d += "<script id=\"hy-code-reports\" type=\"application/json\">" + island + "</script>";
    d += body;
    d += "<script>" + std::string(THEME_TOGGLE_JS) + "</script>";
    d += "<script>" + std::string(CONSOLE_JS) + "</script>";
    d += "</body></html>";
    return d;
}

}  // namespace hy::web::app
