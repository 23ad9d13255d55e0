#include "cli_client.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "consts.hpp"
#include "log.hpp"

namespace korrin::client {

namespace {

std::uint64_t now_ms() {
    static const auto origin = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
}

std::optional<std::uint64_t> plain_unsigned(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void write_fd(int fd, const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string random_uuid() {
    std::random_device rd;
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(rd());
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// One line of standard input including its line break; nothing at the end.
std::optional<std::string> read_line() {
    std::string line;
    char c;
    while (true) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

}  // namespace

std::uint64_t action_ttl_seconds(const std::optional<std::string>& text) {
    if (!text) return 60;
    auto v = plain_unsigned(*text);
    if (!v) return 60;
    if (*v == 0) return 1;
    return *v > 3600 ? 3600 : *v;
}

std::string expired_client_line(const std::string& caller, std::uint64_t ttl_seconds) {
    return "warden.expired_client caller=" + caller + " ttl_seconds=" + std::to_string(ttl_seconds) +
           " result=client_self_retired";
}

std::string caller_name(const std::optional<std::string>& text) {
    if (!text || text->find_first_not_of(" \t\r\n\v\f") == std::string::npos) return "anonymous";
    return *text;
}

std::optional<std::uint32_t> terminal_id_from(const std::optional<std::string>& primary,
                                              const std::optional<std::string>& alias) {
    const std::optional<std::string>& source = primary ? primary : alias;
    if (!source) return std::nullopt;
    const std::string& s = *source;
    auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return std::nullopt;
    auto last = s.find_last_not_of(" \t\r\n\v\f");
    auto v = plain_unsigned(std::string_view(s).substr(first, last - first + 1));
    if (!v || *v > 0xffffffffull) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

ActionDeadline ActionDeadline::arm(const std::string& caller) {
    const std::uint64_t ttl = action_ttl_seconds(env("HY_LOOM_ACTION_TTL_SECONDS"));
    auto cells = std::make_shared<Cells>();
    cells->last_activity_ms = now_ms();
    std::thread([cells, caller, ttl] {
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (cells->disarmed) return;
            std::uint64_t last = cells->last_activity_ms, now = now_ms();
            std::uint64_t idle = now > last ? now - last : 0;
            if (idle >= ttl * 1000) {
                write_fd(STDERR_FILENO, expired_client_line(caller, ttl) + "\n");
                std::_Exit(124);
            }
        }
    }).detach();
    return ActionDeadline(std::move(cells));
}

ActionDeadline::~ActionDeadline() {
    if (cells_) cells_->disarmed = true;
}

void ActionDeadline::mark_activity() { cells_->last_activity_ms = now_ms(); }
void ActionDeadline::disarm() { cells_->disarmed = true; }

namespace {

struct Delivery {
    ClientOsApi& os;
    ActionDeadline& deadline;
    std::optional<std::uint32_t> terminal_id;
    std::optional<std::uint16_t> client_id;

    void send(const Action& action) {
        ClientToServerMsg::Action msg;
        msg.action = action;
        msg.terminal_id = terminal_id;
        msg.client_id = client_id;
        msg.is_cli_client = true;
        deadline.mark_activity();
        os.send_to_server(ClientToServerMsg{std::move(msg)});
    }

    std::optional<ServerToClientMsg> recv() {
        auto msg = os.recv_from_server();
        if (msg) deadline.mark_activity();
        return msg;
    }

    int ordinary(const Action& action) {
        send(action);
        while (true) {
            auto reply = recv();
            if (!reply) {
                write_fd(STDERR_FILENO, "server disconnected before acknowledging the CLI action\n");
                return 2;
            }
            if (auto* exit = std::get_if<ServerToClientMsg::Exit>(&reply->kind)) {
                if (auto* e = std::get_if<ExitReason::Error>(&exit->exit_reason.kind)) {
                    write_fd(STDERR_FILENO, e->text + "\n");
                    return 2;
                }
                if (auto* c = std::get_if<ExitReason::CustomExitStatus>(&exit->exit_reason.kind)) return c->status;
                // A connection the server dropped before it answered: the
                // action's outcome is unknown, never a success.
                if (std::holds_alternative<ExitReason::Disconnect>(exit->exit_reason.kind)) {
                    write_fd(STDERR_FILENO, "server disconnected before acknowledging the CLI action\n");
                    return 2;
                }
                return 0;
            }
            if (auto* log = std::get_if<ServerToClientMsg::Log>(&reply->kind)) {
                std::string out;
                for (const auto& l : log->lines) out += l + "\n";
                write_fd(STDOUT_FILENO, out);
                return 0;
            }
            if (auto* log = std::get_if<ServerToClientMsg::LogError>(&reply->kind)) {
                std::string out;
                for (const auto& l : log->lines) out += l + "\n";
                write_fd(STDERR_FILENO, out);
                return 2;
            }
        }
    }

    int pipe(act::CliPipe pipe) {
        if (!pipe.name) pipe.name = pipe.plugin ? *pipe.plugin : random_uuid();
        if (pipe.launch_new) {
            if (!pipe.configuration) pipe.configuration.emplace();
            (*pipe.configuration)["_korrin_id"] = random_uuid();
        }
        const bool tty = ::isatty(STDIN_FILENO) == 1;
        auto send_payload = [&](std::optional<std::string> payload) {
            act::CliPipe p = pipe;
            p.payload = std::move(payload);
            send(Action(std::move(p)));
        };
        // Returns a status when the pipe ends here.
        auto from_stdin = [&]() -> std::optional<int> {
            auto line = read_line();
            if (!line) return 2;
            if (line->empty()) {
                send_payload(std::nullopt);
                return 0;
            }
            send_payload(*line);
            return std::nullopt;
        };
        if (pipe.payload) {
            send_payload(pipe.payload);
        } else if (tty) {
            send_payload(std::nullopt);
        } else if (auto done = from_stdin()) {
            return *done;
        }
        while (true) {
            auto reply = recv();
            if (!reply) {
                write_fd(STDERR_FILENO, "server disconnected before completing the CLI pipe\n");
                return 2;
            }
            if (auto* u = std::get_if<ServerToClientMsg::UnblockCliPipeInput>(&reply->kind)) {
                if (u->pipe_name != pipe.pipe_id) continue;
                if (tty) return 0;
                if (auto done = from_stdin()) return *done;
            } else if (auto* o = std::get_if<ServerToClientMsg::CliPipeOutput>(&reply->kind)) {
                if (o->pipe_name == pipe.pipe_id) write_fd(STDOUT_FILENO, o->output);
            } else if (auto* log = std::get_if<ServerToClientMsg::Log>(&reply->kind)) {
                for (const auto& l : log->lines) write_fd(STDOUT_FILENO, l + "\n");
                return 0;
            } else if (auto* log = std::get_if<ServerToClientMsg::LogError>(&reply->kind)) {
                for (const auto& l : log->lines) write_fd(STDERR_FILENO, l + "\n");
                return 2;
            } else if (auto* exit = std::get_if<ServerToClientMsg::Exit>(&reply->kind)) {
                if (auto* e = std::get_if<ExitReason::Error>(&exit->exit_reason.kind)) {
                    write_fd(STDERR_FILENO, e->text + "\n");
                    return 2;
                }
                return 0;
            }
        }
    }
};

}  // namespace

int start_cli_client(std::unique_ptr<ClientOsApi> os_input, const std::string& session_name,
                     std::vector<Action> actions, std::optional<std::uint16_t> client_id) {
    const std::string caller = caller_name(env("HY_LOOM_CALLER"));
    ActionDeadline deadline = ActionDeadline::arm(caller);
    const fs::path& dir = korrin_sock_dir();
    if (auto r = ensure_socket_runtime_dirs_in(dir, korrin_tmp_dir()); !r) {
        write_fd(STDERR_FILENO, "hy-loom: cannot prepare the socket folder " + dir.string() + ": " + r.error().display() + "\n");
        return 1;
    }
    const fs::path socket = dir / session_name;
    if (auto message = socket_path_too_long(socket)) {
        write_fd(STDERR_FILENO, *message);
        return 1;
    }
    os_input->connect_to_server(socket);
    deadline.mark_activity();
    os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::DeclareCaller{caller}});
    Delivery delivery{*os_input, deadline, terminal_id_from(env("HY_LOOM_PANE_ID"), env("KORRIN_PANE_ID")), client_id};
    int status = 0;
    for (const auto& action : actions) {
        if (const auto* pipe = action.get_if<act::CliPipe>()) {
            status = delivery.pipe(*pipe);
        } else {
            status = delivery.ordinary(action);
        }
        if (status != 0) break;
    }
    deadline.mark_activity();
    os_input->send_to_server(ClientToServerMsg{ClientToServerMsg::ClientLeft{}});
    deadline.disarm();
    return status;
}

}  // namespace korrin::client
