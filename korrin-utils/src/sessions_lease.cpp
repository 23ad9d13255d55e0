// Which server owns a session socket: an exclusive flock on an empty file
// kept beside the socket folder, plus the device and inode of the socket the
// holder bound. Every removal re-reads the identity right before unlinking,
// and moves never replace, so a socket another server just made survives.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "consts.hpp"
#include "platform/rename.hpp"
#include "sessions.hpp"
#include "text_util.hpp"

namespace korrin::sessions {

namespace {

constexpr const char* LEASE_FOLDER = ".hy-loom-socket-leases";
constexpr auto PROBE_DEADLINE = std::chrono::seconds(1);

Error invalid_input(std::string text) { return io_error(IoErrorKind::InvalidInput, std::move(text)); }
Error other(std::string text) { return io_error(IoErrorKind::Other, std::move(text)); }

Result<struct stat> lstat_path(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Err(os_error(errno));
    return st;
}

SocketIdentity identity_of(const struct stat& st) {
    return SocketIdentity{static_cast<std::int32_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_kind(const Error& e, IoErrorKind kind) { return io_kind(e) == kind; }

Result<OwnedListener> listen_on(const fs::path& socket_path) {
    const std::string& p = socket_path.native();
    sockaddr_un addr{};
    if (p.find('\0') != std::string::npos) {
        return Err(invalid_input("invalid Unix socket path " + debug_quote(p) + ": contains a NUL byte"));
    }
    if (p.size() >= sizeof addr.sun_path) {
        return Err(invalid_input("invalid Unix socket path " + debug_quote(p) + ": is too long"));
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.data(), p.size());
    hy::platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return Err(os_error(errno));
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + p.size() + 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) return Err(os_error(errno));
    if (::listen(fd.get(), SOMAXCONN) != 0) return Err(os_error(errno));
    return OwnedListener(std::move(fd));
}

}  // namespace

std::optional<IoErrorKind> io_kind(const Error& e) {
    if (const auto* io = e.root_as<IoError>()) return io->kind();
    return std::nullopt;
}

const char* io_kind_name(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound: return "NotFound";
        case IoErrorKind::PermissionDenied: return "PermissionDenied";
        case IoErrorKind::ConnectionRefused: return "ConnectionRefused";
        case IoErrorKind::ConnectionReset: return "ConnectionReset";
        case IoErrorKind::ConnectionAborted: return "ConnectionAborted";
        case IoErrorKind::NotConnected: return "NotConnected";
        case IoErrorKind::BrokenPipe: return "BrokenPipe";
        case IoErrorKind::AlreadyExists: return "AlreadyExists";
        case IoErrorKind::WouldBlock: return "WouldBlock";
        case IoErrorKind::InvalidInput: return "InvalidInput";
        case IoErrorKind::InvalidData: return "InvalidData";
        case IoErrorKind::TimedOut: return "TimedOut";
        case IoErrorKind::Interrupted: return "Interrupted";
        case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
        case IoErrorKind::Other: return "Other";
    }
    return "Other";
}

SessionFolders SessionFolders::current() {
    return SessionFolders{korrin_sock_dir(), korrin_tmp_dir(), korrin_session_info_cache_dir()};
}

Result<IpcStream> OwnedListener::accept() const {
    while (true) {
        int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return IpcStream(fd);
        if (errno != EINTR) return Err(os_error(errno));
    }
}

Status create_private_directory(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return Err(os_error(ec.value()));
    auto st = lstat_path(path);
    if (!st) return Err(st.error());
    if (!S_ISDIR(st->st_mode)) {
        return Err(other("session ownership directory is not a real directory: " + path.string()));
    }
    if (::chmod(path.c_str(), 0700) != 0) return Err(os_error(errno));
    return {};
}

Result<fs::path> socket_lease_path(const fs::path& socket_path) {
    fs::path folder = socket_path.parent_path();
    if (folder.empty()) return Err(invalid_input("session socket has no parent: " + socket_path.string()));
    fs::path name = socket_path.filename();
    if (name.empty()) return Err(invalid_input("session socket has no file name: " + socket_path.string()));
    fs::path ns = folder.filename();
    if (ns.empty() || ns == "." || ns == "..") {
        return Err(invalid_input("session socket namespace has no name: " + folder.string()));
    }
    fs::path root = folder.parent_path() / LEASE_FOLDER;
    if (auto ok = create_private_directory(root); !ok) return Err(ok.error());
    fs::path ns_folder = root / ns;
    if (auto ok = create_private_directory(ns_folder); !ok) return Err(ok.error());
    return ns_folder / (name.native() + ".lock");
}

Result<hy::platform::UniqueFd> acquire_socket_lock(const fs::path& lease_path) {
    hy::platform::UniqueFd fd(::open(lease_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return Err(os_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Err(os_error(errno));
    if (!S_ISREG(st.st_mode)) {
        return Err(other("session socket lease is not a regular file: " + lease_path.string()));
    }
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            return Err(io_error(IoErrorKind::WouldBlock, "session socket lease is already held: " + lease_path.string()));
        }
        return Err(os_error(errno));
    }
    return fd;
}

Result<SessionSocketLease> SessionSocketLease::acquire(const fs::path& socket_path) {
    auto lease_path = socket_lease_path(socket_path);
    if (!lease_path) return Err(lease_path.error());
    auto lock = acquire_socket_lock(*lease_path);
    if (!lock) return Err(lock.error());
    return SessionSocketLease(socket_path, std::move(*lock));
}

SocketOwnership probe_socket_ownership(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {SocketOwnership::Unowned{}};
    } else if (!S_ISSOCK(st.st_mode)) {
        return {SocketOwnership::Unowned{}};
    }
    auto conn = ipc_connect_timeout(path, std::chrono::duration_cast<std::chrono::milliseconds>(PROBE_DEADLINE));
    if (conn) return {SocketOwnership::Owned{}};
    if (is_kind(conn.error(), IoErrorKind::NotFound) || is_kind(conn.error(), IoErrorKind::ConnectionRefused)) {
        return {SocketOwnership::Unowned{}};
    }
    return {SocketOwnership::Undetermined{conn.error().display()}};
}

Result<bool> remove_path_if_unchanged(const fs::path& path) {
    auto first = lstat_path(path);
    if (!first) {
        if (is_kind(first.error(), IoErrorKind::NotFound)) return false;
        return Err(first.error());
    }
    auto second = lstat_path(path);
    if (!second) {
        if (is_kind(second.error(), IoErrorKind::NotFound)) return false;
        return Err(second.error());
    }
    if (identity_of(*first) != identity_of(*second)) return false;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return Err(os_error(errno));
    }
    return true;
}

Result<std::string> path_to_cstring(const fs::path& path) {
    if (path.native().find('\0') != std::string::npos) {
        return Err(invalid_input("session socket path contains a NUL byte: " + path.string()));
    }
    return path.native();
}

Status rename_path_noreplace(const fs::path& from, const fs::path& to) {
    auto f = path_to_cstring(from);
    if (!f) return Err(f.error());
    auto t = path_to_cstring(to);
    if (!t) return Err(t.error());
    if (auto ok = hy::platform::rename_no_replace(*f, *t); !ok) {
        const auto& e = ok.error();
        if (e.code != 0) return Err(os_error(e.code));
        if (e.kind == hy::platform::ErrorKind::AlreadyExists) return Err(os_error(EEXIST));
        return Err(other(e.describe()));
    }
    return {};
}

Result<OwnedListener> SessionSocketLease::bind_owned_listener() { return bind_owned_listener(korrin_tmp_dir()); }

Result<OwnedListener> SessionSocketLease::bind_owned_listener(const fs::path& runtime_root) {
    const std::string shown = socket_path_.string();
    auto ownership = probe_socket_ownership(socket_path_);
    if (ownership.owned()) return Err(io_error(IoErrorKind::AlreadyExists, "another server is alive on " + shown));
    if (auto* u = std::get_if<SocketOwnership::Undetermined>(&ownership.kind)) {
        return Err(other("cannot determine ownership of " + shown + ": " + u->text));
    }
    if (auto removed = remove_path_if_unchanged(socket_path_); !removed) return Err(removed.error());
    fs::path folder = socket_path_.parent_path();
    if (folder.empty()) return Err(invalid_input("session socket has no parent: " + shown));
    if (auto ok = create_private_directory(folder); !ok) return Err(ok.error());
    if (auto ok = ensure_socket_runtime_dirs_in(folder, runtime_root); !ok) return Err(ok.error());
    auto listener = listen_on(socket_path_);
    if (!listener) return Err(listener.error());
    if (::chmod(socket_path_.c_str(), 01700) != 0) return Err(os_error(errno));
    auto st = lstat_path(socket_path_);
    if (!st) return Err(st.error());
    if (!S_ISSOCK(st->st_mode)) return Err(other("bound session path is not a socket: " + shown));
    bound_identity_ = identity_of(*st);
    return listener;
}

Result<bool> SessionSocketLease::remove_if_owned() {
    if (!bound_identity_) return false;
    auto st = lstat_path(socket_path_);
    if (!st) {
        if (is_kind(st.error(), IoErrorKind::NotFound)) {
            bound_identity_.reset();
            return false;
        }
        return Err(st.error());
    }
    if (identity_of(*st) != *bound_identity_) {
        bound_identity_.reset();
        return false;
    }
    if (::unlink(socket_path_.c_str()) != 0) {
        if (errno == ENOENT) {
            bound_identity_.reset();
            return false;
        }
        return Err(os_error(errno));
    }
    bound_identity_.reset();
    return true;
}

bool SessionSocketLease::bound_path_intact() const {
    if (!bound_identity_) return false;
    auto st = lstat_path(socket_path_);
    return st && S_ISSOCK(st->st_mode) && identity_of(*st) == *bound_identity_;
}

Result<std::optional<OwnedListener>> SessionSocketLease::rebind_if_lost(const fs::path& runtime_root) {
    if (bound_path_intact()) return std::optional<OwnedListener>{};
    auto old = bound_identity_;
    bound_identity_.reset();
    auto listener = bind_owned_listener(runtime_root);
    if (!listener) {
        bound_identity_ = old;
        return Err(listener.error());
    }
    return std::optional<OwnedListener>(std::move(*listener));
}

Status SessionSocketLease::move_to(const fs::path& new_socket_path) {
    if (std::equal(new_socket_path.begin(), new_socket_path.end(), socket_path_.begin(), socket_path_.end())) {
        return {};
    }
    if (!bound_identity_) {
        return Err(io_error(IoErrorKind::NotConnected, "cannot rename a session socket before it is bound"));
    }
    auto st = lstat_path(socket_path_);
    if (!st && !is_kind(st.error(), IoErrorKind::NotFound)) return Err(st.error());
    if (!st || identity_of(*st) != *bound_identity_) {
        return Err(io_error(IoErrorKind::NotFound,
                            "refusing to rename session socket whose ownership changed: " + socket_path_.string()));
    }
    auto lease_path = socket_lease_path(new_socket_path);
    if (!lease_path) return Err(lease_path.error());
    auto lock = acquire_socket_lock(*lease_path);
    if (!lock) return Err(lock.error());
    // From here on a failure drops `lock`, releasing the new name again.
    auto ownership = probe_socket_ownership(new_socket_path);
    if (ownership.owned()) {
        return Err(io_error(IoErrorKind::AlreadyExists, "another server is alive on " + new_socket_path.string()));
    }
    if (auto* u = std::get_if<SocketOwnership::Undetermined>(&ownership.kind)) {
        return Err(other("cannot determine ownership of " + new_socket_path.string() + ": " + u->text));
    }
    if (auto removed = remove_path_if_unchanged(new_socket_path); !removed) return Err(removed.error());
    if (auto ok = rename_path_noreplace(socket_path_, new_socket_path); !ok) return ok;
    auto moved = lstat_path(new_socket_path);
    if (!moved || !S_ISSOCK(moved->st_mode) || identity_of(*moved) != *bound_identity_) {
        return Err(other("renamed session socket identity changed unexpectedly: " + new_socket_path.string()));
    }
    socket_path_ = new_socket_path;
    lock_ = std::move(*lock);
    return {};
}

Result<bool> remove_stale_socket_if_unowned(const fs::path& path) {
    auto lease = SessionSocketLease::acquire(path);
    if (!lease) {
        if (is_kind(lease.error(), IoErrorKind::WouldBlock)) return false;
        return Err(lease.error());
    }
    if (!probe_socket_ownership(path).unowned()) return false;
    return remove_path_if_unchanged(path);
}

}  // namespace korrin::sessions
