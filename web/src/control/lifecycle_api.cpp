#include "control/lifecycle_api.hpp"
#include "http/text.hpp"

#include <chrono>

#include <model/lifecycle_summary.hpp>
#include <model/values.hpp>

#include "control/json_answer.hpp"
#include "run_detail/transcript.hpp"

namespace hy::web::control {

namespace model = hy::control::model;
using http::Request;
using http::Response;
using nlohmann::json;

namespace {

template <class T>
json opt(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

template <class E>
void put_state(json& j, const char* key, const std::optional<E>& v) {
    if (v) j[key] = std::string(model::to_text(*v));
}

json stage_value(const model::LifecycleStage& s) {
    json j;
    j["agent"] = s.agent;
    j["await"] = s.await;
    j["changed_files"] = s.changed_files;
    j["commit_after"] = s.commit_after;
    j["commit_before"] = s.commit_before;
    put_state(j, "delivery_state", s.delivery_state);
    j["dou_index"] = opt(s.dou_index);
    put_state(j, "execution_state", s.execution_state);
    j["id"] = s.id;
    j["launch"] = s.launch;
    j["name"] = s.name;
    j["new_commits"] = s.new_commits;
    j["phase"] = s.phase;
    put_state(j, "proof_state", s.proof_state);
    j["status"] = s.status;
    if (s.transition) {
        const auto& t = *s.transition;
        j["transition"] = json{{"audit_after", t.audit_after},
                               {"conditions", t.conditions},
                               {"fallback_stage", t.fallback_stage},
                               {"next_agent", t.next_agent},
                               {"next_stage", t.next_stage},
                               {"requested_next_agent", t.requested_next_agent},
                               {"requested_next_stage", t.requested_next_stage}};
    } else {
        j["transition"] = nullptr;
    }
    j["workflow"] = s.workflow;
    return j;
}

}  // namespace

json lifecycle_run_to_value(const model::LifecycleRun& r) {
    json j;
    j["accepted_dou"] = opt(r.accepted_dou);
    j["accepted_dou_findings"] = r.accepted_dou_findings;
    j["agent"] = r.agent;
    j["await_stages"] = r.await_stages;
    const auto& b = r.baton;
    j["baton"] = json{{"audit_after", b.audit_after},
                      {"dou_index", opt(b.dou_index)},
                      {"fallback_stage", b.fallback_stage},
                      {"from_phase", b.from_phase},
                      {"from_stage", b.from_stage},
                      {"next_agent", b.next_agent},
                      {"next_stage", b.next_stage},
                      {"previous_reports", b.previous_reports},
                      {"reason", b.reason}};
    j["context_atlas"] = r.context_atlas;
    put_state(j, "delivery_state", r.delivery_state);
    if (r.dou_index)
        j["dou_index"] = json{{"report", r.dou_index->report}, {"stage", r.dou_index->stage}, {"value", opt(r.dou_index->value)}};
    else
        j["dou_index"] = nullptr;
    j["error"] = r.error;
    put_state(j, "execution_state", r.execution_state);
    j["human_controls"] = r.human_controls;
    j["launcher_pid"] = opt(r.launcher_pid);
    j["manifest"] = r.manifest;
    j["next_stage"] = r.next_stage;
    j["operator_actions"] = json::array();
    for (const auto& a : r.operator_actions)
        j["operator_actions"].push_back(json{{"action", a.action}, {"at", a.at}, {"details", a.details}});
    j["owner_pid"] = opt(r.owner_pid);
    j["parent_run_id"] = opt(r.parent_run_id);
    j["pid"] = opt(r.pid);
    put_state(j, "proof_state", r.proof_state);
    j["report_path"] = r.report_path;
    j["root"] = r.root;
    j["run_id"] = r.run_id;
    j["schema"] = opt(r.schema);
    j["spec"] = r.spec_document;
    j["stages"] = json::array();
    for (const auto& s : r.stages) j["stages"].push_back(stage_value(s));
    j["state_path"] = r.state_path;
    j["status"] = r.status;
    j["supervisor"] = r.supervisor;
    j["transcript_path"] = r.transcript_path;
    j["updated_at"] = r.updated_at;
    j["workflow"] = r.workflow;
    return j;
}

Response lifecycle_list(const hy::control::reader::ControlPlane& plane) {
    auto summaries = plane.load_lifecycle_run_summaries();
    json j;
    j["control_plane"] = http::lossy_utf8(plane.control_plane().string());
    j["count"] = summaries.size();
    j["lifecycle_runs"] = json::array();
    for (const auto& s : summaries) j["lifecycle_runs"].push_back(model::lifecycle_summary_to_value(s));
    return json_answer(200, j);
}

Response lifecycle_run(const hy::control::reader::ControlPlane& plane, const Request& req) {
    std::string_view id = req.param("run_id");
    auto run = plane.resolve_lifecycle_run(id);
    if (!run) return json_error(404, "lifecycle run not found: " + std::string(id));
    return json_answer(200, lifecycle_run_to_value(*run));
}

Response transcript_endpoint(const hy::control::reader::ControlPlane& plane, const Request& req) {
    std::string_view id = req.param("run_id");
    if (!run_detail::is_safe_run_id(id)) return json_error(400, "invalid run id");
    auto t = run_detail::load_human_transcript(plane.control_plane(), id);
    json j;
    j["available"] = t.available;
    j["body"] = t.body;
    j["run_id"] = std::string(id);
    j["truncated"] = t.truncated;
    auto r = json_answer(200, j);
    r.set("Cache-Control", "no-store");
    return r;
}

namespace {

using text::lower_ascii;
using text::trim;

std::optional<std::uint64_t> parse_count(std::string_view s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// A search reads many files; past this much reading or time it stops
// scanning and answers what it found.
constexpr std::uint64_t SEARCH_BUDGET_FILES = 2000;
constexpr auto SEARCH_BUDGET_TIME = std::chrono::seconds(5);

}  // namespace

TranscriptSearch search_transcripts(const hy::control::reader::ControlPlane& plane, std::string_view q,
                                    std::uint64_t offset, std::uint64_t limit) {
    TranscriptSearch out;
    out.limit = std::clamp<std::uint64_t>(limit, 1, 200);
    out.q = std::string(trim(q));
    std::string needle = lower_ascii(out.q);
    auto runs = plane.derived_runs(hy::control::text::now_utc());
    std::uint64_t scanned = 0;
    auto deadline = std::chrono::steady_clock::now() + SEARCH_BUDGET_TIME;
    for (const auto& r : runs) {
        if (++scanned > SEARCH_BUDGET_FILES || std::chrono::steady_clock::now() > deadline) break;
        auto m = run_detail::match_human_transcript(plane.control_plane(), r.run_id, out.q);
        if (!m.available) continue;
        bool hit = out.q.empty() || lower_ascii(r.run_id).find(needle) != std::string::npos ||
                   lower_ascii(r.agent).find(needle) != std::string::npos ||
                   lower_ascii(r.skill).find(needle) != std::string::npos || m.matched;
        if (!hit) continue;
        if (out.total >= offset && out.hits.size() < out.limit)
            out.hits.push_back({r.run_id, r.agent, r.skill, r.root, r.updated_at, m.snippet, m.truncated});
        ++out.total;
    }
    return out;
}

Response transcripts_search(const hy::control::reader::ControlPlane& plane, const Request& req) {
    std::optional<std::string> q;
    std::uint64_t offset = 0, limit = 50;
    bool seen_offset = false, seen_limit = false;
    for (auto& [k, v] : http::parse_query(req.query)) {
        if (k == "q") {
            if (q) return Response::text(400, "Failed to deserialize query string: duplicate field `q`\n");
            q = v;
        } else if (k == "offset" || k == "limit") {
            bool& seen = k == "offset" ? seen_offset : seen_limit;
            if (seen) return Response::text(400, "Failed to deserialize query string: duplicate field `" + k + "`\n");
            seen = true;
            auto n = parse_count(v);
            if (!n) return Response::text(400, "Failed to deserialize query string: " + k + ": invalid digit found in string\n");
            (k == "offset" ? offset : limit) = *n;
        }
    }
    auto found = search_transcripts(plane, q.value_or(""), offset, limit);
    json items = json::array();
    for (const auto& h : found.hits)
        items.push_back(json{{"agent", h.agent},
                             {"available", true},
                             {"root", h.root},
                             {"run_id", h.run_id},
                             {"skill", h.skill},
                             {"snippet", h.snippet},
                             {"truncated", h.truncated},
                             {"updated_at", h.updated_at}});
    std::uint64_t total = found.total;
    limit = found.limit;
    std::string qtext = found.q;
    json j;
    j["count"] = items.size();
    j["has_more"] = offset + items.size() < total;
    j["items"] = std::move(items);
    j["limit"] = limit;
    j["offset"] = offset;
    j["q"] = qtext;
    j["total"] = total;
    auto resp = json_answer(200, j);
    resp.set("Cache-Control", "no-store");
    return resp;
}

}  // namespace hy::web::control
