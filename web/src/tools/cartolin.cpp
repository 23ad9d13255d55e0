#include "tools/cartolin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <platform/child_process.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"
#include "http/text.hpp"
#include "skills_access/guard.hpp"
#include "tools/orvane.hpp"

namespace hy::web::tools::api {

using Json = nlohmann::json;

namespace {

constexpr std::size_t ASSET_MAX = 8 * 1024 * 1024;
// The web-font service the report's stylesheet and fonts come from.
constexpr std::string_view FONT_STYLES = "https://fonts.googleapis.com";
constexpr std::string_view FONT_FILES = "https://fonts.gstatic.com";

const char* const STORAGE_SHIM =
    "<script data-halcyra=\"storage-shim\">(function(){function mem(){var m=Object.create(null);return{"
    "getItem:function(k){k=String(k);return k in m?m[k]:null},setItem:function(k,v){m[String(k)]=String(v)},"
    "removeItem:function(k){delete m[String(k)]},clear:function(){m=Object.create(null)},"
    "key:function(n){var ks=Object.keys(m);return n>=0&&n<ks.length?ks[n]:null},"
    "get length(){return Object.keys(m).length}}}"
    "[\"localStorage\",\"sessionStorage\"].forEach(function(name){try{var s=window[name];s.getItem(\"halcyra-storage-probe\");return}"
    "catch(e){}try{Object.defineProperty(window,name,{configurable:true,writable:true,value:mem()})}catch(e){}});})();</script>";

http::Response plain(const std::string& text) {
    auto r = http::Response::text(404, text);
    r.set("Cache-Control", "no-store");
    return r;
}

void report_headers(http::Response& r, const char* type, const std::string& policy) {
    r.set("Content-Type", type);
    r.set("Cache-Control", "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Referrer-Policy", "no-referrer");
    bool clean = std::none_of(policy.begin(), policy.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127;
    });
    if (clean) r.set("Content-Security-Policy", policy);
}

std::optional<std::string> read_whole(const fs::path& p, std::size_t max) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string out;
    auto got = text::read_capped(fd, max, out);
    ::close(fd);
    if (got != text::ReadCapped::Ok) return std::nullopt;
    return out;
}

bool regular_no_follow(const fs::path& p, struct stat* out = nullptr) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (out) *out = st;
    return true;
}

const char* asset_type(std::string_view name) {
    auto dot = name.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    static const std::pair<std::string_view, const char*> TYPES[] = {
        {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"}, {"map", "application/json"},
        {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"}};
    for (auto& [e, t] : TYPES)
        if (e == ext) return t;
    return nullptr;
}

}  // namespace

std::optional<std::string> csp_host(const http::Request& req) {
    auto h = req.header("host");
    if (!h) return std::nullopt;
    for (unsigned char c : *h)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    std::string_view t = text::trim(*h);
    if (t.empty() || t.size() > 255) return std::nullopt;
    for (char c : t)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("-.:[]").find(c) == std::string_view::npos) return std::nullopt;
    return std::string(t);
}

std::string report_csp(const std::optional<std::string>& host) {
    std::string script = "script-src 'unsafe-inline' 'unsafe-eval'";
    if (host) script += " " + *host + "/structure/report/";
    return "default-src 'none'; " + script + "; style-src 'unsafe-inline' " + std::string(FONT_STYLES) + "; font-src data: " +
           std::string(FONT_FILES) +
           "; img-src data: blob:; connect-src 'none'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'; "
           "sandbox allow-scripts allow-popups allow-popups-to-escape-sandbox";
}

std::optional<std::size_t> opening_tag_end(std::string_view doc, std::string_view opener) {
    std::string lower = text::lower_ascii(doc);
    for (std::size_t at = lower.find(opener); at != std::string::npos; at = lower.find(opener, at + 1)) {
        std::size_t next = at + opener.size();
        if (next >= lower.size()) return std::nullopt;
        char c = lower[next];
        if (std::string_view("\t\n\f\r />").find(c) == std::string_view::npos) continue;
        auto close = lower.find('>', next);
        if (close == std::string::npos) return std::nullopt;
        return close + 1;
    }
    return std::nullopt;
}

std::string prepare_report(std::string doc) {
    static constexpr std::string_view META = "<meta http-equiv=\"Content-Security-Policy\"";
    for (auto at = doc.find(META); at != std::string::npos; at = doc.find(META, at)) {
        auto close = doc.find('>', at);
        doc.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
    }
    if (doc.find("data-halcyra=\"storage-shim\"") == std::string::npos) {
        auto at = opening_tag_end(doc, "<head");
        if (!at) at = opening_tag_end(doc, "<html");
        doc.insert(at.value_or(0), STORAGE_SHIM);
    }
    return doc;
}

std::optional<fs::path> locate_report(const fs::path& control_plane) {
    auto view = control::reader::ControlPlane::from_control_plane_home(control_plane).read_state_view();
    for (const auto* runs : {&view.active_runs, &view.recent_runs})
        for (const auto& run : *runs) {
            if (run.root.empty()) continue;
            fs::path report = fs::path(run.root) / ".cartolin" / "report.html";
            if (regular_no_follow(report)) return report;
        }
    return std::nullopt;
}

std::variant<fs::path, RootRefusal> authorize_generate_root(const std::optional<std::string>& requested, const fs::path& control_plane) {
    auto cp = control::reader::ControlPlane::from_control_plane_home(control_plane);
    std::vector<std::string> known;
    auto add = [&](std::string_view root) {
        std::string t(text::trim(root));
        if (!t.empty() && std::find(known.begin(), known.end(), t) == known.end()) known.push_back(t);
    };
    if (auto projection = cp.load_workspace_projection(); projection && projection->catalog) {
        const auto& catalog = *projection->catalog;
        if (catalog.selected_workspace_id)
            for (const auto& w : catalog.workspaces)
                if (w.workspace_id == *catalog.selected_workspace_id) add(w.canonical_root);
        for (const auto& w : catalog.workspaces) add(w.canonical_root);
    }
    auto view = cp.read_state_view();
    for (const auto* runs : {&view.active_runs, &view.stalled_runs, &view.recent_runs})
        for (const auto& run : *runs) add(run.root);
    if (known.empty()) return RootRefusal{404, "no control-plane workspace root is known"};
    std::string candidate = requested && !text::trim(*requested).empty() ? std::string(text::trim(*requested)) : known.front();
    if (candidate.front() != '/') return RootRefusal{400, "root must be an absolute path"};
    std::error_code ec;
    fs::path real = fs::canonical(candidate, ec);
    if (ec || !fs::is_directory(real, ec)) return RootRefusal{400, "root is not a directory"};
    for (const auto& k : known) {
        auto c = fs::canonical(k, ec);
        if (!ec && c == real) return real;
    }
    return RootRefusal{403, "root is not a control-plane workspace"};
}

http::Response cartolin_generate(const http::Request& req, const boost::asio::ip::address& site, const fs::path& home,
                                 const platform::EnvLookup& env) {
    if (auto refused = skills_access::local_peer_access(skills_access::peer_address(req), site)) return json_error(403, *refused);
    if (req.body.size() > 8192) return json_error(400, "body could not be read");
    std::optional<std::string> root;
    if (!req.body.empty()) {
        int roots_seen = 0;
        Json::parser_callback_t count = [&](int depth, Json::parse_event_t event, Json& parsed) {
            if (event == Json::parse_event_t::key && depth == 1 && parsed == "root") ++roots_seen;
            return true;
        };
        Json body = Json::parse(req.body, count, false);
        static const char* SHAPE = "body must be JSON with an optional root";
        const Json* value = nullptr;
        if (body.is_object()) {
            if (roots_seen > 1) return json_error(400, SHAPE);
            if (auto it = body.find("root"); it != body.end()) value = &*it;
        } else if (body.is_array() && body.size() == 1) {
            value = &body[0];
        } else {
            return json_error(400, SHAPE);
        }
        if (value && !value->is_null() && !value->is_string()) return json_error(400, SHAPE);
        if (value && value->is_string()) root = value->get<std::string>();
    }
    auto authorized = authorize_generate_root(root, home / "control_plane");
    if (auto* refusal = std::get_if<RootRefusal>(&authorized)) return json_error(refusal->status, refusal->text);
    const fs::path& dir = std::get<fs::path>(authorized);
    platform::ChildSpec invocation;
    auto bin = env("HY_CARTO_BIN");
    invocation.program = bin && http::valid_utf8(*bin) && !text::trim(*bin).empty() ? *bin : "carto";
    invocation.args = {"report", "--output", ".cartolin/report.html", "."};
    invocation.working_dir = dir;
    auto environment = platform::current_environment();
    environment["CARTO_OPEN_BROWSER"] = "0";
    invocation.environment = std::move(environment);
    invocation.timeout = timeout_from(env, "HY_CARTO_TIMEOUT_SECONDS", std::chrono::seconds(60));
    invocation.label = "carto report";
    invocation.kill_grace = std::chrono::milliseconds(0);
    auto ran = platform::run_bounded(invocation);
    if (!ran) return json_error(503, "the Cartolin executable is not available to hy-server");
    if (ran->timed_out) return json_error(504, "carto report timed out");
    if (!ran->succeeded()) return json_error(502, last_error_line(ran->stderr_bytes, "carto report failed"));
    fs::path report = dir / ".cartolin" / "report.html";
    if (!regular_no_follow(report)) return json_error(502, "carto report did not write a regular .cartolin/report.html");
    Json reply = {{"href", "/structure/report/"}, {"report", report.string()}, {"root", dir.string()},
                  {"schema", "halcyra.cartolin-report.v1"}};
    auto r = http::Response::json(200, reply.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.set("Cache-Control", "no-store");
    return r;
}

http::Response cartolin_report(const http::Request& req, const fs::path& home) {
    auto report = locate_report(home / "control_plane");
    if (!report)
        return plain("No Cartolin report is known for the canonical workspace roots. Run `carto report --output "
                     ".cartolin/report.html` in the workspace root.");
    // A report that large is not one the browser could show anyway.
    auto doc = read_whole(*report, 64 * 1024 * 1024);
    if (!doc || !http::valid_utf8(*doc)) return plain("The Cartolin report could not be read.");
    http::Response r;
    r.body = prepare_report(std::move(*doc));
    report_headers(r, "text/html; charset=utf-8", report_csp(csp_host(req)));
    return r;
}

http::Response cartolin_report_asset(const http::Request& req, const fs::path& home) {
    std::string name(req.param("asset"));
    bool shape = !name.empty() && name.size() <= 128 && std::isalnum(static_cast<unsigned char>(name[0])) &&
                 name.find("..") == std::string::npos &&
                 std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; });
    const char* type = shape ? asset_type(name) : nullptr;
    if (!type) return plain("no such report asset");
    auto report = locate_report(home / "control_plane");
    if (!report) return plain("no Cartolin report is available");
    fs::path asset = report->parent_path() / name;
    struct stat st {};
    if (!report->has_parent_path() || !regular_no_follow(asset, &st) || static_cast<std::uint64_t>(st.st_size) > ASSET_MAX)
        return plain("no such report asset");
    auto bytes = read_whole(asset, ASSET_MAX);
    if (!bytes) return plain("the report asset could not be read");
    http::Response r;
    r.body = std::move(*bytes);
    report_headers(r, type, report_csp(csp_host(req)));
    return r;
}

void cartolin_routes(http::Router& router, const boost::asio::ip::address& site, fs::path home) {
    router.post("/api/structure/report", [site, home](http::Request& req) { return cartolin_generate(req, site, home); });
    router.get("/structure/report", [](http::Request&) {
        http::Response r;
        r.status = 308;
        r.set("Location", "/structure/report/");
        r.set("Cache-Control", "no-store");
        return r;
    });
    router.get("/structure/report/", [home](http::Request& req) { return cartolin_report(req, home); });
    router.get("/structure/report/{asset}", [home](http::Request& req) { return cartolin_report_asset(req, home); });
}

}  // namespace hy::web::tools::api
