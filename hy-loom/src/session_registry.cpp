#include "session_registry.hpp"

#include "sessions.hpp"

namespace hy_loom {

namespace ks = korrin::sessions;

std::vector<std::string> live_sessions() {
    auto names = ks::get_sessions_sorted_by_mtime();
    return names ? *names : std::vector<std::string>{};
}

bool session_exists(const std::string& name) {
    auto exists = ks::session_exists(name);
    return exists && *exists;
}

std::vector<std::string> resurrectable_sessions() { return ks::get_resurrectable_session_names(); }

std::optional<std::string> generate_unique_session_name() { return ks::generate_unique_session_name(); }

std::optional<std::string> invalid_session_name(const std::string& name) {
    auto ok = ks::validate_session_name(name);
    if (ok) return std::nullopt;
    return ok.error();
}

}  // namespace hy_loom
