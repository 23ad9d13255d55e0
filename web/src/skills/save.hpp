#pragma once
// Saving one SKILL.md: through the skill bridge for a runtime-managed skill,
// in place (durably, one save of a skill at a time) for a user skill; always
// against the revision the editor started from.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>
#include <platform/environment.hpp>

#include "http/router.hpp"
#include "skills/bridge.hpp"

namespace hy::web::skills {

std::variant<nlohmann::json, skills_bridge::BridgeError> save_named_skill(const std::string& name, const std::string& text,
                                                                          const std::string& expected,
                                                                          const platform::EnvLookup& env = platform::process_env);
http::Response save_skill_form(http::Request& req);
void skill_routes(http::Router& router);

}  // namespace hy::web::skills
