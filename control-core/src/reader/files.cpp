#include "reader/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

std::optional<text::Instant> to_instant(const struct timespec& ts) {
    using namespace std::chrono;
    return text::Instant{seconds{ts.tv_sec} + nanoseconds{ts.tv_nsec}};
}

}  // namespace

static std::optional<std::string> read_open_flags(const fs::path& path, std::size_t limit, int extra_flags) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
    char buf[65536];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> read_file(const fs::path& path, std::size_t limit) {
    return read_open_flags(path, limit, 0);
}

std::optional<std::string> read_file_no_follow(const fs::path& path, std::size_t limit) {
    return read_open_flags(path, limit, O_NOFOLLOW);
}

std::optional<std::string> read_file_within(const fs::path& root, const fs::path& path, std::size_t limit) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    fs::path real_root = fs::canonical(root, ec);
    if (ec || !starts_with_path(real, real_root)) return std::nullopt;
    return read_file(real, limit);
}

std::optional<json::Node> read_json(const fs::path& path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    auto v = json::parse_value(*text);
    if (!v) return std::nullopt;
    return std::move(*v);
}

std::optional<json::Node> read_json_within(const fs::path& root, const fs::path& path) {
    auto text = read_file_within(root, path);
    if (!text) return std::nullopt;
    auto v = json::parse_value(*text);
    if (!v) return std::nullopt;
    return std::move(*v);
}

std::optional<text::Instant> modified_time(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return to_instant(st.st_mtim);
}

std::optional<text::Instant> modified_time_no_follow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return to_instant(st.st_mtim);
}

std::optional<std::vector<std::string>> list_names(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    return names;
}

unsigned char listed_entry_type(int dir_fd, const char* name, unsigned char d_type) {
    if (d_type != DT_UNKNOWN) return d_type;
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    switch (st.st_mode & S_IFMT) {
        case S_IFREG: return DT_REG;
        case S_IFDIR: return DT_DIR;
        case S_IFLNK: return DT_LNK;
        case S_IFSOCK: return DT_SOCK;
        case S_IFIFO: return DT_FIFO;
        case S_IFCHR: return DT_CHR;
        case S_IFBLK: return DT_BLK;
        default: return DT_UNKNOWN;
    }
}

bool is_regular_path(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder_path(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool starts_with_path(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator of `base`
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

std::string lossy_path_text(const fs::path& path) {
    const std::string& raw = path.native();
    if (text::is_valid_utf8(raw)) return raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t len = 1;
        auto lead = static_cast<unsigned char>(raw[i]);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        if (lead >= 0x80 && i + len <= raw.size() && text::is_valid_utf8(std::string_view(raw).substr(i, len))) {
            out.append(raw, i, len);
            i += len;
        } else if (lead < 0x80) {
            out.push_back(raw[i]);
            ++i;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

bool is_path_component(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

}  // namespace hy::control::reader
