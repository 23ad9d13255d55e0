#include "tab/screen_dump.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tab/tab.hpp"

namespace korrin::tab {

namespace {

std::string hyphenated(const std::string& hex) {
  // 8-4-4-4-12
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

Error write_error(const std::filesystem::path& path, int err) {
  return Error::msg(path.string() + ": " + std::strerror(err)).context("failed to write to file");
}

}  // namespace

std::filesystem::path new_scrollback_dump_path() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  return folder / (hyphenated(new_instance_id()) + ".dump");
}

Result<std::filesystem::path> write_dump_file(std::string_view contents,
                                              const std::optional<std::filesystem::path>& path) {
  // A chosen path is the user's own choice; a fresh one must be new, so a
  // link planted under that name is refused rather than followed.
  const std::filesystem::path target = path ? *path : new_scrollback_dump_path();
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (path ? O_TRUNC : O_EXCL | O_NOFOLLOW);
  const int fd = ::open(target.c_str(), flags, 0600);
  if (fd < 0) return Err(write_error(target, errno));
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Err(write_error(target, err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Err(write_error(target, errno));
  return target;
}

}  // namespace korrin::tab
