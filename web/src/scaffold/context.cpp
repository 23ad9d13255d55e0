#include "scaffold/context.hpp"

#include <cstdio>
#include <set>

#include <reader/control_plane.hpp>
#include <scaffold/store.hpp>

#include "chrome/chrome.hpp"
#include "control/json_answer.hpp"
#include "html/writer.hpp"

namespace hy::web::scaffold {

std::variant<ScaffoldQuery, http::Response> extract_query(const http::Request& req) {
    ScaffoldQuery q;
    std::set<std::string> seen;
    for (auto& [key, value] : http::parse_query(req.query)) {
        if (!seen.insert(key).second) {
            return http::Response::text(400, "Failed to deserialize query string: duplicate field `" + key + "`");
        }
        std::optional<std::string>* slot = key == "org"         ? &q.org
                                           : key == "repo"      ? &q.repo
                                           : key == "day"       ? &q.day
                                           : key == "plan_id"   ? &q.plan_id
                                           : key == "repo_root" ? &q.repo_root
                                                                : nullptr;
        if (slot) *slot = std::move(value);
    }
    return q;
}

store::ScaffoldResult<store::ScaffoldWorkspace> load_workspace(const ScaffoldQuery& query) {
    store::ScaffoldArtifactStore st(hy::control::reader::halcyra_home());
    if (!query.org && !query.repo && !query.day) return st.latest_workspace();
    auto catalog = st.catalog();
    const store::ScaffoldPlanSummary* sole = catalog.size() == 1 ? &catalog.front() : nullptr;
    std::string org = query.org ? *query.org : sole ? sole->org : "Brasswick";
    std::string repo = query.repo ? *query.repo : sole ? sole->repo : "halcyra";
    std::string day = query.day ? *query.day : sole ? sole->day : "2026_0606";
    std::optional<std::string_view> plan_id;
    if (query.plan_id) plan_id = *query.plan_id;
    return st.workspace(org, repo, day, plan_id);
}

int scaffold_error_status(const store::ScaffoldError& error) {
    using K = store::ScaffoldErrorKind;
    switch (error.kind) {
        case K::Io:
        case K::Json: return 500;
        case K::InvalidPlan:
        case K::Rejected:
        case K::UnsafePath: return 400;
        case K::PlanSelectionRequired: return 300;
        case K::ArtifactNotFound: return 404;
        case K::ArtifactConflict: return 409;
    }
    return 500;
}

http::Response scaffold_error_response(const store::ScaffoldError& error) {
    return control::json_error(scaffold_error_status(error), error.display());
}

std::string escape_html(std::string_view text) { return html::escape_text(text); }

std::string escape_attr(std::string_view text) {
    std::string out;
    for (char c : escape_html(text)) {
        if (c == '"') out += "&quot;";
        else out.push_back(c);
    }
    return out;
}

std::string url_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
            out.push_back(keep ? static_cast<char>(c) : '-');
            ++i;
            continue;
        }
        // One dash per character, whatever its length in bytes.
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t j = i + 1;
        while (j < text.size() && j < i + len && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        out.push_back('-');
        i = j;
    }
    return out;
}

std::string hidden_context(const store::ScaffoldWorkspace& workspace, const store::ScaffoldArtifact& artifact) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"org", &workspace.org},         {"repo", &workspace.repo},
        {"day", &workspace.day},         {"plan_id", &workspace.plan_id},
        {"artifact_id", &artifact.id},   {"expected_hash", &artifact.content_hash},
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '\n';
        out += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escape_attr(*value) + "\">";
    }
    return out;
}

std::string editor_href(std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id) {
    return "/scaffold?org=" + url_component(org) + "&repo=" + url_component(repo) + "&day=" + url_component(day) +
           "&plan_id=" + url_component(plan_id);
}

http::Response redirect_after_mutation(std::string_view org, std::string_view repo, std::string_view day,
                                       std::string_view plan_id, const store::ScaffoldStatus& outcome) {
    std::string fragment = "status-saved";
    if (!outcome) {
        std::string line = "scaffold mutation failed: " + outcome.error().display() + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        fragment = "status-error";
    }
    http::Response r;
    r.status = 303;
    r.set("Location", editor_href(org, repo, day, plan_id) + "#" + fragment);
    return r;
}

std::string render_empty(std::string_view message) {
    std::string body =
        "<div class=\"server-console-shell route-page-shell scaffold-empty\">"
        "<section class=\"run-detail-header route-page-header\"><div>"
        "<p class=\"section-eyebrow\">Plans / Scaffold</p>"
        "<h1 class=\"run-detail-title\">Scaffold review</h1>"
        "<p class=\"route-page-description\">" +
        escape_html(message) +
        "</p></div></section>"
        "<section class=\"control-panel control-panel-wide\" aria-label=\"Scaffold empty state\">"
        "<div class=\"control-panel-head\"><h2>No plan to open</h2><span>scaffold</span></div>"
        "<p class=\"control-empty\">Manifest-backed plans appear here as soon as a scaffold package lands under "
        "<code>artifacts/&lt;org&gt;/&lt;repo&gt;/&lt;day&gt;/plans/&lt;plan_id&gt;/manifest.json</code> in the "
        "runtime home.</p>"
        "<p class=\"server-console-links\">"
        "<a class=\"server-console-link server-console-link-primary\" href=\"/scaffold/library\">Open plan library</a>"
        "<a class=\"server-console-link\" href=\"/\">Back to overview</a></p>"
        "</section></div>";
    std::string head = "<style>" + std::string(SCAFFOLD_STUDIO_CSS) + "</style>";
    return chrome::render_document({"scaffold review - hy-server", "no plan selected", head, body, "",
                                    chrome::ConsoleSection::Artifacts});
}

}  // namespace hy::web::scaffold
