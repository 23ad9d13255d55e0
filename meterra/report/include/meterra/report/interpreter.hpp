#pragma once
// The agent runtime's interpreter, as the children that read its package
// (transcript recovery, the collection run) start it.

#include <filesystem>
#include <optional>

#include "platform/child_process.hpp"

namespace usage {

// <HALCYRA_RUNTIME_ROOT>/halcyra-core when it holds the runtime's package.
std::optional<std::filesystem::path> source_core_dir();
// Program and environment (no arguments): HALCYRA_PYTHON when it names a
// file, else the runtime root's bin/python3, else python3 on the PATH;
// PYTHONPATH set to the runtime's package folder when there is one.
hy::platform::ChildSpec telemetry_python();

}  // namespace usage
