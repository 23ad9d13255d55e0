#pragma once
// Environment blocks for child processes and a lookup seam so that folder
// and tool resolution can be tested without touching the real environment.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hy::platform {

using Environment = std::map<std::string, std::string, std::less<>>;
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The names a scrubbed child keeps: enough to find programs, a home, a
// locale and a temporary folder; no tokens or keys.
inline const std::vector<std::string>& base_environment_names() {
    static const std::vector<std::string> names{"PATH", "HOME", "LANG", "TMPDIR"};
    return names;
}

// Reads this process's environment.
std::optional<std::string> process_env(std::string_view name);
Environment current_environment();

// Looks names up in a fixed block (for tests and explicit environments).
EnvLookup lookup_in(Environment env);

// This process's PATH, HOME, LANG and TMPDIR plus the named extra variables
// that are set; nothing else is inherited.
Environment scrubbed_environment(const std::vector<std::string>& extra_names = {});

// "NAME=value" strings in the form execve() takes.
std::vector<std::string> to_envp(const Environment& env);

}  // namespace hy::platform
