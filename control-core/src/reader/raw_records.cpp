#include "reader/raw_records.hpp"

#include <map>

#include "model/agent_meta.hpp"
#include "model/run_state.hpp"
#include "reader/absorb.hpp"
#include "reader/files.hpp"
#include "reader/routing.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

using model::RunStatus;

std::string health_of(std::string_view state, std::string_view at, text::Instant now) {
    return std::string(model::health_text(model::state_health(state, at, now)));
}

std::map<std::string, std::string> parse_lock(std::string_view text) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        values[std::string(text::trim(line.substr(0, eq)))] = std::string(text::trim(line.substr(eq + 1)));
    }
    return values;
}

}  // namespace

std::optional<RunStatus> record_from_meta_file(const std::filesystem::path& path, text::Instant now) {
    auto value = read_json(path);
    if (!value) return std::nullopt;
    auto meta = model::agent_meta_from_node(*value);
    if (!meta) return std::nullopt;
    auto r = meta->normalize(now);
    if (!r) return std::nullopt;
    enrich_run_status(*r, *value, nullptr);
    return r;
}

std::optional<RunStatus> record_from_lock_file(const std::filesystem::path& path, text::Instant now) {
    auto text = read_file(path);
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    auto v = parse_lock(*text);
    auto get = [&](const char* k) { auto it = v.find(k); return it == v.end() ? std::string() : it->second; };
    RunStatus r;
    r.run_id = get("run_id");
    if (r.run_id.empty()) return std::nullopt;
    r.state = get("status");
    if (r.state.empty()) r.state = "running";
    r.agent = get("agent");
    if (r.agent.empty()) r.agent = "unknown";
    r.skill = model::skill_from_code(get("skill"));
    r.mode = get("mode");
    if (r.mode.empty()) r.mode = get("runtime");
    if (r.mode.empty()) r.mode = "unknown";
    r.root = get("root");
    r.operator_session = model::operator_session_name(r.root, r.run_id);
    r.updated_at = get("started");
    r.started_at = r.updated_at;
    r.health = health_of(r.state, r.updated_at, now);
    r.source = "lock";
    r.liveness = "lock_present";
    r.lock_present = true;
    r.controls = model::RunControls{true, false, false, r.native_resume_candidate()};
    return r;
}

std::optional<RunStatus> record_from_marbles_file(const std::filesystem::path& path, text::Instant now) {
    auto text = read_file(path);
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    auto state = marbles_state_from_text(*text);
    if (!state) return std::nullopt;
    RunStatus r;
    r.run_id = std::string(text::trim(state->run_id));
    if (r.run_id.empty()) return std::nullopt;
    const MarblesLoop* last = state->loops.empty() ? nullptr : &state->loops.back();
    std::string reference = !state->updated_at.empty() ? state->updated_at : state->started_at;
    r.state = model::or_unknown(state->status);
    r.agent = model::or_unknown(state->agent);
    r.skill = "marbles";
    r.mode = state->mode.empty() ? std::string("steered") : state->mode;
    r.root = state->root;
    r.operator_session = model::operator_session_name(r.root, r.run_id);
    r.updated_at = reference;
    r.started_at = state->started_at;
    if (last) {
        r.latest_report = last->report;
        r.latest_transcript = last->transcript;
    }
    r.last_error = !state->failure_hint.empty() ? state->failure_hint : last ? last->reason : std::string();
    r.current_loop = state->current_loop;
    r.total_loops = state->total_loops;
    r.health = health_of(r.state, reference, now);
    bool final = model::is_final_state(r.state);
    if (final) r.process_truth = "terminal";
    r.source = "marbles-state";
    r.controls = model::RunControls{!final, false, final, r.native_resume_candidate()};
    return r;
}

}  // namespace hy::control::reader
