#pragma once
// The time-out of an outside program from its environment variable: a
// positive number of seconds, else the default.

#include <chrono>
#include <string>

#include <platform/environment.hpp>

namespace hy::web {

inline std::chrono::milliseconds timeout_setting(const char* variable, double default_seconds) {
    double seconds = default_seconds;
    if (auto v = hy::platform::process_env(variable)) {
        try {
            std::size_t used = 0;
            double d = std::stod(*v, &used);
            if (used == v->size() && d > 0 && d < 86400) seconds = d;
        } catch (const std::exception&) {
        }
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace hy::web
