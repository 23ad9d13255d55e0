// Edits made on disk while a session runs: the configuration file is read
// again after it is created or modified, the layout folder listed again
// after anything below it changes. Both poll once a second and end when
// their stop flag is raised.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "input/config.hpp"
#include "thread_bus.hpp"

namespace korrin::config_watchers {

inline constexpr std::chrono::milliseconds SCAN_INTERVAL{1000};
inline constexpr std::chrono::milliseconds SETTLE_DELAY{100};
inline constexpr std::chrono::milliseconds MISSING_PATH_CHECK{3000};
// A layout folder is a handful of files; a scan stops counting here.
inline constexpr std::size_t MAX_LAYOUT_ENTRIES = 4096;

struct Timing {
    std::chrono::milliseconds scan = SCAN_INTERVAL;
    std::chrono::milliseconds settle = SETTLE_DELAY;
    std::chrono::milliseconds missing = MISSING_PATH_CHECK;
};

using Stop = std::shared_ptr<std::atomic<bool>>;

// A fingerprint of the path (and, for a folder, of everything below it,
// links not followed); nothing when the path cannot be read.
std::optional<std::string> fingerprint(const std::filesystem::path& path, bool recursive);

// Calls `on_config` with the file's configuration after each change that
// loads; a file that does not load is skipped silently.
void watch_config_file_changes(std::filesystem::path file, std::function<void(Config)> on_config, Stop stop,
                               Timing timing = {});
// Calls `on_change` after each change below the folder.
void watch_layout_dir_changes(std::filesystem::path dir, std::function<void()> on_change, Stop stop,
                              Timing timing = {});

// The server's watchers, each on a detached thread.
void report_changes_in_config_file(std::filesystem::path file, ThreadSenders senders, Stop stop);
void report_changes_in_layout_dir(std::filesystem::path dir, std::optional<std::string> default_layout,
                                  ThreadSenders senders, Stop stop);

}  // namespace korrin::config_watchers
