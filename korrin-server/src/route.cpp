#include "route.hpp"

#include <spdlog/spdlog.h>

#include "contract/envelope_framing.hpp"

#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "action_routing.hpp"
#include "errors.hpp"
#include "route_diagnostics.hpp"
#include "input/action.hpp"
#include "input/keybinds.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "screen_instruction.hpp"

namespace korrin {

namespace {

using Msg = ClientToServerMsg;

struct Router {
    SharedSessionData data;
    SharedSessionState state;
    std::shared_ptr<ServerOsApi> os;
    SenderWithContext<ServerInstruction> to_server;
    ClientId client_id;
    std::string caller = "anonymous";
    std::set<std::string> seen_pipe_ids;

    std::string ctx() const { return "failed to handle instruction for client " + std::to_string(client_id); }

    std::optional<ThreadSenders> senders() {
        std::shared_lock lock(data->mu);
        if (!data->value) return std::nullopt;
        return data->value->senders;
    }

    Status to_server_or_fail(ServerInstruction i) {
        return to_error<ServerInstruction>(to_server.send(std::move(i)));
    }

    void wait_for_session(Msg message, std::deque<Msg>& retry) {
        spdlog::warn("Server not ready, trying to place instruction in retry queue...");
        retry.push_back(std::move(message));
    }

    // What routing needs besides the action, read under the metadata lock.
    struct ActionContext {
        ThreadSenders senders;
        std::optional<TerminalAction> default_shell;
        InputMode default_mode = InputMode::Normal;
    };
    static const Config& config_of(const SessionMetaData& meta, ClientId id) {
        if (auto rc = meta.session_configuration.runtime_config.find(id);
            rc != meta.session_configuration.runtime_config.end()) {
            return rc->second;
        }
        return meta.session_configuration.saved_config;
    }
    static ActionContext action_context(const SessionMetaData& meta, ClientId id) {
        return ActionContext{meta.senders, meta.default_shell,
                             config_of(meta, id).options.default_mode.value_or(InputMode::Normal)};
    }

    Result<RouteActionOutcome> route(korrin::Action action, ClientId acting, ActionContext context,
                                     std::optional<std::uint32_t> terminal_id, std::optional<ClientId> cli_client,
                                     std::string origin) {
        RouteActionRequest request;
        request.senders = std::move(context.senders);
        request.default_shell = std::move(context.default_shell);
        request.action = std::move(action);
        if (terminal_id) request.pane_id = PaneId::terminal(*terminal_id);
        request.caller = std::move(origin);
        request.seen_pipe_ids = &seen_pipe_ids;
        request.cli_client_id = cli_client;
        request.client_id = acting;
        request.default_mode = context.default_mode;
        return route_action(std::move(request));
    }

    // The action a key gives when its mode does not bind it.
    static korrin::Action unbound_key_action(InputMode mode, InputMode default_mode, const Msg::Key& key) {
        if (mode == InputMode::Locked || mode == default_mode) {
            return korrin::Action{act::Write{key.key, key.raw_bytes, key.is_kitty_keyboard_protocol}};
        }
        switch (mode) {
            case InputMode::EnterSearch: return korrin::Action{act::SearchInput{key.raw_bytes}};
            case InputMode::RenameTab: return korrin::Action{act::TabNameInput{key.raw_bytes}};
            case InputMode::RenamePane: return korrin::Action{act::PaneNameInput{key.raw_bytes}};
            default: return korrin::Action{act::NoOp{}};
        }
    }

    Result<bool> handle_key(const Msg::Key& key) {
        {
            std::unique_lock lock(state->mu);
            state->value.host_query_client = client_id;
        }
        std::vector<korrin::Action> actions;
        ActionContext context;
        {
            std::shared_lock lock(data->mu);
            if (!data->value) return false;
            auto& meta = *data->value;
            auto mode_it = meta.client_input_modes.find(client_id);
            if (mode_it == meta.client_input_modes.end()) return false;
            const InputMode mode = mode_it->second;
            const Keybinds& keybinds = config_of(meta, client_id).keybinds;
            context = action_context(meta, client_id);
            auto mode_binds = keybinds.binds.find(mode);
            const bool mode_has_bindings = mode_binds != keybinds.binds.end() && !mode_binds->second.empty();
            const bool newline = key.raw_bytes == std::vector<std::uint8_t>{0x0A};
            const KeyWithModifier ctrl_j(BareKey::character('j'), KeyModifiers{KeyModifier::Ctrl});
            if (auto* bound = keybinds.get_actions_for_key_in_mode(mode, newline ? ctrl_j : key.key)) {
                actions = *bound;
            } else if (newline && mode_has_bindings) {
                actions.push_back(korrin::Action{act::Write{ctrl_j, key.raw_bytes, key.is_kitty_keyboard_protocol}});
            } else {
                actions.push_back(unbound_key_action(mode, context.default_mode, key));
            }
        }
        bool end = false;
        for (auto& a : actions) {
            (void)context.senders.send_to_plugin(plugin_instr::UserInput{
                client_id, std::make_shared<korrin::Action>(a), std::nullopt, std::nullopt});
            auto r = route(std::move(a), client_id, context, std::nullopt, std::nullopt, "interactive");
            if (!r) {
                spdlog::error("{}", r.error().debug());
            } else if (r->should_break) {
                end = true;
            }
        }
        return end;
    }

    void tell_cli(ServerToClientMsg message) {
        if (auto s = os->send_to_client(client_id, std::move(message)); !s) {
            spdlog::error("failed to send CLI action completion to client {}: {}", client_id, s.error().display());
        }
    }

    Result<bool> handle_action(Msg::Action& m) {
        ClientId acting = m.client_id.value_or(client_id);
        if (m.is_cli_client) {
            std::variant<ClientId, std::string> origin;
            {
                std::shared_lock lock(state->mu);
                origin = validated_cli_action_origin(state->value, m.client_id, client_id, m.action);
            }
            if (auto* refusal = std::get_if<std::string>(&origin)) {
                (void)os->send_to_client(client_id, ServerToClientMsg{ServerToClientMsg::LogError{{*refusal}}});
                return false;
            }
            acting = std::get<ClientId>(origin);
        }
        ActionContext context;
        {
            std::shared_lock lock(data->mu);
            if (!data->value) {
                if (m.is_cli_client) {
                    (void)os->send_to_client(client_id, ServerToClientMsg{ServerToClientMsg::LogError{
                                                            {"session runtime is not ready for CLI actions"}}});
                }
                return false;
            }
            context = action_context(*data->value, acting);
        }
        if (!m.is_cli_client) {
            (void)context.senders.send_to_plugin(plugin_instr::UserInput{
                acting, std::make_shared<korrin::Action>(m.action), m.terminal_id, std::nullopt});
        }
        const bool answers_itself = answers_caller_itself(m.action);
        auto r = route(std::move(m.action), acting, std::move(context), m.terminal_id,
                       m.is_cli_client ? std::optional<ClientId>(client_id) : std::nullopt, caller);
        if (!r) {
            spdlog::error("{}", r.error().debug());
            if (m.is_cli_client) {
                (void)os->send_to_client(client_id, ServerToClientMsg{ServerToClientMsg::LogError{
                                                        {"failed to route CLI action: " + r.error().display()}}});
            }
            return false;
        }
        if (m.is_cli_client) {
            const auto& c = r->completion;
            const bool failed = c && (c->error_message || (c->exit_status && *c->exit_status != 0));
            if (!answers_itself || failed) tell_cli(cli_action_completion_message(c));
        }
        return r->should_break;
    }

    // One message; true asks to end the connection.
    Result<bool> handle(Msg message, std::deque<Msg>& retry) {
        auto s = senders();
        bool watcher = false;
        {
            std::shared_lock lock(state->mu);
            watcher = state->value.watcher_clients.count(client_id) > 0;
        }
        auto fail = [&](Status st) -> Result<bool> {
            if (!st) return Err(std::move(st).error().context(ctx()));
            return false;
        };
        if (watcher) {
            if (auto* k = std::get_if<Msg::Key>(&message.kind)) {
                const auto& key = k->key;
                const bool ctrl = key.key_modifiers.contains(KeyModifier::Ctrl);
                const bool quits = (ctrl && (key.bare_key == BareKey::character('q') ||
                                             key.bare_key == BareKey::character('c'))) ||
                                   key.bare_key == BareKey::of(BareKey::Kind::Esc);
                if (!quits) return false;
                (void)os->send_to_client(client_id,
                                         ServerToClientMsg{ServerToClientMsg::Exit{ExitReason{ExitReason::Normal{}}}});
                if (s) (void)s->send_to_screen(screen_instr::RemoveWatcherClient{client_id});
                return true;
            }
            if (auto* r = std::get_if<Msg::TerminalResize>(&message.kind)) {
                if (!s) {
                    wait_for_session(std::move(message), retry);
                    return false;
                }
                return fail(s->send_to_screen(screen_instr::WatcherTerminalResize{client_id, r->new_size}));
            }
            return false;
        }
        return std::visit(
            [&](auto& m) -> Result<bool> {
                using T = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<T, Msg::DetachSession>) {
                    (void)to_server.send(server_instr::DetachSession{m.client_ids, std::nullopt});
                    return true;
                } else if constexpr (std::is_same_v<T, Msg::TerminalPixelDimensions>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    return fail(s->send_to_screen(screen_instr::TerminalPixelDimensions{m.pixel_dimensions}));
                } else if constexpr (std::is_same_v<T, Msg::BackgroundColor>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    return fail(s->send_to_screen(screen_instr::TerminalBackgroundColor{m.color}));
                } else if constexpr (std::is_same_v<T, Msg::ForegroundColor>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    return fail(s->send_to_screen(screen_instr::TerminalForegroundColor{m.color}));
                } else if constexpr (std::is_same_v<T, Msg::ColorRegisters>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    return fail(s->send_to_screen(screen_instr::TerminalColorRegisters{m.color_registers}));
                } else if constexpr (std::is_same_v<T, Msg::TerminalResize>) {
                    {
                        std::unique_lock lock(state->mu);
                        state->value.set_client_size(client_id, m.new_size);
                    }
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    return fail(s->send_to_screen(screen_instr::RecomputeTabSize{client_id, m.new_size}));
                } else if constexpr (std::is_same_v<T, Msg::FirstClientConnected>) {
                    return fail(to_server_or_fail(server_instr::FirstClientConnected{
                        std::make_shared<CliAssets>(m.cli_assets), m.is_web_client, client_id}));
                } else if constexpr (std::is_same_v<T, Msg::AttachClient>) {
                    return handle_attach(m);
                } else if constexpr (std::is_same_v<T, Msg::AttachWatcherClient>) {
                    if (m.is_web_client && !web_sharing_on()) return refuse_web(), false;
                    return fail(to_server_or_fail(
                        server_instr::AttachWatcherClient{client_id, m.terminal_size, m.is_web_client}));
                } else if constexpr (std::is_same_v<T, Msg::Action>) {
                    return handle_action(m);
                } else if constexpr (std::is_same_v<T, Msg::DeclareCaller>) {
                    caller = sanitize_caller_label(m.caller);
                    return false;
                } else if constexpr (std::is_same_v<T, Msg::DoctorRoutes>) {
                    (void)os->send_to_client(client_id,
                                             ServerToClientMsg{ServerToClientMsg::Log{{route_diagnostics_document()}}});
                    return true;
                } else if constexpr (std::is_same_v<T, Msg::Key>) {
                    return handle_key(m);
                } else if constexpr (std::is_same_v<T, Msg::ClientLeft>) {
                    return true;
                } else if constexpr (std::is_same_v<T, Msg::EndSession>) {
                    return fail(to_server_or_fail(server_instr::KillSession{}));
                } else if constexpr (std::is_same_v<T, Msg::ConnectionProbe>) {
                    (void)to_server.send(server_instr::ConnStatus{client_id});
                    return true;
                } else if constexpr (std::is_same_v<T, Msg::WebServerStarted>) {
                    (void)to_server.send(server_instr::WebServerStarted{m.base_url});
                    return false;
                } else if constexpr (std::is_same_v<T, Msg::FailedToStartWebServer>) {
                    (void)to_server.send(server_instr::FailedToStartWebServer{m.error});
                    return false;
                } else if constexpr (std::is_same_v<T, Msg::SubscribeToPaneRenders>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    (void)s->send_to_screen(
                        screen_instr::SubscribeToPaneRenders{client_id, m.pane_ids, m.scrollback, m.ansi});
                    return false;
                } else if constexpr (std::is_same_v<T, Msg::DesktopNotificationResponse>) {
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    (void)s->send_to_screen(screen_instr::DesktopNotificationResponse{
                        Bytes(m.raw_bytes.begin(), m.raw_bytes.end()), client_id});
                    return false;
                } else if constexpr (std::is_same_v<T, Msg::ForwardedReplyFromHost>) {
                    {
                        std::unique_lock lock(state->mu);
                        state->value.pending_host_queries.erase(m.token);
                    }
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    (void)s->send_to_screen(screen_instr::ForwardedReplyFromHost{
                        m.token, Bytes(m.reply_bytes.begin(), m.reply_bytes.end())});
                    return false;
                } else {
                    static_assert(std::is_same_v<T, Msg::HostTerminalThemeChanged>);
                    if (!s) return wait_for_session(std::move(message), retry), false;
                    (void)s->send_to_screen(screen_instr::HostTerminalThemeChanged{m.mode});
                    return false;
                }
            },
            message.kind);
    }

    bool web_sharing_on() {
        std::shared_lock lock(data->mu);
        return data->value && data->value->web_sharing == WebSharing::On;
    }
    void refuse_web() {
        (void)to_server.send(server_instr::LogError{{"This session does not allow web connections."}, client_id, {}});
        (void)to_server.send(server_instr::SendWebClientsForbidden{client_id});
    }

    Result<bool> handle_attach(Msg::AttachClient& m) {
        if (m.expected_session_incarnation) {
            std::optional<std::string> refusal;
            {
                std::shared_lock lock(data->mu);
                if (!data->value) {
                    refusal = "Session lifetime is not initialized; attach refused. Existing sessions were preserved.";
                } else if (m.expected_session_incarnation->empty() ||
                           *m.expected_session_incarnation != data->value->session_incarnation) {
                    refusal = "Admitted project lifetime changed; attach refused. Existing sessions were preserved.";
                }
            }
            if (refusal) {
                (void)os->send_to_client(
                    client_id, ServerToClientMsg{ServerToClientMsg::Exit{ExitReason{ExitReason::Error{*refusal}}}});
                return true;
            }
        }
        if (m.is_web_client && !web_sharing_on()) {
            refuse_web();
            return false;
        }
        {
            // A server without a session cannot take an attaching client.
            std::shared_lock lock(data->mu);
            if (!data->value) {
                (void)os->send_to_client(client_id,
                                         ServerToClientMsg{ServerToClientMsg::Exit{ExitReason{ExitReason::Error{
                                             "This server has no session to attach to."}}}});
                return true;
            }
        }
        auto st = to_server_or_fail(server_instr::AttachClient{std::make_shared<CliAssets>(m.cli_assets),
                                                               m.tab_position_to_focus, m.pane_to_focus,
                                                               m.is_web_client, client_id});
        if (!st) return Err(std::move(st).error().context(ctx()));
        return false;
    }
};

}  // namespace

std::string sanitize_caller_label(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '/' || c == ':' || c == '_';
        if (!keep) continue;
        out += c;
        if (out.size() == 64) break;
    }
    return out.empty() ? "anonymous" : out;
}

Status route_thread_main(SharedSessionData session_data, SharedSessionState session_state,
                         std::shared_ptr<ServerOsApi> os_input, SenderWithContext<ServerInstruction> to_server,
                         ClientReceiver receiver, ClientId client_id) {
    Router router{std::move(session_data), std::move(session_state), std::move(os_input), std::move(to_server),
                  client_id, "anonymous", {}};
    const auto started = std::chrono::steady_clock::now();
    std::deque<Msg> retry;
    for (;;) {
        auto message = receiver.recv();
        if (!message) {
            const Error& e = message.error();
            if (ipc_error_is_disconnect(e)) {
                const auto age =
                    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
                if (age >= 60) {
                    spdlog::warn("warden.expired_client caller={} client_id={} age_seconds={} result=disconnected",
                                 router.caller, client_id, age);
                }
                spdlog::info("Client {} disconnected", client_id);
            } else {
                spdlog::warn("Error reading ClientToServerMsg protobuf: {}", e.debug());
                const auto text = "ClientToServerMsg decode failed: " + e.display();
                spdlog::error("Client {} protocol error: {}", client_id, text);
                (void)router.os->send_to_client(client_id, ServerToClientMsg{ServerToClientMsg::Exit{
                                                               ExitReason{ExitReason::Error{"Protocol error: " + text}}}});
            }
            (void)router.to_server.send(server_instr::RemoveClient{client_id});
            return {};
        }
        std::deque<Msg> requeue;
        while (!retry.empty()) {
            auto queued = std::move(retry.front());
            retry.pop_front();
            spdlog::warn("Server ready, retrying sending instruction.");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto r = router.handle(std::move(queued), requeue);
            if (!r) return Err(std::move(r).error());
            if (*r) {
                (void)router.to_server.send(server_instr::RemoveClient{client_id});
                return {};
            }
        }
        retry = std::move(requeue);
        auto r = router.handle(std::move(*message), retry);
        if (!r) return Err(std::move(r).error());
        if (*r) {
            (void)router.to_server.send(server_instr::RemoveClient{client_id});
            return {};
        }
        (void)router.os->send_to_client(client_id, ServerToClientMsg{ServerToClientMsg::UnblockInputThread{}});
    }
}

}  // namespace korrin
