// Streams and the descriptor table of a WASI context.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "context_impl.h"

namespace hy::wasm::wasi {

size_t ByteQueue::read(std::span<uint8_t> out) {
  std::lock_guard lock(mutex_);
  const size_t n = std::min(out.size(), bytes_.size());
  std::copy_n(bytes_.begin(), n, out.begin());
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

size_t ByteQueue::available() {
  std::lock_guard lock(mutex_);
  return bytes_.size();
}

bool ByteQueue::write(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (bytes.size() > capacity_ - std::min(capacity_, bytes_.size())) return false;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return true;
}

std::vector<uint8_t> ByteQueue::drain() {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> out(bytes_.begin(), bytes_.end());
  bytes_.clear();
  return out;
}

size_t ByteQueue::size() { return available(); }

LineStream::~LineStream() {
  if (!partial_.empty()) on_line_(partial_);
}

bool LineStream::write(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  for (uint8_t b : bytes) {
    if (b == '\n') {
      on_line_(partial_);
      partial_.clear();
    } else {
      partial_.push_back(static_cast<char>(b));
    }
  }
  return true;
}

Context::Impl::~Impl() {
  for (auto& [fd, entry] : fds)
    if (auto* h = std::get_if<HostEntry>(&entry)) close(h->fd);
}

uint32_t Context::Impl::insert(Entry e) {
  uint32_t fd = 0;
  for (const auto& [k, v] : fds) {
    if (k != fd) break;
    ++fd;
  }
  fds.emplace(fd, std::move(e));
  return fd;
}

Context::Context() : impl_(std::make_unique<Impl>()) {}
Context::~Context() = default;

Result<std::unique_ptr<Context>> Context::create(Config config, std::vector<std::string>* warnings) {
  std::unique_ptr<Context> ctx(new Context());
  Impl& impl = *ctx->impl_;
  impl.fds.emplace(0, StdinEntry{config.stdin_stream});
  impl.fds.emplace(1, StdoutEntry{config.stdout_stream});
  impl.fds.emplace(2, StdoutEntry{config.stderr_stream});
  for (const Preopen& p : config.preopens) {
    int fd = open(p.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (warnings)
        warnings->push_back("Failed to mount directory \"" + p.host_path.string() + "\": " + std::strerror(errno));
      continue;
    }
    impl.insert(HostEntry{fd, true, p.guest_path, 0});
  }
  impl.config = std::move(config);
  return ctx;
}

std::vector<std::pair<uint32_t, std::string>> Context::preopened() const {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const auto& [fd, e] : impl_->fds)
    if (const auto* h = std::get_if<HostEntry>(&e); h && !h->preopen.empty()) out.emplace_back(fd, h->preopen);
  return out;
}

}  // namespace hy::wasm::wasi
