#include "hoc/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <platform/unique_fd.hpp>

namespace hoc {

namespace {

hy::platform::UniqueFd open_nonblocking(const std::filesystem::path& path, bool follow_links, int& err) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!follow_links) flags |= O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags);
    err = fd < 0 ? errno : 0;
    return hy::platform::UniqueFd(fd);
}

bool read_up_to(int fd, std::size_t limit, std::string& out, int& err) {
    char buf[65536];
    while (out.size() < limit) {
        std::size_t want = std::min(sizeof buf, limit - out.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::size_t cap, bool follow_links) {
    FileRead r;
    int err = 0;
    auto fd = open_nonblocking(path, follow_links, err);
    if (!fd.valid()) {
        r.failure = err == ENOENT ? FileReadFailure::NotFound : err == ELOOP ? FileReadFailure::NotRegular : FileReadFailure::Io;
        r.error = std::strerror(err);
        return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.failure = FileReadFailure::NotRegular;
        r.error = S_ISDIR(st.st_mode) ? "Is a directory (os error 21)" : "not a regular file";
        return r;
    }
    // Back to blocking reads: a regular file never waits.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    // One byte past the cap tells a grown file from one that fits.
    if (!read_up_to(fd.get(), cap + 1, bytes, err)) {
        r.error = std::strerror(err);
        return r;
    }
    if (bytes.size() > cap) {
        r.failure = FileReadFailure::TooLarge;
        r.error = "file larger than " + std::to_string(cap) + " bytes";
        return r;
    }
    r.bytes = std::move(bytes);
    return r;
}

std::optional<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
    int err = 0;
    auto fd = open_nonblocking(path, true, err);
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::string out;
    if (!read_up_to(fd.get(), limit, out, err)) return std::nullopt;
    return out;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    auto bad = [&] { out += "\xEF\xBF\xBD"; };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        if (len == 0) {
            bad();
            ++i;
            continue;
        }
        // A maximal valid prefix of a sequence becomes one replacement.
        std::size_t j = 1;
        for (; j < len && i + j < s.size(); ++j) {
            unsigned char cc = static_cast<unsigned char>(s[i + j]);
            unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (cc < l || cc > h) break;
        }
        if (j == len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            bad();
            i += j;
        }
    }
    return out;
}

}  // namespace hoc
