// The preview 1 function set. Each function reads its arguments, checks every
// guest pointer against the caller's memory and answers with an errno.

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "context_impl.h"

namespace hy::wasm::wasi {
namespace {

// WASI errno values.
enum : uint32_t {
  kSuccess = 0, k2Big = 1, kAcces = 2, kAgain = 6, kBadf = 8, kExist = 20, kFault = 21, kInval = 28,
  kIo = 29, kIsdir = 31, kNosys = 52, kNotdir = 54, kNotsup = 58, kSpipe = 70, kNotcapable = 76,
};

uint32_t from_errno(int e) {
  switch (e) {
    case E2BIG: return 1; case EACCES: return 2; case EADDRINUSE: return 3; case EADDRNOTAVAIL: return 4;
    case EAFNOSUPPORT: return 5; case EAGAIN: return 6; case EALREADY: return 7; case EBADF: return 8;
    case EBADMSG: return 9; case EBUSY: return 10; case ECANCELED: return 11; case ECHILD: return 12;
    case ECONNABORTED: return 13; case ECONNREFUSED: return 14; case ECONNRESET: return 15;
    case EDEADLK: return 16; case EDESTADDRREQ: return 17; case EDOM: return 18; case EDQUOT: return 19;
    case EEXIST: return 20; case EFAULT: return 21; case EFBIG: return 22; case EHOSTUNREACH: return 23;
    case EIDRM: return 24; case EILSEQ: return 25; case EINPROGRESS: return 26; case EINTR: return 27;
    case EINVAL: return 28; case EIO: return 29; case EISCONN: return 30; case EISDIR: return 31;
    case ELOOP: return 32; case EMFILE: return 33; case EMLINK: return 34; case EMSGSIZE: return 35;
    case EMULTIHOP: return 36; case ENAMETOOLONG: return 37; case ENETDOWN: return 38;
    case ENETRESET: return 39; case ENETUNREACH: return 40; case ENFILE: return 41; case ENOBUFS: return 42;
    case ENODEV: return 43; case ENOENT: return 44; case ENOEXEC: return 45; case ENOLCK: return 46;
    case ENOLINK: return 47; case ENOMEM: return 48; case ENOMSG: return 49; case ENOPROTOOPT: return 50;
    case ENOSPC: return 51; case ENOSYS: return 52; case ENOTCONN: return 53; case ENOTDIR: return 54;
    case ENOTEMPTY: return 55; case ENOTRECOVERABLE: return 56; case ENOTSOCK: return 57;
    case ENOTSUP: return 58; case ENOTTY: return 59; case ENXIO: return 60; case EOVERFLOW: return 61;
    case EOWNERDEAD: return 62; case EPERM: return 63; case EPIPE: return 64; case EPROTO: return 65;
    case EPROTONOSUPPORT: return 66; case EPROTOTYPE: return 67; case ERANGE: return 68; case EROFS: return 69;
    case ESPIPE: return 70; case ESRCH: return 71; case ESTALE: return 72; case ETIMEDOUT: return 73;
    case ETXTBSY: return 74;
    case EXDEV: return kNotcapable;  // a path that tried to leave its folder
    default: return kIo;
  }
}

constexpr uint64_t kAllRights = 0x1FFFFFFF;
constexpr uint64_t kRightFdRead = 1 << 1;
constexpr uint64_t kRightFdWrite = 1 << 6;
constexpr uint64_t kRightFdReaddir = 1 << 14;
constexpr uint64_t kRightFdAllocate = 1 << 8;
constexpr uint64_t kRightFdFilestatSetSize = 1 << 22;

class Guest {
 public:
  explicit Guest(MemoryInst* m) : m_(m) {}
  uint8_t* ptr(uint32_t addr, uint64_t len) {
    if (!m_ || !m_->in_bounds(addr, len)) return nullptr;
    return m_->data + addr;
  }
  template <typename T>
  bool get(uint32_t addr, T& v) {
    uint8_t* p = ptr(addr, sizeof(T));
    if (!p) return false;
    std::memcpy(&v, p, sizeof(T));
    return true;
  }
  template <typename T>
  bool put(uint32_t addr, T v) {
    uint8_t* p = ptr(addr, sizeof(T));
    if (!p) return false;
    std::memcpy(p, &v, sizeof(T));
    return true;
  }
  bool string(uint32_t addr, uint32_t len, std::string& out) {
    uint8_t* p = ptr(addr, len);
    if (!p) return false;
    out.assign(reinterpret_cast<char*>(p), len);
    return true;
  }
  // Gathers the (pointer, length) pairs of an iovec array.
  bool iovecs(uint32_t addr, uint32_t count, std::vector<std::span<uint8_t>>& out) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t buf = 0, len = 0;
      if (!get(addr + i * 8, buf) || !get(addr + i * 8 + 4, len)) return false;
      uint8_t* p = ptr(buf, len);
      if (!p && len) return false;
      out.emplace_back(p, len);
    }
    return true;
  }

 private:
  MemoryInst* m_;
};

struct Call {
  Context::Impl& ctx;
  Guest mem;
  std::span<const Value> a;
  uint32_t u(size_t i) const { return a[i].as_u32(); }
  uint64_t U(size_t i) const { return static_cast<uint64_t>(a[i].as_i64()); }
};

uint8_t file_type(mode_t mode) {
  if (S_ISDIR(mode)) return 3;
  if (S_ISREG(mode)) return 4;
  if (S_ISLNK(mode)) return 7;
  if (S_ISCHR(mode)) return 2;
  if (S_ISBLK(mode)) return 1;
  if (S_ISSOCK(mode)) return 6;
  return 0;
}

uint64_t ns(const timespec& t) { return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec); }

bool put_filestat(Guest& g, uint32_t at, const struct stat& st) {
  uint8_t* p = g.ptr(at, 64);
  if (!p) return false;
  std::memset(p, 0, 64);
  uint64_t v[8] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), file_type(st.st_mode),
                   static_cast<uint64_t>(st.st_nlink), static_cast<uint64_t>(st.st_size), ns(st.st_atim),
                   ns(st.st_mtim), ns(st.st_ctim)};
  std::memcpy(p, v, 16);
  p[16] = static_cast<uint8_t>(v[2]);
  std::memcpy(p + 24, v + 3, 40);
  return true;
}

HostEntry* host(Call& c, uint32_t fd) {
  Entry* e = c.ctx.find(fd);
  return e ? std::get_if<HostEntry>(e) : nullptr;
}

uint32_t list_sizes(Call& c, const std::vector<std::string>& list) {
  uint32_t bytes = 0;
  for (const auto& s : list) bytes += static_cast<uint32_t>(s.size() + 1);
  if (!c.mem.put<uint32_t>(c.u(0), static_cast<uint32_t>(list.size())) || !c.mem.put<uint32_t>(c.u(1), bytes))
    return kFault;
  return kSuccess;
}

uint32_t list_get(Call& c, const std::vector<std::string>& list) {
  uint32_t ptrs = c.u(0), buf = c.u(1);
  for (const auto& s : list) {
    uint8_t* p = c.mem.ptr(buf, s.size() + 1);
    if (!p || !c.mem.put<uint32_t>(ptrs, buf)) return kFault;
    std::memcpy(p, s.c_str(), s.size() + 1);
    ptrs += 4;
    buf += static_cast<uint32_t>(s.size() + 1);
  }
  return kSuccess;
}

clockid_t host_clock(uint32_t id, bool& ok) {
  ok = true;
  switch (id) {
    case 0: return CLOCK_REALTIME;
    case 1: return CLOCK_MONOTONIC;
    case 2: return CLOCK_PROCESS_CPUTIME_ID;
    case 3: return CLOCK_THREAD_CPUTIME_ID;
    default: ok = false; return CLOCK_REALTIME;
  }
}

uint32_t clock_res_get(Call& c) {
  bool ok;
  clockid_t id = host_clock(c.u(0), ok);
  if (!ok) return kInval;
  timespec t{};
  clock_getres(id, &t);
  return c.mem.put<uint64_t>(c.u(1), ns(t)) ? kSuccess : kFault;
}

uint32_t clock_time_get(Call& c) {
  bool ok;
  clockid_t id = host_clock(c.u(0), ok);
  if (!ok) return kInval;
  timespec t{};
  clock_gettime(id, &t);
  return c.mem.put<uint64_t>(c.u(2), ns(t)) ? kSuccess : kFault;
}

uint32_t fd_close(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  if (auto* h = std::get_if<HostEntry>(e)) {
    if (!h->preopen.empty()) return kNotsup;  // the guest cannot give up its folders
    close(h->fd);
  }
  c.ctx.fds.erase(c.u(0));
  return kSuccess;
}

uint32_t fd_fdstat_get(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  uint8_t type = 2;
  uint16_t flags = 0;
  uint64_t rights = kAllRights;
  if (auto* h = std::get_if<HostEntry>(e)) {
    struct stat st {};
    if (fstat(h->fd, &st) != 0) return from_errno(errno);
    type = file_type(st.st_mode);
    flags = h->fdflags;
  } else {
    rights = std::holds_alternative<StdinEntry>(*e) ? kRightFdRead : kRightFdWrite;
  }
  uint8_t* p = c.mem.ptr(c.u(1), 24);
  if (!p) return kFault;
  std::memset(p, 0, 24);
  p[0] = type;
  std::memcpy(p + 2, &flags, 2);
  std::memcpy(p + 8, &rights, 8);
  std::memcpy(p + 16, &rights, 8);
  return kSuccess;
}

uint32_t fd_fdstat_set_flags(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h) return c.ctx.find(c.u(0)) ? kSuccess : kBadf;
  const uint16_t flags = static_cast<uint16_t>(c.u(1));
  int fl = fcntl(h->fd, F_GETFL);
  fl = (flags & 1) ? (fl | O_APPEND) : (fl & ~O_APPEND);
  fl = (flags & 4) ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  if (fcntl(h->fd, F_SETFL, fl) != 0) return from_errno(errno);
  h->fdflags = flags;
  return kSuccess;
}

uint32_t fd_filestat_get(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  struct stat st {};
  if (auto* h = std::get_if<HostEntry>(e)) {
    if (fstat(h->fd, &st) != 0) return from_errno(errno);
  } else {
    st.st_mode = S_IFCHR;
  }
  return put_filestat(c.mem, c.u(1), st) ? kSuccess : kFault;
}

uint32_t fd_filestat_set_size(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h) return kBadf;
  return ftruncate(h->fd, static_cast<off_t>(c.U(1))) == 0 ? kSuccess : from_errno(errno);
}

timespec time_arg(uint64_t value, bool set, bool now) {
  timespec t{};
  if (now) t.tv_nsec = UTIME_NOW;
  else if (set) {
    t.tv_sec = static_cast<time_t>(value / 1000000000ull);
    t.tv_nsec = static_cast<long>(value % 1000000000ull);
  } else t.tv_nsec = UTIME_OMIT;
  return t;
}

uint32_t set_times(int dirfd, const char* name, int flags, uint64_t atim, uint64_t mtim, uint32_t fst) {
  if (((fst & 1) && (fst & 2)) || ((fst & 4) && (fst & 8))) return kInval;
  timespec ts[2] = {time_arg(atim, fst & 1, fst & 2), time_arg(mtim, fst & 4, fst & 8)};
  return utimensat(dirfd, name, ts, flags) == 0 ? kSuccess : from_errno(errno);
}

uint32_t fd_filestat_set_times(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h) return kBadf;
  if (((c.u(3) & 1) && (c.u(3) & 2)) || ((c.u(3) & 4) && (c.u(3) & 8))) return kInval;
  timespec ts[2] = {time_arg(c.U(1), c.u(3) & 1, c.u(3) & 2), time_arg(c.U(2), c.u(3) & 4, c.u(3) & 8)};
  return futimens(h->fd, ts) == 0 ? kSuccess : from_errno(errno);
}

// fd_read, fd_pread, fd_write and fd_pwrite: the same walk over the iovecs,
// towards a stream or a host file.
uint32_t do_io(Call& c, bool positioned, bool writing) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  std::vector<std::span<uint8_t>> iov;
  if (!c.mem.iovecs(c.u(1), c.u(2), iov)) return kFault;
  const uint32_t out_at = positioned ? c.u(4) : c.u(3);
  uint64_t total = 0;
  if (auto* h = std::get_if<HostEntry>(e)) {
    if (h->is_dir) return kIsdir;
    std::vector<iovec> v;
    for (auto& s : iov) v.push_back(iovec{s.data(), s.size()});
    const int n_iov = static_cast<int>(v.size());
    const off_t at = static_cast<off_t>(c.U(3));
    ssize_t n = writing ? (positioned ? pwritev(h->fd, v.data(), n_iov, at) : writev(h->fd, v.data(), n_iov))
                        : (positioned ? preadv(h->fd, v.data(), n_iov, at) : readv(h->fd, v.data(), n_iov));
    if (n < 0) return from_errno(errno);
    total = static_cast<uint64_t>(n);
  } else if (positioned) {
    return kSpipe;
  } else if (auto* out = std::get_if<StdoutEntry>(e); out && writing) {
    for (auto& s : iov) {
      if (out->stream && !out->stream->write(s)) return kIo;
      total += s.size();
    }
  } else if (auto* in = std::get_if<StdinEntry>(e); in && !writing) {
    if (in->stream)
      for (auto& s : iov) {
        const size_t n = in->stream->read(s);
        total += n;
        if (n < s.size()) break;
      }
  } else {
    return kBadf;
  }
  return c.mem.put<uint32_t>(out_at, static_cast<uint32_t>(total)) ? kSuccess : kFault;
}

uint32_t fd_prestat_get(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h || h->preopen.empty()) return kBadf;
  uint8_t* p = c.mem.ptr(c.u(1), 8);
  if (!p) return kFault;
  std::memset(p, 0, 8);
  const uint32_t len = static_cast<uint32_t>(h->preopen.size());
  std::memcpy(p + 4, &len, 4);
  return kSuccess;
}

uint32_t fd_prestat_dir_name(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h || h->preopen.empty()) return kBadf;
  if (c.u(2) < h->preopen.size()) return kInval;
  uint8_t* p = c.mem.ptr(c.u(1), h->preopen.size());
  if (!p) return kFault;
  std::memcpy(p, h->preopen.data(), h->preopen.size());
  return kSuccess;
}

uint32_t fd_readdir(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h) return kBadf;
  if (!h->is_dir) return kNotdir;
  const uint32_t buf = c.u(1), buf_len = c.u(2);
  const uint64_t cookie = c.U(3);
  int dup_fd = open_beneath(h->fd, ".", O_RDONLY | O_DIRECTORY, 0);
  if (dup_fd < 0) return from_errno(errno);
  DIR* dir = fdopendir(dup_fd);
  if (!dir) {
    close(dup_fd);
    return from_errno(errno);
  }
  uint8_t* out = c.mem.ptr(buf, buf_len);
  if (!out && buf_len) {
    closedir(dir);
    return kFault;
  }
  uint64_t index = 0;
  uint32_t used = 0;
  while (used < buf_len) {
    errno = 0;
    dirent* d = readdir(dir);
    if (!d) break;
    if (index++ < cookie) continue;
    const uint32_t namlen = static_cast<uint32_t>(std::strlen(d->d_name));
    uint8_t header[24] = {};
    const uint64_t next = index;
    const uint64_t ino = d->d_ino;
    std::memcpy(header, &next, 8);
    std::memcpy(header + 8, &ino, 8);
    std::memcpy(header + 16, &namlen, 4);
    uint8_t type = 0;
    switch (d->d_type) {
      case DT_DIR: type = 3; break;
      case DT_REG: type = 4; break;
      case DT_LNK: type = 7; break;
      case DT_CHR: type = 2; break;
      case DT_BLK: type = 1; break;
      case DT_SOCK: type = 6; break;
      default: type = 0;
    }
    header[20] = type;
    // A truncated last entry tells the guest to call again with a bigger buffer.
    const uint32_t h_n = std::min<uint32_t>(24, buf_len - used);
    std::memcpy(out + used, header, h_n);
    used += h_n;
    const uint32_t n_n = std::min<uint32_t>(namlen, buf_len - used);
    std::memcpy(out + used, d->d_name, n_n);
    used += n_n;
  }
  closedir(dir);
  return c.mem.put<uint32_t>(c.u(4), used) ? kSuccess : kFault;
}

uint32_t fd_renumber(Call& c) {
  const uint32_t from = c.u(0), to = c.u(1);
  Entry* a = c.ctx.find(from);
  Entry* b = c.ctx.find(to);
  if (!a || !b) return kBadf;
  if (from == to) return kSuccess;
  if (auto* h = std::get_if<HostEntry>(b)) {
    if (!h->preopen.empty()) return kNotsup;
    close(h->fd);
  }
  *b = std::move(*a);
  c.ctx.fds.erase(from);
  return kSuccess;
}

uint32_t fd_seek(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  HostEntry* h = std::get_if<HostEntry>(e);
  if (!h) return kSpipe;
  int whence = c.u(2) == 0 ? SEEK_SET : c.u(2) == 1 ? SEEK_CUR : c.u(2) == 2 ? SEEK_END : -1;
  if (whence < 0) return kInval;
  off_t r = lseek(h->fd, static_cast<off_t>(c.a[1].as_i64()), whence);
  if (r < 0) return from_errno(errno);
  return c.mem.put<uint64_t>(c.u(3), static_cast<uint64_t>(r)) ? kSuccess : kFault;
}

uint32_t fd_tell(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  HostEntry* h = std::get_if<HostEntry>(e);
  if (!h) return kSpipe;
  off_t r = lseek(h->fd, 0, SEEK_CUR);
  if (r < 0) return from_errno(errno);
  return c.mem.put<uint64_t>(c.u(1), static_cast<uint64_t>(r)) ? kSuccess : kFault;
}

uint32_t fd_sync(Call& c) {
  Entry* e = c.ctx.find(c.u(0));
  if (!e) return kBadf;
  HostEntry* h = std::get_if<HostEntry>(e);
  if (!h) return kSuccess;
  return fsync(h->fd) == 0 ? kSuccess : from_errno(errno);
}

uint32_t fd_allocate(Call& c) {
  HostEntry* h = host(c, c.u(0));
  if (!h) return kBadf;
  int r = posix_fallocate(h->fd, static_cast<off_t>(c.U(1)), static_cast<off_t>(c.U(2)));
  return r == 0 ? kSuccess : from_errno(r);
}

uint32_t fd_advise(Call& c) {
  return c.ctx.find(c.u(0)) ? kSuccess : kBadf;
}

// ---- paths ----

// The folder descriptor and guest path of a path call (fd at arg i, path
// pointer and length at i+1, i+2).
uint32_t path_args(Call& c, size_t fd_arg, size_t path_arg, HostEntry*& dir, std::string& path) {
  dir = host(c, c.u(fd_arg));
  if (!dir) return kBadf;
  if (!dir->is_dir) return kNotdir;
  if (!c.mem.string(c.u(path_arg), c.u(path_arg + 1), path)) return kFault;
  if (path.find('\0') != std::string::npos) return kInval;
  return kSuccess;
}

// Opens the parent of a path beneath the folder; the caller closes it.
struct Parent {
  int fd = -1;
  std::string last;
  ~Parent() {
    if (fd >= 0) close(fd);
  }
};

uint32_t open_parent(HostEntry* dir, const std::string& path, Parent& out) {
  out.fd = open_parent_beneath(dir->fd, path, out.last);
  return out.fd < 0 ? from_errno(errno) : kSuccess;
}

uint32_t path_open(Call& c) {
  HostEntry* dir;
  std::string path;
  if (uint32_t r = path_args(c, 0, 2, dir, path)) return r;
  const uint32_t lookup = c.u(1), oflags = c.u(4);
  const uint64_t rights = c.U(5);
  const uint16_t fdflags = static_cast<uint16_t>(c.u(7));
  int flags = 0;
  const bool want_write = rights & (kRightFdWrite | kRightFdAllocate | kRightFdFilestatSetSize);
  const bool want_read = rights & (kRightFdRead | kRightFdReaddir);
  if (oflags & 2) flags |= O_DIRECTORY;
  if (want_write && !(oflags & 2)) flags |= want_read ? O_RDWR : O_WRONLY;
  else flags |= O_RDONLY;
  if (oflags & 1) flags |= O_CREAT;
  if (oflags & 4) flags |= O_EXCL;
  if (oflags & 8) flags |= O_TRUNC;
  if (fdflags & 1) flags |= O_APPEND;
  if (fdflags & 4) flags |= O_NONBLOCK;
  if (fdflags & (2 | 8 | 16)) flags |= O_SYNC;
  if (!(lookup & 1)) flags |= O_NOFOLLOW;
  int fd = open_beneath(dir->fd, path, flags, 0666);
  if (fd < 0 && errno == EISDIR && !(flags & (O_CREAT | O_TRUNC))) {
    // A folder opened with write rights in mind: open it for reading.
    fd = open_beneath(dir->fd, path, (flags & ~(O_RDWR | O_WRONLY)) | O_RDONLY, 0);
  }
  if (fd < 0) return errno == ELOOP && !(lookup & 1) ? kNotcapable : from_errno(errno);
  struct stat st {};
  fstat(fd, &st);
  const uint32_t guest_fd = c.ctx.insert(HostEntry{fd, S_ISDIR(st.st_mode), "", fdflags});
  if (!c.mem.put<uint32_t>(c.u(8), guest_fd)) {
    c.ctx.fds.erase(guest_fd);
    close(fd);
    return kFault;
  }
  return kSuccess;
}

uint32_t path_create_directory(Call& c) {
  HostEntry* dir;
  std::string path;
  Parent p;
  if (uint32_t r = path_args(c, 0, 1, dir, path)) return r;
  if (uint32_t r = open_parent(dir, path, p)) return r;
  if (p.last == ".") return kExist;
  return mkdirat(p.fd, p.last.c_str(), 0777) == 0 ? kSuccess : from_errno(errno);
}

uint32_t path_filestat_get(Call& c) {
  HostEntry* dir;
  std::string path;
  if (uint32_t r = path_args(c, 0, 2, dir, path)) return r;
  struct stat st {};
  if (c.u(1) & 1) {
    int fd = open_beneath(dir->fd, path, O_PATH, 0);
    if (fd < 0) return from_errno(errno);
    const int r = fstat(fd, &st);
    close(fd);
    if (r != 0) return from_errno(errno);
  } else {
    Parent p;
    if (uint32_t r = open_parent(dir, path, p)) return r;
    if (fstatat(p.fd, p.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return from_errno(errno);
  }
  return put_filestat(c.mem, c.u(4), st) ? kSuccess : kFault;
}

uint32_t path_filestat_set_times(Call& c) {
  HostEntry* dir;
  std::string path;
  Parent p;
  if (uint32_t r = path_args(c, 0, 2, dir, path)) return r;
  if (c.u(1) & 1) {
    int fd = open_beneath(dir->fd, path, O_RDONLY, 0);
    if (fd < 0) return from_errno(errno);
    uint32_t r = set_times(fd, "", AT_EMPTY_PATH, c.U(4), c.U(5), c.u(6));
    close(fd);
    return r;
  }
  if (uint32_t r = open_parent(dir, path, p)) return r;
  return set_times(p.fd, p.last.c_str(), AT_SYMLINK_NOFOLLOW, c.U(4), c.U(5), c.u(6));
}

uint32_t path_link(Call& c) {
  HostEntry *old_dir, *new_dir;
  std::string old_path, new_path;
  Parent po, pn;
  if (uint32_t r = path_args(c, 0, 2, old_dir, old_path)) return r;
  if (uint32_t r = path_args(c, 4, 5, new_dir, new_path)) return r;
  if (uint32_t r = open_parent(old_dir, old_path, po)) return r;
  if (uint32_t r = open_parent(new_dir, new_path, pn)) return r;
  return linkat(po.fd, po.last.c_str(), pn.fd, pn.last.c_str(), 0) == 0 ? kSuccess : from_errno(errno);
}

uint32_t path_readlink(Call& c) {
  HostEntry* dir;
  std::string path;
  Parent p;
  if (uint32_t r = path_args(c, 0, 1, dir, path)) return r;
  if (uint32_t r = open_parent(dir, path, p)) return r;
  uint8_t* out = c.mem.ptr(c.u(3), c.u(4));
  if (!out && c.u(4)) return kFault;
  std::vector<char> tmp(c.u(4) + 1);
  ssize_t n = readlinkat(p.fd, p.last.c_str(), tmp.data(), tmp.size());
  if (n < 0) return from_errno(errno);
  const uint32_t len = std::min<uint32_t>(static_cast<uint32_t>(n), c.u(4));
  if (len) std::memcpy(out, tmp.data(), len);
  return c.mem.put<uint32_t>(c.u(5), len) ? kSuccess : kFault;
}

uint32_t path_remove_directory(Call& c) {
  HostEntry* dir;
  std::string path;
  Parent p;
  if (uint32_t r = path_args(c, 0, 1, dir, path)) return r;
  if (uint32_t r = open_parent(dir, path, p)) return r;
  if (p.last == ".") return kInval;
  return unlinkat(p.fd, p.last.c_str(), AT_REMOVEDIR) == 0 ? kSuccess : from_errno(errno);
}

uint32_t path_rename(Call& c) {
  HostEntry *old_dir, *new_dir;
  std::string old_path, new_path;
  Parent po, pn;
  if (uint32_t r = path_args(c, 0, 1, old_dir, old_path)) return r;
  if (uint32_t r = path_args(c, 3, 4, new_dir, new_path)) return r;
  if (uint32_t r = open_parent(old_dir, old_path, po)) return r;
  if (uint32_t r = open_parent(new_dir, new_path, pn)) return r;
  if (po.last == "." || pn.last == ".") return kInval;
  return renameat(po.fd, po.last.c_str(), pn.fd, pn.last.c_str()) == 0 ? kSuccess : from_errno(errno);
}

uint32_t path_symlink(Call& c) {
  std::string target, path;
  if (!c.mem.string(c.u(0), c.u(1), target)) return kFault;
  HostEntry* dir;
  Parent p;
  if (uint32_t r = path_args(c, 2, 3, dir, path)) return r;
  if (uint32_t r = open_parent(dir, path, p)) return r;
  // The link may say anything: following it later is confined like any path.
  return symlinkat(target.c_str(), p.fd, p.last.c_str()) == 0 ? kSuccess : from_errno(errno);
}

uint32_t path_unlink_file(Call& c) {
  HostEntry* dir;
  std::string path;
  Parent p;
  if (uint32_t r = path_args(c, 0, 1, dir, path)) return r;
  if (uint32_t r = open_parent(dir, path, p)) return r;
  if (p.last == ".") return kIsdir;
  return unlinkat(p.fd, p.last.c_str(), 0) == 0 ? kSuccess : from_errno(errno);
}

uint32_t poll_oneoff(Call& c) {
  const uint32_t in = c.u(0), out = c.u(1), n = c.u(2);
  if (n == 0) return kInval;
  uint32_t events = 0;
  uint64_t sleep_ns = UINT64_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* s = c.mem.ptr(in + i * 48, 48);
    if (!s) return kFault;
    uint64_t userdata;
    std::memcpy(&userdata, s, 8);
    const uint8_t tag = s[8];
    uint16_t error = 0;
    uint64_t nbytes = 0;
    if (tag == 0) {
      uint32_t clock_id;
      uint64_t timeout;
      uint16_t flags;
      std::memcpy(&clock_id, s + 16, 4);
      std::memcpy(&timeout, s + 24, 8);
      std::memcpy(&flags, s + 40, 2);
      bool ok;
      clockid_t id = host_clock(clock_id, ok);
      if (!ok) {
        error = static_cast<uint16_t>(kInval);
      } else {
        uint64_t wait = timeout;
        if (flags & 1) {
          timespec now{};
          clock_gettime(id, &now);
          wait = timeout > ns(now) ? timeout - ns(now) : 0;
        }
        sleep_ns = std::min(sleep_ns, wait);
        continue;  // reported after the wait, if no descriptor is ready
      }
    } else if (tag == 1 || tag == 2) {
      uint32_t fd;
      std::memcpy(&fd, s + 16, 4);
      Entry* e = c.ctx.find(fd);
      if (!e) error = static_cast<uint16_t>(kBadf);
      else if (auto* sin = std::get_if<StdinEntry>(e)) nbytes = sin->stream ? sin->stream->available() : 0;
    } else {
      error = static_cast<uint16_t>(kInval);
    }
    uint8_t* ev = c.mem.ptr(out + events * 32, 32);
    if (!ev) return kFault;
    std::memset(ev, 0, 32);
    std::memcpy(ev, &userdata, 8);
    std::memcpy(ev + 8, &error, 2);
    ev[10] = tag;
    std::memcpy(ev + 16, &nbytes, 8);
    ++events;
  }
  if (events == 0 && sleep_ns != UINT64_MAX) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(sleep_ns, 60ull * 1000000000ull)));
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* s = c.mem.ptr(in + i * 48, 48);
      if (s[8] != 0) continue;
      uint8_t* ev = c.mem.ptr(out + events * 32, 32);
      if (!ev) return kFault;
      std::memset(ev, 0, 32);
      std::memcpy(ev, s, 8);
      ev[10] = 0;
      ++events;
    }
  }
  return c.mem.put<uint32_t>(c.u(3), events) ? kSuccess : kFault;
}

uint32_t random_get(Call& c) {
  uint8_t* p = c.mem.ptr(c.u(0), c.u(1));
  if (!p && c.u(1)) return kFault;
  size_t done = 0;
  while (done < c.u(1)) {
    ssize_t n = getrandom(p + done, c.u(1) - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return from_errno(errno);
    }
    done += static_cast<size_t>(n);
  }
  return kSuccess;
}

using Fn = uint32_t (*)(Call&);
struct Def {
  const char* name;
  const char* params;  // i = i32, I = i64
  Fn fn;
};

const Def kDefs[] = {
    {"args_get", "ii", [](Call& c) -> uint32_t { return list_get(c, c.ctx.config.args); }},
    {"args_sizes_get", "ii", [](Call& c) -> uint32_t { return list_sizes(c, c.ctx.config.args); }},
    {"environ_get", "ii", [](Call& c) -> uint32_t { return list_get(c, c.ctx.config.env); }},
    {"environ_sizes_get", "ii", [](Call& c) -> uint32_t { return list_sizes(c, c.ctx.config.env); }},
    {"clock_res_get", "ii", clock_res_get},
    {"clock_time_get", "iIi", clock_time_get},
    {"fd_advise", "iIIi", fd_advise},
    {"fd_allocate", "iII", fd_allocate},
    {"fd_close", "i", fd_close},
    {"fd_datasync", "i", fd_sync},
    {"fd_fdstat_get", "ii", fd_fdstat_get},
    {"fd_fdstat_set_flags", "ii", fd_fdstat_set_flags},
    {"fd_fdstat_set_rights", "iII", [](Call& c) -> uint32_t { return c.ctx.find(c.u(0)) ? kSuccess : kBadf; }},
    {"fd_filestat_get", "ii", fd_filestat_get},
    {"fd_filestat_set_size", "iI", fd_filestat_set_size},
    {"fd_filestat_set_times", "iIIi", fd_filestat_set_times},
    {"fd_pread", "iiiIi", [](Call& c) -> uint32_t { return do_io(c, true, false); }},
    {"fd_prestat_get", "ii", fd_prestat_get},
    {"fd_prestat_dir_name", "iii", fd_prestat_dir_name},
    {"fd_pwrite", "iiiIi", [](Call& c) -> uint32_t { return do_io(c, true, true); }},
    {"fd_read", "iiii", [](Call& c) -> uint32_t { return do_io(c, false, false); }},
    {"fd_readdir", "iiiIi", fd_readdir},
    {"fd_renumber", "ii", fd_renumber},
    {"fd_seek", "iIii", fd_seek},
    {"fd_sync", "i", fd_sync},
    {"fd_tell", "ii", fd_tell},
    {"fd_write", "iiii", [](Call& c) -> uint32_t { return do_io(c, false, true); }},
    {"path_create_directory", "iii", path_create_directory},
    {"path_filestat_get", "iiiii", path_filestat_get},
    {"path_filestat_set_times", "iiiiIIi", path_filestat_set_times},
    {"path_link", "iiiiiii", path_link},
    {"path_open", "iiiiiIIii", path_open},
    {"path_readlink", "iiiiii", path_readlink},
    {"path_remove_directory", "iii", path_remove_directory},
    {"path_rename", "iiiiii", path_rename},
    {"path_symlink", "iiiii", path_symlink},
    {"path_unlink_file", "iii", path_unlink_file},
    {"poll_oneoff", "iiii", poll_oneoff},
    {"proc_raise", "i", [](Call&) -> uint32_t { return kNotsup; }},
    {"sched_yield", "", [](Call&) -> uint32_t {
       std::this_thread::yield();
       return kSuccess;
     }},
    {"random_get", "ii", random_get},
    // A sandbox has no sockets.
    {"sock_accept", "iii", [](Call&) -> uint32_t { return kNotsup; }},
    {"sock_recv", "iiiiii", [](Call&) -> uint32_t { return kNotsup; }},
    {"sock_send", "iiiii", [](Call&) -> uint32_t { return kNotsup; }},
    {"sock_shutdown", "ii", [](Call&) -> uint32_t { return kNotsup; }},
};

}  // namespace

const std::vector<std::string>& function_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Def& d : kDefs) v.emplace_back(d.name);
    v.emplace_back("proc_exit");
    return v;
  }();
  return names;
}

void add_to_linker(Linker& linker, std::function<Context*(Caller&)> context_of) {
  auto shared_lookup = std::make_shared<std::function<Context*(Caller&)>>(std::move(context_of));
  for (const Def& d : kDefs) {
    FuncType type;
    for (const char* p = d.params; *p; ++p) type.params.push_back(*p == 'I' ? ValType::I64 : ValType::I32);
    type.results = {ValType::I32};
    Fn fn = d.fn;
    linker.define_func("wasi_snapshot_preview1", d.name, std::move(type),
                       [fn, shared_lookup](Caller& caller, std::span<const Value> args,
                                           std::span<Value> results) -> Result<void> {
                         Context* ctx = (*shared_lookup)(caller);
                         if (!ctx) {
                           results[0] = Value::i32(static_cast<int32_t>(kNosys));
                           return {};
                         }
                         Call call{ctx->impl(), Guest(caller.memory()), args};
                         results[0] = Value::i32(static_cast<int32_t>(fn(call)));
                         return {};
                       });
  }
  linker.define_func("wasi_snapshot_preview1", "proc_exit", FuncType{{ValType::I32}, {}},
                     [](Caller&, std::span<const Value> args, std::span<Value>) -> Result<void> {
                       Error e = make_error(ErrorKind::Exit, "exit with code " + std::to_string(args[0].as_u32()));
                       e.exit_code = args[0].as_i32();
                       return e;
                     });
}

}  // namespace hy::wasm::wasi
