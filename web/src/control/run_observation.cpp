#include "control/run_observation.hpp"
#include "control/observation_hub.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <json/writer.hpp>
#include <model/run_state.hpp>
#include <text/rfc3339.hpp>

#include "control/json_answer.hpp"
#include "run_detail/transcript.hpp"

namespace hy::web::control {

namespace model = hy::control::model;
using hy::control::json::Writer;

namespace {

constexpr std::string_view OBSERVATION_SCHEMA = "halcyra.run-observation.v1";
constexpr std::string_view VERDICT_SCHEMA = "halcyra.run-await-verdict.v1";
// Waiting requests each hold a connection; more than this are refused.
constexpr int MAX_AWAITS = 32;
// A poll interval of 0 would spin; waits never get shorter than this.
constexpr auto MIN_POLL = std::chrono::milliseconds(50);

std::atomic<int> open_awaits{0};

bool revalidation_available(std::string_view s) { return s == "ok" || s == "disabled_for_test"; }

void write_observation_members(Writer& w, const RunObservationV1& o, bool identity) {
    if (identity) {
        w.member("schema", OBSERVATION_SCHEMA);
        w.member("run_id", o.run_id);
    }
    w.member("control_plane", o.control_plane);
    w.member("generated_at", o.generated_at);
    if (identity) w.member_bool("found", o.found);
    w.member_bool("terminal", o.terminal);
    w.key("worker_alive");
    if (o.worker_alive) w.boolean(*o.worker_alive);
    else w.null();
    w.member("process_truth", o.process_truth);
    w.member_bool("evidence_disagreement", o.evidence_disagreement());
    w.key("disagreement_reasons");
    w.begin_array();
    for (const auto& r : o.disagreement_reasons) w.string(r);
    w.end_array();
    model::write_optional_run_member(w, "run", o.run);
    w.key("monitor_witness");
    w.begin_object();
    w.member("reason", "run_truth_not_projected_by_this_server_generation");
    w.member("source", "hy-monitor");
    w.member("status", "unavailable");
    w.end_object();
    w.key("orvane_witness");
    w.begin_object();
    w.member("reason", "continuity_witness_not_available_for_run");
    w.member("source", "orvane");
    w.member("status", "unavailable");
    w.end_object();
    w.member("writer_revalidation", o.writer_revalidation);
    w.member("source", "hy-server-compute_view");
}

std::optional<double> query_seconds(const std::string& v) {
    if (v.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (end != v.c_str() + v.size()) return std::nullopt;
    return d;
}

}  // namespace

RunObservationV1 RunObservationV1::from_run(const std::filesystem::path& control_plane, std::string run_id,
                                            std::optional<model::RunStatus> run, std::string revalidation) {
    RunObservationV1 o;
    o.run_id = std::move(run_id);
    o.control_plane = http::lossy_utf8(control_plane.string());
    o.generated_at = hy::control::text::format_rfc3339_utc(hy::control::text::now_utc());
    o.found = run.has_value();
    o.writer_revalidation = std::move(revalidation);
    if (!run) {
        o.process_truth = "unknown";
    } else if (run->is_terminal()) {
        o.terminal = true;
        o.worker_alive = false;
        o.process_truth = "terminal";
    } else {
        const std::string& pt = run->process_truth;
        if (pt == "live") {
            o.worker_alive = true;
            o.process_truth = "live";
        } else {
            o.worker_alive = run->worker_alive;
            if (pt == "unknown" || pt == "ghost") o.process_truth = pt;
            else if (run->worker_alive == true) o.process_truth = "live";
            else if (run->liveness == "pid_gone") o.process_truth = "ghost";
            else o.process_truth = "unknown";
        }
    }
    if (run && !model::is_final_state(run->state) && !model::is_active_state(run->state))
        o.disagreement_reasons.push_back("unknown_control_plane_state");
    if (run && !o.terminal && run->liveness == "pid_alive" && o.worker_alive != true)
        o.disagreement_reasons.push_back("persisted_pid_alive_without_current_proof");
    if (!revalidation_available(o.writer_revalidation) && (!run || (!o.terminal && o.worker_alive != true)))
        o.disagreement_reasons.push_back("canonical_writer_revalidation_unavailable");
    o.run = std::move(run);
    return o;
}

std::string RunObservationV1::fingerprint() const {
    std::string out;
    out.reserve(128);
    Writer w(out);
    w.begin_array();
    w.boolean(found);
    w.boolean(terminal);
    if (worker_alive) w.boolean(*worker_alive);
    else w.null();
    w.string(process_truth);
    w.begin_array();
    for (const auto& r : disagreement_reasons) w.string(r);
    w.end_array();
    if (run) model::write_json(w, *run);
    else w.null();
    w.end_array();
    return out;
}

std::string observation_json(const RunObservationV1& o) {
    std::string out;
    Writer w(out);
    w.begin_object();
    write_observation_members(w, o, true);
    w.end_object();
    return out;
}

std::string verdict_json(std::string_view outcome, const RunObservationV1& o, double idle_timeout_s,
                         std::optional<double> hard_cap_s) {
    std::string out;
    Writer w(out);
    w.begin_object();
    w.member("schema", VERDICT_SCHEMA);
    w.member("outcome", outcome);
    w.member("reason", outcome);
    w.member("run_id", o.run_id);
    w.member_bool("found", o.found);
    w.member_bool("completed", outcome == "terminal");
    w.member_bool("timed_out", outcome == "idle_stall" || outcome == "hard_cap");
    auto number = [&](double d) {
        if (!std::isfinite(d)) {
            w.null();
        } else {
            w.generic(nlohmann::json(d));
        }
    };
    w.key("idle_timeout_seconds");
    number(idle_timeout_s);
    w.key("hard_cap_seconds");
    if (hard_cap_s) number(*hard_cap_s);
    else w.null();
    w.key("subscription");
    w.begin_object();
    w.member("monitor_key", o.control_plane + "::" + o.run_id);
    w.member("ownership", "server_await_subscription");
    w.end_object();
    // The observation follows in the same object; its schema, run id and
    // found flag are already written above and are not repeated.
    write_observation_members(w, o, false);
    w.end_object();
    return out;
}

double env_seconds(const platform::EnvLookup& env, std::string_view name, double fallback) {
    auto v = env(name);
    if (!v || v->empty() || std::isspace(static_cast<unsigned char>(v->front())) ||
        std::isspace(static_cast<unsigned char>(v->back())))
        return fallback;
    auto d = query_seconds(*v);
    if (!d || !std::isfinite(*d) || *d < 0) return fallback;
    return *d == 0 ? 0.0 : *d;
}

AwaitSettings await_settings(const platform::EnvLookup& env) {
    double s = env_seconds(env, "HY_RUN_AWAIT_POLL_SECONDS", 5.0);
    auto ms = std::chrono::milliseconds(static_cast<long long>(std::min(s, 3600.0) * 1000.0));
    return {std::max<std::chrono::milliseconds>(ms, MIN_POLL)};
}

http::Response observe(const hy::control::reader::ControlPlane& plane, const http::Request& req) {
    std::string id(req.param("run_id"));
    if (!run_detail::is_safe_run_id(id)) return json_error(400, "invalid run id");
    auto run = plane.derived_run(id, hy::control::text::now_utc());
    auto o = RunObservationV1::from_run(plane.control_plane(), id, std::move(run), "disabled_for_test");
    int status = o.found ? 200 : o.evidence_disagreement() ? 503 : 404;
    return http::Response::json(status, observation_json(o));
}

http::Response await_run(const hy::control::reader::ControlPlane& plane, const http::Request& req) {
    double idle = 300.0;
    std::optional<double> cap;
    bool seen[3] = {false, false, false};
    for (auto& [k, v] : http::parse_query(req.query)) {
        int slot = k == "idle_timeout" ? 0 : k == "hard_cap" ? 1 : k == "interval" ? 2 : -1;
        if (slot < 0) continue;
        if (seen[slot]) return http::Response::text(400, "Failed to deserialize query string: duplicate field `" + k + "`\n");
        seen[slot] = true;
        auto d = query_seconds(v);
        if (!d) return http::Response::text(400, "Failed to deserialize query string: " + k + ": invalid float literal\n");
        bool usable = std::isfinite(*d) && *d >= 0;
        if (slot == 0 && usable) idle = *d;
        if (slot == 1 && usable) cap = *d;
    }
    std::string id(req.param("run_id"));
    if (!run_detail::is_safe_run_id(id)) return json_error(400, "invalid run id");
    if (open_awaits.fetch_add(1) >= MAX_AWAITS) {
        open_awaits.fetch_sub(1);
        return json_error(503, "too many waiting requests");
    }
    struct Slot {
        ~Slot() { open_awaits.fetch_sub(1); }
    } slot;

    using Clock = std::chrono::steady_clock;
    // Seconds beyond a day are treated as a day: a request never waits longer.
    auto span = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(s, 86400.0)));
    };
    auto start = Clock::now();
    auto idle_deadline = start + span(idle);
    std::optional<Clock::time_point> hard_deadline;
    if (cap) hard_deadline = start + span(*cap);

    // The run's one shared monitor observes it; this request only waits
    // for what the monitor publishes.
    auto subscription = HubState::production()->subscribe(plane, id);
    auto current = subscription->current();
    std::string last = current.fingerprint();
    auto answer = [&](std::string_view outcome, int status) {
        return http::Response::json(status, verdict_json(outcome, current, idle, cap));
    };
    while (true) {
        auto now = Clock::now();
        if (hard_deadline && now >= *hard_deadline) return answer("hard_cap", 408);
        if (now >= idle_deadline) {
            if (current.worker_alive != true) return answer("idle_stall", 408);
            // A live worker keeps the wait open; never closer than one
            // minimum poll, so an idle time-out of 0 cannot spin.
            idle_deadline = now + std::max<Clock::duration>(span(idle), MIN_POLL);
        }
        auto wake = idle_deadline;
        if (hard_deadline) wake = std::min(wake, *hard_deadline);
        // Short slices, so a caller that hung up is noticed soon.
        auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now), std::chrono::milliseconds(1),
                               std::chrono::milliseconds(100));
        if (subscription->wait_next(wait)) {
            current = subscription->current();
            std::string fp = current.fingerprint();
            if (fp != last || current.worker_alive == true) {
                idle_deadline = Clock::now() + span(idle);
                last = std::move(fp);
            }
            if (current.worker_alive != true) {
                if (current.evidence_disagreement() && !current.found) return answer("evidence_disagreement", 409);
                if (current.found && current.terminal) return answer("terminal", 200);
            }
            continue;
        }
        // The client hung up: nobody reads an answer any more.
        if (req.client_wait && !req.client_wait(std::chrono::milliseconds(1))) return answer("server_unavailable", 503);
    }
}

}  // namespace hy::web::control
