#pragma once
// The descriptor table of a WASI context.

#include <map>
#include <string>
#include <variant>

#include "hy/wasm/wasi.h"

namespace hy::wasm::wasi {

struct StdinEntry {
  std::shared_ptr<InputStream> stream;
};
struct StdoutEntry {
  std::shared_ptr<OutputStream> stream;
};
struct HostEntry {
  int fd = -1;
  bool is_dir = false;
  std::string preopen;  // guest name when this is a preopened folder
  uint16_t fdflags = 0;
};
using Entry = std::variant<StdinEntry, StdoutEntry, HostEntry>;

struct Context::Impl {
  Config config;
  std::map<uint32_t, Entry> fds;

  ~Impl();
  uint32_t insert(Entry e);  // lowest free descriptor
  Entry* find(uint32_t fd) {
    auto it = fds.find(fd);
    return it == fds.end() ? nullptr : &it->second;
  }
};

// Path resolution that never leaves the folder `dirfd` refers to: absolute
// paths, ".." past the top and symbolic links pointing outside all fail.
// Return a new descriptor, or -1 with errno set (EXDEV for an escape).
int open_beneath(int dirfd, const std::string& path, int flags, unsigned mode);
// Opens the folder holding the last component of `path`; `last` receives that
// component ("." when the path names a folder by "." or "..").
int open_parent_beneath(int dirfd, const std::string& path, std::string& last);

}  // namespace hy::wasm::wasi
