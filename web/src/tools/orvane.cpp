#include "tools/orvane.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <platform/child_process.hpp>

#include "skills/library.hpp"

#include "http/message.hpp"
#include "http/text.hpp"
#include "skills_access/guard.hpp"

namespace hy::web::tools::api {

using Json = nlohmann::json;

namespace {

constexpr std::size_t REFERENCE_MAX = 262'144;

std::size_t utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::optional<std::string> param(const http::Request& req, std::string_view name) {
    for (auto& [k, v] : http::parse_query(req.query))
        if (k == name) return v;
    return std::nullopt;
}

bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
    }
    return false;
}

std::string reference_link(std::string_view path) {
    std::string out = "/api/orvane/reference?path=";
    static const char* HEX = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

}  // namespace

http::Response json_error(int status, const std::string& text) {
    const char* kind = status == 502 || status == 503 || status == 504 ? "unavailable"
                       : status == 403                                 ? "forbidden"
                       : status == 400                                 ? "validation"
                                                                       : "error";
    auto r = http::Response::json(status, Json{{"error", text}, {"kind", kind}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.set("Cache-Control", "no-store");
    return r;
}

std::string last_error_line(const std::string& bytes, const char* fallback) {
    std::string err = http::lossy_utf8(bytes), last;
    std::size_t start = 0;
    while (start <= err.size()) {
        auto nl = err.find('\n', start);
        std::string line(text::trim(err.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (!line.empty()) last = line;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return truncate_chars(last.empty() ? fallback : last, 240);
}

std::optional<std::string> valid_project(std::string_view text) {
    std::string_view t = text::trim(text);
    auto slash = t.find('/');
    if (slash == std::string_view::npos || t.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    auto part_ok = [](std::string_view p) {
        if (p.empty() || p.size() > 64 || p.front() == '.') return false;
        return std::all_of(p.begin(), p.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; });
    };
    if (!part_ok(t.substr(0, slash)) || !part_ok(t.substr(slash + 1))) return std::nullopt;
    return std::string(t);
}

std::optional<fs::path> orvane_home(const platform::EnvLookup& env) {
    if (auto v = env("ORVANE_HOME"); v && !v->empty() && v->front() == '/') return fs::path(*v);
    if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h) / ".orvane";
    return std::nullopt;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == n) break;
        ++count;
    }
    if (i >= text.size()) return std::string(text);
    return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
}

std::optional<fs::path> authorize_reference_path(std::string_view path, const fs::path& extracts) {
    if (path.empty() || path.size() > 4096 || path.find('\0') != std::string_view::npos || path.front() != '/') return std::nullopt;
    fs::path p = fs::path(std::string(path)).lexically_normal();
    std::string name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();
    if (name.empty() || name == ".." || name == ".") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (ext != "md" && ext != "txt" && ext != "json" && ext != "jsonl") return std::nullopt;
    struct stat st {};
    if (::lstat(std::string(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code ec;
    auto root = fs::canonical(extracts, ec);
    if (ec) return std::nullopt;
    auto real = fs::canonical(std::string(path), ec);
    if (ec || !skills::path_inside(real, root)) return std::nullopt;
    return real;
}

Json project_search_items(const Json& answer, const fs::path& extracts) {
    Json items = Json::array();
    if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array()) return items;
    for (const auto& e : answer["items"]) {
        auto text = [&](const char* k) -> std::string {
            if (!e.is_object()) return {};
            auto it = e.find(k);
            return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        std::string session = text("session_id");
        if (session.empty() && !(e.is_object() && e.contains("session_id") && e["session_id"].is_string())) session = text("session");
        Json matches = Json::array();
        if (e.is_object() && e.contains("matches") && e["matches"].is_array())
            for (const auto& m : e["matches"]) {
                if (matches.size() == 3) break;
                if (m.is_string()) matches.push_back(truncate_chars(text::trim(m.get<std::string>()), 360));
            }
        Json reference = nullptr;
        if (e.is_object() && e.contains("path") && e["path"].is_string()) {
            std::string p = e["path"].get<std::string>();
            if (authorize_reference_path(p, extracts)) reference = reference_link(p);
        }
        items.push_back(Json{{"agent", text("agent")}, {"date", text("date")}, {"kind", text("kind")}, {"matches", matches},
                             {"project", text("project")}, {"reference", reference}, {"session_id", session}});
    }
    return items;
}

std::chrono::milliseconds timeout_from(const platform::EnvLookup& env, std::string_view name, std::chrono::milliseconds fallback) {
    auto v = env(name);
    if (!v) return fallback;
    std::string t(text::trim(*v));
    char* end = nullptr;
    double secs = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(secs) || secs <= 0) return fallback;
    // 2^64 s and more cannot be held as a duration; a day is as long as
    // anyone waits for a search.
    if (secs > 86'400) secs = 86'400;
    return std::chrono::milliseconds(static_cast<std::int64_t>(secs * 1000));
}

http::Response orvane_search(const http::Request& req, const boost::asio::ip::address& site, const platform::EnvLookup& env) {
    if (auto refused = skills_access::local_peer_access(skills_access::peer_address(req), site)) return json_error(403, *refused);
    std::string q(text::trim(param(req, "q").value_or("")));
    if (q.empty() || utf8_chars(q) > 512 || q.front() == '-' || has_control(q))
        return json_error(400, "a non-empty query of at most 512 characters, not starting with '-', is required");
    std::optional<std::string> project;
    if (auto p = param(req, "project"); p && !text::trim(*p).empty()) {
        project = valid_project(*p);
        if (!project) return json_error(400, "project must be an exact owner/repo slug");
    }
    auto home = orvane_home(env);
    if (!home) return json_error(503, "ORVANE home cannot be resolved");
    platform::ChildSpec invocation;
    auto bin = env("HY_ORVANE_BIN");
    invocation.program = bin && http::valid_utf8(*bin) && !text::trim(*bin).empty() ? *bin : "orvane";
    invocation.args = {"search", "--json", "--no-semantic", "--limit", "12"};
    if (project) invocation.args.insert(invocation.args.end(), {"-p", *project});
    invocation.args.push_back(q);
    invocation.timeout = timeout_from(env, "HY_ORVANE_TIMEOUT_SECONDS", std::chrono::seconds(10));
    invocation.label = "orvane search";
    invocation.kill_grace = std::chrono::milliseconds(0);
    auto ran = platform::run_bounded(invocation);
    if (!ran) return json_error(503, "the ORVANE executable is not available to hy-server");
    if (ran->timed_out) return json_error(504, "ORVANE search timed out");
    if (!ran->succeeded()) return json_error(502, last_error_line(ran->stderr_bytes, "ORVANE search failed"));
    auto answer = Json::parse(ran->stdout_bytes, nullptr, false);
    if (answer.is_discarded() || ran->output_truncated) return json_error(502, "ORVANE returned a response that is not JSON");
    Json items = project_search_items(answer, *home / "extracts");
    Json reply = {{"count", items.size()}, {"items", items}, {"project", project ? Json(*project) : Json()},
                  {"query", q}, {"schema", "halcyra.orvane-search.v1"}, {"scope", project ? "project" : "global"}};
    auto r = http::Response::json(200, reply.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.set("Cache-Control", "no-store");
    return r;
}

http::Response orvane_reference(const http::Request& req, const boost::asio::ip::address& site, const platform::EnvLookup& env) {
    if (auto refused = skills_access::local_peer_access(skills_access::peer_address(req), site)) return json_error(403, *refused);
    auto path = param(req, "path");
    if (!path) return json_error(400, "path is required");
    auto home = orvane_home(env);
    if (!home) return json_error(503, "ORVANE home cannot be resolved");
    auto real = authorize_reference_path(*path, *home / "extracts");
    if (!real) return json_error(404, "no ORVANE reference document at that path");
    int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    std::string body;
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        auto got = text::read_capped(fd, REFERENCE_MAX, body);
        if (got == text::ReadCapped::Failed) ok = false;
        if (got == text::ReadCapped::TooLarge) {
            // Only the first 256 KiB are sent.
            body.clear();
            ::lseek(fd, 0, SEEK_SET);
            char buf[65536];
            while (ok && body.size() < REFERENCE_MAX) {
                ssize_t n = ::read(fd, buf, std::min(sizeof buf, REFERENCE_MAX - body.size()));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ok = false;
                if (n <= 0) break;
                body.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    if (fd >= 0) ::close(fd);
    if (!ok) return json_error(404, "the reference document could not be read");
    auto r = http::Response::text(200, std::move(body));
    r.set("Cache-Control", "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Content-Security-Policy", "default-src 'none'; sandbox");
    if (static_cast<std::uint64_t>(st.st_size) > REFERENCE_MAX) r.set("x-halcyra-truncated", "true");
    return r;
}

void orvane_routes(http::Router& router, const boost::asio::ip::address& site) {
    router.get("/api/orvane/search", [site](http::Request& req) { return orvane_search(req, site); });
    router.get("/api/orvane/reference", [site](http::Request& req) { return orvane_reference(req, site); });
}

}  // namespace hy::web::tools::api
