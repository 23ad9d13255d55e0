// Ending sessions: asking a server to shut down and waiting briefly for its
// goodbye, and removing a dead session's saved state.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "log.hpp"
#include "sessions.hpp"
#include "sessions_wire.hpp"
#include "text_util.hpp"

namespace korrin::sessions {

namespace {

constexpr const char* TARGET = "korrin_utils::sessions";
// A saved session is a shallow folder; anything deeper is not ours.
constexpr int MAX_REMOVE_DEPTH = 64;

Error deadline_passed() { return io_error(IoErrorKind::TimedOut, "kill-session acknowledgement deadline elapsed"); }

Status send_kill_and_await(const fs::path& socket_path, wire_io::Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wire_io::Clock::now());
    if (left.count() <= 0) return Err(deadline_passed());
    auto conn = ipc_connect_timeout(socket_path, left);
    if (!conn) {
        if (io_kind(conn.error()) == IoErrorKind::TimedOut) return Err(deadline_passed());
        return Err(conn.error());
    }
    if (auto ok = wire_io::send_client_msg(*conn, ClientToServerMsg{ClientToServerMsg::EndSession{}}); !ok) return ok;
    while (true) {
        auto body = wire_io::read_frame_before(*conn, deadline, MAX_KILL_ACK_FRAME);
        if (!body) {
            if (io_kind(body.error()) == IoErrorKind::TimedOut) return Err(deadline_passed());
            return Err(body.error());
        }
        auto msg = wire_io::decode_server_msg(*body);
        if (!msg) return Err(msg.error());
        if (std::holds_alternative<ServerToClientMsg::UnblockInputThread>(msg->kind)) continue;
        return validate_kill_session_ack(*msg);
    }
}

bool is_refusal_or_missing(const Error& e) {
    auto kind = io_kind(e);
    return kind == IoErrorKind::NotFound || kind == IoErrorKind::ConnectionRefused;
}

// Removes everything below the open folder `dir` without following links.
Status clear_folder(int dir, int depth) {
    if (depth > MAX_REMOVE_DEPTH) return Err(io_error(IoErrorKind::Other, "folder nesting too deep to remove"));
    int dup = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return Err(os_error(errno));
    DIR* d = ::fdopendir(dup);
    if (d == nullptr) {
        ::close(dup);
        return Err(os_error(errno));
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return Err(os_error(errno));
        }
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return Err(os_error(errno));
            auto ok = clear_folder(child, depth + 1);
            ::close(child);
            if (!ok) return ok;
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return Err(os_error(errno));
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            return Err(os_error(errno));
        }
    }
    return {};
}

}  // namespace

Status remove_tree_no_follow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Err(os_error(errno));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return Err(os_error(errno));
        return {};
    }
    int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Err(os_error(errno));
    auto ok = clear_folder(dir, 0);
    ::close(dir);
    if (!ok) return ok;
    if (::rmdir(path.c_str()) != 0) return Err(os_error(errno));
    return {};
}

Status await_kill_session_ack(const fs::path& socket_path, std::chrono::milliseconds deadline) {
    return send_kill_and_await(socket_path, wire_io::Clock::now() + deadline);
}

CliOutcome kill_session_outcome(std::string_view name, bool force, const SessionFolders& folders,
                                std::chrono::milliseconds deadline) {
    if (auto ok = validate_session_name(name); !ok) return {"", ok.error() + "\n", 1};
    const std::string n(name);
    fs::path socket_path = folders.sock_dir / n;
    auto acked = await_kill_session_ack(socket_path, deadline);
    if (acked) return {};
    const Error& e = acked.error();
    if (io_kind(e) == IoErrorKind::TimedOut && e.display() == deadline_passed().display()) {
        std::ostringstream secs;
        secs.setf(std::ios::fixed);
        secs.precision(1);
        secs << static_cast<double>(deadline.count()) / 1000.0;
        std::string err = "Session " + n + " did not acknowledge shutdown within " + secs.str() + "s\n";
        if (force) {
            err += "--force cannot reach an unresponsive server; find it with: ps aux | grep 'hy-loom --server' | "
                   "grep '" + n + "'\n";
        }
        return {"", err, 1};
    }
    if (force && is_refusal_or_missing(e)) {
        auto removed = remove_stale_socket_if_unowned(socket_path);
        if (removed && *removed) return {"", "Session " + n + " was already dead \u2014 cleaned up its stale socket.\n", {}};
        return {"", "Session " + n + " was already dead \u2014 socket cleanup deferred to its owner.\n", {}};
    }
    return {"", "Failed to kill session " + n + ": " + e.display() + "\n", 1};
}

void kill_session(std::string_view name, bool force) { finish(kill_session_outcome(name, force)); }

CliOutcome assert_dead_session_outcome(std::string_view name, bool force, const SessionFolders& folders) {
    auto live = session_exists(name, folders);
    if (!live) {
        auto kind = io_kind(live.error());
        return {"", std::string("Error occurred: ") + (kind ? io_kind_name(*kind) : "Other") + "\n", 1};
    }
    if (!*live) return {};
    if (force) {
        return {"A session by the name " + debug_quote(name) +
                    " exists and is active, but will be force killed and deleted.\n",
                "", {}};
    }
    return {"A session by the name " + debug_quote(name) + " exists and is active, use --force to delete it.\n", "", 1};
}

void assert_dead_session(std::string_view name, bool force) { finish(assert_dead_session_outcome(name, force)); }

CliOutcome delete_session_outcome(std::string_view name, bool force, const SessionFolders& folders) {
    // The name is joined to the cache folder and everything below it goes:
    // refuse anything that could point elsewhere before touching the disk.
    if (auto ok = validate_session_name(name); !ok) return {"", ok.error() + "\n", 1};
    const std::string n(name);
    if (force) {
        if (auto conn = ipc_connect(folders.sock_dir / n)) {
            (void)wire_io::send_client_msg(*conn, ClientToServerMsg{ClientToServerMsg::EndSession{}});
        }
    }
    auto removed = remove_tree_no_follow(folders.session_info_cache_dir / n);
    if (removed) return {"Session: " + debug_quote(n) + " successfully deleted.\n", "", {}};
    if (io_kind(removed.error()) == IoErrorKind::NotFound) {
        return {"", "Session: " + debug_quote(n) + " not found.\n", 2};
    }
    log_at(LogLevel::Error, TARGET,
           "Failed to remove session " + debug_quote(n) + ": " + (removed.error().root() ? removed.error().root()->debug() : removed.error().display()));
    return {};
}

void delete_session(std::string_view name, bool force) { finish(delete_session_outcome(name, force)); }

}  // namespace korrin::sessions
