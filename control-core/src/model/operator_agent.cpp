#include "model/operator_agent.hpp"

#include "json/record.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::Node;
using json::via;

json::VoidResult read_observation(const Node& v, std::optional<nlohmann::json>& out) {
    if (v.is_null()) {
        out.reset();
    } else {
        out = json::to_generic(v);
    }
    return json::done();
}

using Policy = OperatorAgentPolicyProjection;
const Field<Policy> POLICY_FIELDS[] = {
    {"selection", via<&Policy::selection, json::read_text>, true},
    {"provider", via<&Policy::provider, json::read_opt_text>},
    {"permissions", via<&Policy::permissions, json::read_opt_text>},
    {"supported", via<&Policy::supported, json::read_bool>, true},
    {"warning", via<&Policy::warning, json::read_text>},
    {"reason", via<&Policy::reason, json::read_text>},
};

using Relation = SupervisionRelationProjection;
const Field<Relation> RELATION_FIELDS[] = {
    {"relation_id", via<&Relation::relation_id, json::read_text>},
    {"operator_run_id", via<&Relation::operator_run_id, json::read_text>},
    {"child_run_id", via<&Relation::child_run_id, json::read_text>},
    {"state", via<&Relation::state, json::read_text>, true},
    {"protocol", via<&Relation::protocol, json::read_text>},
    {"mode", via<&Relation::mode, json::read_text>},
    {"warning", via<&Relation::warning, json::read_text>},
    {"observation", via<&Relation::observation, read_observation>},
};

using Agent = OperatorAgentProjection;
const Field<Agent> AGENT_FIELDS[] = {
    {"role", via<&Agent::role, json::read_text>, true},
    {"prompt_role", via<&Agent::prompt_role, json::read_text>},
    {"provider_session_id", via<&Agent::provider_session_id, json::read_text>},
    {"policy", via<&Agent::policy, json::read_nested<Policy, operator_agent_policy_from_node>>, true},
    {"supervision", via<&Agent::supervision, json::read_nested<Relation, supervision_relation_from_node>>,
     true},
    {"stop_actor_run_id", via<&Agent::stop_actor_run_id, json::read_text>},
};

}  // namespace

json::ReadResult<OperatorAgentPolicyProjection> operator_agent_policy_from_node(const Node& v) {
    return json::read_record<Policy>(v, "OperatorAgentPolicyProjection", POLICY_FIELDS);
}

json::ReadResult<SupervisionRelationProjection> supervision_relation_from_node(const Node& v) {
    return json::read_record<Relation>(v, "SupervisionRelationProjection", RELATION_FIELDS);
}

json::ReadResult<OperatorAgentProjection> operator_agent_record_from_node(const Node& v) {
    return json::read_record<Agent>(v, "OperatorAgentProjection", AGENT_FIELDS);
}

json::ReadResult<std::optional<OperatorAgentProjection>> operator_agent_from_value(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<OperatorAgentProjection>{};
    auto r = operator_agent_record_from_node(json::from_generic(v));
    if (!r) return json::fail_read(std::move(r).error());
    return std::optional<OperatorAgentProjection>{std::move(*r)};
}

json::ReadResult<OperatorAgentPolicyProjection> operator_agent_policy_from_value(const nlohmann::json& v) {
    return operator_agent_policy_from_node(json::from_generic(v));
}

json::ReadResult<SupervisionRelationProjection> supervision_relation_from_value(const nlohmann::json& v) {
    return supervision_relation_from_node(json::from_generic(v));
}

void write_json(json::Writer& w, const OperatorAgentPolicyProjection& p) {
    w.begin_object();
    w.member("selection", p.selection);
    if (p.provider) w.member("provider", *p.provider);
    if (p.permissions) w.member("permissions", *p.permissions);
    w.member_bool("supported", p.supported);
    w.member_if_not_empty("warning", p.warning);
    w.member_if_not_empty("reason", p.reason);
    w.end_object();
}

void write_json(json::Writer& w, const SupervisionRelationProjection& s) {
    w.begin_object();
    w.member_if_not_empty("relation_id", s.relation_id);
    w.member_if_not_empty("operator_run_id", s.operator_run_id);
    w.member_if_not_empty("child_run_id", s.child_run_id);
    w.member("state", s.state);
    w.member_if_not_empty("protocol", s.protocol);
    w.member_if_not_empty("mode", s.mode);
    w.member_if_not_empty("warning", s.warning);
    if (s.observation) {
        w.key("observation");
        w.generic(*s.observation);
    }
    w.end_object();
}

void write_json(json::Writer& w, const OperatorAgentProjection& a) {
    w.begin_object();
    w.member("role", a.role);
    w.member_if_not_empty("prompt_role", a.prompt_role);
    w.member_if_not_empty("provider_session_id", a.provider_session_id);
    w.key("policy");
    write_json(w, a.policy);
    w.key("supervision");
    write_json(w, a.supervision);
    w.member_if_not_empty("stop_actor_run_id", a.stop_actor_run_id);
    w.end_object();
}

}  // namespace hy::control::model
