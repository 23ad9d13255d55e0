#include "platform/outside_tool.hpp"

#include <charconv>
#include <cmath>

namespace hy::platform {

namespace {

std::optional<double> parse_seconds(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

Result<ResolvedTool> resolve_tool(const ToolSpec& request, const EnvLookup& env) {
    ResolvedTool tool{{}, request.default_timeout};
    if (auto text = env(request.timeout_var); text && !text->empty()) {
        auto seconds = parse_seconds(*text);
        if (!seconds || *seconds > 86'400.0) {
            Error e{ErrorKind::InvalidArgument,
                    request.timeout_var + " must be a positive number of seconds (at most 86400), not '" +
                        *text + "'"};
            return e;
        }
        tool.timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(*seconds * 1000.0)));
    }

    if (auto configured = env(request.path_var); configured && !configured->empty()) {
        auto found = find_program(*configured, "");
        if (!found || !found->is_absolute()) {
            Error e{ErrorKind::ToolMissing, request.name + " is not available: " + request.path_var + " is set to '" +
                                                *configured + "', which is not an executable file given by its full path."};
            return e;
        }
        tool.path = *found;
        return tool;
    }
    auto found = find_program(request.name, env("PATH").value_or(""));
    if (!found) {
        Error e{ErrorKind::ToolMissing, request.name + " is not available: it is not on PATH; install it or set " +
                                            request.path_var + " to its full path."};
        return e;
    }
    tool.path = *found;
    return tool;
}

ChildSpec tool_command(const ResolvedTool& tool, std::vector<std::string> args) {
    ChildSpec request;
    request.program = tool.path.string();
    request.args = std::move(args);
    request.timeout = tool.timeout;
    request.label = tool.path.filename().string();
    return request;
}

}  // namespace hy::platform
