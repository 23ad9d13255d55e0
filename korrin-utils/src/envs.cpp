#include "envs.hpp"

#include <cstdlib>

#include "text_util.hpp"

namespace korrin {

namespace {

Result<std::string, std::string> var(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return Err(std::string("environment variable not found"));
    if (!is_valid_utf8(v)) return Err("environment variable was not valid unicode: " + debug_quote(v));
    return std::string(v);
}

bool exportable(const std::string& name, const std::string& value) {
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos &&
           value.find('\0') == std::string::npos;
}

}  // namespace

Result<std::string, std::string> aliased_var(const char* name, const char* alias) {
    if (auto v = var(name); v.ok()) return v;
    return var(alias);
}

Result<std::string, std::string> get_session_name() { return aliased_var("HY_LOOM_SESSION_NAME", "KORRIN_SESSION_NAME"); }

void set_session_name(const std::string& name) {
    ::setenv("KORRIN_SESSION_NAME", name.c_str(), 1);
    ::setenv("HY_LOOM_SESSION_NAME", name.c_str(), 1);
}

void set_korrin(const std::string& value) {
    ::setenv("KORRIN", value.c_str(), 1);
    ::setenv("HY_LOOM", value.c_str(), 1);
}

void mirror_env_pairs() {
    for (const auto& [primary, alias] : ENV_PAIRS) {
        if (auto v = var(primary); v.ok()) {
            ::setenv(alias, v->c_str(), 1);
        } else if (const char* a = std::getenv(alias); a != nullptr) {
            ::setenv(primary, a, 1);
        }
    }
}

EnvironmentVariables EnvironmentVariables::merge(const EnvironmentVariables& other) const {
    EnvironmentVariables out = *this;
    for (const auto& [k, v] : other.env) out.env[k] = v;
    return out;
}

void EnvironmentVariables::set_vars() const {
    auto is_pair_name = [](const std::string& n) {
        for (const auto& [p, a] : ENV_PAIRS) {
            if (n == p || n == a) return true;
        }
        return false;
    };
    for (const auto& [k, v] : env) {
        if (is_pair_name(k) || !exportable(k, v)) continue;
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    for (const auto& [primary, alias] : ENV_PAIRS) {
        auto it = env.find(primary);
        if (it == env.end()) it = env.find(alias);
        if (it == env.end() || !exportable(it->first, it->second)) continue;
        ::setenv(alias, it->second.c_str(), 1);
        ::setenv(primary, it->second.c_str(), 1);
    }
}

}  // namespace korrin

#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"

namespace korrin {

ConfigResult<EnvironmentVariables> environment_from_kdl(const hy::kdl::Node& node) {
    if (!node.children) return Err(kdl_error_at("empty env variable block", node));
    EnvironmentVariables out;
    for (const auto& child : *node.children) {
        const hy::kdl::Value* v = kdlu::first_entry_value(child);
        std::optional<std::string> value;
        if (v != nullptr) {
            if (const auto* s = v->as_string()) {
                value = *s;
            } else if (v->is_integer()) {
                auto n = v->as_number()->as_i64();
                value = n ? std::to_string(*n) : v->as_number()->literal();
            }
        }
        if (!value) return Err(kdl_error_at("Failed to parse env var: " + hy::kdl::quote(child.name), child));
        out.env[child.name] = *value;
    }
    return out;
}

}  // namespace korrin
