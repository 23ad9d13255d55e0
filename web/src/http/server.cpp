#include "http/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/asio/buffer.hpp>

namespace hy::web::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;

namespace {

std::string endpoint_text(const asio::ip::tcp::endpoint& ep) {
    auto addr = ep.address();
    if (addr.is_v6()) return "[" + addr.to_string() + "]:" + std::to_string(ep.port());
    return addr.to_string() + ":" + std::to_string(ep.port());
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// A blocking socket read with a deadline, in the shape the HTTP parser reads.
struct DeadlineStream {
    int fd;
    Clock::time_point deadline;

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
        ec = {};
        auto it = asio::buffer_sequence_begin(buffers);
        if (it == asio::buffer_sequence_end(buffers)) return 0;
        asio::mutable_buffer b = *it;
        while (true) {
            // Bytes already waiting are taken without a wait; only an empty
            // socket costs a poll under the deadline.
            ssize_t n = ::recv(fd, b.data(), b.size(), MSG_DONTWAIT);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n == 0) {
                ec = beast::http::error::end_of_stream;
                return 0;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ec = beast::error_code(errno, beast::system_category());
                return 0;
            }
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, remaining_ms(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ec = beast::error::timeout;
                return 0;
            }
        }
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        beast::error_code ec;
        auto n = read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }
};

// Waits for room in the socket's send buffer, not past the deadline; false
// when the time ran out or the socket failed. An interrupted wait counts as
// room: the caller simply tries again.
bool wait_for_room(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) return true;
    return ready > 0 && !(p.revents & (POLLERR | POLLHUP));
}

bool write_all(int fd, std::string_view data, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // The peer's window is full: wait for room, but not past the deadline.
        if (!wait_for_room(fd, deadline)) return false;
    }
    return true;
}

// Waits up to `d` without sending; false once the peer hung up. Bytes the
// peer sends meanwhile are read and dropped.
bool wait_watching(int fd, std::chrono::milliseconds d) {
    auto deadline = Clock::now() + d;
    while (true) {
        int left = remaining_ms(deadline);
        if (left == 0) return true;
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return true;
        if (ready < 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        char scratch[512];
        ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        // A peer that keeps sending while it waits gets no faster loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    }
}

class SocketSink : public BodySink {
public:
    SocketSink(int fd, bool chunked, std::chrono::milliseconds timeout)
        : fd_(fd), chunked_(chunked), timeout_(timeout) {}

    bool write(std::string_view bytes) override {
        if (failed_) return false;
        if (bytes.empty()) return true;
        written_ += bytes.size();
        if (chunked_) {
            char size[32];
            int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
            std::string frame(size, static_cast<std::size_t>(n));
            frame.append(bytes);
            frame += "\r\n";
            failed_ = !write_all(fd_, frame, timeout_);
        } else {
            failed_ = !write_all(fd_, bytes, timeout_);
        }
        return !failed_;
    }

    bool wait(std::chrono::milliseconds d) override {
        if (failed_) return false;
        failed_ = !wait_watching(fd_, d);
        return !failed_;
    }

    std::uint64_t written() const { return written_; }

    bool finish() {
        if (chunked_ && !failed_) failed_ = !write_all(fd_, "0\r\n\r\n", timeout_);
        return !failed_;
    }

private:
    int fd_;
    bool chunked_;
    std::chrono::milliseconds timeout_;
    bool failed_ = false;
    std::uint64_t written_ = 0;
};

// The head and the body in as few sends as the socket takes, neither copied
// into the other.
bool write_head_and_body(int fd, std::string_view head, std::string_view body, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!head.empty()) {
        iovec iov[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = body.empty() ? 1 : 2;
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            auto sent = static_cast<std::size_t>(n);
            if (sent >= head.size()) {
                body.remove_prefix(sent - head.size());
                break;
            }
            head.remove_prefix(sent);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (!wait_for_room(fd, deadline)) return false;
    }
    return write_all(fd, body, timeout);
}

// The whole file body through sendfile, waiting for room in the socket
// under the write deadline.
bool send_file_body(int fd, int file, std::uint64_t length, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < length) {
        ssize_t n = ::sendfile(fd, file, &offset, static_cast<std::size_t>(length - static_cast<std::uint64_t>(offset)));
        if (n > 0) continue;
        if (n == 0) return false;  // the file is shorter than announced
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!wait_for_room(fd, deadline)) return false;
    }
    return true;
}

bool write_response(int fd, const Request& req, Response& resp, bool keep_alive, const Limits& limits) {
    bool head = req.method == "HEAD";
    bool no_body_status = resp.status == 204 || resp.status == 304 || (resp.status >= 100 && resp.status < 200);
    bool chunked = resp.stream && !resp.stream_length && !no_body_status;
    const std::string& body = resp.shared_body ? *resp.shared_body : resp.body;
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + std::string(reason_phrase(resp.status)) + "\r\n";
    for (const auto& h : resp.headers) {
        // Header values never carry line breaks onto the wire.
        std::string value = h.value;
        for (auto& c : value)
            if (c == '\r' || c == '\n') c = ' ';
        out += h.name + ": " + value + "\r\n";
    }
    if (!no_body_status) {
        if (chunked) {
            out += "Transfer-Encoding: chunked\r\n";
        } else {
            std::uint64_t len = resp.stream ? *resp.stream_length : resp.file_body ? resp.file_length : body.size();
            out += "Content-Length: " + std::to_string(len) + "\r\n";
        }
    }
    if (!keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    if (resp.file_body && !resp.stream) {
        if (!write_all(fd, out, limits.write_timeout)) return false;
        if (head || no_body_status) return true;
        return send_file_body(fd, *resp.file_body, resp.file_length, limits.write_timeout);
    }
    bool whole_body = !head && !no_body_status && !resp.stream;
    if (whole_body) return write_head_and_body(fd, out, body, limits.write_timeout);
    if (!write_all(fd, out, limits.write_timeout)) return false;
    if (head || no_body_status || !resp.stream) return true;
    SocketSink sink(fd, chunked, limits.write_timeout);
    resp.stream(sink);
    // A body that stopped short of its announced length leaves the
    // connection unusable.
    if (resp.stream_length && sink.written() != *resp.stream_length) return false;
    return sink.finish();
}

void answer_and_close(int fd, int status, const Limits& limits) {
    Request dummy;
    dummy.method = "GET";
    auto resp = Response::text(status, std::string(reason_phrase(status)) + "\n");
    write_response(fd, dummy, resp, false, limits);
}

bool is_loopback(const asio::ip::address& a) {
    if (a.is_v4()) return a.to_v4().is_loopback();
    auto v6 = a.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
    return v6.is_loopback();
}

void serve_connection(int fd, asio::ip::address peer, const Router& router, const Limits& limits) {
    beast::flat_buffer buffer;
    bool first = true;
    while (true) {
        beast::http::request_parser<beast::http::string_body> parser;
        parser.header_limit(limits.header_limit);
        parser.body_limit(limits.body_limit);
        DeadlineStream stream{fd, Clock::now() + (first ? limits.request_timeout : limits.idle_timeout)};
        beast::error_code ec;
        // The idle wait ends at the first byte of the next request; the
        // request itself then gets the full request deadline.
        if (!first) {
            if (buffer.size() == 0) {
                pollfd p{fd, POLLIN, 0};
                int ready;
                do {
                    ready = ::poll(&p, 1, remaining_ms(stream.deadline));
                } while (ready < 0 && errno == EINTR);
                if (ready <= 0) return;
            }
            stream.deadline = Clock::now() + limits.request_timeout;
        }
        first = false;
        beast::http::read(stream, buffer, parser, ec);
        if (ec) {
            if (ec == beast::http::error::header_limit) answer_and_close(fd, 431, limits);
            else if (ec == beast::http::error::body_limit) answer_and_close(fd, 413, limits);
            else if (ec == beast::error::timeout && parser.got_some()) answer_and_close(fd, 408, limits);
            else if (ec != beast::http::error::end_of_stream && ec != beast::error::timeout && parser.got_some())
                answer_and_close(fd, 400, limits);
            return;
        }
        auto msg = parser.release();
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        auto q = req.target.find('?');
        req.path = req.target.substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
        for (const auto& f : msg) req.headers.push_back({std::string(f.name_string()), std::string(f.value())});
        req.body = std::move(msg.body());
        req.peer = peer.to_string();
        req.peer_loopback = is_loopback(peer);
        req.client_wait = [fd](std::chrono::milliseconds d) { return wait_watching(fd, d); };
        Response resp;
        try {
            resp = router.handle(req);
        } catch (const std::exception& e) {
            resp = Response::text(500, "internal error\n");
        }
        bool keep_alive = msg.keep_alive() && (!resp.stream || resp.stream_length);
        if (!write_response(fd, req, resp, keep_alive, limits) || !keep_alive) return;
    }
}

}  // namespace

std::vector<std::string> allowed_hosts(const asio::ip::tcp::endpoint& bound) {
    std::vector<std::string> out{lower(endpoint_text(bound))};
    std::string port = std::to_string(bound.port());
    if (is_loopback(bound.address()) || bound.address().is_unspecified()) {
        for (const char* h : {"127.0.0.1:", "localhost:", "[::1]:"}) out.push_back(h + port);
    }
    return out;
}

std::optional<Response> check_host_and_origin(const Request& req, const std::vector<std::string>& hosts) {
    auto host = req.header("Host");
    bool host_ok = false;
    if (host) {
        std::string h = lower(*host);
        for (const auto& allowed : hosts) host_ok = host_ok || h == allowed;
    }
    if (!host_ok) return Response::json(403, R"({"error":"host not allowed"})");
    if (req.method != "GET" && req.method != "HEAD") {
        if (auto origin = req.header("Origin")) {
            std::string o = lower(*origin);
            bool ok = false;
            for (const auto& allowed : hosts) ok = ok || o == "http://" + allowed;
            if (!ok) return Response::json(403, R"({"error":"origin rejected"})");
        }
    }
    return std::nullopt;
}

std::unique_ptr<Listener> Listener::bind(const asio::ip::tcp::endpoint& ep, std::string& error) {
    int family = ep.address().is_v6() ? AF_INET6 : AF_INET;
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(ep.data()), static_cast<socklen_t>(ep.size())) != 0 ||
        ::listen(fd, 128) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    auto l = std::unique_ptr<Listener>(new Listener());
    l->fd_ = fd;
    asio::ip::tcp::endpoint local;
    socklen_t len = static_cast<socklen_t>(local.capacity());
    ::getsockname(fd, reinterpret_cast<sockaddr*>(local.data()), &len);
    local.resize(len);
    l->local_ = local;
    return l;
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

void Listener::serve(const Router& router, Limits limits) {
    static std::atomic<std::size_t> open_connections{0};
    while (true) {
        asio::ip::tcp::endpoint peer;
        socklen_t len = static_cast<socklen_t>(peer.capacity());
        int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(peer.data()), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            continue;
        }
        peer.resize(len);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Every read and write waits through poll under its own deadline.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (open_connections.fetch_add(1) >= limits.max_connections) {
            open_connections.fetch_sub(1);
            answer_and_close(fd, 503, limits);
            ::close(fd);
            continue;
        }
        std::thread([fd, addr = peer.address(), &router, limits] {
            serve_connection(fd, addr, router, limits);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            open_connections.fetch_sub(1);
        }).detach();
    }
}

}  // namespace hy::web::http
