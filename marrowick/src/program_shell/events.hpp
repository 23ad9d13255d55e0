#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "display/display.hpp"
#include "marrowick_terminal/event.hpp"
#include "program_shell/cli.hpp"

namespace marrowick {

using WindowId = std::uint64_t;

// A connection that waits for the get-config reply; closed when dropped.
struct ReplyChannel {
  int fd = -1;
  explicit ReplyChannel(int f) : fd(f) {}
  ~ReplyChannel();
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  void send(const std::string& text);
};

struct TerminalEvent {
  WindowId window;
  marrowick_terminal::event::Event event;
};
struct CreateWindowEvent {
  cli::WindowOptions options;
  std::shared_ptr<ReplyChannel> reply;
};
struct IpcConfigEvent {
  cli::IpcConfig config;
  std::shared_ptr<ReplyChannel> reply;
};
struct IpcGetConfigEvent {
  std::optional<std::int64_t> window_id;
  std::shared_ptr<ReplyChannel> reply;
};
struct ConfigReloadEvent {
  std::string path;
};
struct MessageEvent {
  display::Message message;
};
struct ShutdownEvent {};
using UserEvent =
    std::variant<TerminalEvent, CreateWindowEvent, IpcConfigEvent, IpcGetConfigEvent, ConfigReloadEvent, MessageEvent,
                 ShutdownEvent>;

// The main loop's inbox; any thread may post, the main loop drains.
class EventQueue {
 public:
  void post(UserEvent e);
  std::deque<UserEvent> drain();
  void close();

 private:
  std::mutex mutex_;
  std::deque<UserEvent> queue_;
  bool closed_ = false;
};

// The terminal's event listener: posts to the main loop without waiting.
class EventProxy final : public marrowick_terminal::event::EventListener {
 public:
  EventProxy(std::shared_ptr<EventQueue> queue, WindowId window) : queue_(std::move(queue)), window_(window) {}
  void send_event(marrowick_terminal::event::Event e) override { queue_->post(TerminalEvent{window_, std::move(e)}); }

 private:
  std::shared_ptr<EventQueue> queue_;
  WindowId window_;
};

}  // namespace marrowick
