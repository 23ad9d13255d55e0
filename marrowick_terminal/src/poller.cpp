#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "marrowick_terminal/event_loop.hpp"

namespace marrowick_terminal::event_loop {
namespace {

constexpr std::uint64_t WAKE_KEY = ~std::uint64_t{0};

epoll_event make_event(std::uint64_t key, bool readable, bool writable) {
  epoll_event ev{};
  ev.events = (readable ? EPOLLIN : 0u) | (writable ? EPOLLOUT : 0u);
  ev.data.u64 = key;
  return ev;
}

}  // namespace

Result<std::shared_ptr<Poller>> Poller::create() {
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return os_error(errno);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int err = errno;
    ::close(ep);
    return os_error(err);
  }
  epoll_event ev = make_event(WAKE_KEY, true, false);
  if (epoll_ctl(ep, EPOLL_CTL_ADD, wake, &ev) < 0) {
    const int err = errno;
    ::close(ep);
    ::close(wake);
    return os_error(err);
  }
  return std::shared_ptr<Poller>(new Poller(ep, wake));
}

Poller::~Poller() {
  ::close(epoll_fd_);
  ::close(wake_fd_);
}

Status Poller::add(int fd, std::uint64_t key, bool readable, bool writable) {
  epoll_event ev = make_event(key, readable, writable);
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) < 0) return os_error(errno);
  return Unit{};
}

Status Poller::modify(int fd, std::uint64_t key, bool readable, bool writable) {
  epoll_event ev = make_event(key, readable, writable);
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev) < 0) return os_error(errno);
  return Unit{};
}

void Poller::remove(int fd) { (void)epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr); }

Status Poller::wake() {
  const std::uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0 && errno != EAGAIN) return os_error(errno);
  return Unit{};
}

Result<std::vector<Poller::Ready>> Poller::wait(std::optional<std::chrono::milliseconds> timeout, std::size_t capacity) {
  std::vector<epoll_event> events(capacity);
  const int ms = timeout ? static_cast<int>(std::min<long long>(timeout->count(), 1 << 30)) : -1;
  const int n = epoll_wait(epoll_fd_, events.data(), static_cast<int>(capacity), ms);
  if (n < 0) return os_error(errno);
  std::vector<Ready> out;
  for (int i = 0; i < n; ++i) {
    if (events[static_cast<std::size_t>(i)].data.u64 == WAKE_KEY) {
      std::uint64_t value = 0;
      (void)!::read(wake_fd_, &value, sizeof value);
      continue;
    }
    const auto e = events[static_cast<std::size_t>(i)].events;
    out.push_back({events[static_cast<std::size_t>(i)].data.u64, (e & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0,
                   (e & (EPOLLOUT | EPOLLERR)) != 0});
  }
  return out;
}

}  // namespace marrowick_terminal::event_loop
