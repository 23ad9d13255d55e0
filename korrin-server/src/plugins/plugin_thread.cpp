#include "plugins/plugin_thread.hpp"

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "consts.hpp"
#include "plugins/plugin_render_asset.hpp"
#include "plugins/wasm_bridge.hpp"
#include "pty_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

namespace fs = std::filesystem;
using plugins::LayoutPluginRequest;
using plugins::WasmBridge;

namespace {

// Rendered output goes to the screen; a finished load comes back to this
// thread so that what was cached meanwhile is delivered in order.
class ServerBridgeOutput : public plugins::BridgeOutput {
public:
    explicit ServerBridgeOutput(ThreadSenders senders) : senders_(std::move(senders)) {}

    void plugin_bytes(std::vector<PluginRenderAsset> assets) override {
        auto shared = std::make_shared<std::vector<PluginRenderAsset>>(std::move(assets));
        if (auto s = senders_.send_to_screen(screen_instr::PluginBytes{std::move(shared)}); !s) {
            spdlog::debug("plugin output not delivered: {}", s.error().display());
        }
    }
    void plugin_loaded(std::uint32_t plugin_id, std::uint16_t) override {
        (void)senders_.send_to_plugin(PluginInstruction(plugin_instr::ApplyCachedEvents{{plugin_id}, false}));
        // A fresh plugin learns the tabs and modes as they are now.
        (void)senders_.send_to_screen(screen_instr::RequestStateUpdateForPlugins{});
    }
    void plugin_load_failed(std::uint32_t plugin_id, std::uint16_t client_id, const std::string& error) override {
        spdlog::error("Failed to load plugin {}: {}", plugin_id, error);
        (void)senders_.send_to_plugin(PluginInstruction(plugin_instr::ApplyCachedEvents{{plugin_id}, false}));
        std::string text = "\x1b[31mERROR\x1b[m: failed to load the plugin:\n";
        for (char c : error) {
            text.push_back(c);
            if (c == '\n') text.push_back('\r');
        }
        plugin_bytes({PluginRenderAsset{client_id, plugin_id, std::move(text), {}}});
    }

private:
    ThreadSenders senders_;
};

// An alias resolves through the session's aliases when it carries none of
// its own; the program's own plugins are also known by their bare names.
std::optional<RunPlugin> resolve_run_plugin(const RunPluginOrAlias& plugin) {
    if (const auto* run = std::get_if<RunPlugin>(&plugin.value)) return *run;
    const auto& alias = std::get<PluginAlias>(plugin.value);
    if (alias.run_plugin) return *alias.run_plugin;
    auto parsed = RunPluginLocation::parse("hy-loom:" + alias.name, std::nullopt);
    if (!parsed) return std::nullopt;
    RunPlugin run;
    run.location = std::move(*parsed);
    if (alias.configuration) run.configuration = *alias.configuration;
    run.initial_cwd = alias.initial_cwd;
    if (!PluginConfig::from_run_plugin(run)) return std::nullopt;
    return run;
}

fs::path default_plugin_dir() {
    const auto& dirs = korrin_proj_dir();
    return dirs ? dirs->data / "plugins" : korrin_tmp_dir() / "plugins";
}

struct PluginArms {
    Bus<PluginInstruction>& bus;
    WasmBridge& bridge;
    bool exit = false;

    ClientId target_client(ClientId asked) const {
        const auto clients = bridge.connected_clients();
        if (std::find(clients.begin(), clients.end(), asked) != clients.end() || clients.empty()) return asked;
        return clients.front();
    }

    // One reservation per plugin pane of the layout, in layout order.
    std::vector<std::pair<RunPluginOrAlias, LayoutPluginRequest>> plugin_requests(
        const TiledPaneLayout& tiled, const std::vector<FloatingPaneLayout>& floating, std::size_t tab_index,
        const std::optional<fs::path>& cwd, ClientId client) {
        std::vector<std::pair<RunPluginOrAlias, LayoutPluginRequest>> out;
        std::vector<const Run*> runs;
        auto tiled_runs = tiled.extract_run_instructions();
        for (auto& r : tiled_runs) {
            if (r) runs.push_back(&*r);
        }
        for (auto& f : floating) {
            if (!f.already_running && f.run) runs.push_back(&*f.run);
        }
        for (const Run* run : runs) {
            const RunPluginOrAlias* plugin = run->plugin();
            if (!plugin) continue;
            auto resolved = resolve_run_plugin(*plugin);
            if (!resolved) {
                // A plugin the session cannot name leaves its pane empty;
                // the rest of the layout still opens.
                spdlog::warn("failed to resolve layout plugin {} for tab {}", plugin->location_string(), tab_index);
                continue;
            }
            LayoutPluginRequest request;
            request.tab_index = tab_index;
            request.run_plugin = *resolved;
            request.cwd = resolved->initial_cwd ? resolved->initial_cwd : cwd;
            request.client_id = client;
            out.emplace_back(*plugin, std::move(request));
        }
        return out;
    }

    static PluginIdsByRun pane_id_map(const std::vector<std::pair<RunPluginOrAlias, LayoutPluginRequest>>& requests,
                                      const std::vector<std::uint32_t>& ids) {
        PluginIdsByRun map;
        for (std::size_t i = 0; i < requests.size() && i < ids.size(); ++i) {
            auto it = std::find_if(map.begin(), map.end(), [&](auto& e) { return e.first == requests[i].first; });
            if (it == map.end()) map.emplace_back(requests[i].first, std::vector<std::uint32_t>{ids[i]});
            else it->second.push_back(ids[i]);
        }
        return map;
    }

    void reject(std::uint64_t tx, std::optional<std::size_t> tab, std::optional<NotificationEnd> completion,
                std::shared_ptr<const DurableTabLayoutGeneration> generation, std::string message,
                LayoutPreparationCleanup cleanup) {
        if (completion) completion->mark_failure(message);
        (void)bus.senders.send_to_screen(screen_instr::LayoutPreparationFailed{
            tx, tab, std::move(completion), std::move(generation), std::move(message), std::move(cleanup)});
    }

    void operator()(plugin_instr::NewTab& i) {
        const ClientId client = target_client(i.client_id_and_is_web_client.first);
        if (i.initial_panes) {
            for (const auto& entry : *i.initial_panes) {
                const auto* plugin = std::get_if<RunPluginOrAlias>(&entry.value);
                if (!plugin) continue;
                if (!i.tiled_layout.replace_next_empty_slot_with_run(Run{*plugin})) {
                    spdlog::warn("More initial_panes provided than empty slots available");
                    break;
                }
            }
        }
        if (i.cwd) i.tiled_layout.add_cwd_to_layout(*i.cwd);
        auto requests = plugin_requests(i.tiled_layout, i.floating_layouts, i.tab_index, i.cwd, client);
        std::vector<LayoutPluginRequest> plain;
        for (auto& [_, r] : requests) plain.push_back(r);
        auto ids = bridge.reserve_layout_plugins(i.transaction_id, std::move(plain));

        pty_instr::NewTab next;
        next.cwd = std::move(i.cwd);
        next.default_shell = std::move(i.default_shell);
        next.tiled_layout = std::make_shared<TiledPaneLayout>(std::move(i.tiled_layout));
        next.floating_layouts = std::move(i.floating_layouts);
        next.tab_index = i.tab_index;
        next.transaction_id = i.transaction_id;
        next.plugin_ids = pane_id_map(requests, ids);
        next.initial_panes = std::move(i.initial_panes);
        next.block_on_first_terminal = i.block_on_first_terminal;
        next.should_change_focus_to_new_tab = i.should_change_focus_to_new_tab;
        next.client_id_and_is_web_client = {client, i.client_id_and_is_web_client.second};
        next.completion = std::move(i.completion);
        next.layout_generation = std::move(i.layout_generation);
        auto sent = bus.senders.send_to_pty_recover(std::move(next));
        if (sent.ok()) return;
        const auto message = sent.error().error.context("layout transaction " + std::to_string(i.transaction_id) +
                                                        " failed Plugin -> PTY handoff").display();
        bridge.release_layout_plugins(i.transaction_id);
        if (auto* back = std::get_if<pty_instr::NewTab>(&sent.error().instruction->kind)) {
            return reject(back->transaction_id, back->tab_index, std::move(back->completion),
                          std::move(back->layout_generation), message, LayoutPreparationCleanup{});
        }
        reject(i.transaction_id, i.tab_index, std::nullopt, nullptr, message, LayoutPreparationCleanup{});
    }
    void operator()(plugin_instr::OverrideLayout& i) {
        const std::string message = "layout overrides are not supported by this session server yet";
        reject(i.transaction_id, std::nullopt, std::move(i.completion), std::move(i.layout_generation), message,
               LayoutPreparationCleanup{});
    }
    void operator()(plugin_instr::ResolveLayoutPlugins& i) {
        LayoutPluginReceipt receipt;
        if (std::holds_alternative<LayoutPluginResolution::Activate>(i.resolution.kind)) {
            receipt.kind = LayoutPluginReceipt::Activated{bridge.activate_layout_plugins(i.transaction_id)};
        } else if (std::holds_alternative<LayoutPluginResolution::Release>(i.resolution.kind)) {
            receipt.kind = LayoutPluginReceipt::Released{bridge.release_layout_plugins(i.transaction_id)};
        } else {
            receipt.kind = LayoutPluginReceipt::Compensated{bridge.release_layout_plugins(i.transaction_id)};
        }
        (void)i.ack.send(std::move(receipt));
    }
    void operator()(plugin_instr::ReleaseLayoutPluginsByTransaction& i) {
        (void)i.ack.send(LayoutPluginReceipt{LayoutPluginReceipt::Released{bridge.release_layout_plugins(i.transaction_id)}});
    }
    void operator()(plugin_instr::CleanupLayoutPlugins& i) {
        bridge.release_layout_plugins(i.transaction_id);
        for (auto id : i.plugin_ids) bridge.unload_plugin(id);
        (void)i.ack.send(i.plugin_ids);
    }
    void operator()(plugin_instr::LayoutPluginActivationFailed& i) {
        for (auto id : i.plugin_ids) bridge.unload_plugin(id);
    }
    void operator()(plugin_instr::Load& i) {
        auto resolved = resolve_run_plugin(i.run);
        if (!resolved) {
            if (i.completion) i.completion->mark_failure("failed to resolve plugin " + i.run.location_string());
            return;
        }
        const ClientId client = target_client(i.client_id);
        auto id = bridge.load_plugin(*resolved, i.tab_index, i.size, i.cwd, i.skip_cache, client);
        if (!id) {
            spdlog::error("Failed to load plugin: {}", id.error().display());
            if (i.completion) i.completion->mark_failure(id.error().display());
            return;
        }
        screen_instr::AddPlugin add;
        add.flag_1 = i.should_float;
        add.flag_2 = i.should_be_open_in_place;
        add.flag_3 = i.flag;
        add.run_plugin_or_alias = std::move(i.run);
        add.text = std::move(i.pane_title);
        add.tab_index = i.tab_index;
        add.plugin_id = *id;
        add.pane_id = i.pane_id_to_replace;
        add.path = i.cwd;
        add.flag_4 = i.skip_cache;
        add.floating_pane_coordinates = std::move(i.floating_pane_coordinates);
        add.flag_5 = i.optional_flag;
        add.client_id = client;
        add.completion = std::move(i.completion);
        (void)bus.senders.send_to_screen(std::move(add));
    }
    void operator()(plugin_instr::LoadBackgroundPlugin& i) {
        if (auto resolved = resolve_run_plugin(i.run)) {
            (void)bridge.load_plugin(*resolved, std::nullopt, Size{}, std::nullopt, false, target_client(i.client_id));
        }
    }
    void operator()(plugin_instr::Update& i) {
        std::vector<plugins::PluginUpdate> updates;
        updates.reserve(i.events.size());
        for (auto& e : i.events) updates.emplace_back(std::get<0>(e), std::get<1>(e), std::move(std::get<2>(e)));
        bridge.update_plugins(std::move(updates));
    }
    void operator()(plugin_instr::Resize& i) { bridge.resize_plugin(i.plugin_id, i.cols, i.rows); }
    void operator()(plugin_instr::Unload& i) { bridge.unload_plugin(i.plugin_id); }
    void operator()(plugin_instr::ReloadPluginWithId& i) {
        if (!bridge.reload_plugin(i.plugin_id)) spdlog::error("Failed to reload plugin: no plugin with id {}", i.plugin_id);
    }
    void operator()(plugin_instr::Reload& i) {
        auto resolved = resolve_run_plugin(i.run);
        if (!resolved) {
            if (i.completion) i.completion->mark_failure("failed to resolve plugin " + i.run.location_string());
            return;
        }
        auto ids = bridge.plugin_ids_running(*resolved);
        if (ids.empty()) {
            // Nothing runs it yet: a reload starts it.
            plugin_instr::Load load;
            load.should_float = i.should_float;
            load.pane_title = std::move(i.pane_title);
            load.run = std::move(i.run);
            load.tab_index = i.tab_index;
            load.size = i.size;
            load.skip_cache = true;
            load.completion = std::move(i.completion);
            (*this)(load);
            return;
        }
        for (auto id : ids) bridge.reload_plugin(id);
        if (i.completion) i.completion->mark_success();
    }
    void operator()(plugin_instr::AddClient& i) { bridge.add_client(i.client_id); }
    void operator()(plugin_instr::RemoveClient& i) { bridge.remove_client(i.client_id); }
    void operator()(plugin_instr::ApplyCachedEvents& i) { bridge.apply_cached_events(i.plugin_ids); }
    void operator()(plugin_instr::PermissionRequestResult& i) {
        for (auto& target : bridge.plugin_map().targets(i.plugin_id, i.client_id)) {
            auto& perms = *target.plugin->env().permissions;
            std::lock_guard lock(perms.mutex);
            if (i.status == PermissionStatus::Granted) perms.granted.emplace(i.permissions.begin(), i.permissions.end());
            else perms.granted.emplace();
        }
        std::vector<plugins::PluginUpdate> updates;
        updates.emplace_back(i.plugin_id, i.client_id, Event{ev::PermissionRequestResult{i.status}});
        bridge.update_plugins(std::move(updates));
    }
    void operator()(plugin_instr::UnblockCliPipes&) {}
    plugins::PipeRequest pipe_request(plugins::PipeRequest::Source source, std::string name,
                                      const plugin_instr::PipeFields& fields, std::optional<ClientId> client) {
        plugins::PipeRequest request;
        request.source = source;
        request.name = std::move(name);
        request.payload = fields.payload;
        if (fields.args) request.args = *fields.args;
        if (fields.plugin) {
            auto parsed = RunPluginOrAlias::from_url(*fields.plugin, fields.configuration, std::nullopt, fields.cwd);
            std::optional<RunPlugin> resolved;
            if (parsed) resolved = resolve_run_plugin(*parsed);
            if (!resolved) {
                const std::string line = "Failed to parse plugin url: " +
                                         (parsed ? "no such plugin " + *fields.plugin : parsed.error());
                if (client) {
                    (void)bus.senders.send_to_server(ServerInstruction(server_instr::LogError{{line}, *client, std::nullopt}));
                } else {
                    spdlog::error("{}", line);
                }
                request.destination = RunPlugin{};  // matches no running plugin
            } else {
                request.destination = std::move(*resolved);
            }
        }
        return request;
    }
    void operator()(plugin_instr::CliPipe& i) {
        auto request = pipe_request(plugins::PipeRequest::Source::Cli, i.name, i.fields,
                                    i.fields.cli_client_id ? std::optional<ClientId>(i.fields.cli_client_id) : std::nullopt);
        request.cli_pipe_id = i.pipe_id;
        // The command-line client sends its next chunk once every plugin has had this one.
        auto senders = bus.senders;
        bridge.pipe_to_plugins(request, [senders, id = i.pipe_id] {
            (void)senders.send_to_server(ServerInstruction(server_instr::UnblockCliPipeInput{id}));
        });
    }
    void operator()(plugin_instr::KeybindPipe& i) {
        std::optional<ClientId> client;
        if (i.plugin_and_client_id) client = i.plugin_and_client_id->second;
        auto request = pipe_request(plugins::PipeRequest::Source::Keybind, i.name, i.fields, client);
        auto completion = std::make_shared<std::optional<NotificationEnd>>(std::move(i.notification_end));
        bridge.pipe_to_plugins(request, [completion] {
            if (*completion) (*completion)->mark_success();
        });
    }
    void operator()(plugin_instr::GetLastSessionSaveTime& i) { (void)i.response_channel.send(std::nullopt); }
    void operator()(plugin_instr::Exit&) { exit = true; }
    template <class T>
    void operator()(T& i) {
        if constexpr (requires { i.completion; }) {
            if (i.completion) i.completion->mark_failure("plugins are not supported by this session server yet");
        }
    }
};

}  // namespace

Status plugin_thread_main(Bus<PluginInstruction> bus, PluginThreadArgs args) {
    spdlog::info("Wasm main thread starts");
    const std::string own = std::to_string(::getpid());
    plugins::BridgeSettings settings;
    settings.plugin_dir = args.plugin_dir.value_or(default_plugin_dir());
    settings.plugin_data_dir = args.data_dir.value_or(korrin_session_cache_dir() / ("plugin-data-" + own));
    settings.cache_dir = korrin_cache_dir();
    settings.tmp_dir = args.tmp_dir.value_or(korrin_tmp_dir() / ("plugin-tmp-" + own));
    std::error_code ec;
    settings.default_cwd = fs::current_path(ec);
    settings.executor_threads = plugins::executor_thread_bound(::sysconf(_SC_NPROCESSORS_CONF));
    // The temporary root is private to this user.
    fs::create_directories(settings.tmp_dir, ec);
    fs::permissions(settings.tmp_dir, fs::perms::owner_all, ec);

    auto senders = std::make_shared<const ThreadSenders>(bus.senders);
    {
        WasmBridge bridge(settings, std::make_shared<ServerBridgeOutput>(bus.senders), senders);
        for (;;) {
            auto got = bus.recv();
            if (!got) {
                spdlog::error("Plugin instruction channel disconnected: {}", got.error().display());
                break;
            }
            PluginArms arms{bus, bridge};
            std::visit(arms, got->first.kind);
            if (arms.exit) break;
        }
        spdlog::info("wasm main thread exits");
    }
    // Removal never follows links out of these folders.
    fs::remove_all(settings.plugin_data_dir, ec);
    fs::remove_all(settings.tmp_dir, ec);
    return {};
}

}  // namespace korrin
