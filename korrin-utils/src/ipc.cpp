#include "ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "envs.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

constexpr std::size_t SUN_PATH_CAPACITY = sizeof(sockaddr_un::sun_path);
// Socket paths are held to the portable limit of a 104-byte address field,
// so a session created here can be reached on every supported platform.
constexpr std::size_t MAX_SOCKET_PATH = 104;

Result<sockaddr_un> socket_address(const std::filesystem::path& path, std::size_t max_len) {
    const std::string& p = path.native();
    if (p.find('\0') != std::string::npos) {
        return Err(io_error(IoErrorKind::InvalidInput,
                            "invalid Unix socket path " + debug_quote(p) + ": contains a NUL byte"));
    }
    if (p.size() > max_len) {
        return Err(io_error(IoErrorKind::InvalidInput, "invalid Unix socket path " + debug_quote(p) + ": is too long"));
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.data(), p.size());
    return addr;
}

socklen_t address_len(std::size_t path_len) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::min(path_len + 1, SUN_PATH_CAPACITY));
}

Error deadline_error() { return io_error(IoErrorKind::TimedOut, "Unix socket connect deadline elapsed"); }

}  // namespace

IpcStream& IpcStream::operator=(IpcStream&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

IpcStream::~IpcStream() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> IpcStream::read(char* buf, std::size_t len) {
    ssize_t n = ::read(fd_, buf, len);
    if (n < 0) return Err(os_error(errno));
    return static_cast<std::size_t>(n);
}

Result<std::size_t> IpcStream::write(const char* buf, std::size_t len) {
    ssize_t n = ::send(fd_, buf, len, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, buf, len);
    if (n < 0) return Err(os_error(errno));
    return static_cast<std::size_t>(n);
}

Status IpcStream::write_all(const char* buf, std::size_t len) {
    while (len > 0) {
        auto n = write(buf, len);
        if (!n) {
            const auto* io = n.error().root_as<IoError>();
            if (io != nullptr && io->kind() == IoErrorKind::Interrupted) continue;
            return Err(n.error());
        }
        if (*n == 0) return Err(io_error(IoErrorKind::Other, "failed to write whole buffer"));
        buf += *n;
        len -= *n;
    }
    return {};
}

Result<IpcStream> IpcStream::try_clone_stream() const {
    int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return Err(os_error(errno));
    return IpcStream(fd);
}

Status IpcSender::put(const char* data, std::size_t len) {
    if (buf_.size() + len > IPC_BUFFER_SIZE) {
        if (auto ok = drain(); !ok) return ok;
    }
    if (len > IPC_BUFFER_SIZE) return stream_.write_all(data, len);
    buf_.insert(buf_.end(), data, data + len);
    return {};
}

Status IpcSender::drain() {
    if (buf_.empty()) return {};
    auto ok = stream_.write_all(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
}

Status IpcSender::send_frame(std::string_view body) {
    // The peer refuses such a frame anyway, and a length past 32 bits would
    // wrap: refuse it here rather than report a send that cannot arrive.
    if (body.size() > MAX_FRAME_LEN) {
        return Err(io_error(IoErrorKind::InvalidInput, "frame length " + std::to_string(body.size()) +
                                                           " exceeds the limit of " + std::to_string(MAX_FRAME_LEN) +
                                                           " bytes"));
    }
    const auto n = static_cast<std::uint32_t>(body.size());
    const char len[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                         static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
    if (auto ok = put(len, 4); !ok) return ok;
    if (auto ok = put(body.data(), body.size()); !ok) return ok;
    if (auto ok = drain(); !ok) return ok;
    return stream_.flush();
}

Result<IpcReceiver> IpcSender::get_receiver() const {
    auto dup = stream_.try_clone_stream();
    if (!dup) return Err(dup.error());
    return IpcReceiver(std::move(*dup));
}

Result<std::size_t> IpcReceiver::read_some(char* out, std::size_t len) {
    if (pos_ == end_) {
        // Large reads bypass the buffer.
        if (len >= buf_.size()) {
            while (true) {
                auto n = stream_.read(out, len);
                if (!n) {
                    const auto* io = n.error().root_as<IoError>();
                    if (io != nullptr && io->kind() == IoErrorKind::Interrupted) continue;
                }
                return n;
            }
        }
        while (true) {
            auto n = stream_.read(buf_.data(), buf_.size());
            if (!n) {
                const auto* io = n.error().root_as<IoError>();
                if (io != nullptr && io->kind() == IoErrorKind::Interrupted) continue;
                return n;
            }
            pos_ = 0;
            end_ = *n;
            break;
        }
        if (end_ == 0) return std::size_t{0};
    }
    std::size_t take = std::min(len, end_ - pos_);
    std::memcpy(out, buf_.data() + pos_, take);
    pos_ += take;
    return take;
}

Result<std::string> IpcReceiver::read_frame() {
    unsigned char len[4];
    std::size_t got = 0;
    while (got < 4) {
        auto n = read_some(reinterpret_cast<char*>(len) + got, 4 - got);
        if (!n) return Err(n.error());
        if (*n == 0) {
            if (got == 0) return Err(io_error(IoErrorKind::UnexpectedEof, "clean EOF between frames"));
            return Err(io_error(IoErrorKind::InvalidData,
                                "truncated frame: EOF after " + std::to_string(got) + " of 4 length-prefix bytes"));
        }
        got += *n;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(len[0]) | (static_cast<std::uint32_t>(len[1]) << 8) |
                               (static_cast<std::uint32_t>(len[2]) << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
    if (size > MAX_FRAME_LEN) {
        return Err(io_error(IoErrorKind::InvalidData, "frame length " + std::to_string(size) +
                                                          " exceeds the limit of " + std::to_string(MAX_FRAME_LEN) +
                                                          " bytes"));
    }
    std::string body(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        auto n = read_some(body.data() + filled, size - filled);
        if (!n) return Err(n.error());
        if (*n == 0) {
            return Err(io_error(IoErrorKind::InvalidData,
                                "truncated frame: EOF inside a " + std::to_string(size) + "-byte payload"));
        }
        filled += *n;
    }
    return body;
}

bool ipc_error_is_disconnect(const Error& e) {
    // Causes below the root are plain texts; only the typed root carries a kind.
    const auto* io = e.root_as<IoError>();
    if (io == nullptr) return false;
    switch (io->kind()) {
        case IoErrorKind::ConnectionReset:
        case IoErrorKind::ConnectionAborted:
        case IoErrorKind::NotConnected:
        case IoErrorKind::BrokenPipe:
        case IoErrorKind::UnexpectedEof: return true;
        default: return false;
    }
}

Result<IpcStream> ipc_connect(const std::filesystem::path& path) {
    auto addr = socket_address(path, MAX_SOCKET_PATH);
    if (!addr) return Err(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Err(os_error(errno));
    IpcStream stream(fd);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), address_len(path.native().size()));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Err(os_error(errno));
    return stream;
}

Result<IpcStream> ipc_connect_timeout(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    auto addr = socket_address(path, MAX_SOCKET_PATH - 1);
    if (!addr) return Err(addr.error());
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    const socklen_t alen = address_len(path.native().size());
    while (true) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Err(os_error(errno));
        IpcStream stream(fd);
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Err(os_error(errno));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), alen) == 0) {
            if (::fcntl(fd, F_SETFL, flags) < 0) return Err(os_error(errno));
            return stream;
        }
        const int err = errno;
        if (err == EINTR) {
            if (Clock::now() >= deadline) return Err(deadline_error());
            continue;
        }
        if (err == EAGAIN) {
            auto now = Clock::now();
            if (now >= deadline) return Err(deadline_error());
            auto pause = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(2));
            stream = IpcStream();
            std::this_thread::sleep_for(pause);
            if (Clock::now() >= deadline) return Err(deadline_error());
            continue;
        }
        if (err == EINPROGRESS) {
            while (true) {
                auto now = Clock::now();
                if (now >= deadline) return Err(deadline_error());
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
                int wait_ms = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
                pollfd p{fd, POLLOUT, 0};
                int rc = ::poll(&p, 1, wait_ms);
                if (rc < 0 && errno == EINTR) continue;
                if (rc < 0) return Err(os_error(errno));
                if (rc == 0) return Err(deadline_error());
                break;
            }
            int so_error = 0;
            socklen_t so_len = sizeof so_error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len) != 0) return Err(os_error(errno));
            if (so_error != 0) return Err(os_error(so_error));
            if (::fcntl(fd, F_SETFL, flags) < 0) return Err(os_error(errno));
            return stream;
        }
        return Err(os_error(err));
    }
}

std::string ExitReason::display() const {
    struct V {
        std::string operator()(const Normal&) const { return "Bye from 𝙷𝚊𝚕𝚌𝚢𝚛𝚊."; }
        std::string operator()(const NormalDetached&) const { return "Session detached"; }
        std::string operator()(const ForceDetached&) const {
            return "Session was detached from this client (possibly because another client connected)";
        }
        std::string operator()(const CannotAttach&) const {
            return "Session attached to another client. Use --force flag to force connect.";
        }
        std::string operator()(const Disconnect&) const {
            auto name = get_session_name();
            std::string hint = name ? "`hy-loom attach " + *name + "`" : "see `hy-loom ls` and `hy-loom attach`";
            return "\n"
                   "Your hy-loom client lost connection to the hy-loom server.\n"
                   "\n"
                   "As a safety measure, you have been disconnected from the current hy-loom session.\n"
                   "However, the session should still exist and none of your data should be lost.\n"
                   "\n"
                   "This usually means that your terminal didn't process server messages quick\n"
                   "enough. Maybe your system is currently under high load, or your terminal\n"
                   "isn't performant enough.\n"
                   "\n"
                   "There are a few things you can try now:\n"
                   "    - Reattach to your previous session and see if it works out better this\n"
                   "      time: " +
                   hint +
                   "\n"
                   "    - Try using a faster (maybe GPU-accelerated) terminal emulator\n"
                   "    ";
        }
        std::string operator()(const WebClientsForbidden&) const {
            return "Web clients are not allowed in this session - cannot attach";
        }
        std::string operator()(const KickedByHost&) const { return "Disconnected by host"; }
        std::string operator()(const CustomExitStatus& e) const { return "Exit " + std::to_string(e.status); }
        std::string operator()(const ExitReason::Error& e) const { return "Error occurred in server:\n" + e.text; }
    };
    return std::visit(V{}, kind);
}

std::string ExitReason::debug() const {
    struct V {
        std::string operator()(const Normal&) const { return "Normal"; }
        std::string operator()(const NormalDetached&) const { return "NormalDetached"; }
        std::string operator()(const ForceDetached&) const { return "ForceDetached"; }
        std::string operator()(const CannotAttach&) const { return "CannotAttach"; }
        std::string operator()(const Disconnect&) const { return "Disconnect"; }
        std::string operator()(const WebClientsForbidden&) const { return "WebClientsForbidden"; }
        std::string operator()(const KickedByHost&) const { return "KickedByHost"; }
        std::string operator()(const CustomExitStatus& e) const {
            return "CustomExitStatus(" + std::to_string(e.status) + ")";
        }
        std::string operator()(const ExitReason::Error& e) const { return "Error(" + debug_quote(e.text) + ")"; }
    };
    return std::visit(V{}, kind);
}

}  // namespace korrin
