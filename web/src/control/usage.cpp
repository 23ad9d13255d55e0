#include "control/usage.hpp"

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>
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

OJ unknown(std::string_view reason) { return OJ{{"value", "unknown"}, {"reason", reason}}; }

constexpr std::string_view NO_MEASUREMENT = "no usage measurement is available for this run on this server";

struct Tally {
    std::uint64_t runs = 0, failed = 0;
};

OJ tally_json(const Tally& t, std::optional<std::string> name = std::nullopt) {
    OJ j;
    if (name) j["name"] = *name;
    j["runs"] = t.runs;
    j["runs_failed"] = t.failed;
    j["tokens_total_known"] = 0;
    j["runs_tokens_unknown"] = t.runs;
    j["cost_by_unit"] = OJ::object();
    j["runs_cost_unknown"] = t.runs;
    return j;
}

// The report: every run of the window with its usage as unknown, since no
// usage projection is linked into this server; unknown is never written
// as zero.
std::string usage_report(const hy::control::reader::ControlPlane& plane, const UsageFilter& f) {
    auto now = hy::control::text::now_utc();
    auto runs = plane.derived_runs(now);
    OJ report;
    report["schema"] = "halcyra.usage-report.v1";
    report["generated_at"] = hy::control::text::format_rfc3339_utc(now);
    OJ filter;
    filter["since"] = f.span ? hy::control::text::format_rfc3339_utc(now - *f.span) : std::string("all");
    if (f.provider) filter["provider"] = *f.provider;
    if (f.agent) filter["agent"] = *f.agent;
    if (f.model) filter["model"] = *f.model;
    report["filter"] = filter;
    OJ list = OJ::array();
    Tally total;
    std::map<std::string, Tally> by_provider, by_agent, by_model;
    for (const auto& r : runs) {
        std::string at = !r.completed_at.empty() ? r.completed_at : !r.updated_at.empty() ? r.updated_at : r.started_at;
        if (f.span) {
            auto t = hy::control::text::parse_rfc3339(at);
            if (!t || *t < now - *f.span) continue;
        }
        if (f.agent && r.agent != *f.agent) continue;
        if (f.provider && r.agent != *f.provider) continue;
        if (f.model) continue;  // no run carries a known model here
        bool failed = r.state == "failed" || (r.exit_code && *r.exit_code != 0);
        OJ tokens{{"schema", "halcyra.usage-tokens.v1"}, {"unit", "tokens"}, {"source", "none"}, {"events", 0},
                  {"tokens_input", unknown(NO_MEASUREMENT)}, {"tokens_cached_input", unknown(NO_MEASUREMENT)},
                  {"tokens_cache_write", unknown(NO_MEASUREMENT)}, {"tokens_output", unknown(NO_MEASUREMENT)},
                  {"tokens_total", unknown(NO_MEASUREMENT)}};
        list.push_back(OJ{{"run_id", r.run_id},
                          {"provider", r.agent.empty() ? OJ(unknown("no provider recorded")) : OJ(r.agent)},
                          {"agent", r.agent.empty() ? OJ(unknown("no agent recorded")) : OJ(r.agent)},
                          {"model", unknown("no model recorded")},
                          {"status", r.state},
                          {"exit_code", r.exit_code ? OJ(*r.exit_code) : OJ(nullptr)},
                          {"recorded_at", at},
                          {"tokens", tokens},
                          {"cost", OJ{{"amount", nullptr}, {"source", "none"}}},
                          {"failure_kind", failed ? OJ("run_failed") : OJ(nullptr)},
                          {"failure", failed && !r.last_error.empty() ? OJ(r.last_error) : OJ(nullptr)},
                          {"provider_session_id", r.agent_session_id.empty() ? OJ(nullptr) : OJ(r.agent_session_id)},
                          {"telemetry_source", "none"},
                          {"origin", "hy"},
                          {"unpricedModels", OJ::array()}});
        for (auto* t : {&total, &by_provider[r.agent], &by_agent[r.agent], &by_model["unknown"]}) {
            ++t->runs;
            t->failed += failed;
        }
    }
    report["runs"] = std::move(list);
    report["totals"] = tally_json(total);
    auto dim = [](const std::map<std::string, Tally>& m) {
        OJ a = OJ::array();
        for (const auto& [name, t] : m) a.push_back(tally_json(t, name));
        return a;
    };
    report["dimensions"] = OJ{{"providers", dim(by_provider)}, {"agents", dim(by_agent)}, {"models", dim(by_model)}};
    report["unpricedModels"] = OJ::array();
    report["local_sources"] = OJ::array();
    report["recovery"] = OJ{{"refreshing", false},       {"pending_runs", 0},        {"cached_runs", 0},
                            {"stale_runs", 0},           {"stale_fields", OJ::object()}, {"unavailable_runs", 0},
                            {"failure_reasons", OJ::object()}, {"refreshed_at", nullptr}, {"last_error", nullptr}};
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
