#include "tray/ipc_client.hpp"

#include "text/unicode.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tray::ipc_client {

std::string ClientError::chained() const {
    std::string out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i) out += ": ";
        out += chain[i];
    }
    return out;
}

std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

fs::path effective_socket_path(const fs::path& configured) {
    if (const char* v = std::getenv("HALCYRA_MUX_SOCKET"); v && *v) return fs::path(v);
    return configured;
}

namespace {

ClientError err(std::string text) { return ClientError{{std::move(text)}}; }

// A socket in a folder that other users may write to (without the sticky
// bit that stops them replacing entries) could be swapped for theirs.
std::optional<ClientError> check_folder(const fs::path& socket_path) {
    fs::path folder = socket_path.parent_path();
    if (folder.empty()) folder = ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;  // the connect reports the missing socket
    bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_write && !(st.st_mode & S_ISVTX))
        return err("socket folder " + folder.string() + " is writable by other users");
    if (st.st_uid != ::geteuid() && st.st_uid != 0 && !(st.st_mode & S_ISVTX))
        return err("socket folder " + folder.string() + " belongs to another user");
    return std::nullopt;
}

}  // namespace

std::variant<hy::platform::UniqueFd, ClientError> start_connect(const fs::path& socket_path) {
    const std::string& p = socket_path.native();
    if (p.find('\0') != std::string::npos) return err("paths must not contain interior null bytes");
    struct sockaddr_un addr {};
    // The shortest address size among the platforms the daemon runs on.
    if (p.size() > 103) return err("path must be shorter than SUN_LEN");
    if (auto e = check_folder(socket_path)) return *e;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.data(), p.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return err(os_error_text(errno));
    hy::platform::UniqueFd owned(fd);
    int rc;
    do rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINPROGRESS && errno != EAGAIN) return err(os_error_text(errno));
    return owned;
}

std::optional<ClientError> finish_connect(int fd) {
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return err(os_error_text(errno));
    if (so_error != 0) return err(os_error_text(so_error));
    struct ucred cred {};
    len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return err(os_error_text(errno));
    if (cred.uid != ::geteuid())
        return err("mux daemon runs as uid " + std::to_string(cred.uid) + ", not this user (uid " +
                   std::to_string(::geteuid()) + ")");
    return std::nullopt;
}

std::variant<hy::platform::UniqueFd, ClientError> connect_blocking(const fs::path& socket_path, std::chrono::milliseconds timeout) {
    auto started = start_connect(socket_path);
    if (auto* e = std::get_if<ClientError>(&started)) return *e;
    auto fd = std::move(std::get<hy::platform::UniqueFd>(started));
    struct pollfd pfd{fd.get(), POLLOUT, 0};
    int rc;
    do rc = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    while (rc < 0 && errno == EINTR);
    if (rc == 0) return err("mux IPC connect timed out");
    if (rc < 0) return err(os_error_text(errno));
    if (auto e = finish_connect(fd.get())) return *e;
    // The subscription reads and writes with blocking calls from here on.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Exchange::Outcome decode_reply(std::string_view line) {
    auto r = plexwire::ipc::decode_response(line);
    if (!r) return ClientError{{"decode mux response", r.error().to_string()}};
    return std::move(*r);
}

Exchange::Exchange(fs::path socket_path, const MuxControlCommand& command, std::chrono::milliseconds timeout,
                   std::size_t line_cap)
    : path_(std::move(socket_path)),
      request_(plexwire::ipc::encode_command(command) + "\n"),
      line_cap_(line_cap),
      deadline_(std::chrono::steady_clock::now() + timeout),
      timeout_(timeout) {}

std::variant<Wait, Exchange::Outcome> Exchange::fail(ClientError e) {
    fd_.reset();
    return Outcome{std::move(e)};
}

std::variant<Wait, Exchange::Outcome> Exchange::step() {
    if (phase_ != Phase::Start && std::chrono::steady_clock::now() >= deadline_)
        return fail(err("mux IPC timed out after " + std::to_string(timeout_.count()) + "ms"));
    if (phase_ == Phase::Start) {
        auto started = start_connect(path_);
        if (auto* e = std::get_if<ClientError>(&started)) return fail(*e);
        fd_ = std::move(std::get<hy::platform::UniqueFd>(started));
        phase_ = Phase::Connecting;
        return Wait{fd_.get(), POLLOUT};
    }
    if (phase_ == Phase::Connecting) {
        struct pollfd pfd{fd_.get(), POLLOUT, 0};
        if (::poll(&pfd, 1, 0) == 0) return Wait{fd_.get(), POLLOUT};
        if (auto e = finish_connect(fd_.get())) return fail(*e);
        phase_ = Phase::Writing;
    }
    if (phase_ == Phase::Writing) {
        while (written_ < request_.size()) {
            ssize_t n = ::send(fd_.get(), request_.data() + written_, request_.size() - written_, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return Wait{fd_.get(), POLLOUT};
                return fail(err(os_error_text(errno)));
            }
            written_ += static_cast<std::size_t>(n);
        }
        phase_ = Phase::Reading;
    }
    char buf[8192];
    while (true) {
        ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Wait{fd_.get(), POLLIN};
            return fail(err(os_error_text(errno)));
        }
        if (n == 0) {
            if (line_.empty()) return fail(err("mux IPC returned no response"));
            break;  // the bytes before the end are the line
        }
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        std::size_t nl = chunk.find('\n');
        line_.append(chunk.substr(0, nl));
        if (line_.size() > line_cap_)
            return fail(err("mux IPC reply longer than " + std::to_string(line_cap_) + " bytes"));
        if (nl != std::string_view::npos) break;
    }
    fd_.reset();
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (!hy::control::text::is_valid_utf8(line_)) return Outcome{err("stream did not contain valid UTF-8")};
    return decode_reply(line_);
}

Exchange::Outcome send_command(const fs::path& socket_path, const MuxControlCommand& command, std::chrono::milliseconds timeout) {
    Exchange ex(socket_path, command, timeout);
    while (true) {
        auto s = ex.step();
        if (auto* done = std::get_if<Exchange::Outcome>(&s)) return std::move(*done);
        auto w = std::get<Wait>(s);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ex.deadline() - std::chrono::steady_clock::now());
        struct pollfd pfd{w.fd, w.events, 0};
        ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)) + 1);
    }
}

}  // namespace tray::ipc_client
