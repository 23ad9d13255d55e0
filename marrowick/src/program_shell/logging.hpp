#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <spdlog/spdlog.h>

#include "marrowick_config/ui_config.hpp"
#include "program_shell/events.hpp"

namespace marrowick::logging {

constexpr std::size_t MAX_LOG_FILE = 16 * 1024 * 1024;

spdlog::level::level_enum to_spdlog(marrowick_config::LogLevel level);

// Logs to stderr, to an owner-only, size-capped file in the temporary folder
// and, for warnings and errors, to the windows' message bars. Returns the
// log file's path.
std::optional<std::filesystem::path> initialize(marrowick_config::LogLevel level, std::shared_ptr<EventQueue> queue);
void set_level(marrowick_config::LogLevel level);

}  // namespace marrowick::logging
