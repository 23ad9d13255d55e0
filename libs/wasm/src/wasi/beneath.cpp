// Confined path resolution. Linux resolves the whole path in the kernel with
// RESOLVE_BENEATH, which also covers symbolic links met on the way.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "context_impl.h"

namespace hy::wasm::wasi {

int open_beneath(int dirfd, const std::string& path, int flags, unsigned mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long fd = syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof(how));
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

int open_parent_beneath(int dirfd, const std::string& path, std::string& last) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) {
    errno = ENOENT;
    return -1;
  }
  const auto slash = p.rfind('/');
  std::string parent = slash == std::string::npos ? "." : p.substr(0, slash);
  if (parent.empty()) parent = "/";  // absolute: refused below
  last = slash == std::string::npos ? p : p.substr(slash + 1);
  if (last == "." || last == "..") {
    parent = p;
    last = ".";
  }
  return open_beneath(dirfd, parent, O_PATH | O_DIRECTORY, 0);
}

}  // namespace hy::wasm::wasi
