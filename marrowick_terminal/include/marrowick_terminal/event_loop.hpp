#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "marrowick_terminal/event.hpp"
#include "marrowick_terminal/result.hpp"
#include "marrowick_terminal/sync.hpp"
#include "marrowick_terminal/term.hpp"
#include "marrowick_terminal/tty.hpp"
#include "vte_graphics/processor.hpp"

namespace marrowick_terminal::event_loop {

struct Input {
  std::string bytes;
};
struct Resize {
  WindowSize size;
};
struct Shutdown {};
using Msg = std::variant<Input, Resize, Shutdown>;

// Level-triggered readiness on a few descriptors plus a wake-up that other
// threads can trigger.
class Poller {
 public:
  static Result<std::shared_ptr<Poller>> create();
  ~Poller();
  Status add(int fd, std::uint64_t key, bool readable, bool writable);
  Status modify(int fd, std::uint64_t key, bool readable, bool writable);
  void remove(int fd);
  Status wake();
  struct Ready {
    std::uint64_t key;
    bool readable;
    bool writable;
  };
  // Waits until readiness, a wake-up or the timeout; drains the wake-up.
  Result<std::vector<Ready>> wait(std::optional<std::chrono::milliseconds> timeout, std::size_t capacity);

 private:
  Poller(int epoll_fd, int wake_fd) : epoll_fd_(epoll_fd), wake_fd_(wake_fd) {}
  int epoll_fd_;
  int wake_fd_;
};

class Channel {
 public:
  void send(Msg m) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(m));
  }
  std::optional<Msg> try_recv() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Msg m = std::move(queue_.front());
    queue_.pop_front();
    return m;
  }
  bool closed() const { return closed_.load(); }
  void close() { closed_.store(true); }

 private:
  std::mutex mutex_;
  std::deque<Msg> queue_;
  std::atomic<bool> closed_{false};
};

class EventLoopSender {
 public:
  EventLoopSender(std::shared_ptr<Channel> channel, std::shared_ptr<Poller> poller)
      : channel_(std::move(channel)), poller_(std::move(poller)) {}
  // Queues the message, then wakes the loop. False once the loop is gone.
  bool send(Msg m);

 private:
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Poller> poller_;
};

// The window's handle for input and resizes.
class Notifier final : public event::Notify, public event::OnResize {
 public:
  explicit Notifier(EventLoopSender sender) : sender_(std::move(sender)) {}
  void notify(std::string bytes) override {
    if (!bytes.empty()) sender_.send(Input{std::move(bytes)});
  }
  void on_resize(WindowSize size) override { sender_.send(Resize{size}); }
  bool shutdown() { return sender_.send(Shutdown{}); }

 private:
  EventLoopSender sender_;
};

using TermLock = sync::FairMutex<Term>;

class EventLoop {
 public:
  static constexpr std::size_t READ_BUFFER_SIZE = 0x100000;
  static constexpr std::size_t MAX_LOCKED_READ = 65535;
  static constexpr std::size_t EVENT_CAPACITY = 1024;

  static Result<std::unique_ptr<EventLoop>> create(std::shared_ptr<TermLock> terminal,
                                                   std::shared_ptr<event::EventListener> event_proxy,
                                                   std::unique_ptr<tty::Pty> pty, bool drain_on_exit, bool ref_test);
  ~EventLoop();

  EventLoopSender channel() { return EventLoopSender(channel_, poller_); }
  // Runs the loop on the "PTY reader" thread; the loop owns itself there.
  static std::thread spawn(std::unique_ptr<EventLoop> loop);
  void run();

 private:
  struct State {
    std::deque<std::string> write_list;
    std::optional<std::pair<std::string, std::size_t>> writing;
    vte_graphics::ansi::Processor parser;
    bool pending() const { return writing.has_value() || !write_list.empty(); }
  };

  EventLoop() = default;
  Status pty_read(State& state, std::vector<std::uint8_t>& buffer, int recorder);
  Status pty_write(State& state);
  bool drain_channel(State& state);

  std::shared_ptr<Channel> channel_;
  std::optional<Msg> peeked_;
  std::shared_ptr<Poller> poller_;
  std::shared_ptr<event::EventListener> event_proxy_;
  std::unique_ptr<tty::Pty> pty_;
  std::shared_ptr<TermLock> terminal_;
  bool drain_on_exit_ = false;
  bool ref_test_ = false;
};

}  // namespace marrowick_terminal::event_loop
