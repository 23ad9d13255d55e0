// One plugin instance's environment: the data of its interpreter store, read
// and changed by the host function and the host commands.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "data/event.hpp"
#include "data/input_mode.hpp"
#include "data/permissions.hpp"
#include "input/plugins.hpp"
#include "plugins/plugin_pipe.hpp"

namespace hy::wasm::wasi {
class Context;
}

namespace korrin {
struct ThreadSenders;
}

namespace korrin::plugins {

// Caps on what one instance may hold or send at once.
inline constexpr std::size_t MAX_STDIN_BYTES = 16u << 20;
inline constexpr std::size_t MAX_STDOUT_BYTES = 8u << 20;
inline constexpr std::size_t MAX_COMMAND_BYTES = 4u << 20;

struct SubscriptionSet {
    std::mutex mutex;
    std::set<EventType> events;

    bool contains(EventType t) {
        std::lock_guard lock(mutex);
        return events.count(t) > 0;
    }
};

struct PermissionSet {
    std::mutex mutex;
    std::optional<std::set<PermissionType>> granted;  // none: not decided yet
};

struct PipeRequests {
    std::mutex mutex;
    std::set<std::string> to_unblock;
    std::set<std::string> to_block;
};

struct PluginEnv;

// Runs one decoded plugin command for the instance that sent it. Replies are
// written to the instance's standard input before it returns.
using PluginCommandRunner = std::function<void(PluginEnv& env, std::span<const std::uint8_t> command)>;

struct PluginEnv {
    std::uint32_t plugin_id = 0;
    std::uint16_t client_id = 0;
    std::optional<std::size_t> tab_index;
    PluginConfig plugin_config;
    std::string display_name;
    // True for the program's own plugins started by the configuration, a
    // layout or the user; host commands exempt them from permission checks.
    bool is_builtin = false;
    std::shared_ptr<PermissionSet> permissions = std::make_shared<PermissionSet>();
    std::shared_ptr<const ThreadSenders> senders;
    std::shared_ptr<hy::wasm::wasi::Context> wasi_ctx;
    std::filesystem::path plugin_own_data_dir;
    std::filesystem::path plugin_own_cache_dir;
    std::filesystem::path plugin_cwd;
    std::optional<std::filesystem::path> layout_dir;
    std::map<std::string, std::string> session_environment_variables;
    std::shared_ptr<PipeRequests> pipes = std::make_shared<PipeRequests>();
    std::shared_ptr<SubscriptionSet> subscriptions = std::make_shared<SubscriptionSet>();
    std::shared_ptr<PluginPipe> stdin_pipe = std::make_shared<PluginPipe>(MAX_STDIN_BYTES);
    std::shared_ptr<PluginPipe> stdout_pipe = std::make_shared<PluginPipe>(MAX_STDOUT_BYTES);
    // The longest one call into the plugin may run; none: the default.
    std::optional<std::chrono::milliseconds> call_time_limit;
    std::shared_ptr<std::atomic<std::size_t>> pending_timers = std::make_shared<std::atomic<std::size_t>>(0);
    bool intercepting_key_presses = false;
    InputMode default_mode = InputMode::Normal;
    PluginCommandRunner run_command;
};

}  // namespace korrin::plugins
