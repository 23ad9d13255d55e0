// SIGCHLD becomes a byte on each registered socket; the handler only loads
// slots and sends without blocking, which is safe in a signal handler.
#include "marrowick_terminal/sigchld.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marrowick_terminal::sigchld {
namespace {
// Handlers running now, on any thread (see unregister).
std::atomic<int> in_flight{0};
}  // namespace

HandlerGuard::HandlerGuard() { in_flight.fetch_add(1, std::memory_order_seq_cst); }
HandlerGuard::~HandlerGuard() { in_flight.fetch_sub(1, std::memory_order_seq_cst); }

namespace {

constexpr std::size_t SLOTS = 512;
// Each slot holds a descriptor plus one; 0 marks a free slot.
std::atomic<int> slots[SLOTS];
std::mutex registry_mutex;
bool installed = false;

void handler(int) {
  const int saved = errno;
  const HandlerGuard guard;
  for (auto& slot : slots) {
    const int fd = slot.load(std::memory_order_seq_cst) - 1;
    if (fd >= 0) {
      const char byte = 1;
      (void)::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }
  errno = saved;
}

}  // namespace

int register_socket(int fd) {
  std::lock_guard lock(registry_mutex);
  if (!installed) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    installed = true;
  }
  for (std::size_t i = 0; i < SLOTS; ++i) {
    int expected = 0;
    if (slots[i].compare_exchange_strong(expected, fd + 1)) return static_cast<int>(i);
  }
  ::close(fd);
  return -1;
}

void unregister(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= SLOTS) return;
  std::lock_guard lock(registry_mutex);
  const int fd = slots[static_cast<std::size_t>(id)].exchange(0, std::memory_order_seq_cst) - 1;
  if (fd < 0) return;
  // A handler that started before the slot was cleared may still hold the
  // old value; the descriptor is closed only after every such handler ended,
  // so its number cannot be reused under a late write.
  while (in_flight.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  ::close(fd);
}

}  // namespace marrowick_terminal::sigchld
