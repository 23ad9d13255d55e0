#include "program_shell/events.hpp"

#include <cerrno>

#include <spdlog/spdlog.h>
#include <unistd.h>

#include "window/window.hpp"

namespace marrowick {

ReplyChannel::~ReplyChannel() {
  if (fd >= 0) ::close(fd);
}

void ReplyChannel::send(const std::string& text) {
  std::size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      spdlog::error("Failed to send IPC reply: {}", n == 0 ? "failed to write whole buffer" : std::strerror(errno));
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

void EventQueue::post(UserEvent e) {
  // The wake-up happens under the lock so that closing the queue waits for
  // it: the windowing library may be shut down right after.
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(e));
  window::wake_main_loop();
}

std::deque<UserEvent> EventQueue::drain() {
  std::lock_guard lock(mutex_);
  std::deque<UserEvent> out;
  out.swap(queue_);
  return out;
}

void EventQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

}  // namespace marrowick
