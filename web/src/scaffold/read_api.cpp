#include "scaffold/read_api.hpp"

#include <nlohmann/json.hpp>
#include <platform/environment.hpp>
#include <reader/control_plane.hpp>
#include <reader/files.hpp>
#include <scaffold/changes.hpp>
#include <scaffold/store.hpp>
#include <scaffold/text.hpp>
#include <utf8proc.h>

#include "control/json_answer.hpp"
#include "scaffold/context.hpp"

namespace hy::web::scaffold::api {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

http::Response ordered_answer(const ordered_json& j) {
    return http::Response::json(200, j.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// A generic value: keys in byte order.
json sorted(const ordered_json& j) { return json::parse(j.dump(-1, ' ', false, ordered_json::error_handler_t::replace)); }

bool ends_host_path(utf8proc_int32_t cp) {
    switch (cp) {
        case '"': case '\'': case ')': case ',': case ';': case ']': case '`': case '}':
        case '\t': case '\n': case 0x0B: case '\f': case '\r': case 0x85:
            return true;
        default: break;
    }
    auto cat = utf8proc_category(cp);
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string host_path_at(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;  // the slash itself always belongs to it
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                    static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (len <= 0) {
            ++i;
            continue;
        }
        if (ends_host_path(cp)) break;
        i += static_cast<std::size_t>(len);
    }
    return std::string(text.substr(at, i - at));
}

}  // namespace

std::optional<std::string> find_host_path(std::string_view text, std::string_view user_home) {
    std::vector<std::string> needles{"/Users/", "/Volumes/", "/home/", "/root/"};
    // The user's own home, wherever it lies, unless it is the root itself.
    std::string own(user_home);
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    if (own.size() > 1) needles.push_back(own + "/");
    for (const auto& n : needles) {
        auto at = text.find(n);
        if (at != std::string_view::npos) return host_path_at(text, at);
    }
    return std::nullopt;
}

http::Response plans(http::Request& req) {
    auto q = extract_query(req);
    if (auto* refused = std::get_if<http::Response>(&q)) return std::move(*refused);
    const auto& query = std::get<ScaffoldQuery>(q);
    store::ScaffoldArtifactStore st(hy::control::reader::halcyra_home());
    if (query.org && query.repo && query.day) {
        auto listed = st.plans(*query.org, *query.repo, *query.day);
        if (!listed) return scaffold_error_response(listed.error());
        json out;
        out["plans"] = json::array();
        for (const auto& p : *listed) out["plans"].push_back(sorted(store::to_json(p)));
        return control::json_answer(200, out);
    }
    auto catalog = st.catalog_detailed();
    json out;  // "plans" sorts before "skipped"
    out["plans"] = json::array();
    for (const auto& p : catalog.plans) out["plans"].push_back(sorted(store::to_json(p)));
    out["skipped"] = json::array();
    for (const auto& s : catalog.skipped) out["skipped"].push_back(sorted(store::to_json(s)));
    return control::json_answer(200, out);
}

http::Response artifacts(http::Request& req) {
    auto q = extract_query(req);
    if (auto* refused = std::get_if<http::Response>(&q)) return std::move(*refused);
    auto ws = load_workspace(std::get<ScaffoldQuery>(q));
    if (!ws) return scaffold_error_response(ws.error());
    return ordered_answer(store::to_json(*ws));
}

http::Response changes(http::Request& req) {
    auto q = extract_query(req);
    if (auto* refused = std::get_if<http::Response>(&q)) return std::move(*refused);
    auto ws = load_workspace(std::get<ScaffoldQuery>(q));
    if (!ws) return scaffold_error_response(ws.error());
    store::ScaffoldArtifactStore st(hy::control::reader::halcyra_home());
    auto root = st.plan_root(ws->org, ws->repo, ws->day, ws->plan_id);
    if (!root) return control::json_error(404, root.error().display());
    ordered_json out = ordered_json::array();
    for (const auto& c : store::read_changes(*root / store::CHANGES_FILE)) out.push_back(store::to_json(c));
    return ordered_answer(out);
}

http::Response export_plan(http::Request& req) {
    auto q = extract_query(req);
    if (auto* refused = std::get_if<http::Response>(&q)) return std::move(*refused);
    const auto& query = std::get<ScaffoldQuery>(q);
    if (!query.org || !query.repo || !query.day) {
        return control::json_error(400, "org, repo, day, and plan_id are required for portable export");
    }
    if (!query.plan_id) return control::json_error(400, "plan_id is required for portable export");
    fs::path home = hy::control::reader::halcyra_home();
    store::ScaffoldArtifactStore st(home);
    auto root = st.plan_root(*query.org, *query.repo, *query.day, *query.plan_id);
    if (!root) return scaffold_error_response(root.error());
    auto manifest = store::read_manifest(*root);
    if (!manifest) return scaffold_error_response(manifest.error());
    if (auto ok = store::validate_identity(*manifest, *query.org, *query.repo, *query.day, *query.plan_id); !ok) {
        return scaffold_error_response(ok.error());
    }
    auto ws = st.manifest_workspace(*query.org, *query.repo, *query.day, *query.plan_id);
    if (!ws) return scaffold_error_response(ws.error());

    std::string root_text = hy::control::reader::lossy_path_text(*root);
    std::string home_text = hy::control::reader::lossy_path_text(home);
    std::optional<std::string_view> repo_root;
    if (query.repo_root) repo_root = *query.repo_root;
    std::string user_home = hy::platform::process_env("HOME").value_or("");

    ordered_json artifacts = ordered_json::array();
    for (const auto& a : ws->artifacts) {
        std::string portable = store::portable_scaffold_content(a.content, root_text, repo_root, home_text);
        if (auto host = find_host_path(portable, user_home)) {
            return scaffold_error_response(store::ScaffoldError::unsafe_path(
                "portable export still contains host path " + json(*host).dump(-1, ' ', false, json::error_handler_t::replace) +
                " in artifact " + a.id + "; pass repo_root when exporting or replace the undeclared host path"));
        }
        ordered_json item;
        item["id"] = a.id;
        item["role"] = std::string(store::role_name(a.role));
        item["relative_path"] = a.relative_path;
        item["editable"] = a.editable;
        item["required"] = a.required;
        item["content"] = portable;
        item["content_hash"] = store::sha256_tagged(portable);
        artifacts.push_back(std::move(item));
    }
    ordered_json m;
    m["schema_version"] = manifest->schema_version;
    m["plan_id"] = manifest->plan_id;
    m["org"] = manifest->org;
    m["repo"] = manifest->repo;
    m["day"] = manifest->day;
    m["artifacts"] = ordered_json::array();
    for (const auto& d : manifest->artifacts) m["artifacts"].push_back(store::to_json(d));

    ordered_json bundle;
    bundle["schema_version"] = "halcyra.scaffold-export.v1";
    bundle["exported_at"] = store::now_ts();
    bundle["manifest"] = std::move(m);
    bundle["artifacts"] = std::move(artifacts);
    return ordered_answer(bundle);
}

}  // namespace hy::web::scaffold::api
