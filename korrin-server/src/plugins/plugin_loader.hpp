// Finding a plugin's bytes (the program's own plugins first, then files) and
// compiling them, with the session's cache of compiled modules.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "hy/wasm/module.h"
#include "input/plugins.hpp"
#include "result.hpp"

namespace korrin::plugins {

// A module file larger than this is refused unread.
inline constexpr std::uintmax_t MAX_PLUGIN_FILE_BYTES = 64u << 20;

struct ModuleCache {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<const hy::wasm::Module>> modules;
};

// The paths tried for a plugin path, in order, without repeats: the path,
// the path with the wasm extension, the plugin folder joined with that.
std::vector<std::filesystem::path> plugin_candidate_paths(const std::filesystem::path& path,
                                                          const std::filesystem::path& plugin_dir);

// Reads a regular file of at most `max_bytes`; links are followed, but FIFOs,
// devices and folders are refused without blocking.
Result<std::vector<std::uint8_t>> read_plugin_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// The module's bytes: for a built-in location the embedded plugin, else the
// first candidate file that can be read.
Result<std::vector<std::uint8_t>> find_plugin_bytes(const PluginConfig& config,
                                                    const std::filesystem::path& plugin_dir);

// The compiled module from the cache (unless `skip_cache`), else found and
// compiled; a fresh compilation is not cached here (the caller caches it
// once an instance was made from it).
Result<std::shared_ptr<const hy::wasm::Module>> interpret_module(const PluginConfig& config,
                                                                 const std::filesystem::path& plugin_dir,
                                                                 ModuleCache& cache, bool skip_cache);

}  // namespace korrin::plugins
