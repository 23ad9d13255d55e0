#include "scaffold/write_beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/unique_fd.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;
using hy::platform::UniqueFd;

namespace {

ScaffoldError symlinked() { return ScaffoldError::unsafe_path("refusing symlinked scaffold artifact path"); }

ScaffoldError io_error(const std::string& what, int err) { return ScaffoldError::io(what + ": " + std::strerror(err)); }

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ScaffoldStatus write_atomic_beneath(const fs::path& root, const fs::path& relative, std::string_view bytes) {
    if (relative.empty() || relative.is_absolute()) return ScaffoldError::unsafe_path("refusing unsafe scaffold artifact path");
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return io_error(root.string(), errno);
    fs::path parent = relative.parent_path();
    for (const auto& part : parent) {
        if (part == "." || part.empty()) continue;
        if (part == "..") return ScaffoldError::unsafe_path("refusing unsafe scaffold artifact path");
        UniqueFd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            if (errno == ELOOP || errno == ENOTDIR) return symlinked();
            return io_error((root / parent).string(), errno);
        }
        dir = std::move(next);
    }
    std::string name = relative.filename().string();
    if (name.empty() || name == "." || name == "..") return ScaffoldError::unsafe_path("refusing unsafe scaffold artifact path");
    mode_t mode = 0644;
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return symlinked();
        if (!S_ISREG(st.st_mode)) return ScaffoldError::io((root / relative).string() + ": not a regular file");
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return io_error((root / relative).string(), errno);
    }

    static std::atomic<unsigned> counter{0};
    std::string temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    UniqueFd out(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid()) return io_error((root / parent / temp).string(), errno);
    auto discard = [&](int err) {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return io_error((root / relative).string(), err);
    };
    if (::fchmod(out.get(), mode) != 0 || !write_all(out.get(), bytes) || ::fsync(out.get()) != 0) return discard(errno);
    int raw = out.release();
    if (::close(raw) != 0) return discard(errno);
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) return discard(errno);
    if (::fsync(dir.get()) != 0) return io_error((root / parent).string(), errno);
    return {};
}

}  // namespace hy::control::scaffold
