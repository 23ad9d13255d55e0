// One live plugin instance: its interpreter store, the instance, the size it
// renders at, and the calls the host makes into it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"
#include "pane_size.hpp"
#include "plugins/plugin_env.hpp"
#include "result.hpp"

namespace korrin::plugins {

// The most one call into a plugin may take before it is stopped; the
// environment variable HY_LOOM_PLUGIN_CALL_TIMEOUT_MS overrides it.
std::chrono::milliseconds plugin_call_time_limit();

// The interpreter limits of every plugin store: one memory of at most
// 16 MiB, one instance, 16 tables, 4 memories, growth past a limit traps.
hy::wasm::StoreLimits plugin_store_limits();

struct InstanceSetup {
    std::shared_ptr<PluginEnv> env;
    // Offered to the guest as "/host", "/data", "/cache" and "/tmp", each
    // only when the folder exists.
    std::filesystem::path host_dir;
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    std::filesystem::path tmp_dir;
    Size size;
    // Shared by every instance of one plugin id: setting it stops them all.
    std::shared_ptr<std::atomic<bool>> stop_flag;
};

class RunningPlugin {
public:
    // Instantiates, calls `_initialize` (if any), `_start`, writes the
    // configuration and calls `load`.
    static Result<std::shared_ptr<RunningPlugin>> start(std::shared_ptr<const hy::wasm::Module> module,
                                                        InstanceSetup setup);

    // Each call below takes the instance's lock for its duration.
    // The event's bytes are framed onto standard input, then `update` runs;
    // true when the plugin asks to be rendered.
    Result<bool> update(std::span<const std::uint8_t> event);
    Result<bool> pipe(std::span<const std::uint8_t> message);
    // Calls `render` and returns what the plugin wrote.
    Result<std::string> render(std::size_t rows, std::size_t columns);
    bool has_export(std::string_view name) const;

    // Stops a call that is running now (from any thread) and every later one.
    void interrupt();
    bool interrupted() const;

    PluginEnv& env() { return *env_; }
    const std::shared_ptr<PluginEnv>& env_handle() const { return env_; }

    std::mutex mutex;  // serialises calls; rows and columns are read under it
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool resized_once = false;

private:
    RunningPlugin() = default;
    Result<std::vector<hy::wasm::Value>> call(std::string_view name, std::span<const hy::wasm::Value> args);

    std::shared_ptr<PluginEnv> env_;
    std::unique_ptr<hy::wasm::Store> store_;
    hy::wasm::Instance* instance_ = nullptr;
    std::shared_ptr<std::atomic<bool>> interrupt_;
};

}  // namespace korrin::plugins
