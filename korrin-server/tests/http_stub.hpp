// A small HTTP server on 127.0.0.1 that gives every connection the same
// answer, for tests of the host's HTTP clients.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace korrin::testing {

// A one-answer-per-connection HTTP server on 127.0.0.1.
class StubServer {
public:
    StubServer(std::string status_line, std::string body, std::string extra_headers = "")
        : status_(std::move(status_line)), body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this, extra_headers] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buf[4096];
                (void)::recv(c, buf, sizeof buf, 0);
                std::string reply = "HTTP/1.1 " + status_ + "\r\nContent-Type: application/json\r\n" + extra_headers +
                                    "Content-Length: " + std::to_string(body_.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body_;
                std::size_t sent = 0;
                while (sent < reply.size()) {
                    ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
                ::close(c);
            }
        });
    }
    ~StubServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string status_, body_;
    int fd_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
};

}  // namespace korrin::testing
