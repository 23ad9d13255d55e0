#pragma once
// A stand-in for the multiplexer daemon on a Unix socket in a private
// folder: each accepted connection reads one line and runs the test's
// answer for it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <platform/temp_folder.hpp>

namespace tray::testing {

class FakeDaemon {
public:
    // `answer` gets the connection and the first line it sent.
    using Answer = std::function<void(int fd, const std::string& line)>;

    explicit FakeDaemon(Answer answer) : dir_(hy::platform::TempFolder::create("mux").value()), answer_(std::move(answer)) {
        path_ = (dir_.path() / "mux.sock").string();
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 16);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeDaemon() {
        stop_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        thread_.join();
    }
    const std::string& path() const { return path_; }
    std::vector<std::string> lines() const { return lines_; }

    static void write_all(int fd, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }

private:
    void run() {
        while (!stop_) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string line;
            char c;
            while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
            lines_.push_back(line);
            answer_(fd, line);
            ::close(fd);
        }
    }
    hy::platform::TempFolder dir_;
    std::string path_;
    Answer answer_;
    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<std::string> lines_;
    std::thread thread_;
};

}  // namespace tray::testing
