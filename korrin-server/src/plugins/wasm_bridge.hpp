// The plugin thread's record of every plugin of a session: loading, event
// delivery, resizes, layout reservations and unloading. Owned by the plugin
// thread alone; every call into plugin code runs as a job on the plugin's
// pinned executor thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/event.hpp"
#include "data/input_mode.hpp"
#include "input/layout.hpp"
#include "pane_size.hpp"
#include "plugins/pinned_executor.hpp"
#include "plugins/plugin_loader.hpp"
#include "plugins/plugin_map.hpp"
#include "plugins/plugin_render_asset.hpp"
#include "result.hpp"

namespace korrin::plugins {

// At most this many inputs wait for a plugin that is still loading; the
// oldest are dropped first.
inline constexpr std::size_t MAX_CACHED_EVENTS = 4096;

// Where the bridge's results go: the screen and the plugin thread in the
// server, a recorder in tests. Called from executor threads.
class BridgeOutput {
public:
    virtual ~BridgeOutput() = default;
    virtual void plugin_bytes(std::vector<PluginRenderAsset> assets) = 0;
    // The plugin's instances are published; its cached inputs may follow.
    virtual void plugin_loaded(std::uint32_t plugin_id, std::uint16_t client_id) = 0;
    virtual void plugin_load_failed(std::uint32_t plugin_id, std::uint16_t client_id, const std::string& error) = 0;
};

struct BridgeSettings {
    std::filesystem::path plugin_dir;       // searched for plugin files
    std::filesystem::path plugin_data_dir;  // one folder per instance below it
    std::filesystem::path cache_dir;        // one "plugin_cache" folder per location below it
    std::filesystem::path tmp_dir;          // offered as "/tmp"
    std::filesystem::path default_cwd;
    InputMode default_mode = InputMode::Normal;
    std::size_t executor_threads = 4;
    std::optional<std::chrono::milliseconds> call_time_limit;
};

using PluginUpdate = std::tuple<std::optional<std::uint32_t>, std::optional<std::uint16_t>, Event>;

// A named message for plugins: from the command line (with the pipe id), a
// key binding or another plugin; to every plugin or to one destination.
struct PipeRequest {
    enum class Source : std::uint8_t { Cli, Plugin, Keybind };
    Source source = Source::Keybind;
    std::string cli_pipe_id;
    std::uint32_t plugin_source_id = 0;
    std::string name;
    std::optional<std::string> payload;
    std::map<std::string, std::string> args;
    std::optional<RunPlugin> destination;  // none: every running plugin
};

// The plugin API's PipeMessage: source 1 (Cli 0, Plugin 1, Keybind 2),
// cli_source_id 2, plugin_source_id 3, name 4, payload 5, args 6 (name 1,
// value 2), is_private 7.
std::vector<std::uint8_t> encode_pipe_message(const PipeRequest& request, bool is_private);

struct LayoutPluginRequest {
    std::optional<std::size_t> tab_index;
    RunPlugin run_plugin;
    std::optional<std::filesystem::path> cwd;
    std::uint16_t client_id = 0;
};

class WasmBridge {
public:
    WasmBridge(BridgeSettings settings, std::shared_ptr<BridgeOutput> output,
               std::shared_ptr<const ThreadSenders> senders = nullptr);
    // Stops every plugin call in progress and waits for the executor threads.
    ~WasmBridge();

    // Allocates a plugin id and queues the load; the result is known once the
    // output hears of it.
    Result<std::uint32_t> load_plugin(const RunPlugin& run, std::optional<std::size_t> tab_index, Size size,
                                      std::optional<std::filesystem::path> cwd, bool skip_cache,
                                      std::uint16_t client_id);
    void update_plugins(std::vector<PluginUpdate> updates);
    void resize_plugin(std::uint32_t plugin_id, std::size_t columns, std::size_t rows);
    // Stops the plugin's calls, removes its instances and unpins it.
    void unload_plugin(std::uint32_t plugin_id);
    // Loads the plugin again from its bytes (not the module cache) under the
    // same id and size; its old instances stop. False when no such plugin.
    bool reload_plugin(std::uint32_t plugin_id);
    std::vector<std::uint32_t> plugin_ids_running(const RunPlugin& run) const;
    // Delivers what was cached while the plugin loaded.
    void apply_cached_events(const std::vector<std::uint32_t>& plugin_ids);

    // Hands the message to every matching running instance; `done` runs
    // (on an executor thread, or here when nothing matched) once every
    // instance has handled it. Returns how many instances were given it.
    std::size_t pipe_to_plugins(const PipeRequest& request, std::function<void()> done);

    // Layout transactions: ids reserved now, plugins loaded on activation.
    std::vector<std::uint32_t> reserve_layout_plugins(std::uint64_t transaction_id,
                                                      std::vector<LayoutPluginRequest> requests);
    std::vector<std::uint32_t> activate_layout_plugins(std::uint64_t transaction_id);
    std::vector<std::uint32_t> release_layout_plugins(std::uint64_t transaction_id);

    void add_client(std::uint16_t client_id);
    void remove_client(std::uint16_t client_id);
    std::vector<std::uint16_t> connected_clients() const { return clients_; }

    std::optional<RunPlugin> run_plugin_of_plugin_id(std::uint32_t plugin_id) const;
    bool is_loading(std::uint32_t plugin_id) const { return loading_.count(plugin_id) > 0; }
    PluginMap& plugin_map() { return *map_; }
    PinnedExecutor& executor() { return *executor_; }

private:
    struct Loading {
        std::uint16_t client_id = 0;
        std::deque<PluginUpdate> events;
        std::optional<std::pair<std::size_t, std::size_t>> resize;  // columns, rows
    };
    struct Reserved {
        std::uint32_t plugin_id = 0;
        LayoutPluginRequest request;
    };

    void start_load(std::uint32_t plugin_id, const RunPlugin& run, std::optional<std::size_t> tab_index, Size size,
                    std::optional<std::filesystem::path> cwd, bool skip_cache, std::uint16_t client_id);
    void deliver(const PluginAsset& target, std::shared_ptr<const std::vector<std::uint8_t>> event);
    void queue_resize(const PluginAsset& target, std::size_t columns, std::size_t rows);

    BridgeSettings settings_;
    std::shared_ptr<BridgeOutput> output_;
    std::shared_ptr<const ThreadSenders> senders_;
    std::shared_ptr<PluginMap> map_ = std::make_shared<PluginMap>();
    std::shared_ptr<ModuleCache> module_cache_ = std::make_shared<ModuleCache>();
    std::uint32_t next_plugin_id_ = 0;
    std::vector<std::uint16_t> clients_;
    std::map<std::uint32_t, Loading> loading_;
    std::map<std::uint32_t, RunPlugin> run_plugins_;
    std::map<std::uint32_t, std::shared_ptr<std::atomic<bool>>> stop_flags_;
    std::map<std::uint64_t, std::vector<Reserved>> reservations_;
    // Last: destroyed first, so its threads end before the state above goes.
    std::unique_ptr<PinnedExecutor> executor_;
};

}  // namespace korrin::plugins
