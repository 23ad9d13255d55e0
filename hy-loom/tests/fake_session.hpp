// A stand-in session server speaking the real contract on a socket in a
// temporary folder, and the real `hy-loom` under a pseudo-terminal whose raw
// output is recorded.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_to_server_msg.hpp"
#include "contract/envelope_framing.hpp"
#include "ipc.hpp"
#include "ipc_messages.hpp"
#include "run_program.hpp"

namespace hy_loom_test {

using namespace std::chrono_literals;

// Polls `pred` until it holds or the generous limit passes.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// Listens on one session socket; records every message of every client and
// lets the test answer.
class FakeSession {
public:
    explicit FakeSession(const std::filesystem::path& socket_path) : path_(socket_path) {
        std::filesystem::create_directories(path_.parent_path());
        ::chmod(path_.parent_path().c_str(), 0700);
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 8);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~FakeSession() {
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        acceptor_.join();
        {
            std::lock_guard lock(mu_);
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : readers_) t.join();
        std::lock_guard lock(mu_);
        for (int fd : fds_) ::close(fd);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

    std::vector<korrin::ClientToServerMsg> received() {
        std::lock_guard lock(mu_);
        return received_;
    }

    template <class T>
    std::vector<T> received_of() {
        std::vector<T> out;
        for (auto& m : received()) {
            if (auto* v = std::get_if<T>(&m.kind)) out.push_back(*v);
        }
        return out;
    }

    std::size_t connections() {
        std::lock_guard lock(mu_);
        return fds_.size();
    }

    // Sends to the latest connection.
    void send(const korrin::ServerToClientMsg& msg) {
        int fd;
        {
            std::lock_guard lock(mu_);
            if (fds_.empty()) return;
            fd = fds_.back();
        }
        send_on(fd, msg);
    }

    static void send_on(int fd, const korrin::ServerToClientMsg& msg) {
        std::string body = korrin::encode_message(msg);
        std::uint32_t len = static_cast<std::uint32_t>(body.size());
        char header[4] = {static_cast<char>(len & 0xff), static_cast<char>((len >> 8) & 0xff),
                          static_cast<char>((len >> 16) & 0xff), static_cast<char>((len >> 24) & 0xff)};
        std::string frame(header, 4);
        frame += body;
        (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    }

    // Drops the latest connection without a goodbye.
    void hang_up() {
        std::lock_guard lock(mu_);
        if (!fds_.empty()) ::shutdown(fds_.back(), SHUT_RDWR);
    }

    std::function<void(FakeSession&, const korrin::ClientToServerMsg&)> on_message;

private:
    void accept_loop() {
        while (!stopping_) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard lock(mu_);
            fds_.push_back(fd);
            int dup = ::dup(fd);
            readers_.emplace_back([this, dup] { read_loop(dup); });
        }
    }

    void read_loop(int fd) {
        int reply_fd = ::dup(fd);
        korrin::IpcReceiver receiver{korrin::IpcStream(fd)};
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{reply_fd};
        while (true) {
            auto frame = receiver.read_frame();
            if (!frame) return;
            auto msg = korrin::decode_message(*frame, std::type_identity<korrin::ClientToServerMsg>{});
            if (!msg) continue;
            // Liveness probes of the session registry are answered at once.
            if (std::holds_alternative<korrin::ClientToServerMsg::ConnectionProbe>(msg->kind)) {
                send_on(reply_fd, korrin::ServerToClientMsg{korrin::ServerToClientMsg::Connected{}});
                continue;
            }
            {
                std::lock_guard lock(mu_);
                received_.push_back(*msg);
            }
            if (on_message) on_message(*this, *msg);
        }
    }

    std::filesystem::path path_;
    int listen_fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<int> fds_;
    std::vector<std::thread> readers_;
    std::vector<korrin::ClientToServerMsg> received_;
};

// The real program under a pseudo-terminal of a given size.
class PtyProgram {
public:
    PtyProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               unsigned short rows = 24, unsigned short cols = 80) {
        struct winsize ws {};
        ws.ws_row = rows;
        ws.ws_col = cols;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) exec_program(args, env);
        reader_ = std::thread([this] {
            char buf[4096];
            while (true) {
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) return;
                std::lock_guard lock(mu_);
                output_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }

    ~PtyProgram() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            wait_exit(5000ms);
        }
        ::close(master_);
        if (reader_.joinable()) reader_.join();
    }

    void type(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    void signal(int sig) { ::kill(pid_, sig); }
    void resize(unsigned short rows, unsigned short cols) {
        struct winsize ws {};
        ws.ws_row = rows;
        ws.ws_col = cols;
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }

    std::string output() {
        std::lock_guard lock(mu_);
        return output_;
    }
    bool output_contains(std::string_view text) { return output().find(text) != std::string::npos; }

    // The exit status, once the program has ended within `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = 10000ms) {
        if (status_) return status_;
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // Let the reader take the last bytes.
                std::this_thread::sleep_for(50ms);
                return status_;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // Whether the terminal is in its cooked state (echo and line editing).
    bool cooked() {
        struct termios t;
        if (::tcgetattr(master_, &t) != 0) return false;
        return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::thread reader_;
    std::mutex mu_;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace hy_loom_test
