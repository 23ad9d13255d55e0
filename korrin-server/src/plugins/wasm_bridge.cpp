#include "plugins/wasm_bridge.hpp"

#include <spdlog/spdlog.h>

#include <functional>

#include "korrin_tile/wire.hpp"
#include "plugins/event_wire.hpp"
#include "plugins/host_commands.hpp"

namespace korrin::plugins {

namespace fs = std::filesystem;

namespace {

// One path component for a plugin location: anything but letters, digits,
// '-', '_' and '.' is percent-encoded, and the result is never "." or "..".
std::string location_folder_name(const std::string& location) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : location) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    if (out.empty() || out == "." || out == "..") out = "%" + out;
    if (out.size() > 200) out = out.substr(0, 180) + "-" + std::to_string(std::hash<std::string>{}(location));
    return out;
}

void create_folder(const fs::path& p, const char* what) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) spdlog::error("Failed to create plugin {} dir: {}", what, ec.message());
}

std::string location_text(const RunPlugin& run) {
    return std::visit(
        [](const auto& l) -> std::string {
            using L = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<L, RunPluginLocation::File>) return "file:" + l.path.string();
            else if constexpr (std::is_same_v<L, RunPluginLocation::Korrin>) return "hy-loom:" + std::string(l.tag);
            else return l.url;
        },
        run.location.value);
}

}  // namespace

WasmBridge::WasmBridge(BridgeSettings settings, std::shared_ptr<BridgeOutput> output,
                       std::shared_ptr<const ThreadSenders> senders)
    : settings_(std::move(settings)),
      output_(std::move(output)),
      senders_(std::move(senders)),
      executor_(std::make_unique<PinnedExecutor>(settings_.executor_threads)) {}

WasmBridge::~WasmBridge() {
    for (auto& [_, flag] : stop_flags_) flag->store(true);
    executor_.reset();
}

void WasmBridge::add_client(std::uint16_t client_id) {
    if (std::find(clients_.begin(), clients_.end(), client_id) == clients_.end()) clients_.push_back(client_id);
}

void WasmBridge::remove_client(std::uint16_t client_id) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client_id), clients_.end());
    for (auto& asset : map_->remove_client(client_id)) asset.plugin->interrupt();
}

std::optional<RunPlugin> WasmBridge::run_plugin_of_plugin_id(std::uint32_t plugin_id) const {
    auto it = run_plugins_.find(plugin_id);
    if (it == run_plugins_.end()) return std::nullopt;
    return it->second;
}

Result<std::uint32_t> WasmBridge::load_plugin(const RunPlugin& run, std::optional<std::size_t> tab_index, Size size,
                                              std::optional<fs::path> cwd, bool skip_cache, std::uint16_t client_id) {
    const std::uint32_t id = next_plugin_id_++;
    start_load(id, run, tab_index, size, std::move(cwd), skip_cache, client_id);
    return id;
}

void WasmBridge::start_load(std::uint32_t plugin_id, const RunPlugin& run, std::optional<std::size_t> tab_index,
                            Size size, std::optional<fs::path> cwd, bool skip_cache, std::uint16_t client_id) {
    run_plugins_[plugin_id] = run;
    Loading& loading = loading_[plugin_id];
    loading.client_id = client_id;
    if (size.rows && size.cols) loading.resize = std::make_pair(size.cols, size.rows);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_flags_[plugin_id] = stop;

    auto config = PluginConfig::from_run_plugin(run);
    if (!config) {
        const std::string error = "failed to load a plugin: '" + location_text(run) +
                                  "' is not a builtin plugin known to this version of korrin";
        output_->plugin_load_failed(plugin_id, client_id, error);
        return;
    }
    const bool is_builtin = std::holds_alternative<RunPluginLocation::Korrin>(run.location.value);
    auto env = std::make_shared<PluginEnv>();
    env->plugin_id = plugin_id;
    env->client_id = client_id;
    env->tab_index = tab_index;
    env->plugin_config = *config;
    env->display_name = location_text(run);
    env->is_builtin = is_builtin;
    env->senders = senders_;
    env->default_mode = settings_.default_mode;
    env->call_time_limit = settings_.call_time_limit;
    env->plugin_cwd = cwd.value_or(run.initial_cwd.value_or(settings_.default_cwd));
    env->plugin_own_data_dir = settings_.plugin_data_dir / (std::to_string(plugin_id) + "-" + std::to_string(client_id));
    env->plugin_own_cache_dir = settings_.cache_dir / location_folder_name(env->display_name) / "plugin_cache";
    env->run_command = [](PluginEnv& e, std::span<const std::uint8_t> bytes) { run_plugin_command(e, bytes); };

    InstanceSetup setup;
    setup.env = env;
    setup.host_dir = env->plugin_cwd;
    setup.data_dir = env->plugin_own_data_dir;
    setup.cache_dir = env->plugin_own_cache_dir;
    // Each plugin's "/tmp" is a folder of its own, never the runtime folder
    // that holds the session sockets.
    setup.tmp_dir = settings_.tmp_dir / ("plugin-" + std::to_string(plugin_id));
    setup.size = size;
    setup.stop_flag = stop;

    auto map = map_;
    auto cache = module_cache_;
    auto output = output_;
    const fs::path plugin_dir = settings_.plugin_dir;
    auto job = [=, config = *config]() mutable {
        create_folder(setup.data_dir, "data");
        create_folder(setup.cache_dir, "cache");
        create_folder(setup.tmp_dir, "tmp");
        auto module = interpret_module(config, plugin_dir, *cache, skip_cache);
        if (!module) {
            output->plugin_load_failed(plugin_id, client_id, module.error().debug());
            return;
        }
        auto running = RunningPlugin::start(*module, setup);
        if (!running) {
            output->plugin_load_failed(plugin_id, client_id, running.error().debug());
            return;
        }
        {
            std::lock_guard lock(cache->mutex);
            cache->modules[config.path] = *module;
        }
        if (setup.stop_flag->load()) return;  // unloaded while loading
        PluginAsset asset{plugin_id, client_id, *running, env->subscriptions};
        if (auto published = map->publish({asset}, false); !published) {
            output->plugin_load_failed(plugin_id, client_id, published.error().display());
            return;
        }
        output->plugin_loaded(plugin_id, client_id);
    };
    auto on_panic = [output, plugin_id, client_id](const std::string& why) {
        output->plugin_load_failed(plugin_id, client_id, why);
    };
    if (auto queued = executor_->try_execute_plugin_load_job(plugin_id, std::move(job), std::move(on_panic));
        !queued) {
        output_->plugin_load_failed(plugin_id, client_id, queued.error());
    }
}

void WasmBridge::apply_cached_events(const std::vector<std::uint32_t>& plugin_ids) {
    for (std::uint32_t id : plugin_ids) {
        auto it = loading_.find(id);
        if (it == loading_.end()) continue;
        Loading cached = std::move(it->second);
        loading_.erase(it);
        if (cached.resize) resize_plugin(id, cached.resize->first, cached.resize->second);
        // Only this plugin missed them: every other one had them delivered.
        std::vector<PluginUpdate> replay(cached.events.begin(), cached.events.end());
        for (auto& u : replay) std::get<0>(u) = id;
        update_plugins(std::move(replay));
    }
}

void WasmBridge::update_plugins(std::vector<PluginUpdate> updates) {
    for (auto& update : updates) {
        auto& [plugin_id, client_id, event] = update;
        // Inputs for plugins still loading wait for them, within a bound.
        for (auto& [id, loading] : loading_) {
            if (plugin_id && *plugin_id != id) continue;
            if (loading.events.size() >= MAX_CACHED_EVENTS) loading.events.pop_front();
            loading.events.push_back(update);
        }
        auto targets = map_->targets(plugin_id, client_id, event.type());
        if (targets.empty()) continue;
        auto encoded = encode_event(event);
        if (!encoded) {
            spdlog::debug("event {} has no plugin wire form; not delivered", event.display());
            continue;
        }
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
        for (const auto& target : targets) {
            if (is_loading(target.plugin_id)) continue;
            deliver(target, shared);
        }
    }
}

void WasmBridge::deliver(const PluginAsset& target, std::shared_ptr<const std::vector<std::uint8_t>> event) {
    auto output = output_;
    auto job = [target, event, output] {
        std::vector<PluginRenderAsset> assets;
        {
            std::lock_guard lock(target.plugin->mutex);
            auto asks = target.plugin->update(*event);
            if (!asks) {
                spdlog::error("plugin {} failed to handle an event: {}", target.plugin_id, asks.error().display());
                output->plugin_bytes({PluginRenderAsset{target.client_id, target.plugin_id,
                                                        "\x1b[31mERROR: " + asks.error().display() + "\x1b[m", {}}});
                return;
            }
            const std::size_t rows = target.plugin->rows;
            const std::size_t columns = target.plugin->columns;
            if (*asks && rows > 0 && columns > 0) {
                auto frame = target.plugin->render(rows, columns);
                if (!frame) {
                    spdlog::error("plugin {} failed to render: {}", target.plugin_id, frame.error().display());
                    return;
                }
                assets.push_back(PluginRenderAsset{target.client_id, target.plugin_id, std::move(*frame), {}});
            }
        }
        if (!assets.empty()) output->plugin_bytes(std::move(assets));
    };
    if (auto queued = executor_->try_execute_for_plugin_job(target.plugin_id, std::move(job)); !queued) {
        spdlog::error("{}", queued.error());
    }
}

void WasmBridge::resize_plugin(std::uint32_t plugin_id, std::size_t columns, std::size_t rows) {
    if (auto it = loading_.find(plugin_id); it != loading_.end()) {
        it->second.resize = std::make_pair(columns, rows);
        return;
    }
    for (const auto& target : map_->targets(plugin_id, std::nullopt)) queue_resize(target, columns, rows);
}

void WasmBridge::queue_resize(const PluginAsset& target, std::size_t columns, std::size_t rows) {
    auto output = output_;
    auto job = [target, columns, rows, output] {
        std::string frame;
        {
            std::lock_guard lock(target.plugin->mutex);
            RunningPlugin& p = *target.plugin;
            if (p.resized_once && p.rows == rows && p.columns == columns) return;
            p.resized_once = true;
            p.rows = rows;
            p.columns = columns;
            if (rows == 0 || columns == 0) return;
            auto rendered = p.render(rows, columns);
            if (!rendered) {
                spdlog::error("plugin {} failed to render: {}", target.plugin_id, rendered.error().display());
                frame = "\x1b[31mERROR: " + rendered.error().display() + "\x1b[m";
            } else {
                frame = std::move(*rendered);
            }
        }
        output->plugin_bytes({PluginRenderAsset{target.client_id, target.plugin_id, std::move(frame), {}}});
    };
    if (auto queued = executor_->try_execute_for_plugin_job(target.plugin_id, std::move(job)); !queued) {
        spdlog::error("{}", queued.error());
    }
}

std::vector<std::uint32_t> WasmBridge::plugin_ids_running(const RunPlugin& run) const {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, r] : run_plugins_) {
        if (r == run) ids.push_back(id);
    }
    return ids;
}

bool WasmBridge::reload_plugin(std::uint32_t plugin_id) {
    auto run = run_plugins_.find(plugin_id);
    if (run == run_plugins_.end()) return false;
    const RunPlugin plugin = run->second;
    auto old = map_->remove_plugin(plugin_id);
    if (auto flag = stop_flags_.find(plugin_id); flag != stop_flags_.end()) flag->second->store(true);
    Size size;
    std::uint16_t client = clients_.empty() ? 0 : clients_.front();
    std::optional<std::size_t> tab_index;
    std::optional<fs::path> cwd;
    if (!old.empty()) {
        client = old.front().client_id;
        tab_index = old.front().plugin->env().tab_index;
        cwd = old.front().plugin->env().plugin_cwd;
        // The size is read under the instance's lock, which a call that is
        // being stopped releases at once.
        std::lock_guard lock(old.front().plugin->mutex);
        size = Size{old.front().plugin->rows, old.front().plugin->columns};
    } else if (auto loading = loading_.find(plugin_id); loading != loading_.end()) {
        client = loading->second.client_id;
    }
    start_load(plugin_id, plugin, tab_index, size, cwd, true, client);
    return true;
}

void WasmBridge::unload_plugin(std::uint32_t plugin_id) {
    if (auto it = stop_flags_.find(plugin_id); it != stop_flags_.end()) {
        it->second->store(true);
        stop_flags_.erase(it);
    }
    loading_.erase(plugin_id);
    run_plugins_.erase(plugin_id);
    auto removed = std::make_shared<std::vector<PluginAsset>>(map_->remove_plugin(plugin_id));
    if (!executor_->has_assignment(plugin_id)) return;
    auto map = map_;
    PinnedExecutor* executor = executor_.get();
    auto job = [removed, map, plugin_id, executor] {
        // A load still queued when the unload came may have published since.
        for (auto& asset : map->remove_plugin(plugin_id)) removed->push_back(std::move(asset));
        removed->clear();
        executor->unregister_plugin(plugin_id);
    };
    if (auto queued = executor_->try_execute_for_plugin_job(plugin_id, std::move(job)); !queued) {
        spdlog::error("{}", queued.error());
        executor_->unregister_plugin(plugin_id);
    }
}

std::vector<std::uint8_t> encode_pipe_message(const PipeRequest& request, bool is_private) {
    korrin_tile::wire::Writer w;
    w.uint(1, static_cast<std::uint64_t>(request.source));
    if (request.source == PipeRequest::Source::Cli) w.text(2, request.cli_pipe_id);
    if (request.source == PipeRequest::Source::Plugin) w.optional_uint(3, request.plugin_source_id);
    w.text(4, request.name);
    if (request.payload) w.optional_text(5, *request.payload);
    for (const auto& [name, value] : request.args) {
        korrin_tile::wire::Writer entry;
        entry.text(1, name);
        entry.text(2, value);
        w.message(6, entry);
    }
    w.boolean(7, is_private);
    return w.take();
}

std::size_t WasmBridge::pipe_to_plugins(const PipeRequest& request, std::function<void()> done) {
    std::vector<PluginAsset> targets;
    for (auto& target : map_->targets(std::nullopt, std::nullopt)) {
        if (request.destination) {
            auto run = run_plugins_.find(target.plugin_id);
            if (run == run_plugins_.end() || !(run->second == *request.destination)) continue;
        }
        targets.push_back(std::move(target));
    }
    if (targets.empty()) {
        if (done) done();
        return 0;
    }
    auto message = std::make_shared<const std::vector<std::uint8_t>>(
        encode_pipe_message(request, request.destination.has_value()));
    auto remaining = std::make_shared<std::atomic<std::size_t>>(targets.size());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto output = output_;
    for (const auto& target : targets) {
        auto job = [target, message, remaining, finish, output] {
            std::vector<PluginRenderAsset> assets;
            {
                std::lock_guard lock(target.plugin->mutex);
                RunningPlugin& p = *target.plugin;
                if (p.has_export("pipe")) {
                    auto asks = p.pipe(*message);
                    if (!asks) {
                        spdlog::error("Failed to apply event to plugin {}: {}", target.plugin_id, asks.error().display());
                    } else if (*asks && p.rows > 0 && p.columns > 0) {
                        auto frame = p.render(p.rows, p.columns);
                        if (frame) assets.push_back(PluginRenderAsset{target.client_id, target.plugin_id, std::move(*frame), {}});
                    }
                }
            }
            if (!assets.empty()) output->plugin_bytes(std::move(assets));
            if (remaining->fetch_sub(1) == 1 && *finish) (*finish)();
        };
        auto on_panic = [remaining, finish](const std::string&) {
            if (remaining->fetch_sub(1) == 1 && *finish) (*finish)();
        };
        if (auto queued = executor_->try_execute_for_plugin_job(target.plugin_id, std::move(job), std::move(on_panic));
            !queued) {
            spdlog::error("{}", queued.error());
            if (remaining->fetch_sub(1) == 1 && *finish) (*finish)();
        }
    }
    return targets.size();
}

std::vector<std::uint32_t> WasmBridge::reserve_layout_plugins(std::uint64_t transaction_id,
                                                              std::vector<LayoutPluginRequest> requests) {
    std::vector<std::uint32_t> ids;
    auto& reserved = reservations_[transaction_id];
    for (auto& request : requests) {
        const std::uint32_t id = next_plugin_id_++;
        ids.push_back(id);
        // Sizes and events may reach a reserved plugin before it loads.
        loading_[id].client_id = request.client_id;
        reserved.push_back(Reserved{id, std::move(request)});
    }
    return ids;
}

std::vector<std::uint32_t> WasmBridge::activate_layout_plugins(std::uint64_t transaction_id) {
    std::vector<std::uint32_t> ids;
    auto it = reservations_.find(transaction_id);
    if (it == reservations_.end()) return ids;
    auto reserved = std::move(it->second);
    reservations_.erase(it);
    for (auto& r : reserved) {
        ids.push_back(r.plugin_id);
        start_load(r.plugin_id, r.request.run_plugin, r.request.tab_index, Size{}, r.request.cwd, false,
                   r.request.client_id);
    }
    return ids;
}

std::vector<std::uint32_t> WasmBridge::release_layout_plugins(std::uint64_t transaction_id) {
    std::vector<std::uint32_t> ids;
    auto it = reservations_.find(transaction_id);
    if (it == reservations_.end()) return ids;
    for (auto& r : it->second) {
        ids.push_back(r.plugin_id);
        loading_.erase(r.plugin_id);
    }
    reservations_.erase(it);
    return ids;
}

}  // namespace korrin::plugins
