#include "model/continuity.hpp"

#include "json/record.hpp"
#include "text/unicode.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;

using Continuity = ContinuityPolicyProjection;
const Field<Continuity> CONTINUITY_FIELDS[] = {
    {"mode", via<&Continuity::mode, json::read_text>, true},
    {"lineage_id", via<&Continuity::lineage_id, json::read_text>, true},
    {"parent_provider_session_id", via<&Continuity::parent_provider_session_id, json::read_text>},
    {"supported", via<&Continuity::supported, json::read_bool>, true},
    {"status", via<&Continuity::status, json::read_text>},
    {"reason", via<&Continuity::reason, json::read_text>},
    {"materialized", via<&Continuity::materialized, json::read_opt_bool>},
    {"context_sha256", via<&Continuity::context_sha256, json::read_text>},
    {"loop_sha256", via<&Continuity::loop_sha256, json::read_text>},
};

const Field<NativeResumeCandidate> CANDIDATE_FIELDS[] = {
    {"agent", via<&NativeResumeCandidate::agent, json::read_text>, true},
    {"agent_session_id", via<&NativeResumeCandidate::agent_session_id, json::read_text>, true},
};

const Field<RunControls> CONTROLS_FIELDS[] = {
    {"await", via<&RunControls::await, json::read_bool>, true},
    {"stop", via<&RunControls::stop, json::read_bool>, true},
    {"retry", via<&RunControls::retry, json::read_bool>, true},
    {"native_resume_candidate",
     via<&RunControls::native_resume_candidate,
         json::read_opt_record<NativeResumeCandidate, native_resume_candidate_from_node>>},
};

bool is_placeholder_session(std::string_view id) {
    if (id.empty()) return true;
    std::string lower = text::ascii_lower(id);
    return lower == "none" || lower == "null" || lower == "pending" || lower == "unknown";
}

}  // namespace

json::ReadResult<ContinuityPolicyProjection> continuity_from_node(const json::Node& v) {
    return json::read_record<Continuity>(v, "ContinuityPolicyProjection", CONTINUITY_FIELDS);
}

json::ReadResult<RunControls> run_controls_from_node(const json::Node& v) {
    return json::read_record<RunControls>(v, "RunControls", CONTROLS_FIELDS);
}

json::ReadResult<NativeResumeCandidate> native_resume_candidate_from_node(const json::Node& v) {
    return json::read_record<NativeResumeCandidate>(v, "NativeResumeCandidate", CANDIDATE_FIELDS);
}

void write_json(json::Writer& w, const ContinuityPolicyProjection& c) {
    w.begin_object();
    w.member("mode", c.mode);
    w.member("lineage_id", c.lineage_id);
    w.member_if_not_empty("parent_provider_session_id", c.parent_provider_session_id);
    w.member_bool("supported", c.supported);
    w.member_if_not_empty("status", c.status);
    w.member_if_not_empty("reason", c.reason);
    w.key("materialized");
    if (c.materialized) {
        w.boolean(*c.materialized);
    } else {
        w.null();
    }
    w.member_if_not_empty("context_sha256", c.context_sha256);
    w.member_if_not_empty("loop_sha256", c.loop_sha256);
    w.end_object();
}

void write_json(json::Writer& w, const NativeResumeCandidate& c) {
    w.begin_object();
    w.member("agent", c.agent);
    w.member("agent_session_id", c.agent_session_id);
    w.end_object();
}

void write_json(json::Writer& w, const RunControls& c) {
    w.begin_object();
    w.member_bool("await", c.await);
    w.member_bool("stop", c.stop);
    w.member_bool("retry", c.retry);
    w.key("native_resume_candidate");
    if (c.native_resume_candidate) {
        write_json(w, *c.native_resume_candidate);
    } else {
        w.null();
    }
    w.end_object();
}

std::optional<NativeResumeCandidate> native_resume_candidate(std::string_view agent,
                                                             std::string_view agent_session_id) {
    std::string_view a = text::trim(agent);
    std::string_view sid = text::trim(agent_session_id);
    if (a.empty()) return std::nullopt;
    if (text::ascii_lower(a) == "unknown") return std::nullopt;
    if (is_placeholder_session(sid)) return std::nullopt;
    return NativeResumeCandidate{std::string(a), std::string(sid)};
}

}  // namespace hy::control::model
