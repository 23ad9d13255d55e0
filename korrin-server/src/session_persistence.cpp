#include "session_persistence.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

#include "consts.hpp"
#include "session_serialization.hpp"
#include "sessions.hpp"

namespace korrin::background_jobs {

namespace {

// Metadata and layout files are small; a larger one is not ours.
constexpr std::size_t MAX_METADATA_BYTES = 4 * 1024 * 1024;

std::string errno_text(int e) { return std::strerror(e); }

struct Coordinator {
    std::mutex mu;
    std::map<std::string, std::uint64_t> newest;
};

Coordinator& coordinator() {
    static Coordinator c;
    return c;
}

std::atomic<std::uint64_t>& generation_counter() {
    static std::atomic<std::uint64_t> next{1};
    return next;
}

// Retried while interrupted; Linux's fsync reaches stable storage as the
// macOS full flush does.
int full_sync(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

enum class ReadOutcome { Found, Missing, Failed };

// Reads a regular file without following a final link, at most `limit`
// bytes (one more tells a longer file apart).
ReadOutcome read_bounded(const fs::path& path, std::size_t limit, std::string& out, int& err) {
    Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0) {
        err = errno;
        return err == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        err = errno;
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        return ReadOutcome::Failed;
    }
    out.clear();
    char buf[65536];
    while (out.size() <= limit) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return ReadOutcome::Found;
}

std::string random_suffix(std::size_t n) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += ALPHABET[pick(rng)];
    return s;
}

PersistResult sync_path(const fs::path& path, const std::string& failure_prefix, int open_flags) {
    Fd f(::open(path.c_str(), open_flags | O_CLOEXEC));
    if (f.fd < 0) return Err(failure_prefix + path.string() + ": " + errno_text(errno));
    if (int e = full_sync(f.fd); e != 0) return Err(failure_prefix + path.string() + ": " + errno_text(e));
    return {};
}

PersistResult sync_parent_directory(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return Err("cache path has no parent: " + path.string());
    return sync_path(parent, "cannot sync cache directory ", O_RDONLY | O_DIRECTORY);
}

std::optional<SessionInfo> read_metadata(const fs::path& file, std::string_view current_name) {
    std::string text;
    int err = 0;
    if (read_bounded(file, MAX_METADATA_BYTES, text, err) != ReadOutcome::Found || text.size() > MAX_METADATA_BYTES) {
        return std::nullopt;
    }
    auto info = SessionInfo::from_string(text, current_name);
    if (!info) return std::nullopt;
    return std::move(*info);
}

}  // namespace

std::uint64_t parse_high_water(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

Result<std::uint64_t, std::string> reserve_session_state_generation(std::string_view session_name) {
    auto& counter = generation_counter();
    std::uint64_t generation = counter.load();
    do {
        if (generation == std::numeric_limits<std::uint64_t>::max()) {
            return Err(std::string("session persistence generation space is exhausted"));
        }
    } while (!counter.compare_exchange_weak(generation, generation + 1));
    auto& c = coordinator();
    std::lock_guard lock(c.mu);
    auto& newest = c.newest[std::string(session_name)];
    newest = std::max(newest, generation);
    return generation;
}

PersistResult write_cache_file_durably(const fs::path& path, std::string_view bytes, bool immutable) {
    const fs::path folder = path.parent_path();
    if (folder.empty()) return Err("cache path has no parent: " + path.string());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Err("cannot create cache directory " + folder.string() + ": " + ec.message());

    std::string existing;
    int err = 0;
    const auto outcome = read_bounded(path, bytes.size(), existing, err);
    const bool same = outcome == ReadOutcome::Found && existing == bytes;
    if (immutable && outcome == ReadOutcome::Found && !same) {
        return Err("immutable pane content mismatch: " + path.string());
    }
    if (immutable && outcome == ReadOutcome::Failed) {
        return Err("cannot read immutable pane content " + path.string() + ": " + errno_text(err));
    }
    if (same) {
        if (auto r = sync_path(path, "cannot sync cache file ", O_RDONLY | O_NOFOLLOW); !r) return r;
        return sync_parent_directory(path);
    }

    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = folder / (".tmp" + random_suffix(6));
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Err("cannot create temporary cache file in " + folder.string() + ": " + errno_text(errno));
    Fd file(fd);
    auto fail = [&](std::string text) -> PersistResult {
        ::unlink(tmp.c_str());
        return Err(std::move(text));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write temporary cache file for " + path.string() + ": " + errno_text(errno));
        written += static_cast<std::size_t>(n);
    }
    if (int e = full_sync(fd); e != 0) {
        return fail("cannot sync temporary cache file for " + path.string() + ": " + errno_text(e));
    }
    if (immutable) {
        if (::link(tmp.c_str(), path.c_str()) != 0) {
            return fail("cannot atomically replace cache file " + path.string() + ": " + errno_text(errno));
        }
        ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        return fail("cannot atomically replace cache file " + path.string() + ": " + errno_text(errno));
    }
    return sync_parent_directory(path);
}

Result<std::uint64_t, std::string> reserve_rail_order(const fs::path& session_folder) {
    const fs::path root = session_folder.parent_path();
    if (root.empty()) return Err("session cache folder has no allocator root: " + session_folder.string());
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return Err("cannot create rail allocator root " + root.string() + ": " + ec.message());
    const fs::path lock_path = root / ".rail-order.lock";
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (lock.fd < 0) return Err("cannot open rail allocator lock " + lock_path.string() + ": " + errno_text(errno));
    struct stat st {};
    if (::fstat(lock.fd, &st) != 0) {
        return Err("cannot inspect rail allocator lock " + lock_path.string() + ": " + errno_text(errno));
    }
    if (!S_ISREG(st.st_mode)) return Err("rail allocator lock is not a regular file: " + lock_path.string());
    for (;;) {
        if (::flock(lock.fd, LOCK_EX) == 0) break;
        if (errno == EINTR) continue;
        return Err("cannot acquire rail allocator lock " + lock_path.string() + ": " + errno_text(errno));
    }

    std::uint64_t highest = 0;
    {
        std::string text;
        int err = 0;
        if (read_bounded(root / ".rail-order.high-water", 64, text, err) == ReadOutcome::Found && text.size() <= 64) {
            highest = parse_high_water(text);
        }
    }
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto info = read_metadata(it->path() / "session-metadata.kdl", "")) {
            highest = std::max(highest, info->rail_order);
        }
    }
    if (highest == std::numeric_limits<std::uint64_t>::max()) return Err(std::string("rail order space is exhausted"));
    const std::uint64_t position = highest + 1;
    if (auto r = write_cache_file_durably(root / ".rail-order.high-water", std::to_string(position), false); !r) {
        return Err(r.error());
    }
    return position;
}

Result<bool, std::string> write_session_state_to_disk(
    std::uint64_t generation, const std::string& session_name, SessionInfo info,
    const std::pair<std::string, std::map<std::string, std::string>>& layout, bool keep_rail_order,
    const fs::path& cache_dir) {
    // The name becomes a folder: one that could climb out of the cache or
    // name the cache itself is refused before anything is touched.
    if (auto valid = sessions::validate_session_name(session_name); !valid) return Err(valid.error());
    auto& c = coordinator();
    std::lock_guard lock(c.mu);
    if (auto it = c.newest.find(session_name); it != c.newest.end() && generation < it->second) return false;

    const fs::path folder = cache_dir / session_name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Err("cannot create session cache directory " + folder.string() + ": " + ec.message());

    std::uint64_t position = 0;
    if (auto old = read_metadata(folder / "session-metadata.kdl", session_name);
        old && old->rail_order != 0 && (old->session_incarnation == info.session_incarnation || keep_rail_order)) {
        position = old->rail_order;
    } else {
        auto reserved = reserve_rail_order(folder);
        if (!reserved) return Err(reserved.error());
        position = *reserved;
    }
    info.rail_order = position;
    if (auto r = write_cache_file_durably(folder / "session-metadata.kdl", info.to_kdl_string(), false); !r) {
        return Err(r.error());
    }
    if (layout.first.empty()) return true;
    for (const auto& [name, contents] : layout.second) {
        if (name != pane_contents_file_name(contents)) return Err("invalid immutable pane content name: " + name);
        if (auto r = write_cache_file_durably(folder / name, contents, true); !r) return Err(r.error());
    }
    if (auto r = write_cache_file_durably(folder / "session-layout.kdl", layout.first, false); !r) {
        return Err(r.error());
    }
    return true;
}

Result<bool, std::string> write_session_state_to_disk(
    std::uint64_t generation, const std::string& session_name, SessionInfo info,
    const std::pair<std::string, std::map<std::string, std::string>>& layout, bool keep_rail_order) {
    return write_session_state_to_disk(generation, session_name, std::move(info), layout, keep_rail_order,
                                       korrin_session_info_cache_dir());
}

}  // namespace korrin::background_jobs
