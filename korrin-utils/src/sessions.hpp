// The session registry shared by every process of the multiplexer: which
// server owns a session socket (an advisory lease beside the socket folder),
// which sessions are live or resurrectable, their names, and killing and
// deleting them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/layout.hpp"
#include "io_error.hpp"
#include "ipc.hpp"
#include "platform/unique_fd.hpp"
#include "result.hpp"

namespace korrin::sessions {

namespace fs = std::filesystem;

// The folders the registry works in. Processes use `current()`; tests point
// the registry at folders of their own.
struct SessionFolders {
    fs::path sock_dir;                // one socket per live session
    fs::path tmp_dir;                 // the per-user runtime root
    fs::path session_info_cache_dir;  // one folder per resurrectable session
    static SessionFolders current();
};

// The kind of an error's typed root, when it is an I/O error.
std::optional<IoErrorKind> io_kind(const Error& e);
// The kind's own name ("NotFound", "PermissionDenied", ...).
const char* io_kind_name(IoErrorKind kind);

// ---- the socket lease ------------------------------------------------------

struct SocketIdentity {
    std::int32_t dev = 0;
    std::uint64_t ino = 0;
    friend bool operator==(const SocketIdentity&, const SocketIdentity&) = default;
};

struct SocketOwnership {
    struct Unowned {};
    struct Owned {};
    struct Undetermined {
        std::string text;
    };
    std::variant<Unowned, Owned, Undetermined> kind;
    bool unowned() const { return std::holds_alternative<Unowned>(kind); }
    bool owned() const { return std::holds_alternative<Owned>(kind); }
};

// A blocking listening socket that never removes its path: the path belongs
// to the lease, not to the listener.
class OwnedListener {
public:
    OwnedListener() = default;
    explicit OwnedListener(hy::platform::UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }
    // Waits for the next connection (retrying interrupted waits).
    Result<IpcStream> accept() const;

private:
    hy::platform::UniqueFd fd_;
};

class SessionSocketLease {
public:
    SessionSocketLease(SessionSocketLease&&) noexcept = default;
    SessionSocketLease& operator=(SessionSocketLease&&) noexcept = default;
    SessionSocketLease(const SessionSocketLease&) = delete;
    SessionSocketLease& operator=(const SessionSocketLease&) = delete;

    // Takes the exclusive lease of the socket path without touching the path.
    static Result<SessionSocketLease> acquire(const fs::path& socket_path);

    // Binds the socket path (mode 01700) unless a live server answers there.
    // `runtime_root` is the per-user runtime root made private with the
    // socket folder when the folder lies inside it.
    Result<OwnedListener> bind_owned_listener(const fs::path& runtime_root);
    Result<OwnedListener> bind_owned_listener();

    // Removes the socket at exit when it still is the one this lease bound.
    Result<bool> remove_if_owned();

    // The listener thread's check: true while the path is the socket this
    // lease bound. An unbound lease is never intact.
    bool bound_path_intact() const;
    // When the bound socket has disappeared or been replaced, binds a new
    // one and returns it; nothing when the path is intact. A failed rebind
    // keeps the old identity and returns the error.
    Result<std::optional<OwnedListener>> rebind_if_lost(const fs::path& runtime_root);

    // Moves the socket to another name in the same socket folder, taking the
    // new name's lease and releasing the old one.
    Status move_to(const fs::path& new_socket_path);

    const fs::path& socket_path() const { return socket_path_; }
    const std::optional<SocketIdentity>& bound_identity() const { return bound_identity_; }
    void clear_bound_identity() { bound_identity_.reset(); }

private:
    SessionSocketLease(fs::path socket_path, hy::platform::UniqueFd lock)
        : socket_path_(std::move(socket_path)), lock_(std::move(lock)) {}

    std::optional<SocketIdentity> bound_identity_;
    fs::path socket_path_;
    hy::platform::UniqueFd lock_;
};

// The listener thread's periodic check of its socket path (run, under the
// lease's mutex, whenever no connection is pending): a lost socket is bound
// again, and the outcome says what to log. A run of failures is logged on
// its first failure and on every 50th after it.
class EndpointRecovery {
public:
    struct Outcome {
        std::optional<OwnedListener> rebound;  // swap this in for the old listener
        std::optional<std::string> log_line;   // info on success, error on failure
        bool failed = false;
    };
    Outcome check(SessionSocketLease& lease, const fs::path& runtime_root);

private:
    unsigned consecutive_failures_ = 0;
};

// "<grandparent>/.hy-loom-socket-leases/<socket folder name>/<name>.lock",
// with both lease folders made private.
Result<fs::path> socket_lease_path(const fs::path& socket_path);
Status create_private_directory(const fs::path& path);
Result<hy::platform::UniqueFd> acquire_socket_lock(const fs::path& lease_path);
SocketOwnership probe_socket_ownership(const fs::path& path);
Result<bool> remove_path_if_unchanged(const fs::path& path);
Status rename_path_noreplace(const fs::path& from, const fs::path& to);
Result<std::string> path_to_cstring(const fs::path& path);
// A client's sweep of a socket that refuses connections: removed only while
// no server holds its lease.
Result<bool> remove_stale_socket_if_unowned(const fs::path& path);

// ---- listing, naming and resurrection --------------------------------------

struct SessionEntry {
    std::string name;
    std::chrono::seconds age{0};
    friend bool operator==(const SessionEntry&, const SessionEntry&) = default;
};

struct SessionRow {
    std::string name;
    std::chrono::seconds age{0};
    bool exited = false;
};

struct ListFlags {
    bool no_formatting = false;
    bool short_ = false;
    bool reverse = false;
};

struct NameMatch {
    struct Ambiguous {
        std::vector<std::string> names;
    };
    struct UniquePrefix {
        std::string name;
    };
    struct Exact {
        std::string name;
    };
    struct NoMatch {};
    std::variant<Ambiguous, UniquePrefix, Exact, NoMatch> kind;
};

struct ActiveSessions {
    struct NoSession {};
    struct One {
        std::string name;
    };
    struct Several {};
    std::variant<NoSession, One, Several> kind;
};

// What a command-line operation decided: the texts for each stream and, when
// it ends the process, the status.
struct CliOutcome {
    std::string out;
    std::string err;
    std::optional<int> exit_status;
};
// Prints the texts and ends the process when the outcome says so.
void finish(const CliOutcome& outcome);

// Time since the file's creation (its modification when the creation time is
// unknown), in whole seconds; zero when unreadable or in the future.
std::chrono::seconds file_age(const fs::path& path, bool follow_links = true);
// "1year 2months 3days 4h 5m 6s"; "0s" for zero.
std::string format_age(std::chrono::seconds age);
// The session this process runs in, from the environment.
std::optional<std::string> current_session_name();

bool assert_socket(std::string_view name, const SessionFolders& folders = SessionFolders::current());
Result<std::vector<SessionEntry>> get_sessions(const SessionFolders& folders = SessionFolders::current());
Result<std::vector<std::string>> get_sessions_sorted_by_mtime(const SessionFolders& folders = SessionFolders::current());
std::vector<SessionEntry> get_resurrectable_sessions(const SessionFolders& folders = SessionFolders::current());
std::vector<std::string> get_resurrectable_session_names(const SessionFolders& folders = SessionFolders::current());

CliOutcome list_sessions_outcome(ListFlags flags, const SessionFolders& folders = SessionFolders::current());
[[noreturn]] void list_sessions(ListFlags flags);
std::string format_sessions(std::vector<SessionRow> rows, ListFlags flags,
                            const std::optional<std::string>& current = current_session_name());
void print_sessions(std::vector<SessionRow> rows, ListFlags flags);
std::string format_sessions_with_index(const std::vector<std::string>& names,
                                       const std::optional<std::string>& current = current_session_name());
void print_sessions_with_index(const std::vector<std::string>& names);

NameMatch match_names(std::string_view text, const std::vector<SessionEntry>& live);
Result<NameMatch> match_session_name(std::string_view text, const SessionFolders& folders = SessionFolders::current());
Result<bool> session_exists(std::string_view name, const SessionFolders& folders = SessionFolders::current());
// Prints and ends the process when listing fails.
ActiveSessions get_active_session(const SessionFolders& folders = SessionFolders::current());

// The first failing check's message: empty, ".", "..", separators, a drive
// prefix, a NUL byte.
Result<void, std::string> validate_session_name(std::string_view name);
CliOutcome assert_session_ne_outcome(std::string_view name, const SessionFolders& folders = SessionFolders::current());
void assert_session_ne(std::string_view name);

inline constexpr std::size_t MAX_SESSION_SOCKET_PATH = 103;
std::optional<std::string> generate_unique_session_name(const SessionFolders& folders = SessionFolders::current());

fs::path session_layout_file(const SessionFolders& folders, std::string_view name);
inline constexpr std::uintmax_t MAX_RESURRECTION_LAYOUT_BYTES = 16 * 1024 * 1024;
Result<std::optional<Layout>, std::string> resurrection_layout(
    std::string_view name, const SessionFolders& folders = SessionFolders::current());

// ---- killing and deleting --------------------------------------------------

inline constexpr std::chrono::milliseconds KILL_ACK_DEADLINE{6000};
inline constexpr std::uint32_t MAX_KILL_ACK_FRAME = 65536;

// Sends the kill request and waits for the normal goodbye, all within the
// deadline ("Session kill acknowledgement deadline elapsed", timed out).
Status await_kill_session_ack(const fs::path& socket_path,
                              std::chrono::milliseconds deadline = KILL_ACK_DEADLINE);
CliOutcome kill_session_outcome(std::string_view name, bool force,
                                const SessionFolders& folders = SessionFolders::current(),
                                std::chrono::milliseconds deadline = KILL_ACK_DEADLINE);
void kill_session(std::string_view name, bool force);

CliOutcome assert_dead_session_outcome(std::string_view name, bool force,
                                       const SessionFolders& folders = SessionFolders::current());
void assert_dead_session(std::string_view name, bool force);
CliOutcome delete_session_outcome(std::string_view name, bool force,
                                  const SessionFolders& folders = SessionFolders::current());
void delete_session(std::string_view name, bool force);

// Removes a folder and everything in it without following any symbolic
// link: a link is removed, never what it points at.
Status remove_tree_no_follow(const fs::path& path);

}  // namespace korrin::sessions
