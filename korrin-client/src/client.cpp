#include "client.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "consts.hpp"
#include "envs.hpp"
#include "input_handler.hpp"
#include "log.hpp"
#include "raw_mode.hpp"
#include "stdin_handler.hpp"

namespace korrin::client {

namespace {

constexpr const char* LOG_TARGET = "korrin_client";

// The set-up sequences: normal cursor keys, application keypad, full scroll
// region, mouse tracking and encodings off, cursor blinking off.
constexpr std::string_view ALTERNATE_SCREEN_ON = "\x1b[?1049h";
constexpr std::string_view MODE_RESET =
    "\x1b[?1l\x1b=\x1b[r\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?12l";
constexpr std::string_view KITTY_PUSH = "\x1b[>1u";
constexpr std::string_view SCHEME_NOTIFY_ON = "\x1b[?2031h";
constexpr std::string_view SCHEME_QUERY = "\x1b[?996n";
constexpr std::string_view BRACKETED_PASTE_ON = "\x1b[?2004h";

void print_err(std::string_view text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

}  // namespace

const std::string& ClientInfo::session_name() const {
    return std::visit([](const auto& v) -> const std::string& { return v.name; }, kind);
}

std::string_view sync_begin(SyncOutput mode) { return mode == SyncOutput::Dcs ? "\x1bP=1s\x1b\\" : "\x1b[?2026h"; }
std::string_view sync_end(SyncOutput mode) { return mode == SyncOutput::Dcs ? "\x1bP=2s\x1b\\" : "\x1b[?2026l"; }

std::string frame_render(std::optional<SyncOutput> mode, std::string_view body) {
    if (body.empty()) return {};
    std::string out;
    if (!mode) return std::string(body);
    out.reserve(body.size() + 16);
    out += sync_begin(*mode);
    out += body;
    out += sync_end(*mode);
    return out;
}

std::string terminal_teardown_message(const std::string& message, std::size_t rows, bool kitty) {
    std::string out;
    if (kitty) out += "\x1b[<1u";
    out += "\x1b[?2031l\x1b[?1049l\x1b[m\x1b[?25h";
    out += "\x1b[" + std::to_string(rows) + ";1H";
    out += message;
    out += "\n";
    return out;
}

const std::string& frontend_identity() {
    static const std::string id = [] {
        unsigned char b[16];
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
        b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
        b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
        char out[37];
        std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        return std::string(out);
    }();
    return id;
}

fs::path session_socket_path() {
    const fs::path& dir = korrin_sock_dir();
    if (auto r = ensure_socket_runtime_dirs_in(dir, korrin_tmp_dir()); !r) {
        print_err("hy-loom: cannot prepare the socket folder " + dir.string() + ": " + r.error().display() + "\n");
        std::exit(1);
    }
    auto name = get_session_name();
    fs::path path = dir / (name ? *name : std::string());
    if (auto message = socket_path_too_long(path)) {
        print_err(*message);
        std::exit(1);
    }
    return path;
}

Status spawn_server(const fs::path& socket, bool debug) {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return Err(Error::msg(std::string("cannot find the current executable: ") + std::strerror(errno)));
    exe[n] = '\0';
    std::vector<std::string> args = {exe, "--server", socket.string()};
    if (debug) args.push_back("--debug");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* fg = std::getenv("HY_LOOM_SERVER_FOREGROUND");
    const bool foreground = fg != nullptr && std::string_view(fg) == "1";
    pid_t pid = ::fork();
    if (pid < 0) return Err(Error::msg(std::string("fork failed: ") + std::strerror(errno)));
    if (pid == 0) {
        if (foreground) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
        }
        // The client blocks these for its signal thread; the server starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(exe, argv.data());
        ::_exit(127);
    }
    if (foreground) return {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Err(Error::msg(std::string("waitpid failed: ") + std::strerror(errno)));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status)) {
        return Err(Error::msg("Process returned non-zero exit code: " + std::to_string(WEXITSTATUS(status))));
    }
    return Err(Error::msg("Process returned non-zero exit code"));
}

namespace {

struct LoopState {
    std::optional<SyncOutput> sync;
    std::string exit_message;
    std::optional<ConnectToSession> switch_to;
    Size size_at_start;
    bool kitty = true;
};

[[noreturn]] void abort_with_error(ClientOsApi& os, const std::string& message, const LoopState& state) {
    if (auto r = os.disable_mouse(); !r) log_at(LogLevel::Error, LOG_TARGET, r.error().display());
    (void)os.unset_raw_mode();
    (void)os.write_stdout(terminal_teardown_message(message, state.size_at_start.rows, state.kitty));
    std::exit(1);
}

void router_main(std::unique_ptr<ClientOsApi> os, QueuePtr<ClientInstruction> to_main) {
    std::size_t empty_reads = 0;
    while (true) {
        auto msg = os->recv_from_server();
        if (!msg) {
            ++empty_reads;
            to_main->send(ClientInstruction{ClientInstruction::UnblockInputThread{}});
            log_at(LogLevel::Error, LOG_TARGET, "Received unknown message from server");
            if (empty_reads > 999) {
                to_main->send(ClientInstruction{ClientInstruction::Error{"Received empty unknown from server"}});
                return;
            }
            continue;
        }
        empty_reads = 0;
        bool is_exit = false;
        ClientInstruction out = std::visit(
            [&](auto& m) -> ClientInstruction {
                using T = std::decay_t<decltype(m)>;
                using S = ServerToClientMsg;
                using C = ClientInstruction;
                if constexpr (std::is_same_v<T, S::Render>) return C{C::Render{std::move(m.content)}};
                else if constexpr (std::is_same_v<T, S::UnblockInputThread>) return C{C::UnblockInputThread{}};
                else if constexpr (std::is_same_v<T, S::Exit>) {
                    is_exit = true;
                    return C{C::Exit{m.exit_reason}};
                } else if constexpr (std::is_same_v<T, S::Connected>) return C{C::Connected{}};
                else if constexpr (std::is_same_v<T, S::Log>) return C{C::Log{m.lines}};
                else if constexpr (std::is_same_v<T, S::LogError>) return C{C::LogError{m.lines}};
                else if constexpr (std::is_same_v<T, S::SwitchSession>) return C{C::SwitchSession{m.connect_to_session}};
                else if constexpr (std::is_same_v<T, S::UnblockCliPipeInput>) return C{C::UnblockCliPipeInput{}};
                else if constexpr (std::is_same_v<T, S::CliPipeOutput>) return C{C::CliPipeOutput{}};
                else if constexpr (std::is_same_v<T, S::QueryTerminalSize>) return C{C::QueryTerminalSize{}};
                else if constexpr (std::is_same_v<T, S::StartWebServer>) return C{C::StartWebServer{}};
                else if constexpr (std::is_same_v<T, S::RenamedSession>) return C{C::RenamedSession{m.name}};
                else if constexpr (std::is_same_v<T, S::ConfigFileUpdated>) return C{C::ConfigFileUpdated{}};
                else if constexpr (std::is_same_v<T, S::ForwardQueryToHost>) {
                    return C{C::ForwardQueryToHost{m.query_bytes, m.token}};
                } else {
                    return C{C::UnblockInputThread{}};
                }
            },
            msg->kind);
        if (!to_main->send(std::move(out))) return;
        if (is_exit) return;
    }
}

void send_detach_or_quit(ClientOsApi& os, bool detach) {
    ClientToServerMsg::Action msg;
    msg.action = detach ? Action(act::Detach{}) : Action(act::Quit{});
    os.send_to_server(ClientToServerMsg{std::move(msg)});
}

CliAssets make_cli_assets(const ClientArgs& args, const std::optional<Options>& options, std::optional<LayoutInfo> layout,
                          Size size) {
    CliAssets a;
    a.config_file_path = Config::config_file_path(ConfigArgs{args.config, args.config_dir, args.setup_clean});
    a.config_dir = args.config_dir;
    a.should_ignore_config = args.setup_clean;
    a.configuration_options = options;
    a.layout = std::move(layout);
    a.terminal_window_size = size;
    a.data_dir = args.data_dir;
    a.is_debug = args.debug;
    a.max_panes = args.max_panes;
    a.client_identity = frontend_identity();
    return a;
}

fs::path current_dir_or_dot() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

std::optional<LayoutInfo> layout_for(const ClientArgs& args, const Options& options) {
    if (args.layout_string) return LayoutInfo{LayoutInfo::Stringified{*args.layout_string}};
    if (args.layout) return LayoutInfo::from_cli(options.layout_dir, args.layout, current_dir_or_dot());
    return LayoutInfo::from_config(options.layout_dir, options.default_layout);
}

// Builds the first message, starting a server for a new session.
ClientToServerMsg first_message(const ClientArgs& args, const Options& options, const ClientInfo& info, Size size,
                                const FocusRequest& focus, const fs::path& socket) {
    return std::visit(
        [&](const auto& v) -> ClientToServerMsg {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ClientInfo::Attach> || std::is_same_v<T, ClientInfo::AttachAdmitted>) {
                ClientToServerMsg::AttachClient m;
                m.cli_assets = make_cli_assets(args, v.options, layout_for(args, v.options), size);
                m.tab_position_to_focus = focus.tab_position;
                m.pane_to_focus = focus.pane;
                if constexpr (std::is_same_v<T, ClientInfo::AttachAdmitted>) {
                    m.expected_session_incarnation = v.expected_session_incarnation;
                }
                return ClientToServerMsg{std::move(m)};
            } else if constexpr (std::is_same_v<T, ClientInfo::Watch>) {
                return ClientToServerMsg{ClientToServerMsg::AttachWatcherClient{size, false}};
            } else {
                std::optional<LayoutInfo> layout;
                CliAssets assets;
                if constexpr (std::is_same_v<T, ClientInfo::New>) {
                    layout = v.layout ? v.layout : layout_for(args, options);
                    assets = make_cli_assets(args, options, layout, size);
                    assets.cwd = v.cwd;
                } else {
                    layout = LayoutInfo{LayoutInfo::File{v.layout_file.string(), {}}};
                    assets = make_cli_assets(args, options, layout, size);
                    assets.cwd = v.cwd;
                    assets.is_resurrection = true;
                    assets.force_run_layout_commands = v.force_run_commands;
                }
                if (auto r = spawn_server(socket, args.debug); !r) {
                    // The set-up sequences are already out: give the screen back.
                    (void)!::write(STDOUT_FILENO, TERMINAL_RESTORE.data(), TERMINAL_RESTORE.size());
                    print_err("hy-loom: could not start the session server: " + r.error().display() + "\n");
                    std::exit(1);
                }
                return ClientToServerMsg{ClientToServerMsg::FirstClientConnected{std::move(assets), false}};
            }
        },
        info.kind);
}

}  // namespace

std::optional<ConnectToSession> start_client(std::unique_ptr<ClientOsApi> os_input, const ClientArgs& args,
                                             const Config& config, const Options& options, ClientInfo info,
                                             FocusRequest focus) {
    if (focus.create_detached) {
        if (!std::holds_alternative<ClientInfo::New>(info.kind) &&
            !std::holds_alternative<ClientInfo::Resurrect>(info.kind)) {
            print_err("Session already exists\n");
            std::exit(1);
        }
        set_korrin("0");
        config.env.set_vars();
        set_session_name(info.session_name());
        os_input->update_session_name(info.session_name());
        fs::path socket = session_socket_path();
        ClientToServerMsg first = first_message(args, options, info, Size{50, 50}, focus, socket);
        os_input->connect_to_server(socket);
        os_input->send_to_server(first);
        return std::nullopt;
    }
    if (!os_input->stdin_is_terminal()) {
        print_err(
            "hy-loom: stdin is not a terminal (TTY); cannot start an interactive session. Run hy-loom from a real "
            "terminal.\n");
        std::exit(1);
    }
    log_at(LogLevel::Info, LOG_TARGET, "Starting hy-loom client!");
    const bool kitty_disabled = options.support_kitty_keyboard_protocol == std::optional<bool>(false);
    (void)os_input->unset_raw_mode();
    install_crash_restore();
    if (!focus.is_reconnect) {
        std::string setup;
        setup += ALTERNATE_SCREEN_ON;
        setup += MODE_RESET;
        if (!kitty_disabled) setup += KITTY_PUSH;
        setup += SCHEME_NOTIFY_ON;
        setup += SCHEME_QUERY;
        (void)os_input->write_stdout(setup);
    }
    set_korrin("0");
    config.env.set_vars();
    LoopState state;
    state.size_at_start = os_input->get_terminal_size();
    state.kitty = !kitty_disabled;

    set_session_name(info.session_name());
    os_input->update_session_name(info.session_name());
    fs::path socket = session_socket_path();
    ClientToServerMsg first = first_message(args, options, info, state.size_at_start, focus, socket);
    if (std::holds_alternative<ClientInfo::AttachAdmitted>(info.kind)) {
        if (auto r = os_input->try_connect_to_server(socket); !r) {
            print_err("Admitted project is unavailable; attach refused: " + r.error().display() +
                      ". Existing sessions were preserved.\n");
            (void)os_input->write_stdout(TERMINAL_RESTORE);
            std::exit(2);
        }
    } else {
        os_input->connect_to_server(socket);
    }
    os_input->send_to_server(first);

    auto input_block = std::make_shared<InputBlock>();
    os_input->set_raw_mode();
    (void)os_input->write_stdout(BRACKETED_PASTE_ON);

    // Signals belong to the signal thread: blocked here before any thread
    // starts, so every thread inherits the mask.
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGWINCH, SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    auto to_main = std::make_shared<Queue<ClientInstruction>>(50);
    auto to_input = std::make_shared<Queue<InputInstruction>>(50);
    const bool force_close_detaches = options.on_force_close != std::optional<OnForceClose>(OnForceClose::Quit);

    std::thread(stdin_loop, os_input->box_clone(), to_input, kitty_disabled).detach();
    std::thread(input_handler_main, InputHandlerContext{os_input->box_clone(), config, options, input_block, to_main,
                                                        to_input})
        .detach();
    std::shared_ptr<ClientOsApi> signal_os = os_input->box_clone();
    std::thread([signal_os, force_close_detaches] {
        signal_os->handle_signals(
            [signal_os] {
                signal_os->send_to_server(ClientToServerMsg{ClientToServerMsg::TerminalResize{signal_os->get_terminal_size()}});
            },
            [signal_os, force_close_detaches] { send_detach_or_quit(*signal_os, force_close_detaches); },
            [signal_os] { send_detach_or_quit(*signal_os, true); });
    }).detach();
    std::thread router(router_main, os_input->box_clone(), to_main);

    const char* term = std::getenv("TERM");
    if (term != nullptr && *term != '\0' && std::string_view(term) != "dumb") state.sync = SyncOutput::Csi;

    bool leaving = false;
    while (!leaving) {
        auto next = to_main->recv();
        if (!next) abort_with_error(*os_input, "failed to receive app instruction on channel", state);
        std::visit(
            [&](auto& i) {
                using T = std::decay_t<decltype(i)>;
                using C = ClientInstruction;
                if constexpr (std::is_same_v<T, C::Render>) {
                    std::string framed = frame_render(state.sync, i.content);
                    if (!framed.empty()) {
                        if (auto r = os_input->write_stdout(framed); !r) {
                            abort_with_error(*os_input, "cannot write to stdout", state);
                        }
                    }
                } else if constexpr (std::is_same_v<T, C::UnblockInputThread>) {
                    input_block->clear();
                } else if constexpr (std::is_same_v<T, C::QueryTerminalSize>) {
                    os_input->send_to_server(
                        ClientToServerMsg{ClientToServerMsg::TerminalResize{os_input->get_terminal_size()}});
                } else if constexpr (std::is_same_v<T, C::Log>) {
                    for (const auto& l : i.lines) log_at(LogLevel::Info, LOG_TARGET, l);
                } else if constexpr (std::is_same_v<T, C::LogError>) {
                    for (const auto& l : i.lines) log_at(LogLevel::Error, LOG_TARGET, l);
                } else if constexpr (std::is_same_v<T, C::SetSynchronisedOutput>) {
                    state.sync = i.mode;
                } else if constexpr (std::is_same_v<T, C::ForwardQueryToHost>) {
                    (void)os_input->write_stdout(i.query + "\x1b[c");
                } else if constexpr (std::is_same_v<T, C::Exit>) {
                    os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::ClientLeft{}});
                    if (auto* e = std::get_if<ExitReason::Error>(&i.reason.kind)) {
                        abort_with_error(*os_input, i.reason.display(), state);
                        (void)e;
                    }
                    state.exit_message = i.reason.display();
                    leaving = true;
                } else if constexpr (std::is_same_v<T, C::SwitchSession>) {
                    state.switch_to = i.target;
                    os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::ClientLeft{}});
                    leaving = true;
                } else if constexpr (std::is_same_v<T, C::Error>) {
                    abort_with_error(*os_input, i.report, state);
                } else if constexpr (std::is_same_v<T, C::StartWebServer>) {
                    ClientToServerMsg::FailedToStartWebServer m;
                    m.error = "the browser terminal cannot be started from this client";
                    log_at(LogLevel::Error, LOG_TARGET, "Failed to start web_server: " + m.error);
                    os_input->send_to_server(ClientToServerMsg{std::move(m)});
                }
            },
            next->kind);
    }
    if (state.switch_to) {
        // The router ends by itself after the server's exit; a switch leaves
        // it reading the old socket, which the next connection replaces.
        router.detach();
        (void)os_input->write_stdout("\x1b[2J");
    } else {
        router.join();
        std::string goodbye = terminal_teardown_message(state.exit_message, state.size_at_start.rows, state.kitty);
        if (auto r = os_input->disable_mouse(); !r) log_at(LogLevel::Error, LOG_TARGET, r.error().display());
        log_at(LogLevel::Info, LOG_TARGET, state.exit_message);
        (void)os_input->unset_raw_mode();
        (void)os_input->write_stdout(goodbye);
    }
    to_input->send(InputInstruction{InputInstruction::Exit{}});
    return state.switch_to;
}

}  // namespace korrin::client
