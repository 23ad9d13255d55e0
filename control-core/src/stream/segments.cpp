#include "stream/segments.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hy::control::stream {
namespace {

struct ArchiveCache {
    std::vector<Segment> segments;
    std::optional<text::Instant> modified;
};

// Listing of each archive folder, reused while the folder's time is unchanged.
std::mutex& archive_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, ArchiveCache>& archive_caches() {
    static std::map<std::string, ArchiveCache> caches;
    return caches;
}

text::Instant to_instant(const struct timespec& ts) {
    using namespace std::chrono;
    return text::Instant{seconds{ts.tv_sec} + nanoseconds{ts.tv_nsec}};
}

bool archive_name_ok(const std::string& name) {
    return name.size() >= 12 && name.rfind("events-", 0) == 0 &&
           name.compare(name.size() - 6, 6, ".jsonl") == 0 && text::is_valid_utf8(name);
}

std::optional<SegmentHeader> header_from_line(std::string_view line, std::size_t len) {
    auto doc = json::parse_value(line);
    if (!doc) return std::nullopt;
    const json::Node* kind = doc->find("kind");
    if (!kind || !kind->as_string() || *kind->as_string() != SEGMENT_KIND) return std::nullopt;
    const json::Node* payload = doc->find("payload");
    if (!payload || !payload->is_object()) return std::nullopt;
    const json::Node* schema = payload->find("schema");
    if (!schema || !schema->as_string() || *schema->as_string() != SEGMENT_SCHEMA) return std::nullopt;
    const json::Node* epoch = payload->find("epoch");
    if (!epoch || !epoch->as_string()) return std::nullopt;
    const json::Node* gen = payload->find("generation");
    if (!gen) return std::nullopt;
    const auto* g = std::get_if<std::uint64_t>(&gen->value);
    if (!g) return std::nullopt;
    return SegmentHeader{*epoch->as_string(), *g, len};
}

}  // namespace

bool segment_before(const Segment& a, const Segment& b) {
    if (a.active != b.active) return !a.active;
    if (a.modified != b.modified) return a.modified < b.modified;
    if (a.epoch != b.epoch) return a.epoch < b.epoch;
    return a.generation < b.generation;
}

std::optional<SegmentHeader> read_segment_header_from_file(int fd) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::nullopt;
    std::string line;
    char buf[READ_CHUNK];
    bool ended = false;
    while (!ended && line.size() <= MAX_LINE) {
        std::size_t want = std::min(sizeof buf, MAX_LINE + 1 - line.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        auto nl = chunk.find('\n');
        if (nl != std::string_view::npos) {
            line.append(chunk.substr(0, nl + 1));
            ended = true;
            // Leave the position just after the header line.
            ::lseek(fd, static_cast<off_t>(line.size()), SEEK_SET);
        } else {
            line.append(chunk);
        }
    }
    if (line.empty() || line.size() > MAX_LINE || line.back() != '\n') return std::nullopt;
    return header_from_line(line, line.size());
}

IoResult<std::optional<Segment>> read_v1_segment_from_file(int fd, bool active) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno(errno, "status of event segment");
    auto header = read_segment_header_from_file(fd);
    if (!header) return std::optional<Segment>{};
    Segment s;
    s.epoch = header->epoch;
    s.generation = header->generation;
    s.header_len = header->header_len;
    s.modified = to_instant(st.st_mtim);
    s.len = static_cast<std::uint64_t>(st.st_size);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.uid = st.st_uid;
    s.active = active;
    return std::optional<Segment>{std::move(s)};
}

IoResult<platform::UniqueFd> open_archive_child_no_follow(int dir_fd, const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return fail_io(IoErrorKind::InvalidInput, "event archive name contains NUL");
    }
    int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail_errno(errno, "opening retained event segment " + name);
    return platform::UniqueFd(fd);
}

IoResult<std::monostate> validate_opened_archive_file(int fd, dev_t dev, std::uint64_t ino, uid_t uid) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail_errno(errno, "status of retained event segment");
    if (!S_ISREG(st.st_mode) || st.st_uid != uid || st.st_dev != dev || st.st_ino != ino) {
        return fail_io(IoErrorKind::PermissionDenied, "event archive entry changed ownership or inode before open");
    }
    return std::monostate{};
}

fs::path EventStream::archive_dir() const {
    fs::path parent = path_.parent_path();
    if (parent.empty()) parent = ".";
    return parent / "events_archive";
}

IoResult<std::optional<platform::UniqueFd>> EventStream::open_active_file() const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link is followed only while it stays inside the log's own folder.
        std::error_code ec;
        fs::path real = fs::canonical(path_, ec);
        fs::path parent = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
        fs::path real_parent = fs::canonical(parent, ec);
        if (ec) return fail_errno(ec.value(), "resolving " + path_.string());
        auto rel = real.lexically_relative(real_parent);
        if (rel.empty() || *rel.begin() == "..") {
            return fail_io(IoErrorKind::PermissionDenied, "event log links out of the control-plane folder");
        }
        fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<platform::UniqueFd>{};
        return fail_errno(errno, "opening " + path_.string());
    }
    return std::optional<platform::UniqueFd>{platform::UniqueFd(fd)};
}

IoResult<std::optional<OpenActive>> EventStream::open_active() const {
    auto opened = open_active_file();
    if (!opened) return Unexpected<IoError>{std::move(opened).error()};
    if (!*opened) return std::optional<OpenActive>{};
    platform::UniqueFd file = std::move(**opened);
    auto seg = read_v1_segment_from_file(file.get(), true);
    if (!seg) return Unexpected<IoError>{std::move(seg).error()};
    return std::optional<OpenActive>{OpenActive{std::move(file), std::move(*seg)}};
}

IoResult<std::vector<Segment>> EventStream::v1_segments() const {
    fs::path dir = archive_dir();
    std::optional<text::Instant> dir_time;
    struct stat dst {};
    if (::stat(dir.c_str(), &dst) == 0) {
        dir_time = to_instant(dst.st_mtim);
    } else if (errno != ENOENT) {
        return fail_errno(errno, "status of " + dir.string());
    }

    std::vector<Segment> segments;
    bool cached = false;
    {
        std::lock_guard lock(archive_mutex());
        auto it = archive_caches().find(dir.native());
        if (it != archive_caches().end() && it->second.modified == dir_time) {
            segments = it->second.segments;
            cached = true;
        }
    }
    if (!cached) {
        DIR* d = ::opendir(dir.c_str());
        if (!d && errno != ENOENT) return fail_errno(errno, "listing " + dir.string());
        if (d) {
            std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
            std::error_code ec;
            fs::path real_dir = fs::canonical(dir, ec);
            if (ec) return fail_errno(ec.value(), "resolving " + dir.string());
            struct stat rst {};
            if (::stat(real_dir.c_str(), &rst) != 0) return fail_errno(errno, "status of " + real_dir.string());
            while (struct dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (!archive_name_ok(name)) continue;
                // Reopening refuses links, so listing one would only leave a
                // segment nobody can read and a false gap in the stream.
                struct stat lst {};
                if (::fstatat(::dirfd(d), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(lst.st_mode)) {
                    continue;
                }
                fs::path real = fs::canonical(dir / name, ec);
                if (ec || real.parent_path() != real_dir) continue;
                struct stat est {};
                if (::stat(real.c_str(), &est) != 0) return fail_errno(errno, "status of " + real.string());
                if (!S_ISREG(est.st_mode) || est.st_uid != rst.st_uid) continue;
                int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd < 0) return fail_errno(errno, "opening " + real.string());
                platform::UniqueFd file(fd);
                auto valid = validate_opened_archive_file(file.get(), est.st_dev, est.st_ino, rst.st_uid);
                if (!valid) return Unexpected<IoError>{std::move(valid).error()};
                auto seg = read_v1_segment_from_file(file.get(), false);
                if (!seg) return Unexpected<IoError>{std::move(seg).error()};
                if (!*seg) continue;
                (*seg)->archive_name = name;
                segments.push_back(std::move(**seg));
            }
        }
        std::lock_guard lock(archive_mutex());
        archive_caches()[dir.native()] = ArchiveCache{segments, dir_time};
    }

    auto active = open_active();
    if (!active) return Unexpected<IoError>{std::move(active).error()};
    if (*active && (*active)->segment) segments.push_back(std::move(*(*active)->segment));
    std::stable_sort(segments.begin(), segments.end(), segment_before);
    return segments;
}

IoResult<std::vector<Segment>> EventStream::ordered_unique_segments() const {
    auto all = v1_segments();
    if (!all) return all;
    std::set<std::pair<std::string, std::uint64_t>> seen;
    std::vector<Segment> kept;
    for (auto it = all->rbegin(); it != all->rend(); ++it) {
        if (seen.emplace(it->epoch, it->generation).second) kept.push_back(*it);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

IoResult<platform::UniqueFd> EventStream::open_owned_segment(const Segment& segment) const {
    if (segment.active) {
        auto opened = open_active();
        if (!opened) return Unexpected<IoError>{std::move(opened).error()};
        if (!*opened) return fail_io(IoErrorKind::NotFound, "active event segment disappeared");
        OpenActive& a = **opened;
        struct stat st {};
        if (::fstat(a.file.get(), &st) != 0) return fail_errno(errno, "status of " + path_.string());
        bool same = st.st_dev == segment.dev && st.st_ino == segment.ino;
        if (a.segment) {
            same = same && a.segment->epoch == segment.epoch && a.segment->generation == segment.generation;
        } else {
            same = same && segment.epoch.empty();
        }
        if (!same) return fail_io(IoErrorKind::Interrupted, "active event segment changed before read");
        return std::move(a.file);
    }

    fs::path dir = archive_dir();
    std::error_code ec;
    fs::path real_dir = fs::canonical(dir, ec);
    if (ec) return fail_errno(ec.value(), "resolving " + dir.string());
    struct stat rst {};
    if (::stat(real_dir.c_str(), &rst) != 0) return fail_errno(errno, "status of " + real_dir.string());
    if (!segment.archive_name) {
        return fail_io(IoErrorKind::InvalidData, "retained event segment has no archive name");
    }
    const std::string& name = *segment.archive_name;
    if (name.find('/') != std::string::npos || name == "." || name == ".." || !archive_name_ok(name)) {
        return fail_io(IoErrorKind::PermissionDenied, "invalid retained event segment name");
    }
    int dfd = ::open(real_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail_errno(errno, "opening " + real_dir.string());
    platform::UniqueFd dir_fd(dfd);
    struct stat ost {};
    if (::fstat(dir_fd.get(), &ost) != 0) return fail_errno(errno, "status of " + real_dir.string());
    if (!S_ISDIR(ost.st_mode) || ost.st_dev != rst.st_dev || ost.st_ino != rst.st_ino || ost.st_uid != rst.st_uid) {
        return fail_io(IoErrorKind::PermissionDenied, "invalid event archive owner");
    }
    auto child = open_archive_child_no_follow(dir_fd.get(), name);
    if (!child) return child;
    dir_fd.reset();
    struct stat cst {};
    if (::fstat(child->get(), &cst) != 0) return fail_errno(errno, "status of retained event segment");
    if (!S_ISREG(cst.st_mode) || cst.st_uid != rst.st_uid || cst.st_uid != segment.uid ||
        cst.st_dev != segment.dev || cst.st_ino != segment.ino) {
        return fail_io(IoErrorKind::PermissionDenied, "retained event segment identity changed");
    }
    auto seg = read_v1_segment_from_file(child->get(), false);
    if (!seg) return Unexpected<IoError>{std::move(seg).error()};
    if (!*seg || (*seg)->epoch != segment.epoch || (*seg)->generation != segment.generation ||
        (*seg)->dev != segment.dev || (*seg)->ino != segment.ino) {
        return fail_io(IoErrorKind::Interrupted, "retained event segment changed before read");
    }
    return child;
}

}  // namespace hy::control::stream
