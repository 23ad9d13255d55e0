#include "platform/durable_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/unique_fd.hpp"

namespace hy::platform {
namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& target) {
    fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

Status write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("write " + path.string(), errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

std::string random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (int i = 0; i < 10; ++i) out += digits[rng() % 36];
    return out;
}

// Creates a fresh temporary file beside the target; O_EXCL means a stale or
// hostile file of the same name is never reused.
Result<UniqueFd> create_temp_beside(const fs::path& target, mode_t mode, fs::path& temp_out) {
    const fs::path folder = folder_of(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = folder / ("." + target.filename().string() + ".tmp-" +
                                       std::to_string(::getpid()) + "-" + random_suffix());
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        mode);
        if (fd >= 0) {
            temp_out = candidate;
            return UniqueFd(fd);
        }
        if (errno != EEXIST) return system_error("create temporary file in " + folder.string(), errno);
    }
    return system_error("create temporary file in " + folder.string(), EEXIST);
}

}  // namespace

Status sync_folder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return system_error("open folder " + folder.string(), errno);
    if (::fsync(fd.get()) != 0) return system_error("fsync folder " + folder.string(), errno);
    return {};
}

Status write_file_durably(const fs::path& target, std::string_view bytes,
                          const DurableWriteOptions& options) {
    if (target.filename().empty()) {
        Error e{ErrorKind::InvalidArgument, "no file name in " + target.string()};
        return e;
    }
    mode_t mode = options.mode;
    if (options.keep_existing_mode) {
        struct stat st{};
        if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    }

    fs::path temp;
    auto created = create_temp_beside(target, mode, temp);
    if (!created) return std::move(created).error().with_context("write " + target.string());
    UniqueFd fd = std::move(created).value();

    auto fail = [&](Error e) -> Status {
        ::unlink(temp.c_str());
        return std::move(e).with_context("write " + target.string());
    };

    // The umask may have narrowed the mode given to open().
    if (::fchmod(fd.get(), mode) != 0) return fail(system_error("chmod " + temp.string(), errno));
    if (auto st = write_all(fd.get(), bytes, temp); !st) return fail(std::move(st).error());
    if (::fsync(fd.get()) != 0) return fail(system_error("fsync " + temp.string(), errno));
    int fd_raw = fd.release();
    if (::close(fd_raw) != 0) return fail(system_error("close " + temp.string(), errno));
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(system_error("rename " + temp.string() + " to " + target.string(), errno));
    if (auto st = sync_folder(folder_of(target)); !st)
        return std::move(st).error().with_context("write " + target.string());
    return {};
}

Status append_line_durably(const fs::path& target, std::string_view line, mode_t mode) {
    if (line.find('\n') != std::string_view::npos) {
        Error e{ErrorKind::InvalidArgument,
                "a line appended to " + target.string() + " must not contain a newline"};
        return e;
    }
    bool created = false;
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait forever
    // for a reader; it is refused below as not a regular file.
    int raw = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (raw < 0 && errno == ENXIO) {
        Error e{ErrorKind::InvalidArgument, "cannot append to " + target.string() + ": not a regular file"};
        return e;
    }
    if (raw < 0 && errno == ENOENT) {
        raw = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     mode);
        created = raw >= 0;
        // Another writer may have created it between the two opens.
        if (raw < 0 && errno == EEXIST)
            raw = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (raw < 0) return system_error("open " + target.string() + " for appending", errno);
    UniqueFd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system_error("status of " + target.string(), errno);
    if (!S_ISREG(st.st_mode)) {
        Error e{ErrorKind::InvalidArgument, "cannot append to " + target.string() + ": not a regular file"};
        return e;
    }
    // Writes to a regular file never block; the flag only guarded the open.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    std::string record;
    record.reserve(line.size() + 1);
    record.append(line);
    record.push_back('\n');
    // One write() with O_APPEND keeps concurrent appenders from interleaving
    // inside a line on local file systems; a short write is finished below.
    if (auto st = write_all(fd.get(), record, target); !st)
        return std::move(st).error().with_context("append to " + target.string());
    if (::fsync(fd.get()) != 0) return system_error("fsync " + target.string(), errno);
    if (created) {
        if (auto st = sync_folder(folder_of(target)); !st) return st;
    }
    return {};
}

}  // namespace hy::platform
