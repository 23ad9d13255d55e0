#pragma once
// Every outside command has an environment variable for its path and one for
// its time-out, and is refused with a clear sentence when it is missing.

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/error.hpp"

namespace hy::platform {

struct ToolSpec {
    std::string name;         // program name searched on PATH, e.g. "git"
    std::string path_var;     // e.g. "HY_GIT_PATH"
    std::string timeout_var;  // e.g. "HY_GIT_TIMEOUT_SECS"
    std::chrono::milliseconds default_timeout{30'000};
};

struct ResolvedTool {
    std::filesystem::path path;
    std::chrono::milliseconds timeout;
};

// The path comes from `path_var` when set, else from PATH; the time-out
// from `timeout_var` (seconds, fractions allowed) when set, else the
// default. A missing tool gives ErrorKind::ToolMissing, a malformed
// variable ErrorKind::InvalidArgument.
Result<ResolvedTool> resolve_tool(const ToolSpec& request, const EnvLookup& env = process_env);

// A ChildSpec for the tool with its path and time-out filled in.
ChildSpec tool_command(const ResolvedTool& tool, std::vector<std::string> args);

}  // namespace hy::platform
