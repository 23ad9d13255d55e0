#pragma once
// A run's side of operator supervision: the agent's role, its provider
// policy and its supervision relation. The runtime's vocabulary in these
// texts is carried, never interpreted.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "json/writer.hpp"

namespace hy::control::model {

struct OperatorAgentPolicyProjection {
    std::string selection;
    std::optional<std::string> provider;
    std::optional<std::string> permissions;
    bool supported = false;
    std::string warning;
    std::string reason;
    bool operator==(const OperatorAgentPolicyProjection&) const = default;
};

struct SupervisionRelationProjection {
    std::string relation_id;
    std::string operator_run_id;
    std::string child_run_id;
    std::string state;
    std::string protocol;
    std::string mode;
    std::string warning;
    std::optional<nlohmann::json> observation;  // never holds null
    bool operator==(const SupervisionRelationProjection&) const = default;
};

struct OperatorAgentProjection {
    std::string role;
    std::string prompt_role;
    std::string provider_session_id;
    OperatorAgentPolicyProjection policy;
    SupervisionRelationProjection supervision;
    std::string stop_actor_run_id;
    bool operator==(const OperatorAgentProjection&) const = default;
};

json::ReadResult<OperatorAgentPolicyProjection> operator_agent_policy_from_node(const json::Node& v);
json::ReadResult<SupervisionRelationProjection> supervision_relation_from_node(const json::Node& v);
json::ReadResult<OperatorAgentProjection> operator_agent_record_from_node(const json::Node& v);
// null gives no operator agent.
json::ReadResult<std::optional<OperatorAgentProjection>> operator_agent_from_value(const nlohmann::json& v);
json::ReadResult<OperatorAgentPolicyProjection> operator_agent_policy_from_value(const nlohmann::json& v);
json::ReadResult<SupervisionRelationProjection> supervision_relation_from_value(const nlohmann::json& v);

void write_json(json::Writer& w, const OperatorAgentPolicyProjection& p);
void write_json(json::Writer& w, const SupervisionRelationProjection& s);
void write_json(json::Writer& w, const OperatorAgentProjection& a);

}  // namespace hy::control::model
