#include "http/router.hpp"

namespace hy::web::http {

std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (true) {
        auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

std::vector<Router::Segment> Router::split_pattern(std::string_view pattern) {
    std::vector<Segment> out;
    for (auto part : split_path(pattern)) {
        if (part.size() >= 2 && part.front() == '{' && part.back() == '}')
            out.push_back({std::string(part.substr(1, part.size() - 2)), true});
        else
            out.push_back({std::string(part), false});
    }
    return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
    routes_.push_back({std::move(method), std::string(pattern), split_pattern(pattern), std::move(handler)});
}

bool Router::match(const Route& r, const std::vector<std::string_view>& parts,
                   std::vector<std::pair<std::string, std::string_view>>& caps) {
    if (r.segments.size() != parts.size()) return false;
    caps.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& seg = r.segments[i];
        if (seg.capture) {
            if (parts[i].empty()) return false;
            caps.emplace_back(seg.text, parts[i]);
        } else if (seg.text != parts[i]) {
            return false;
        }
    }
    return true;
}

Response Router::handle(Request& req) const {
    if (guard_) {
        if (auto refused = guard_(req)) return std::move(*refused);
    }
    auto parts = split_path(req.path);
    std::vector<std::pair<std::string, std::string_view>> caps;
    std::vector<std::string> allowed;
    const Route* hit = nullptr;
    std::vector<std::pair<std::string, std::string_view>> hit_caps;
    for (const auto& r : routes_) {
        if (!match(r, parts, caps)) continue;
        bool answers = r.method == req.method || (r.method == "GET" && req.method == "HEAD");
        if (answers && !hit) {
            hit = &r;
            hit_caps = caps;
        }
        allowed.push_back(r.method);
        if (r.method == "GET") allowed.push_back("HEAD");
    }
    if (hit) {
        req.params.clear();
        for (auto& [name, raw] : hit_caps) {
            auto decoded = percent_decode(raw);
            if (!decoded || !valid_utf8(*decoded))
                return Response::text(400, "Invalid URL: cannot decode the path segment\n");
            req.params.emplace(name, std::move(*decoded));
        }
        return hit->handler(req);
    }
    if (!allowed.empty()) {
        std::string allow;
        for (const auto& m : allowed) {
            if (allow.find(m) != std::string::npos) continue;
            if (!allow.empty()) allow += ',';
            allow += m;
        }
        auto r = Response::text(405, "");
        r.headers.clear();
        r.set("Allow", allow);
        return r;
    }
    if (fallback_) return fallback_(req);
    return Response::text(404, "not found\n");
}

}  // namespace hy::web::http
