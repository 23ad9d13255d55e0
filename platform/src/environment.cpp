#include "platform/environment.hpp"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace hy::platform {

std::optional<std::string> process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

Environment current_environment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (!eq) continue;
        env.emplace(std::string(*entry, static_cast<size_t>(eq - *entry)), std::string(eq + 1));
    }
    return env;
}

EnvLookup lookup_in(Environment env) {
    return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
}

Environment scrubbed_environment(const std::vector<std::string>& extra_names) {
    Environment env;
    auto keep = [&](const std::string& name) {
        if (auto value = process_env(name)) env[name] = *value;
    };
    for (const auto& name : base_environment_names()) keep(name);
    for (const auto& name : extra_names) keep(name);
    return env;
}

std::vector<std::string> to_envp(const Environment& env) {
    std::vector<std::string> out;
    out.reserve(env.size());
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

}  // namespace hy::platform
