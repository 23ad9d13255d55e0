// The "PTY reader": reads the shell's output into the terminal, writes the
// queued input, applies resizes and reports the child's exit.
#include "marrowick_terminal/event_loop.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include "marrowick_terminal/thread.hpp"

namespace marrowick_terminal::event_loop {
namespace {

constexpr std::uint64_t PTY_KEY = 0;
constexpr std::uint64_t CHILD_KEY = 1;

int exit_code(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return wstatus;
}

// Linux reports EIO on the master once the last holder of the slave side is
// gone; that is the end of output, not a failure.
constexpr int HUNG_UP = -1;

}  // namespace

bool EventLoopSender::send(Msg m) {
  if (channel_->closed()) return false;
  channel_->send(std::move(m));
  (void)poller_->wake();
  return true;
}

Result<std::unique_ptr<EventLoop>> EventLoop::create(std::shared_ptr<TermLock> terminal,
                                                     std::shared_ptr<event::EventListener> event_proxy,
                                                     std::unique_ptr<tty::Pty> pty, bool drain_on_exit,
                                                     bool ref_test) {
  auto poller = Poller::create();
  if (!poller) return std::move(poller.error());
  std::unique_ptr<EventLoop> loop(new EventLoop());
  loop->channel_ = std::make_shared<Channel>();
  loop->poller_ = std::move(*poller);
  loop->event_proxy_ = std::move(event_proxy);
  loop->pty_ = std::move(pty);
  loop->terminal_ = std::move(terminal);
  loop->drain_on_exit_ = drain_on_exit;
  loop->ref_test_ = ref_test;
  return loop;
}

EventLoop::~EventLoop() {
  if (channel_) channel_->close();
}

std::thread EventLoop::spawn(std::unique_ptr<EventLoop> loop) {
  auto shared = std::shared_ptr<EventLoop>(std::move(loop));
  return thread::spawn_named("PTY reader", [shared] { shared->run(); });
}

bool EventLoop::drain_channel(State& state) {
  for (;;) {
    std::optional<Msg> m = peeked_ ? std::move(peeked_) : channel_->try_recv();
    peeked_.reset();
    if (!m) return true;
    if (auto* in = std::get_if<Input>(&*m)) {
      state.write_list.push_back(std::move(in->bytes));
    } else if (auto* r = std::get_if<Resize>(&*m)) {
      pty_->on_resize(r->size);
    } else {
      return false;
    }
  }
}

void EventLoop::run() {
  State state;
  std::vector<std::uint8_t> buffer(READ_BUFFER_SIZE, 0);
  const int master = pty_->file();
  const int signals = pty_->signals();
  if (auto st = poller_->add(master, PTY_KEY, true, false); !st) {
    spdlog::error("Event loop registration error: {}", st.error().text());
    channel_->close();
    return;
  }
  if (auto st = poller_->add(signals, CHILD_KEY, true, false); !st) {
    spdlog::error("Event loop registration error: {}", st.error().text());
    poller_->remove(master);
    channel_->close();
    return;
  }
  int recorder = -1;
  if (ref_test_) {
    recorder = ::open("./marrowick.recording", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (recorder < 0) spdlog::warn("Could not create ./marrowick.recording: {}", std::strerror(errno));
  }
  bool writable_interest = false;
  bool master_hung_up = false;

  for (bool running = true; running;) {
    std::optional<std::chrono::milliseconds> timeout;
    if (auto deadline = state.parser.sync_timeout()) {
      const auto now = vte_graphics::ansi::SyncClock::now();
      timeout = *deadline > now ? std::chrono::ceil<std::chrono::milliseconds>(*deadline - now)
                                : std::chrono::milliseconds(0);
    }
    auto ready = poller_->wait(timeout, EVENT_CAPACITY);
    if (!ready) {
      if (ready.error().code == EINTR) continue;
      spdlog::error("Event loop polling error: {}", ready.error().text());
      break;
    }
    if (ready->empty() && !peeked_) {
      peeked_ = channel_->try_recv();
      if (!peeked_) {
        {
          auto term = terminal_->lock();
          state.parser.stop_sync(*term);
        }
        event_proxy_->send_event(event::Wakeup{});
        continue;
      }
    }
    if (!drain_channel(state)) break;

    for (const auto& ev : *ready) {
      if (ev.key == CHILD_KEY) {
        char byte = 0;
        const ssize_t n = ::read(signals, &byte, 1);
        if (n < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK) spdlog::error("Error reading from signal pipe: {}", std::strerror(errno));
          continue;
        }
        auto status = pty_->try_wait();
        if (!status) {
          spdlog::error("Error checking child process termination: {}", status.error().text());
          continue;
        }
        if (!*status) continue;
        event_proxy_->send_event(event::ChildExit{exit_code(**status)});
        if (drain_on_exit_) (void)pty_read(state, buffer, recorder);
        {
          auto term = terminal_->lock();
          term->exit();
        }
        event_proxy_->send_event(event::Wakeup{});
        running = false;
        break;
      }
      if (ev.key != PTY_KEY) continue;
      if (ev.readable && !master_hung_up) {
        if (auto st = pty_read(state, buffer, recorder); !st) {
          if (st.error().code == HUNG_UP) {
            master_hung_up = true;
          } else {
            spdlog::error("Error reading from PTY in event loop: {}", st.error().text());
            running = false;
            break;
          }
        }
      }
      if (ev.writable) {
        if (auto st = pty_write(state); !st) {
          spdlog::error("Error writing to PTY in event loop: {}", st.error().text());
          running = false;
          break;
        }
      }
    }
    if (!running) break;
    const bool pending = state.pending();
    if (master_hung_up || pending != writable_interest) {
      // A hung-up master stays registered for writes only, so it does not
      // keep waking the loop while the child's exit is on its way.
      (void)poller_->modify(master, PTY_KEY, !master_hung_up, pending && !master_hung_up);
      writable_interest = pending;
    }
  }
  poller_->remove(master);
  poller_->remove(signals);
  if (recorder >= 0) ::close(recorder);
  channel_->close();
}

Status EventLoop::pty_read(State& state, std::vector<std::uint8_t>& buffer, int recorder) {
  auto turn = terminal_->reserve_next();
  std::optional<TermLock::Guard> term;
  std::size_t processed = 0, unprocessed = 0;
  const int master = pty_->file();
  Status result = Unit{};
  for (;;) {
    const ssize_t n = ::read(master, buffer.data() + unprocessed, buffer.size() - unprocessed);
    if (n == 0 && unprocessed == 0) break;
    if (n < 0) {
      const int err = errno;
      if (err == EIO && unprocessed == 0) {
        result = IoError{HUNG_UP, "pseudo-terminal hung up", {}};
        break;
      }
      if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR && err != EIO) {
        return os_error(err);
      }
      if (unprocessed == 0) break;
    } else {
      unprocessed += static_cast<std::size_t>(n);
    }
    if (!term) {
      auto attempt = terminal_->try_lock_direct();
      if (attempt.owns()) {
        term.emplace(std::move(attempt));
      } else if (unprocessed < buffer.size()) {
        continue;
      } else {
        term.emplace(terminal_->lock_direct());
      }
    }
    if (recorder >= 0) {
      std::size_t off = 0;
      while (off < unprocessed) {
        const ssize_t w = ::write(recorder, buffer.data() + off, unprocessed - off);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
      }
    }
    state.parser.advance(**term, {buffer.data(), unprocessed});
    processed += unprocessed;
    unprocessed = 0;
    if (processed >= MAX_LOCKED_READ) break;
  }
  term.reset();
  turn.unlock();
  if (!state.parser.sync_timeout() && state.parser.sync_bytes_count() < processed) {
    event_proxy_->send_event(event::Wakeup{});
  }
  return result;
}

Status EventLoop::pty_write(State& state) {
  if (!state.writing) {
    if (state.write_list.empty()) return Unit{};
    state.writing.emplace(std::move(state.write_list.front()), 0);
    state.write_list.pop_front();
  }
  for (;;) {
    auto& [bytes, written] = *state.writing;
    const ssize_t n = ::write(pty_->file(), bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      if (written < bytes.size()) continue;
      state.writing.reset();
      if (state.write_list.empty()) return Unit{};
      state.writing.emplace(std::move(state.write_list.front()), 0);
      state.write_list.pop_front();
      continue;
    }
    if (n == 0) return Unit{};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Unit{};
    return os_error(errno);
  }
}

}  // namespace marrowick_terminal::event_loop
