// Writing a snapshot into a session's cache folder. Contents files are named
// by the hash of their bytes, so an existing one is never rewritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io_error.hpp"
#include "platform/durable_write.hpp"
#include "session_serialization.hpp"

namespace korrin {

namespace {

constexpr std::string_view CONTENTS_PREFIX = "pane_contents_sha256_";

Error platform_error(const hy::platform::Error& e) {
    if (e.code != 0) return os_error(e.code).context(e.describe());
    return io_error(IoErrorKind::Other, e.describe());
}

// The bytes of a regular file (never through a link), or nothing when absent.
Result<std::optional<std::string>> read_existing(const std::filesystem::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return Err(os_error(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return Err(io_error(IoErrorKind::InvalidData, "immutable pane content mismatch: " + path.string()));
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

Status write_session_snapshot_files(const std::filesystem::path& session_folder, const SessionSnapshot& snapshot) {
    std::error_code ec;
    std::filesystem::create_directories(session_folder, ec);
    if (ec) return Err(os_error(ec.value()).context("creating " + session_folder.string()));
    for (const auto& [name, contents] : snapshot.contents) {
        if (name != pane_contents_file_name(contents)) {
            return Err(io_error(IoErrorKind::InvalidInput, "invalid immutable pane content name: " + name));
        }
        const auto path = session_folder / name;
        auto existing = read_existing(path, contents.size());
        if (!existing) return Err(existing.error());
        if (*existing) {
            if (**existing != contents) {
                return Err(io_error(IoErrorKind::InvalidData, "immutable pane content mismatch: " + path.string()));
            }
            if (auto ok = hy::platform::sync_folder(session_folder); !ok) return Err(platform_error(ok.error()));
            continue;
        }
        if (auto ok = hy::platform::write_file_durably(path, contents); !ok) return Err(platform_error(ok.error()));
    }
    if (auto ok = hy::platform::write_file_durably(session_folder / "session-layout.kdl", snapshot.layout_kdl); !ok) {
        return Err(platform_error(ok.error()));
    }
    return {};
}

}  // namespace korrin
