// `action doctor-routes`: asks a running session for its route telemetry
// and prints the one report it sends back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"

namespace hy_loom {

// The session the report is asked of. Unlike other one-shot commands, a
// single live session is used even when the environment names another one.
SessionChoice choose_doctor_session(const std::vector<std::string>& live, const std::optional<std::string>& requested,
                                    const std::optional<std::string>& env_session);

// Returns the exit status: 0 when the session delivered its report.
int doctor_routes(const std::optional<std::string>& session, bool json);

}  // namespace hy_loom
