#include <platform/child_process.hpp>
#include <platform/outside_tool.hpp>

#include "hoc/bounded_file.hpp"
#include "hoc/fleet_health.hpp"
#include "text/unicode.hpp"

namespace hoc {

int severity_rank(FleetHealthStatus s) {
    switch (s) {
        case FleetHealthStatus::Ok: return 0;
        case FleetHealthStatus::Unknown: return 1;
        case FleetHealthStatus::Warn: return 2;
        case FleetHealthStatus::Blocked: return 3;
    }
    return 1;
}

FleetHealthStatus more_severe(FleetHealthStatus a, FleetHealthStatus b) {
    return severity_rank(b) > severity_rank(a) ? b : a;
}

ProbeResult cached_probe_result(ProbeCache& cache, const std::function<ProbeResult()>& probe) {
    std::lock_guard guard(cache.lock);
    auto now = std::chrono::steady_clock::now();
    if (cache.checked_at && cache.value && now >= *cache.checked_at && now - *cache.checked_at < cache.ttl)
        return *cache.value;
    ProbeResult r = probe();
    cache.checked_at = now;
    cache.value = r;
    return r;
}

const ProbeProgram& tailscale_program() {
    static const ProbeProgram p{"tailscale", "HY_TAILSCALE_PATH", "HY_TAILSCALE_TIMEOUT_SECONDS",
                                std::chrono::milliseconds(750)};
    return p;
}

const ProbeProgram& orvane_program() {
    static const ProbeProgram p{"orvane", "HY_ORVANE_PATH", "HY_ORVANE_TIMEOUT_SECONDS", std::chrono::milliseconds(750)};
    return p;
}

// The process listing gets a limit too: a listing that never ends must not
// hold a snapshot.
const ProbeProgram& ps_program() {
    static const ProbeProgram p{"ps", "HY_PS_PATH", "HY_PS_TIMEOUT_SECONDS", std::chrono::milliseconds(10'000)};
    return p;
}

ProbeResult bounded_command_stdout(const ProbeProgram& program, const std::vector<std::string>& args,
                                   const std::optional<std::string>& silent_failure) {
    namespace pf = hy::platform;
    std::string command = program.name;
    for (const auto& a : args) command += " " + a;
    auto tool = pf::resolve_tool({program.name, program.path_var, program.timeout_var, program.default_timeout});
    if (!tool) {
        if (tool.error().kind == pf::ErrorKind::ToolMissing) return ProbeError{program.name + " binary not found on PATH"};
        return ProbeError{command + " failed to start: " + tool.error().describe()};
    }
    auto invocation = pf::tool_command(*tool, args);
    invocation.label = command;
    invocation.kill_grace = std::chrono::milliseconds(100);
    invocation.stdout_limit = 8 * 1024 * 1024;
    invocation.keep = pf::OutputKeep::Oldest;
    auto res = pf::run_bounded(invocation);
    if (!res) {
        if (res.error().kind == pf::ErrorKind::NotFound) return ProbeError{program.name + " binary not found on PATH"};
        return ProbeError{command + " failed to start: " + res.error().describe()};
    }
    if (res->timed_out)
        return ProbeError{command + " timed out after " + std::to_string(tool->timeout.count()) + "ms"};
    if (!res->clean || res->termination_status != 0) {
        std::string err(hy::control::text::trim(lossy_utf8(res->stderr_bytes)));
        if (!err.empty()) return ProbeError{err};
        if (silent_failure) return ProbeError{*silent_failure};
        return ProbeError{command + " exited " + res->describe_end()};
    }
    if (!hy::control::text::is_valid_utf8(res->stdout_bytes)) return ProbeError{"stream did not contain valid UTF-8"};
    return std::move(res->stdout_bytes);
}

}  // namespace hoc
