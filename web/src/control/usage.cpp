#include "control/usage.hpp"

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>
#include <meterra/report/report.hpp>
#include <text/rfc3339.hpp>

namespace hy::web::control {

using OJ = nlohmann::ordered_json;
namespace model = hy::control::model;

namespace {

std::atomic<std::size_t> permits_taken{0};

http::Response no_store(int status, const std::string& body) {
    auto r = http::Response::json(status, body);
    r.set("Cache-Control", "no-store");
    return r;
}

http::Response usage_error(int status, std::string_view sentence) {
    return no_store(status, nlohmann::json{{"error", sentence}, {"schema", "halcyra.error.v1"}}.dump());
}

std::string_view trim_unicode(std::string_view s) {
    auto space_at = [](std::string_view t, std::size_t i, bool back) -> std::size_t {
        // ASCII white space and the common Unicode spaces (NBSP, U+2000..U+200A,
        // U+2028/9, U+205F, U+3000, U+1680, U+0085).
        static const char* multi[] = {"\xC2\xA0", "\xC2\x85", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
        unsigned char c = static_cast<unsigned char>(back ? t[t.size() - 1] : t[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
        for (const char* m : multi) {
            std::string_view mv(m);
            if (back ? (t.size() >= mv.size() && t.substr(t.size() - mv.size()) == mv) : t.substr(i, mv.size()) == mv)
                return mv.size();
        }
        return 0;
    };
    while (!s.empty()) {
        std::size_t n = space_at(s, 0, false);
        if (!n) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t n = space_at(s, 0, true);
        if (!n) break;
        s.remove_suffix(n);
    }
    return s;
}

bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xC2 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9f) return true;
        }
    }
    return false;
}

struct UsageFilter {
    std::optional<std::chrono::seconds> span;
    std::string window;
    std::optional<std::string> provider, agent, model;
};

// The report of the recorded runs in the window, from the usage report
// library; figures that were never measured stay unknown markers.
std::string usage_report(const hy::control::reader::ControlPlane& plane, const UsageFilter& f) {
    ::usage::UsageFilter filter;
    filter.window = f.span;
    filter.since = f.window;
    filter.provider = f.provider;
    filter.agent = f.agent;
    filter.model = f.model;
    auto report = ::usage::usage_report(plane.control_plane(), hy::control::text::now_utc(), filter);
    return ::usage::to_json(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

CleanFilter clean_filter(const std::optional<std::string>& raw) {
    if (!raw) return {};
    std::string_view t = trim_unicode(*raw);
    if (t.empty()) return {};
    if (t.size() > 128 || has_control(t)) return {std::nullopt, true};
    return {std::string(t), false};
}

http::Response usage(const hy::control::reader::ControlPlane& plane, const http::Request& req) {
    std::map<std::string, std::string> q;
    for (auto& [k, v] : http::parse_query(req.query)) {
        if (k != "window" && k != "provider" && k != "agent" && k != "model") continue;
        if (!q.emplace(k, v).second)
            return http::Response::text(400, "Failed to deserialize query string: duplicate field `" + k + "`\n");
    }
    auto get = [&](const char* k) -> std::optional<std::string> {
        auto it = q.find(k);
        return it == q.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    UsageFilter f;
    f.window = get("window").value_or("24h");
    if (f.window == "24h") f.span = std::chrono::seconds(86400);
    else if (f.window == "7d") f.span = std::chrono::seconds(604800);
    else if (f.window == "30d") f.span = std::chrono::seconds(2592000);
    else if (f.window != "all") return usage_error(400, "window must be one of 24h, 7d, 30d, all");
    auto provider = clean_filter(get("provider"));
    auto agent = clean_filter(get("agent"));
    auto model = clean_filter(get("model"));
    if (provider.refused || agent.refused || model.refused)
        return usage_error(400, "provider, agent and model filters must be at most 128 printable characters");
    f.provider = provider.value;
    f.agent = agent.value;
    f.model = model.value;

    if (permits_taken.fetch_add(1) >= USAGE_PERMITS) {
        permits_taken.fetch_sub(1);
        return usage_error(503, "Usage projection capacity is busy; retry shortly.");
    }
    // The computation owns its permit and gives it back when it ends, even
    // after its client was answered for being too slow.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto result = promise->get_future();
    try {
        std::thread([promise, plane, f] {
            try {
                promise->set_value(usage_report(plane, f));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
            permits_taken.fetch_sub(1);
        }).detach();
    } catch (...) {
        permits_taken.fetch_sub(1);
        return usage_error(503, "Usage files could not be read promptly. Existing measurements remain available; retry shortly.");
    }
    if (result.wait_for(USAGE_DEADLINE) != std::future_status::ready)
        return usage_error(503, "Usage files could not be read promptly. Existing measurements remain available; retry shortly.");
    try {
        return no_store(200, result.get());
    } catch (...) {
        return usage_error(503, "Usage files could not be read promptly. Existing measurements remain available; retry shortly.");
    }
}

}  // namespace hy::web::control
