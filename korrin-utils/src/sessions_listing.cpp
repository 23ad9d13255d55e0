// Which sessions exist: live ones answer on a socket in the socket folder,
// resurrectable ones left a layout snapshot in the session-info cache.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "log.hpp"
#include "sessions.hpp"
#include "sessions_wire.hpp"
#include "text_util.hpp"

namespace korrin::sessions {

namespace {

constexpr auto LIVENESS_TIMEOUT = std::chrono::milliseconds(250);
constexpr const char* TARGET = "korrin_utils::sessions";

struct DirEntry {
    std::string name;
    unsigned char type;
};

// Every entry of a folder but "." and ".."; entries whose name is not UTF-8
// are left out, since a session name is text.
Result<std::vector<DirEntry>> read_folder(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Err(os_error(errno));
    std::vector<DirEntry> entries;
    while (true) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        std::string name = e->d_name;
        if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((folder / name).c_str(), &st) != 0) continue;
            type = S_ISSOCK(st.st_mode) ? DT_SOCK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        entries.push_back({std::move(name), type});
    }
    ::closedir(dir);
    return entries;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    for (char32_t c : utf8_decode(s)) out += utf8_encode(c);
    return out;
}

std::string kind_text(const Error& e) {
    auto kind = io_kind(e);
    return kind ? io_kind_name(*kind) : "Other";
}

}  // namespace

std::chrono::seconds file_age(const fs::path& path, bool follow_links) {
    struct statx stx {};
    int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BTIME | STATX_MTIME, &stx) != 0) return std::chrono::seconds(0);
    const struct statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    if (t.tv_sec > now.tv_sec) return std::chrono::seconds(0);
    long long secs = now.tv_sec - t.tv_sec;
    if (static_cast<long long>(t.tv_nsec) > static_cast<long long>(now.tv_usec) * 1000) secs -= 1;
    return std::chrono::seconds(std::max(0LL, secs));
}

std::string format_age(std::chrono::seconds age) {
    long long s = age.count();
    if (s <= 0) return "0s";
    struct Unit {
        long long size;
        const char* name;
        bool plural;
    };
    static constexpr Unit units[] = {{31557600, "year", true}, {2630016, "month", true}, {86400, "day", true},
                                     {3600, "h", false},       {60, "m", false},         {1, "s", false}};
    std::string out;
    for (const auto& u : units) {
        long long n = s / u.size;
        s %= u.size;
        if (n == 0) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(n) + u.name;
        if (u.plural && n > 1) out += 's';
    }
    return out;
}

std::optional<std::string> current_session_name() {
    for (const char* var : {"HY_LOOM_SESSION_NAME", "KORRIN_SESSION_NAME"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && is_valid_utf8(v)) return std::string(v);
    }
    return std::nullopt;
}

bool assert_socket(std::string_view name, const SessionFolders& folders) {
    if (!validate_session_name(name)) return false;
    fs::path path = folders.sock_dir / std::string(name);
    auto conn = ipc_connect_timeout(path, LIVENESS_TIMEOUT);
    if (!conn) {
        if (io_kind(conn.error()) == IoErrorKind::ConnectionRefused) (void)remove_stale_socket_if_unowned(path);
        return false;
    }
    timeval tv{0, static_cast<suseconds_t>(LIVENESS_TIMEOUT.count() * 1000)};
    if (::setsockopt(conn->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(conn->fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        return false;
    }
    if (!wire_io::send_client_msg(*conn, ClientToServerMsg{ClientToServerMsg::ConnectionProbe{}})) return false;
    // The answer is a few bytes: a peer announcing more is not a live
    // server, and is not given the memory it asks for.
    auto body = wire_io::read_frame_before(*conn, wire_io::Clock::now() + LIVENESS_TIMEOUT, MAX_KILL_ACK_FRAME);
    if (!body) return false;
    bool decoded = false;
    auto msg = wire_io::decode_server_msg(*body, &decoded);
    if (!msg) {
        if (decoded) log_at(LogLevel::Warn, TARGET, "Error converting protobuf to ServerToClientMsg: " + msg.error().display());
        return false;
    }
    return std::holds_alternative<ServerToClientMsg::Connected>(msg->kind);
}

Result<std::vector<SessionEntry>> get_sessions(const SessionFolders& folders) {
    auto entries = read_folder(folders.sock_dir);
    if (!entries) {
        if (io_kind(entries.error()) == IoErrorKind::NotFound) return std::vector<SessionEntry>{};
        return Err(entries.error());
    }
    std::vector<SessionEntry> live;
    for (const auto& e : *entries) {
        if (e.type != DT_SOCK) continue;
        if (!assert_socket(e.name, folders)) continue;
        live.push_back({e.name, file_age(folders.sock_dir / e.name, true)});
    }
    return live;
}

Result<std::vector<std::string>> get_sessions_sorted_by_mtime(const SessionFolders& folders) {
    auto entries = read_folder(folders.sock_dir);
    if (!entries) {
        if (io_kind(entries.error()) == IoErrorKind::NotFound) return std::vector<std::string>{};
        return Err(entries.error());
    }
    std::vector<std::pair<struct timespec, std::string>> live;
    for (const auto& e : *entries) {
        struct stat st {};
        if (::lstat((folders.sock_dir / e.name).c_str(), &st) != 0) return Err(os_error(errno));
        if (!S_ISSOCK(st.st_mode) || !assert_socket(e.name, folders)) continue;
        live.emplace_back(st.st_mtim, e.name);
    }
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
        return a.first.tv_nsec < b.first.tv_nsec;
    });
    std::vector<std::string> names;
    for (auto& [_, name] : live) names.push_back(std::move(name));
    return names;
}

std::vector<SessionEntry> get_resurrectable_sessions(const SessionFolders& folders) {
    std::error_code ec;
    fs::directory_iterator it(folders.session_info_cache_dir, ec);
    if (ec) {
        log_at(LogLevel::Error, TARGET,
               "Failed to read session_info cache folder: " + debug_quote(folders.session_info_cache_dir.string()) +
                   ": " + os_error(ec.value()).root()->debug());
        return {};
    }
    std::vector<SessionEntry> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        if (!fs::is_directory(it->path(), e2)) continue;
        fs::path layout = it->path() / "session-layout.kdl";
        struct stat st {};
        // A snapshot that cannot be read back cannot resurrect anything.
        if (::stat(layout.c_str(), &st) != 0 || ::access(layout.c_str(), R_OK) != 0) continue;
        std::string name = it->path().filename().string();
        if (!is_valid_utf8(name)) name = lossy_utf8(name);
        out.push_back({name, file_age(layout, true)});
    }
    return out;
}

std::vector<std::string> get_resurrectable_session_names(const SessionFolders& folders) {
    std::vector<std::string> names;
    for (auto& e : get_resurrectable_sessions(folders)) names.push_back(std::move(e.name));
    return names;
}

CliOutcome list_sessions_outcome(ListFlags flags, const SessionFolders& folders) {
    auto live = get_sessions(folders);
    if (!live) return {"", "Error occurred: " + kind_text(live.error()) + "\n", 1};
    std::vector<SessionRow> rows;
    for (const auto& r : get_resurrectable_sessions(folders)) rows.push_back({r.name, r.age, true});
    for (const auto& l : *live) {
        auto same = std::find_if(rows.begin(), rows.end(), [&](const SessionRow& r) { return r.name == l.name; });
        if (same != rows.end()) {
            *same = {l.name, l.age, false};
        } else {
            rows.push_back({l.name, l.age, false});
        }
    }
    if (rows.empty()) return {"", "No active hy-loom sessions found.\n", 1};
    return {format_sessions(std::move(rows), flags), "", 0};
}

void list_sessions(ListFlags flags) {
    finish(list_sessions_outcome(flags));
    std::exit(0);
}

std::string format_sessions(std::vector<SessionRow> rows, ListFlags flags, const std::optional<std::string>& current) {
    std::stable_sort(rows.begin(), rows.end(), [&](const SessionRow& a, const SessionRow& b) {
        return flags.reverse ? a.age < b.age : a.age > b.age;
    });
    std::string out;
    for (const auto& r : rows) {
        if (flags.short_) {
            out += r.name + "\n";
            continue;
        }
        bool is_current = current && *current == r.name;
        std::string age = format_age(r.age);
        if (flags.no_formatting) {
            std::string state = is_current ? "(current)" : r.exited ? "(EXITED - attach to resurrect)" : "";
            out += r.name + " [Created " + age + " ago] " + state + "\n";
        } else {
            std::string state = is_current ? "(current)"
                                : r.exited ? "(\x1b[31;1mEXITED\x1b[m - attach to resurrect)"
                                           : "";
            out += "\x1b[32;1m" + r.name + "\x1b[m [Created \x1b[35;1m" + age + "\x1b[m ago] " + state + "\n";
        }
    }
    return out;
}

void print_sessions(std::vector<SessionRow> rows, ListFlags flags) {
    std::cout << format_sessions(std::move(rows), flags) << std::flush;
}

std::string format_sessions_with_index(const std::vector<std::string>& names, const std::optional<std::string>& current) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += std::to_string(i) + ": " + names[i] + (current && *current == names[i] ? " (current)" : "") + "\n";
    }
    return out;
}

void print_sessions_with_index(const std::vector<std::string>& names) {
    std::cout << format_sessions_with_index(names) << std::flush;
}

NameMatch match_names(std::string_view text, const std::vector<SessionEntry>& live) {
    std::vector<std::string> candidates;
    for (const auto& s : live) {
        if (s.name.compare(0, text.size(), text) == 0 && s.name.size() >= text.size()) candidates.push_back(s.name);
    }
    for (const auto& c : candidates) {
        if (c == text) return {NameMatch::Exact{c}};
    }
    if (candidates.empty()) return {NameMatch::NoMatch{}};
    if (candidates.size() == 1) return {NameMatch::UniquePrefix{candidates.front()}};
    return {NameMatch::Ambiguous{std::move(candidates)}};
}

Result<NameMatch> match_session_name(std::string_view text, const SessionFolders& folders) {
    auto live = get_sessions(folders);
    if (!live) return Err(live.error());
    return match_names(text, *live);
}

Result<bool> session_exists(std::string_view name, const SessionFolders& folders) {
    auto m = match_session_name(name, folders);
    if (!m) return Err(m.error());
    return std::holds_alternative<NameMatch::Exact>(m->kind);
}

ActiveSessions get_active_session(const SessionFolders& folders) {
    auto live = get_sessions(folders);
    if (!live) finish({"", "Error occurred: " + kind_text(live.error()) + "\n", 1});
    if (live->empty()) return {ActiveSessions::NoSession{}};
    if (live->size() == 1) return {ActiveSessions::One{live->front().name}};
    return {ActiveSessions::Several{}};
}

void finish(const CliOutcome& outcome) {
    if (!outcome.out.empty()) std::cout << outcome.out << std::flush;
    if (!outcome.err.empty()) std::cerr << outcome.err << std::flush;
    if (outcome.exit_status) std::exit(*outcome.exit_status);
}

}  // namespace korrin::sessions
