#include "os_input_output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"
#include "log.hpp"
#include "raw_mode.hpp"

namespace korrin::client {

std::string encode_client_msg(const ClientToServerMsg& msg) {
    return contract::encode(contract::client_msg_to_proto(msg));
}

Result<ClientToServerMsg> decode_client_msg(std::string_view bytes) {
    auto wire = contract::decode<wire::ClientToServerMsg>(bytes);
    if (!wire) return Err(wire.error());
    return contract::client_msg_from_proto(std::move(*wire));
}

std::string encode_server_msg(const ServerToClientMsg& msg) {
    return contract::encode(contract::server_msg_to_proto(msg));
}

Result<ServerToClientMsg> decode_server_msg(std::string_view bytes) {
    auto wire = contract::decode<wire::ServerToClientMsg>(bytes);
    if (!wire) return Err(wire.error());
    return contract::server_msg_from_proto(*wire);
}

std::optional<std::string> socket_path_too_long(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() <= 103) return std::nullopt;
    return "Error: the IPC socket path is too long (" + std::to_string(text.size()) + " bytes, max 103):\n  " + text +
           "\n\nThis is usually caused by a long $TMPDIR path.\nTo fix this, set a shorter socket directory, "
           "eg.:\n  KORRIN_SOCKET_DIR=/tmp/korrin korrin\n";
}

Size terminal_size_of(int fd) {
    struct winsize ws {};
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    int target = tty >= 0 ? tty : fd;
    Size size{24, 80};
    if (::ioctl(target, TIOCGWINSZ, &ws) == 0) {
        size.rows = ws.ws_row == 0 ? 24 : ws.ws_row;
        size.cols = ws.ws_col == 0 ? 80 : ws.ws_col;
    }
    if (tty >= 0) ::close(tty);
    return size;
}

namespace {

struct Shared {
    std::mutex sender_mutex;
    std::optional<IpcSender> sender;
    std::mutex receiver_mutex;
    std::optional<IpcReceiver> receiver;
    std::mutex pending_mutex;
    std::optional<std::string> pending_stdin;
    std::mutex name_mutex;
    std::optional<std::string> session_name;
};

Status write_all_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(Error::msg(std::string("write failed: ") + std::strerror(errno)));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

class ClientOsInputOutput : public ClientOsApi {
public:
    explicit ClientOsInputOutput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    Size get_terminal_size() override { return terminal_size_of(STDOUT_FILENO); }

    void set_raw_mode() override {
        if (auto r = enter_raw_mode(); !r) {
            static constexpr std::string_view msg = "could not enable raw mode\n";
            (void)!::write(STDERR_FILENO, msg.data(), msg.size());
            std::exit(1);
        }
    }

    Status unset_raw_mode() override { return leave_raw_mode(); }

    Status write_stdout(std::string_view bytes) override { return write_all_fd(STDOUT_FILENO, bytes); }

    bool stdin_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
    bool stdout_is_terminal() override { return ::isatty(STDOUT_FILENO) == 1; }

    void update_session_name(std::string name) override {
        std::lock_guard lock(shared_->name_mutex);
        shared_->session_name = std::move(name);
    }

    Result<std::string, std::string> read_from_stdin() override {
        std::lock_guard pending(shared_->pending_mutex);
        std::optional<std::string> before;
        {
            std::lock_guard lock(shared_->name_mutex);
            before = shared_->session_name;
        }
        if (shared_->pending_stdin) {
            std::string bytes = std::move(*shared_->pending_stdin);
            shared_->pending_stdin.reset();
            return bytes;
        }
        std::string buf(8192, '\0');
        ssize_t n;
        do {
            n = ::read(STDIN_FILENO, buf.data(), buf.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) return Err(std::string("failed to read stdin: ") + std::strerror(errno));
        buf.resize(static_cast<std::size_t>(n));
        std::optional<std::string> after;
        {
            std::lock_guard lock(shared_->name_mutex);
            after = shared_->session_name;
        }
        if (!before || (after && *before == *after)) return buf;
        shared_->pending_stdin = std::move(buf);
        return Err(std::string("Session ended"));
    }

    std::unique_ptr<ClientOsApi> box_clone() override { return std::make_unique<ClientOsInputOutput>(shared_); }

    void send_to_server(const ClientToServerMsg& msg) override {
        std::lock_guard lock(shared_->sender_mutex);
        if (!shared_->sender) {
            log_at(LogLevel::Warn, "korrin_client::os_input_output", "Server not ready, dropping message.");
            return;
        }
        (void)shared_->sender->send_frame(encode_client_msg(msg));
    }

    std::optional<ServerToClientMsg> recv_from_server() override {
        std::lock_guard lock(shared_->receiver_mutex);
        if (!shared_->receiver) return std::nullopt;
        auto frame = shared_->receiver->read_frame();
        if (!frame) return std::nullopt;
        auto msg = decode_server_msg(*frame);
        if (!msg) {
            log_at(LogLevel::Warn, "korrin_client::os_input_output",
                   "Error converting protobuf to ServerToClientMsg: " + msg.error().debug());
            return std::nullopt;
        }
        return std::move(*msg);
    }

    void handle_signals(std::function<void()> on_resize, std::function<void()> on_quit,
                        std::function<void()> on_hangup) override {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGWINCH, SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        auto last_resize = std::chrono::steady_clock::now();
        while (true) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (sig == SIGWINCH) {
                auto now = std::chrono::steady_clock::now();
                if (now - last_resize < std::chrono::milliseconds(50)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                last_resize = std::chrono::steady_clock::now();
                on_resize();
            } else if (sig == SIGHUP) {
                on_hangup();
                return;
            } else {
                on_quit();
                return;
            }
        }
    }

    void connect_to_server(const std::filesystem::path& path) override {
        while (true) {
            auto stream = ipc_connect(path);
            if (stream) {
                install(std::move(*stream));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    Status try_connect_to_server(const std::filesystem::path& path) override {
        auto stream = ipc_connect_timeout(path, std::chrono::seconds(1));
        if (!stream) return Err(stream.error());
        install(std::move(*stream));
        return {};
    }

    Status enable_mouse() override {
        if (auto r = write_stdout(MOUSE_ON); !r) return Err(r.error().context("failed to enable mouse mode"));
        return {};
    }

    Status disable_mouse() override {
        if (auto r = write_stdout(MOUSE_OFF); !r) return Err(r.error().context("failed to disable mouse mode"));
        return {};
    }

    std::optional<std::string> env_variable(const std::string& name) override {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }

private:
    void install(IpcStream stream) {
        auto clone = stream.try_clone_stream();
        if (!clone) {
            static constexpr std::string_view msg = "failed to clone IPC sender stream\n";
            (void)!::write(STDERR_FILENO, msg.data(), msg.size());
            std::exit(1);
        }
        {
            std::lock_guard lock(shared_->sender_mutex);
            shared_->sender.emplace(std::move(stream));
        }
        std::lock_guard lock(shared_->receiver_mutex);
        shared_->receiver.emplace(std::move(*clone));
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<ClientOsApi> get_client_os_input() {
    return std::make_unique<ClientOsInputOutput>(std::make_shared<Shared>());
}

}  // namespace korrin::client
