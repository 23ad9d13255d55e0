#pragma once
// A run's continuity policy, its controls, and the native-resume decision.

#include <optional>
#include <string>
#include <string_view>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "json/writer.hpp"

namespace hy::control::model {

struct ContinuityPolicyProjection {
    std::string mode;
    std::string lineage_id;
    std::string parent_provider_session_id;
    bool supported = false;
    std::string status;
    std::string reason;
    std::optional<bool> materialized;
    std::string context_sha256;
    std::string loop_sha256;
    bool operator==(const ContinuityPolicyProjection&) const = default;
};

struct NativeResumeCandidate {
    std::string agent;
    std::string agent_session_id;
    bool operator==(const NativeResumeCandidate&) const = default;
};

struct RunControls {
    bool await = false;
    bool stop = false;
    bool retry = false;
    std::optional<NativeResumeCandidate> native_resume_candidate;
    bool operator==(const RunControls&) const = default;
};

json::ReadResult<ContinuityPolicyProjection> continuity_from_node(const json::Node& v);
json::ReadResult<RunControls> run_controls_from_node(const json::Node& v);
json::ReadResult<NativeResumeCandidate> native_resume_candidate_from_node(const json::Node& v);

void write_json(json::Writer& w, const ContinuityPolicyProjection& c);
void write_json(json::Writer& w, const RunControls& c);
void write_json(json::Writer& w, const NativeResumeCandidate& c);

// The agent and session id to resume a run natively with, when both are
// real: trimmed, the agent not "unknown", the session id no placeholder.
std::optional<NativeResumeCandidate> native_resume_candidate(std::string_view agent,
                                                             std::string_view agent_session_id);

}  // namespace hy::control::model
