// What the program entry asks of the session registry: the live sessions in
// the socket folder, whether a name is taken, and fresh names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hy_loom {

// Live sessions (a socket that answers), oldest first.
std::vector<std::string> live_sessions();
bool session_exists(const std::string& name);
// Names of saved sessions that no server runs.
std::vector<std::string> resurrectable_sessions();
// A random adjective-noun name no live or saved session uses.
std::optional<std::string> generate_unique_session_name();
// The registry's name check: a message when the name cannot name a session.
std::optional<std::string> invalid_session_name(const std::string& name);

}  // namespace hy_loom
