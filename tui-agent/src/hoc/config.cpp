#include "hoc/config.hpp"

#include <cstdlib>
#include <system_error>

#include "text/unicode.hpp"

namespace hoc::config {

namespace fs = std::filesystem;

fs::path default_halcyra_home() {
    if (const char* h = std::getenv("HALCYRA_HOME"); h && *h) return fs::path(h);
    const char* home = std::getenv("HOME");
    if (home && hy::control::text::is_valid_utf8(home)) return fs::path(home) / ".halcyra";
    return fs::path(".") / ".halcyra";
}

fs::path default_state_root() {
    const fs::path home = default_halcyra_home();
    for (const char* rel : {"control_plane", "state/control-plane", "state", "control-plane"}) {
        fs::path candidate = home / rel;
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return home / "control_plane";
}

}  // namespace hoc::config
