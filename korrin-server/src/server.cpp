#include "server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "background_job.hpp"
#include "background_jobs.hpp"
#include "client_mailbox.hpp"
#include "config_watchers.hpp"
#include "errors.hpp"
#include "data/layout_info.hpp"
#include "input/layout.hpp"
#include "logging.hpp"
#include "plugins/plugin_thread.hpp"
#include "pty.hpp"
#include "pty_writer.hpp"
#include "route.hpp"
#include "screen_thread.hpp"
#include "server_instruction.hpp"
#include "session_configuration.hpp"
#include "web_server_status.hpp"
#include "session_state.hpp"
#include "sessions.hpp"
#include "signal_hub.hpp"

namespace korrin {

namespace {

using Msg = ServerToClientMsg;

std::string new_incarnation() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

void daemonize() {
    const char* fg = std::getenv("HY_LOOM_SERVER_FOREGROUND");
    if (fg && std::string_view(fg) == "1") return;
    const mode_t mask = ::umask(07777);
    ::umask(mask);
    auto fail = [] {
        std::fputs("could not daemonize the server process\n", stderr);
        std::exit(1);
    };
    pid_t first = ::fork();
    if (first < 0) fail();
    if (first > 0) {
        int status = 0;
        while (::waitpid(first, &status, 0) < 0) {
            if (errno != EINTR) fail();
        }
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    if (::setsid() < 0) fail();
    ::umask(mask);
    pid_t second = ::fork();
    if (second < 0) fail();
    if (second > 0) std::_Exit(0);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) ::close(null);
    }
}

// Runs a session thread body: an error ends the process as a fatal error.
template <class F>
std::thread session_thread(std::string name, std::shared_ptr<std::atomic<bool>> done,
                           SenderWithContext<ServerInstruction> to_server, F body) {
    return std::thread([name, done, to_server, body = std::move(body)]() mutable {
        run_thread_body(
            name,
            [&] {
                auto r = body();
                done->store(true);
                if (!r) fatal(std::move(r));
            },
            [to_server](std::string report) { (void)to_server.send(server_instr::Error{std::move(report)}); });
        done->store(true);
    });
}

struct Channels {
    template <class T>
    using Pair = std::pair<Sender<ContextItem<T>>, Receiver<ContextItem<T>>>;
    Pair<ScreenInstruction> screen = unbounded<ContextItem<ScreenInstruction>>();
    Pair<ScreenInstruction> screen_bounded = bounded<ContextItem<ScreenInstruction>>(50);
    Pair<PtyInstruction> pty = unbounded<ContextItem<PtyInstruction>>();
    Pair<PluginInstruction> plugin = unbounded<ContextItem<PluginInstruction>>();
    Pair<PtyWriteInstruction> pty_writer = unbounded<ContextItem<PtyWriteInstruction>>();
    Pair<BackgroundJob> jobs = unbounded<ContextItem<BackgroundJob>>();
};

}  // namespace

std::unique_ptr<SessionMetaData> init_session(std::shared_ptr<ServerOsApi> os, Sender<ContextItem<ServerInstruction>> to_server,
                                              const CliAssets& assets, const Config& config, const Options& options) {
    Channels ch;
    auto meta = std::make_unique<SessionMetaData>();
    auto& all = meta->senders;
    all.screen_sender.emplace(ch.screen.first);
    all.pty_sender.emplace(ch.pty.first);
    all.plugin_sender.emplace(ch.plugin.first);
    all.server_sender.emplace(to_server);
    all.pty_writer_sender.emplace(ch.pty_writer.first);
    all.background_jobs_sender.emplace(ch.jobs.first);
    auto server_sender = SenderWithContext<ServerInstruction>(to_server);

    os->bind_resync_render([jobs = SenderWithContext<BackgroundJob>(ch.jobs.first)] {
        (void)jobs.send(background_jobs::job::RenderToClients{});
    });

    // The pty thread's screen sender is the bounded one, so a fast terminal
    // cannot run ahead of the screen by more than 50 messages.
    ThreadSenders pty_senders = all;
    pty_senders.pty_sender.reset();
    pty_senders.screen_sender.emplace(ch.screen_bounded.first);
    meta->pty_thread = session_thread(
        "pty", meta->thread_done[1], server_sender,
        [bus = Bus<PtyInstruction>({ch.pty.second}, pty_senders, os->box_clone()), editor = options.scrollback_editor,
         debug = assets.is_debug]() mutable {
            Pty pty(std::move(bus));
            if (editor) pty.default_editor = std::filesystem::path(*editor);
            pty.debug_to_file = debug;
            return pty_thread_main_loop(pty);
        });

    meta->session_incarnation = new_incarnation();
    meta->screen_thread = session_thread(
        "screen", meta->thread_done[0], server_sender,
        [bus = Bus<ScreenInstruction>({ch.screen.second, ch.screen_bounded.second}, all, os->box_clone()),
         args = ScreenThreadArgs{assets.max_panes, assets.terminal_window_size, meta->session_incarnation}]() mutable {
            return screen_thread_main(std::move(bus), std::move(args));
        });

    meta->plugin_thread =
        session_thread("wasm", meta->thread_done[2], server_sender,
                       [bus = Bus<PluginInstruction>({ch.plugin.second}, all, nullptr)]() mutable {
                           return plugin_thread_main(std::move(bus));
                       });
    ThreadSenders writer_senders = all;
    writer_senders.pty_writer_sender.reset();
    meta->pty_writer_thread =
        session_thread("pty_writer", meta->thread_done[3], server_sender,
                       [bus = Bus<PtyWriteInstruction>({ch.pty_writer.second}, writer_senders, os->box_clone())]() mutable {
                           return pty_writer_main(std::move(bus));
                       });
    BackgroundJobsArgs jobs_args;
    if (options.serialization_interval) {
        // Seconds in the configuration; a value too large to count in
        // milliseconds means "never" rather than wrapping round.
        const std::uint64_t secs = *options.serialization_interval;
        jobs_args.serialization_interval_ms =
            secs > UINT64_MAX / 1000 ? UINT64_MAX : secs * 1000;
    }
    jobs_args.disable_session_metadata = options.disable_session_metadata.value_or(false);
    jobs_args.web_server_base_url = web_server_status::base_url(options);
    meta->background_jobs_thread =
        session_thread("background_jobs", meta->thread_done[4], server_sender,
                       [bus = Bus<BackgroundJob>({ch.jobs.second}, all, os->box_clone()), jobs_args]() mutable {
                           return background_jobs_main(std::move(bus), std::move(jobs_args));
                       });
    meta->config_file_path = assets.config_file_path;
    if (assets.config_file_path) {
        config_watchers::report_changes_in_config_file(*assets.config_file_path, all, meta->watchers_stop);
        std::optional<std::filesystem::path> layout_dir;
        if (options.layout_dir) {
            layout_dir = std::filesystem::path(*options.layout_dir);
        } else if (auto dir = find_default_config_dir()) {
            layout_dir = *dir / "layouts";
        }
        if (layout_dir) {
            std::optional<std::string> default_layout;
            if (options.default_layout) default_layout = options.default_layout->string();
            config_watchers::report_changes_in_layout_dir(*layout_dir, std::move(default_layout), all,
                                                          meta->watchers_stop);
        }
    }
    meta->web_sharing = config.options.web_sharing.value_or(WebSharing::Off);
    if (options.default_shell) {
        RunCommand shell;
        shell.command = std::filesystem::path(*options.default_shell);
        shell.use_terminal_title = true;
        meta->default_shell = TerminalAction{shell};
    }
    return meta;
}

namespace {

struct Server {
    Server(std::shared_ptr<ServerOsApi> o, Sender<ContextItem<ServerInstruction>> tx)
        : os(std::move(o)), to_server_raw(std::move(tx)) {}
    std::shared_ptr<ServerOsApi> os;
    Sender<ContextItem<ServerInstruction>> to_server_raw;
    SharedSessionState state = std::make_shared<Shared<SessionState>>();
    SharedSessionData data = std::make_shared<Shared<std::unique_ptr<SessionMetaData>>>();
    // Set once the socket is owned; the rename arm moves it.
    std::shared_ptr<sessions::SessionSocketLease> lease;
    std::shared_ptr<std::mutex> lease_mu = std::make_shared<std::mutex>();

    // Keeps a slow client (its mailbox is full, a full redraw follows) and
    // removes any other client whose send fails.
    void guarded_send(ClientId id, Msg m) {
        auto r = os->send_to_client(id, std::move(m));
        if (!r && !client_send_is_backpressure(r.error())) {
            spdlog::error("failed to route server message to client {}: {}", id, r.error().display());
            drop_client(id);
        }
    }
    // A pipe's event goes to the client that owns the pipe, else to every
    // connected client.
    void send_pipe_event(const std::string& pipe, const Msg& m) {
        std::optional<ClientId> owner;
        {
            std::shared_lock lock(state->mu);
            owner = state->value.get_pipe(pipe);
        }
        if (owner) {
            guarded_send(*owner, m);
            return;
        }
        std::vector<ClientId> ids;
        {
            std::shared_lock lock(state->mu);
            ids = state->value.client_ids();
        }
        for (auto id : ids) guarded_send(id, m);
    }
    void switch_session(server_instr::SwitchSession& i) {
        auto own = sessions::current_session_name();
        if ((i.connect_to_session.name && own && *i.connect_to_session.name == *own) ||
            (!i.connect_to_session.name && !own)) {
            spdlog::error("Cannot attach to same session");
            return;
        }
        std::optional<std::filesystem::path> layout_dir;
        {
            std::shared_lock lock(data->mu);
            if (data->value) {
                const auto& sc = data->value->session_configuration;
                auto it = sc.runtime_config.find(i.client_id);
                const Config& config = it != sc.runtime_config.end() ? it->second : sc.saved_config;
                if (config.options.layout_dir) layout_dir = std::filesystem::path(*config.options.layout_dir);
            }
        }
        if (!layout_dir) {
            if (auto dir = find_default_config_dir()) layout_dir = *dir / "layouts";
        }
        ConnectToSession request = i.connect_to_session;
        if (layout_dir && request.layout) {
            if (auto* file = std::get_if<LayoutInfo::File>(&request.layout->value)) {
                file->path = (*layout_dir / file->path).string();
            }
        }
        guarded_send(i.client_id, Msg{Msg::SwitchSession{std::move(request)}});
        drop_client(i.client_id);
    }
    // Switches sharing on or off; a session whose sharing is disabled stays
    // so and the screen is told nothing.
    bool set_web_sharing(bool on) {
        std::unique_lock lock(data->mu);
        if (!data->value || data->value->web_sharing == WebSharing::Disabled) return false;
        data->value->web_sharing = on ? WebSharing::On : WebSharing::Off;
        if (on) fatal(data->value->senders.send_to_screen(screen_instr::SessionSharingStatusChange{true}));
        return true;
    }
    // Ends every web client, attached or watching, once sharing is off.
    void stop_web_clients() {
        std::vector<ClientId> attached, watchers;
        {
            std::shared_lock lock(state->mu);
            for (const auto& [id, attach] : state->value.clients) {
                if (attach && attach->second) attached.push_back(id);
            }
            for (const auto& [id, web] : state->value.watcher_clients) {
                if (web) watchers.push_back(id);
            }
        }
        for (auto id : attached) {
            send(id, Msg{Msg::Exit{ExitReason{ExitReason::WebClientsForbidden{}}}});
            remove_client_and_flush_forwards(id, *os, state, data);
        }
        for (auto id : watchers) {
            send(id, Msg{Msg::Exit{ExitReason{ExitReason::WebClientsForbidden{}}}});
            (void)os->remove_client(id);
            std::unique_lock lock(state->mu);
            state->value.watcher_clients.erase(id);
        }
        std::shared_lock lock(data->mu);
        if (data->value) fatal(data->value->senders.send_to_screen(screen_instr::SessionSharingStatusChange{false}));
    }
    Result<void, std::string> rename_session_socket(const std::filesystem::path& to) {
        std::lock_guard lock(*lease_mu);
        if (!lease) return Err(std::string("cannot rename a session socket before it is bound"));
        if (auto moved = lease->move_to(to); !moved) return Err(moved.error().display());
        return {};
    }

    std::vector<ClientId> all_clients() {
        std::shared_lock lock(state->mu);
        auto ids = state->value.client_ids();
        for (auto& [id, _] : state->value.watcher_clients) ids.push_back(id);
        return ids;
    }
    void send(ClientId id, Msg m) {
        auto r = os->send_to_client(id, std::move(m));
        (void)r;
    }
    void drop_client(ClientId id) {
        remove_client_and_flush_forwards(id, *os, state, data);
        {
            std::unique_lock lock(state->mu);
            state->value.watcher_clients.erase(id);
        }
        std::shared_lock lock(data->mu);
        if (data->value) {
            (void)data->value->senders.send_to_screen(screen_instr::RemoveClient{id});
            (void)data->value->senders.send_to_plugin(plugin_instr::RemoveClient{id});
        }
    }
    void exit_everyone(ExitReason reason) {
        for (auto id : all_clients()) {
            send(id, Msg{Msg::Exit{reason}});
            drop_client(id);
        }
    }

    void open_initial_tab(const ThreadSenders& s, std::optional<TiledPaneLayout> tiled,
                          std::vector<FloatingPaneLayout> floating, std::optional<std::string> name,
                          const Layout& layout, bool focus, ClientId client, bool web,
                          const std::optional<std::filesystem::path>& cwd,
                          const std::optional<TerminalAction>& shell) {
        screen_instr::NewTab t;
        t.cwd = cwd;
        t.default_shell = shell;
        t.tiled_layout = std::move(tiled);
        t.floating_layouts = std::move(floating);
        t.tab_name = std::move(name);
        t.swap_layouts = SwapLayouts{layout.swap_tiled_layouts, layout.swap_floating_layouts};
        t.should_change_focus_to_new_tab = focus;
        t.tab_placement = TabPlacement::Append;
        t.client_id_and_is_web_client = {client, web};
        fatal(s.send_to_screen(std::move(t)));
    }

    void first_client_connected(server_instr::FirstClientConnected& i) {
        {
            std::shared_lock lock(data->mu);
            if (data->value) {
                spdlog::error("Rejecting a new-session request for client {}: this server already runs a session",
                              i.client_id);
                send(i.client_id, Msg{Msg::Exit{ExitReason{ExitReason::Error{"Session already exists on this server"}}}});
                return;
            }
        }
        const CliAssets& assets = *i.cli_assets;
        Config config = config_from_cli_assets(assets);
        Layout layout;
        bool have_layout = false;
        if (assets.layout) {
            std::optional<std::filesystem::path> dir;
            if (assets.configuration_options && assets.configuration_options->layout_dir) {
                dir = std::filesystem::path(*assets.configuration_options->layout_dir);
            } else if (config.options.layout_dir) {
                dir = std::filesystem::path(*config.options.layout_dir);
            } else if (assets.config_dir) {
                dir = *assets.config_dir / "layouts";
            }
            if (auto l = Layout::from_layout_info(dir, *assets.layout); l) {
                layout = std::move(*l);
                have_layout = true;
            }
        }
        if (!have_layout) {
                if (auto text = Layout::stringified_from_default_assets("default"); text) {
                if (auto l = Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt); l) {
                    layout = std::move(*l);
                }
            }
        }
        if (assets.force_run_layout_commands && !(assets.layout && std::holds_alternative<LayoutInfo::Url>(assets.layout->value))) {
            for (auto& tab : layout.tabs) tab.tiled.recursively_add_start_suspended(false);
        }
        Options options = config.options;
        if (assets.configuration_options) options = options.merge(*assets.configuration_options);

        spdlog::info("FirstClientConnected: initializing session");
        auto meta = init_session(os, to_server_raw, assets, config, options);
        spdlog::info("FirstClientConnected: session initialized, spawning tabs");
        meta->session_configuration.saved_config = config;
        Config runtime = config;
        runtime.options = options;
        meta->session_configuration.runtime_config.insert_or_assign(i.client_id, std::move(runtime));
        meta->client_input_modes[i.client_id] = options.default_mode.value_or(InputMode::Normal);
        ThreadSenders s = meta->senders;
        auto shell = meta->default_shell;
        {
            std::unique_lock lock(data->mu);
            data->value = std::move(meta);
        }
        fatal(s.send_to_screen(screen_instr::RegisterClientIdentity{i.client_id, assets.client_identity}));
        {
            std::unique_lock lock(state->mu);
            state->value.set_client_data(i.client_id, assets.terminal_window_size, i.is_web_client);
        }
        std::optional<std::filesystem::path> cwd = assets.cwd;
        if (assets.is_resurrection) {
            // A resurrected session starts where it was asked to (else here),
            // except that the home folder itself means "no folder given".
            std::error_code ec;
            if (!cwd) {
                auto here = std::filesystem::current_path(ec);
                if (!ec) cwd = here;
            }
            const char* home = std::getenv("HOME");
            if (cwd && home && *cwd == std::filesystem::path(home)) cwd.reset();
        }
        if (!cwd && options.default_cwd) cwd = std::filesystem::path(*options.default_cwd);
        auto tabs = layout.tabs_mounted();
        if (!tabs.empty()) {
            const std::size_t focused = layout.focused_tab_index.value_or(0);
            for (std::size_t k = 0; k < tabs.size(); ++k) {
                open_initial_tab(s, tabs[k].tiled, tabs[k].floating, tabs[k].name, layout, k == focused, i.client_id,
                                 i.is_web_client, cwd, shell);
            }
        } else {
            auto pair = layout.new_tab();
            open_initial_tab(s, pair.tiled, pair.floating, std::nullopt, layout, true, i.client_id, i.is_web_client,
                             cwd, shell);
        }
        fatal(s.send_to_plugin(plugin_instr::AddClient{i.client_id}));
    }

    void attach_client(server_instr::AttachClient& i) {
        std::unique_lock lock(data->mu);
        if (!data->value) {
            send(i.client_id, Msg{Msg::Exit{ExitReason{ExitReason::Error{"This server has no session to attach to."}}}});
            return;
        }
        auto& meta = *data->value;
        Config runtime = meta.session_configuration.saved_config;
        if (i.cli_assets->configuration_options) {
            runtime.options = runtime.options.merge(*i.cli_assets->configuration_options);
        }
        meta.session_configuration.runtime_config.insert_or_assign(i.client_id, std::move(runtime));
        const InputMode mode = meta.session_configuration.saved_config.options.default_mode.value_or(InputMode::Normal);
        meta.client_input_modes[i.client_id] = mode;
        {
            std::unique_lock slock(state->mu);
            state->value.set_client_data(i.client_id, i.cli_assets->terminal_window_size, i.is_web_client);
        }
        fatal(meta.senders.send_to_screen(
            screen_instr::RegisterClientIdentity{i.client_id, i.cli_assets->client_identity}));
        fatal(meta.senders.send_to_screen(screen_instr::AddClient{i.client_id, i.is_web_client,
                                                                  i.cli_assets->terminal_window_size,
                                                                  i.tab_position_to_focus, i.pane_to_focus}));
        fatal(meta.senders.send_to_plugin(plugin_instr::AddClient{i.client_id}));
        fatal(meta.senders.send_to_screen(screen_instr::ChangeMode{mode, mode, i.client_id, std::nullopt}));
    }

    // One instruction; false ends the loop.
    bool handle(ServerInstruction& instruction) {
        return std::visit(
            [&](auto& i) -> bool {
                using T = std::decay_t<decltype(i)>;
                if constexpr (std::is_same_v<T, server_instr::FirstClientConnected>) {
                    first_client_connected(i);
                } else if constexpr (std::is_same_v<T, server_instr::AttachClient>) {
                    attach_client(i);
                } else if constexpr (std::is_same_v<T, server_instr::AttachWatcherClient>) {
                    {
                        std::unique_lock lock(state->mu);
                        state->value.clients.erase(i.client_id);
                        state->value.watcher_clients[i.client_id] = i.is_web_client;
                    }
                    std::shared_lock lock(data->mu);
                    if (!data->value) {
                        send(i.client_id, Msg{Msg::Exit{ExitReason{ExitReason::Error{"This server has no session to attach to."}}}});
                        return true;
                    }
                    fatal(data->value->senders.send_to_screen(screen_instr::AddWatcherClient{i.client_id, i.size}));
                } else if constexpr (std::is_same_v<T, server_instr::Render>) {
                    if (!i.output) {
                        exit_everyone(ExitReason{ExitReason::Normal{}});
                        return false;
                    }
                    for (auto& [id, content] : *i.output) {
                        auto r = os->send_to_client(id, Msg{Msg::Render{std::move(content)}});
                        if (!r && !client_send_is_backpressure(r.error())) drop_client(id);
                    }
                } else if constexpr (std::is_same_v<T, server_instr::UnblockInputThread>) {
                    for (auto id : all_clients()) send(id, Msg{Msg::UnblockInputThread{}});
                } else if constexpr (std::is_same_v<T, server_instr::ClientExit>) {
                    send(i.client_id, Msg{Msg::Exit{ExitReason{ExitReason::Normal{}}}});
                    drop_client(i.client_id);
                    if (i.completion) i.completion->mark_success();
                } else if constexpr (std::is_same_v<T, server_instr::RemoveClient>) {
                    drop_client(i.client_id);
                } else if constexpr (std::is_same_v<T, server_instr::Error>) {
                    exit_everyone(ExitReason{ExitReason::Error{i.report}});
                    return false;
                } else if constexpr (std::is_same_v<T, server_instr::KillSession>) {
                    exit_everyone(ExitReason{ExitReason::Normal{}});
                    return false;
                } else if constexpr (std::is_same_v<T, server_instr::DetachSession>) {
                    for (auto id : i.client_ids) {
                        send(id, Msg{Msg::Exit{ExitReason{ExitReason::NormalDetached{}}}});
                        drop_client(id);
                    }
                    if (i.completion) i.completion->mark_success();
                } else if constexpr (std::is_same_v<T, server_instr::ConnStatus>) {
                    // The probe's router ends the connection and sends its
                    // RemoveClient next; dropping the client here as well
                    // freed its id early, and that later RemoveClient then
                    // cut off the next connection given the same id.
                    send(i.client_id, Msg{Msg::Connected{}});
                } else if constexpr (std::is_same_v<T, server_instr::Log>) {
                    send(i.client_id, Msg{Msg::Log{i.lines}});
                } else if constexpr (std::is_same_v<T, server_instr::LogError>) {
                    send(i.client_id, Msg{Msg::LogError{i.lines}});
                } else if constexpr (std::is_same_v<T, server_instr::ChangeMode>) {
                    std::unique_lock lock(data->mu);
                    if (data->value) data->value->client_input_modes[i.client_id] = i.input_mode;
                } else if constexpr (std::is_same_v<T, server_instr::ChangeModeForAllClients>) {
                    std::unique_lock lock(data->mu);
                    if (data->value) {
                        for (auto& [_, mode] : data->value->client_input_modes) mode = i.input_mode;
                    }
                } else if constexpr (std::is_same_v<T, server_instr::ClearMouseHelpText>) {
                    std::shared_lock lock(data->mu);
                    if (data->value) (void)data->value->senders.send_to_screen(screen_instr::ClearMouseHelpText{i.client_id});
                } else if constexpr (std::is_same_v<T, server_instr::ForwardQueryToHost>) {
                    std::optional<ClientId> target;
                    {
                        std::unique_lock lock(state->mu);
                        target = state->value.host_query_client;
                        if (!target && !state->value.clients.empty()) target = state->value.clients.begin()->first;
                        if (target) state->value.pending_host_queries[i.token] = *target;
                    }
                    if (target) send(*target, Msg{Msg::ForwardQueryToHost{i.token, std::string(i.query.begin(), i.query.end())}});
                } else if constexpr (std::is_same_v<T, server_instr::AssociatePipeWithClient>) {
                    std::unique_lock lock(state->mu);
                    state->value.pipes[i.pipe_id] = i.client_id;
                } else if constexpr (std::is_same_v<T, server_instr::UnblockCliPipeInput>) {
                    send_pipe_event(i.pipe_name, Msg{Msg::UnblockCliPipeInput{i.pipe_name}});
                } else if constexpr (std::is_same_v<T, server_instr::CliPipeOutput>) {
                    send_pipe_event(i.pipe_name, Msg{Msg::CliPipeOutput{i.pipe_name, i.output}});
                } else if constexpr (std::is_same_v<T, server_instr::DisconnectAllClientsExcept>) {
                    std::vector<ClientId> ids;
                    {
                        std::shared_lock lock(state->mu);
                        for (auto id : state->value.client_ids()) {
                            if (id != i.client_id) ids.push_back(id);
                        }
                    }
                    for (auto id : ids) {
                        send(id, Msg{Msg::Exit{ExitReason{ExitReason::KickedByHost{}}}});
                        drop_client(id);
                    }
                } else if constexpr (std::is_same_v<T, server_instr::SwitchSession>) {
                    switch_session(i);
                } else if constexpr (std::is_same_v<T, server_instr::RenameSessionSocket>) {
                    (void)i.response_channel.send(rename_session_socket(i.new_socket_path));
                } else if constexpr (std::is_same_v<T, server_instr::Reconfigure>) {
                    session_configuration::reconfigure(data, i);
                } else if constexpr (std::is_same_v<T, server_instr::RebindKeys>) {
                    session_configuration::rebind_keys(data, i);
                } else if constexpr (std::is_same_v<T, server_instr::ConfigWrittenToDisk>) {
                    if (i.config) session_configuration::config_written_to_disk(data, *i.config);
                    std::vector<ClientId> ids;
                    {
                        std::shared_lock lock(state->mu);
                        ids = state->value.client_ids();
                    }
                    for (auto id : ids) guarded_send(id, Msg{Msg::ConfigFileUpdated{}});
                } else if constexpr (std::is_same_v<T, server_instr::FailedToWriteConfigToDisk>) {
                    session_configuration::failed_to_write_config_to_disk(data, i);
                } else if constexpr (std::is_same_v<T, server_instr::StartWebServer>) {
                    guarded_send(i.client_id, Msg{Msg::StartWebServer{}});
                } else if constexpr (std::is_same_v<T, server_instr::ShareCurrentSession>) {
                    set_web_sharing(true);
                } else if constexpr (std::is_same_v<T, server_instr::StopSharingCurrentSession>) {
                    if (set_web_sharing(false)) stop_web_clients();
                } else if constexpr (std::is_same_v<T, server_instr::WebServerStarted>) {
                    std::shared_lock lock(data->mu);
                    if (data->value) fatal(data->value->senders.send_to_plugin(plugin_instr::WebServerStarted{i.base_url}));
                } else if constexpr (std::is_same_v<T, server_instr::FailedToStartWebServer>) {
                    std::shared_lock lock(data->mu);
                    if (data->value) fatal(data->value->senders.send_to_plugin(plugin_instr::FailedToStartWebServer{i.error}));
                } else if constexpr (std::is_same_v<T, server_instr::SendWebClientsForbidden>) {
                    send(i.client_id, Msg{Msg::Exit{ExitReason{ExitReason::WebClientsForbidden{}}}});
                    drop_client(i.client_id);
                } else {
                    spdlog::info("server instruction {} is not handled by this server yet", instruction.name());
                }
                return true;
            },
            instruction.kind);
    }
};

Status make_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Err(Error::msg(std::strerror(errno)));
    return {};
}

// Accepts connections of the same user only; registers each and starts its
// router thread.
void listener_main(sessions::OwnedListener listener, std::shared_ptr<std::mutex> lease_mu,
                   std::shared_ptr<sessions::SessionSocketLease> lease, std::shared_ptr<ServerOsApi> os,
                   SharedSessionState state, SharedSessionData data, SenderWithContext<ServerInstruction> to_server) {
    set_current_thread_name("server_listener");
    if (!make_nonblocking(listener.fd())) panic("failed to make session listener recoverable");
    std::uint64_t failures = 0;
    for (;;) {
        int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                std::lock_guard lock(*lease_mu);
                if (!lease->bound_path_intact()) {
                    auto rebound = lease->rebind_if_lost(lease->socket_path().parent_path());
                    if (rebound && *rebound) {
                        if (!make_nonblocking((*rebound)->fd())) panic("failed to make rebound session listener recoverable");
                        listener = std::move(**rebound);
                        spdlog::warn("session discovery pathname disappeared; rebound owned endpoint");
                    } else if (!rebound) {
                        if (failures % 50 == 0) {
                            spdlog::error("failed to recover session discovery endpoint: {}", rebound.error().display());
                        }
                        ++failures;
                    }
                }
            } else {
                if (failures == 0) {
                    spdlog::error("failed to accept client connection: {} (recoverable; backing off, further identical "
                                  "errors rate-limited)",
                                  std::strerror(errno));
                }
                ++failures;
            }
            pollfd p{listener.fd(), POLLIN, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        // Only the session's own user may talk to it, whatever the socket's
        // modes say.
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
            spdlog::error("refusing a connection from another user (uid {})", peer.uid);
            ::close(fd);
            continue;
        }
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            spdlog::error("failed to restore blocking mode on accepted client: {}", std::strerror(errno));
            ::close(fd);
            continue;
        }
        auto os_copy = os->box_clone();
        ClientId id = 0;
        {
            std::unique_lock lock(state->mu);
            id = state->value.next_client_id();
            state->value.clients.emplace(id, std::nullopt);
        }
        auto receiver = os_copy->new_client(id, IpcStream(fd));
        if (!receiver) {
            if (failures == 0) {
                spdlog::error("failed to register client {}: {} (recoverable; backing off, further identical errors "
                              "rate-limited)",
                              id, receiver.error().display());
            }
            ++failures;
            {
                std::unique_lock lock(state->mu);
                state->value.remove_client(id);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        try {
            std::thread([data, state, os_copy, to_server, r = std::make_shared<ClientReceiver>(std::move(*receiver)),
                         id]() mutable {
                run_thread_body(
                    "server_router",
                    [&] { fatal(route_thread_main(data, state, os_copy, to_server, std::move(*r), id)); },
                    [to_server](std::string report) { (void)to_server.send(server_instr::Error{std::move(report)}); });
            }).detach();
        } catch (const std::system_error& e) {
            spdlog::error("failed to spawn route thread for client {}: {} (recoverable; dropping client)", id, e.what());
            remove_client_and_flush_forwards(id, *os, state, data);
        }
        failures = 0;
    }
}

// An escaped failure of the loop thread: the report goes to the terminal
// that may still show the session, and the process ends with status 1.
// Session threads report to the loop instead (see run_thread_body).
void install_main_thread_panic_report() {
    std::set_terminate([] {
        std::string message = "An unexpected error occurred!";
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                message = ex.what();
            } catch (...) {
            }
        }
        spdlog::error("Panic occured:\n             thread: main\n             location: unknown\n             message: {}",
                      message);
        const std::string report = "\x1b[2J\x1b[0;31m" + message + "\x1b[0;0m\nThread '\x1b[0;31mmain\x1b[0;0m' panicked.\n";
        (void)!::write(STDOUT_FILENO, report.data(), report.size());
        std::_Exit(1);
    });
}

std::optional<std::uint64_t> idle_limit_secs() {
    auto name = sessions::current_session_name();
    if (name && (*name == "Finalized runs" || *name == "Failed runs" || *name == "Needs attention")) return std::nullopt;
    const char* v = std::getenv("HY_LOOM_SERVER_IDLE_EXIT_SECS");
    if (!v) return std::nullopt;
    std::string_view t(v);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n == 0) return std::nullopt;
    return n;
}

}  // namespace

void start_server(std::shared_ptr<ServerOsApi> os_input, std::filesystem::path socket_path) {
    spdlog::info("Starting hy-loom server!");
    daemonize();
    spawn_client_log_reaper();
    ::setenv("KORRIN", "0", 1);
    ::setenv("HY_LOOM", "0", 1);
    install_termination_signal_hub();

    auto [tx, rx] = bounded<ContextItem<ServerInstruction>>(50);
    Server server(os_input, tx);
    SenderWithContext<ServerInstruction> to_server(tx);
    install_main_thread_panic_report();

    auto lease = sessions::SessionSocketLease::acquire(socket_path);
    if (!lease) {
        spdlog::error("Refusing to start: cannot acquire ownership of {} ({})", socket_path.string(),
                      lease.error().display());
        std::fprintf(stderr, "Refusing to start: cannot acquire ownership of %s (%s)\n", socket_path.c_str(),
                     lease.error().display().c_str());
        std::exit(1);
    }
    auto shared_lease = std::make_shared<sessions::SessionSocketLease>(std::move(*lease));
    server.lease = shared_lease;
    auto listener = shared_lease->bind_owned_listener();
    if (!listener) {
        spdlog::error("Refusing to start: cannot bind owned session socket {} ({})", socket_path.string(),
                      listener.error().display());
        std::exit(1);
    }
    ::chmod(socket_path.c_str(), 01700);
    auto lease_mu = server.lease_mu;
    try {
        std::thread(listener_main, std::move(*listener), lease_mu, shared_lease, os_input->box_clone(), server.state,
                    server.data, to_server)
            .detach();
    } catch (const std::system_error& e) {
        spdlog::error("failed to spawn session listener thread: {}", e.what());
        (void)shared_lease->remove_if_owned();
        std::exit(1);
    }
    std::thread([to_server] {
        set_current_thread_name("server_signal_watch");
        std::uint64_t seen = termination_signal_count();
        for (;;) {
            int sig = wait_for_termination_signal(seen);
            seen = termination_signal_count();
            spdlog::warn("server received signal {} — requesting KillSession (graceful exit)", sig);
            (void)to_server.send(server_instr::KillSession{});
        }
    }).detach();
    if (auto limit = idle_limit_secs()) {
        std::thread([limit = *limit, state = server.state, to_server] {
            set_current_thread_name("server_idle_watch");
            std::optional<std::chrono::steady_clock::time_point> idle_since;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                bool anyone = false;
                {
                    std::shared_lock lock(state->mu);
                    anyone = !state->value.clients.empty() || !state->value.watcher_clients.empty();
                }
                if (anyone) {
                    idle_since.reset();
                    continue;
                }
                if (!idle_since) idle_since = std::chrono::steady_clock::now();
                const auto idle = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                                   *idle_since)
                                      .count();
                if (static_cast<std::uint64_t>(idle) < limit) continue;
                spdlog::warn("server idle: zero clients for ≥{}s under explicit HY_LOOM_SERVER_IDLE_EXIT_SECS policy — "
                             "requesting KillSession",
                             limit);
                (void)to_server.send(server_instr::KillSession{});
                return;
            }
        }).detach();
    } else {
        spdlog::info("server idle-exit disabled (default, invalid/zero opt-in, or triage drawer)");
    }

    for (;;) {
        auto got = rx.recv();
        if (!got) break;
        auto& [instruction, ctx] = *got;
        ctx.add_call(ContextType::ipc_server(static_cast<ServerContext>(0)));
        if (!server.handle(instruction)) break;
    }

    std::unique_ptr<SessionMetaData> meta;
    {
        std::unique_lock lock(server.data->mu);
        meta = std::move(server.data->value);
    }
    meta.reset();
    {
        std::lock_guard lock(*lease_mu);
        if (auto r = shared_lease->remove_if_owned(); !r) {
            spdlog::error("Failed to remove owned session socket: {}", r.error().display());
        }
    }
}

}  // namespace korrin
