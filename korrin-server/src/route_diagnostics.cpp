#include "route_diagnostics.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace korrin {

namespace {

constexpr std::size_t MAX_RECENT = 128;
constexpr std::size_t MAX_SAMPLES = 256;

struct RouteMetric {
    std::deque<std::uint64_t> samples;
    std::uint64_t count = 0, timeouts = 0, failures = 0, latency_p50_ms = 0, latency_p95_ms = 0;
};

struct RouteEvent {
    std::uint64_t sequence = 0;
    std::string caller, action;
    std::uint64_t latency_ms = 0;
    bool timed_out = false, success = false;
    std::optional<std::string> workspace_session_id;
};

struct RouteTelemetryState {
    bool enabled = false;
    std::uint64_t events_seen = 0, anonymous_events = 0;
    std::map<std::string, RouteMetric> metrics;
    std::deque<RouteEvent> recent;
};

std::string trim(std::string_view s) {
    const auto* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::mutex& state_mutex() {
    static std::mutex mu;
    return mu;
}
RouteTelemetryState& state() {
    static RouteTelemetryState s{diagnostics_enabled(), 0, 0, {}, {}};
    return s;
}

std::uint64_t nearest_rank(const std::vector<std::uint64_t>& sorted, std::uint64_t percent) {
    const std::uint64_t n = sorted.size();
    std::uint64_t rank = (n * percent + 99) / 100;
    std::uint64_t index = rank == 0 ? 0 : rank - 1;
    return sorted[std::min<std::uint64_t>(index, n - 1)];
}

std::optional<std::string> workspace_session_id() {
    const char* v = std::getenv("HY_LOOM_WORKSPACE_SESSION_ID");
    if (v == nullptr) v = std::getenv("HALCYRA_SESSION_ID");
    if (v == nullptr || trim(v).empty()) return std::nullopt;
    return std::string(v);
}

}  // namespace

bool diagnostics_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("HY_LOOM_ROUTE_DIAGNOSTICS");
        if (v == nullptr) return true;
        const std::string t = trim(v);
        return !(t == "false" || t == "off" || t == "0");
    }();
    return on;
}

void record_route_event(const std::string& caller_label, const std::string& action,
                        std::chrono::steady_clock::time_point started, const ActionCompletionResult& result) {
    if (!diagnostics_enabled()) return;
    std::string caller = trim(caller_label);
    if (caller.empty()) caller = "anonymous";
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t latency =
        now < started ? 0
                      : static_cast<std::uint64_t>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
    const bool timed_out =
        result.error_message && result.error_message->find("did not acknowledge completion within") != std::string::npos;
    const bool success = !result.error_message && (!result.exit_status || *result.exit_status == 0);
    auto session = workspace_session_id();

    std::lock_guard lock(state_mutex());
    auto& s = state();
    s.enabled = true;
    s.events_seen = add_sat(s.events_seen, 1);
    if (caller == "anonymous") s.anonymous_events = add_sat(s.anonymous_events, 1);
    auto& m = s.metrics[caller + ":" + action];
    m.count = add_sat(m.count, 1);
    m.timeouts = add_sat(m.timeouts, timed_out ? 1 : 0);
    m.failures = add_sat(m.failures, success ? 0 : 1);
    if (m.samples.size() == MAX_SAMPLES) m.samples.pop_front();
    m.samples.push_back(latency);
    std::vector<std::uint64_t> sorted(m.samples.begin(), m.samples.end());
    std::sort(sorted.begin(), sorted.end());
    m.latency_p50_ms = nearest_rank(sorted, 50);
    m.latency_p95_ms = nearest_rank(sorted, 95);
    if (s.recent.size() == MAX_RECENT) s.recent.pop_front();
    s.recent.push_back(RouteEvent{s.events_seen, caller, action, latency, timed_out, success, std::move(session)});
}

std::string route_diagnostics_document() {
    try {
        std::lock_guard lock(state_mutex());
        const auto& s = state();
        nlohmann::ordered_json doc;
        doc["enabled"] = s.enabled;
        doc["events_seen"] = s.events_seen;
        doc["anonymous_events"] = s.anonymous_events;
        nlohmann::ordered_json metrics = nlohmann::ordered_json::object();
        for (const auto& [key, m] : s.metrics) {
            nlohmann::ordered_json j;
            j["count"] = m.count;
            j["timeouts"] = m.timeouts;
            j["failures"] = m.failures;
            j["latency_p50_ms"] = m.latency_p50_ms;
            j["latency_p95_ms"] = m.latency_p95_ms;
            metrics[key] = std::move(j);
        }
        doc["metrics"] = std::move(metrics);
        nlohmann::ordered_json recent = nlohmann::ordered_json::array();
        for (const auto& e : s.recent) {
            nlohmann::ordered_json j;
            j["sequence"] = e.sequence;
            j["caller"] = e.caller;
            j["action"] = e.action;
            j["latency_ms"] = e.latency_ms;
            j["timed_out"] = e.timed_out;
            j["success"] = e.success;
            j["workspace_session_id"] = e.workspace_session_id ? nlohmann::ordered_json(*e.workspace_session_id) : nullptr;
            recent.push_back(std::move(j));
        }
        doc["recent"] = std::move(recent);
        return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return std::string("{\"enabled\":false,\"error\":\"") + e.what() + "\"}";
    }
}

}  // namespace korrin
