#include "hoc/run_snapshot.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <limits>

#include "json/parse.hpp"
#include "model/run_state.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace json = hy::control::json;
namespace text = hy::control::text;

bool is_blank(std::string_view s) { return text::trim(s).empty(); }

std::optional<std::int64_t> parse_i64_strict(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    // Accumulate as a negative number so the minimum fits.
    std::int64_t v = 0;
    for (char c : s) {
        int d = c - '0';
        if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (!negative) {
        if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        v = -v;
    }
    return v;
}

std::int64_t floor_seconds_between(Instant then, Instant now) {
    return std::chrono::floor<std::chrono::seconds>(now - then).count();
}

const std::string* RunSnapshot::extra_text(std::string_view key) const {
    auto it = extra.find(std::string(key));
    if (it == extra.end() || !it->second.is_string()) return nullptr;
    return it->second.get_ptr<const std::string*>();
}

namespace {

struct FieldKey {
    std::string_view key;
    std::string_view alt;
    std::optional<std::string> RunSnapshot::*member;
};

constexpr std::array<FieldKey, 14> OPTIONAL_FIELDS{{
    {"session_id", "", &RunSnapshot::session_id},
    {"agent", "", &RunSnapshot::agent},
    {"skill", "", &RunSnapshot::skill},
    {"mode", "", &RunSnapshot::mode},
    {"state", "", &RunSnapshot::state},
    {"status", "", &RunSnapshot::status},
    {"started_at", "startedAt", &RunSnapshot::started_at},
    {"updated_at", "updatedAt", &RunSnapshot::updated_at},
    {"last_heartbeat", "lastHeartbeat", &RunSnapshot::last_heartbeat},
    {"root", "", &RunSnapshot::root},
    {"operator_session", "operatorSession", &RunSnapshot::operator_session},
    {"latest_report", "latestReport", &RunSnapshot::latest_report},
    {"latest_transcript", "latestTranscript", &RunSnapshot::latest_transcript},
    {"last_error", "lastError", &RunSnapshot::last_error},
}};

}  // namespace

json::ReadResult<RunSnapshot> run_snapshot_from_text(std::string_view input) {
    auto doc = json::parse_document(input);
    if (!doc) return json::fail_read(doc.error());
    const json::Object* obj = doc->as_object();
    if (!obj) return json::fail_read(json::ReadError::invalid_type(json::describe(*doc), "struct RunSnapshot"));
    RunSnapshot snap;
    bool have_id = false;
    std::array<bool, OPTIONAL_FIELDS.size()> seen{};
    for (const auto& [key, value] : *obj) {
        if (key == "run_id" || key == "runId") {
            if (have_id) return json::fail_read(json::ReadError::duplicate_field("run_id"));
            const std::string* s = value.as_string();
            if (!s) return json::fail_read(json::at(json::ReadError::invalid_type(json::describe(value), "a string"), key));
            snap.run_id = *s;
            have_id = true;
            continue;
        }
        bool matched = false;
        for (std::size_t i = 0; i < OPTIONAL_FIELDS.size(); ++i) {
            const auto& f = OPTIONAL_FIELDS[i];
            if (key != f.key && (f.alt.empty() || key != f.alt)) continue;
            matched = true;
            if (seen[i]) return json::fail_read(json::ReadError::duplicate_field(f.key));
            seen[i] = true;
            if (value.is_null()) break;
            const std::string* s = value.as_string();
            if (!s) return json::fail_read(json::at(json::ReadError::invalid_type(json::describe(value), "a string"), key));
            snap.*(f.member) = *s;
            break;
        }
        if (!matched) snap.extra[key] = json::to_generic(value);
    }
    if (!have_id) return json::fail_read(json::ReadError::missing_field("run_id"));
    return snap;
}

namespace state {

namespace {

std::optional<std::string> non_blank(std::string s) {
    if (is_blank(s)) return std::nullopt;
    return s;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

std::string state_word(const RunSnapshot& s) {
    if (s.state) return text::to_lower(*s.state);
    if (s.status) return text::to_lower(*s.status);
    return "unknown";
}

void replace_run_routing(RunSnapshot& snap, const std::optional<RunRouting>& routing) {
    for (const char* k : {"routing_source", "provider_session_id", "workspace_id", "workspace_instance_id",
                          "workspace_display_label", "workspace_session_id", "worker_host_session",
                          "worker_host_display"})
        snap.extra.erase(k);
    if (!routing) return;
    snap.agent = non_blank(routing->agent);
    snap.root = non_blank(routing->root);
    snap.extra["routing_source"] = std::string(ROUTING_SOURCE);
    const std::pair<const char*, const std::string*> keys[] = {
        {"provider_session_id", &routing->provider_session_id},
        {"workspace_id", &routing->workspace_id},
        {"workspace_instance_id", &routing->workspace_instance_id},
        {"workspace_display_label", &routing->workspace_display_label},
        {"workspace_session_id", &routing->workspace_session_id},
        {"worker_host_session", &routing->worker_host_session},
        {"worker_host_display", &routing->worker_host_display},
    };
    for (const auto& [k, v] : keys)
        if (!is_blank(*v)) snap.extra[k] = *v;
}

RunSnapshot canonical_run_snapshot(RunStatus st, const std::optional<RunRouting>& routing) {
    RunSnapshot s;
    s.extra["health"] = st.health;
    s.extra["source"] = st.source;
    s.extra["process_truth"] = st.process_truth;
    s.extra["process_truth_reason"] = st.process_truth_reason;
    if (!is_blank(st.completed_at)) s.extra["completed_at"] = st.completed_at;
    if (!st.liveness.empty()) s.extra["liveness"] = st.liveness;
    if (st.exit_code) s.extra["exit_code"] = *st.exit_code;
    if (st.current_loop) s.extra["current_loop"] = *st.current_loop;
    if (st.total_loops) s.extra["total_loops"] = *st.total_loops;
    s.run_id = std::move(st.run_id);
    if (!is_blank(st.updated_at)) s.last_heartbeat = st.updated_at;
    else if (!is_blank(st.started_at)) s.last_heartbeat = st.started_at;
    s.session_id = non_blank(std::move(st.session_id));
    s.agent = non_blank(std::move(st.agent));
    s.skill = non_blank(std::move(st.skill));
    s.mode = non_blank(std::move(st.mode));
    s.state = non_blank(std::move(st.state));
    s.started_at = non_blank(std::move(st.started_at));
    s.updated_at = non_blank(std::move(st.updated_at));
    s.root = non_blank(std::move(st.root));
    s.operator_session = non_blank(std::move(st.operator_session));
    s.latest_report = non_blank(std::move(st.latest_report));
    s.latest_transcript = non_blank(std::move(st.latest_transcript));
    s.last_error = non_blank(std::move(st.last_error));
    replace_run_routing(s, routing);
    return s;
}

void absorb_retained_extra(RunSnapshot& canonical, RunSnapshot retained, const std::optional<RunRouting>& routing) {
    auto merged = std::move(retained.extra);
    for (auto& [k, v] : canonical.extra) merged[k] = std::move(v);
    canonical.extra = std::move(merged);
    replace_run_routing(canonical, routing);
}

RunEvent canonical_run_event(hy::control::model::Event e) {
    RunEvent r;
    r.ts = std::move(e.ts);
    if (!is_blank(e.run_id)) r.run_id = std::move(e.run_id);
    r.kind = std::move(e.kind);
    if (!is_blank(e.message)) r.message = std::move(e.message);
    if (e.payload.is_object() && !e.payload.empty()) r.payload = std::move(e.payload);
    return r;
}

std::optional<Instant> parse_timestamp(std::string_view t) {
    if (auto parsed = text::parse_rfc3339(t)) return parsed;
    auto secs = parse_i64_strict(t);
    if (!secs) return std::nullopt;
    // Keep within what a nanosecond clock can hold.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    if (*secs > LIMIT || *secs < -LIMIT) return std::nullopt;
    return Instant(std::chrono::seconds(*secs));
}

std::optional<Instant> completed_at_timestamp(const RunSnapshot& s) {
    if (const std::string* t = s.extra_text("completed_at")) return parse_timestamp(*t);
    return std::nullopt;
}

bool is_active_like(std::string_view w) {
    static constexpr std::string_view WORDS[] = {"run",      "loop",     "active",   "launch",
                                                 "queued",   "running",  "pending",  "watching",
                                                 "progress", "launching", "in-progress", "in_progress"};
    for (auto x : WORDS)
        if (w == x) return true;
    return w.starts_with("running") || w.starts_with("launch");
}

RunClass classify_run(const RunSnapshot& s, Instant now) {
    const std::string word = state_word(s);
    const std::string* health = s.extra_text("health");
    std::optional<Instant> last_seen;
    if (s.last_heartbeat) last_seen = parse_timestamp(*s.last_heartbeat);
    if (!last_seen && s.updated_at) last_seen = parse_timestamp(*s.updated_at);
    std::optional<Instant> end = completed_at_timestamp(s);
    if (!end) end = last_seen;
    auto finished_by_time = [&] {
        if (end && text::whole_seconds_between(*end, now) < RECENT_END_SECONDS) return RunClass::FinishedRecently;
        return RunClass::Finished;
    };

    bool problem = false;
    if (auto it = s.extra.find("artifact_ok"); it != s.extra.end() && it->second.is_boolean() && !it->second.get<bool>())
        problem = true;
    if (!problem)
        if (auto it = s.extra.find("artifact_errors");
            it != s.extra.end() && it->second.is_array() && !it->second.empty())
            problem = true;
    if (!problem) {
        if (auto it = s.extra.find("exit_code"); it != s.extra.end()) {
            std::optional<std::int64_t> code;
            const Json& v = it->second;
            if (v.is_number_integer()) {
                if (v.is_number_unsigned()) code = v.get<std::uint64_t>() == 0 ? 0 : 1;
                else code = v.get<std::int64_t>();
            } else if (v.is_string()) {
                code = parse_i64_strict(text::trim(v.get_ref<const std::string&>()));
            }
            if (code) {
                if (*code != 0) problem = true;
                else return finished_by_time();
            }
        }
    }
    if (!problem) {
        if (word == "closed" || word == "completed" || word == "converged" || word == "report_validated")
            return finished_by_time();
        if (completed_at_timestamp(s)) return finished_by_time();
        if (const std::string* l = s.extra_text("liveness"); l && *l == "terminal") return finished_by_time();
    }

    if (s.last_error && !is_blank(*s.last_error)) return RunClass::Failed;
    if (contains(word, "fail") || contains(word, "error")) return RunClass::Failed;
    if (word == "ghost" || word == "report_missing" || word == "report_invalid") return RunClass::Failed;
    if (word == "cancelled" || word == "killed_by_operator") return RunClass::Finished;
    if ((health && *health == "stalled") || contains(word, "stalled")) return RunClass::Stalled;
    if (contains(word, "pause")) return RunClass::Paused;
    for (auto w : {"done", "complete", "succeed", "converged", "stopped", "gc"})
        if (contains(word, w)) return finished_by_time();
    if (is_active_like(word)) {
        if (last_seen) return text::whole_seconds_between(*last_seen, now) >= SILENCE_SECONDS ? RunClass::Stalled : RunClass::Active;
        return health && *health == "unknown" ? RunClass::Unknown : RunClass::Active;
    }
    if (health && *health == "active" && (!last_seen || text::whole_seconds_between(*last_seen, now) < SILENCE_SECONDS))
        return RunClass::Active;
    return RunClass::Unknown;
}

}  // namespace state

bool RunSnapshot::is_runtime_inflight() const {
    const std::string word = state::state_word(*this);
    if (hy::control::model::is_final_state(word) || word == "killed_by_operator" || word == "cancelled") return false;
    if (const std::string* l = extra_text("liveness"); l && *l == "terminal") return false;
    if (auto it = extra.find("exit_code"); it != extra.end() && !it->second.is_null()) return false;
    if (const std::string* h = extra_text("health")) return *h == "stalled" || *h == "active";
    return hy::control::model::is_active_state(word);
}

}  // namespace hoc
