// The key-binding actions that bring a layout ("NewTab", "OverrideLayout")
// and the folders every layout-aware reading rule starts from.
#pragma once

#include <filesystem>
#include <optional>

#include "input/action.hpp"
#include "input/options.hpp"
#include "kdl/document.hpp"

namespace korrin::action_kdl {

// The process's working folder, or "." when it cannot be read.
std::filesystem::path working_folder();
// The configured layout folder, else "layouts" in the configuration folder.
std::optional<std::filesystem::path> layout_folder(const Options& options);

ConfigResult<Action> read_new_tab(const hy::kdl::Node& node, const Options& options);
ConfigResult<Action> read_override_layout(const hy::kdl::Node& node, const Options& options);

}  // namespace korrin::action_kdl
