#pragma once
// Plan dispatch: the runtime's dispatch doctor checks a plan's dispatch
// file, then the real dispatch starts detached.

#include <filesystem>
#include <string>
#include <variant>

#include <platform/child_process.hpp>
#include <scaffold/scaffold_error.hpp>
#include <scaffold/workspace.hpp>

#include "http/message.hpp"

namespace hy::web::scaffold::api {

http::Response dispatch_plan(http::Request& req);

hy::control::scaffold::ScaffoldResult<std::filesystem::path> dispatch_artifact_file(
    const std::string& plan_root, const hy::control::scaffold::ScaffoldArtifact& artifact);
bool dispatch_path_has_symlink(const std::filesystem::path& root, const std::filesystem::path& path);
// The interpreter of the agent runtime, or why there is none.
std::variant<std::filesystem::path, std::string> generation_python();
hy::platform::ChildSpec dispatch_command(const std::filesystem::path& python, const std::filesystem::path& file,
                                         bool doctor);

}  // namespace hy::web::scaffold::api
