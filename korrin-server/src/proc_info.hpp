// What the system knows about a process: its working folder and its
// argument list (read from /proc).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korrin {

std::optional<std::filesystem::path> proc_cwd(std::uint32_t pid);
// Empty when the process is gone or has no arguments (a kernel thread).
std::vector<std::string> proc_cmdline(std::uint32_t pid);

}  // namespace korrin
