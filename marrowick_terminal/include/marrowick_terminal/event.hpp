#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "vte_graphics/color.hpp"

namespace marrowick_terminal {

enum class ClipboardType : std::uint8_t { Clipboard, Selection };

struct WindowSize {
  std::uint16_t num_lines = 0;
  std::uint16_t num_cols = 0;
  std::uint16_t cell_width = 0;
  std::uint16_t cell_height = 0;
};

namespace event {

struct MouseCursorDirty {};
struct Title { std::string title; };
struct ResetTitle {};
struct ClipboardStore { ClipboardType type; std::string text; };
struct ClipboardLoad { ClipboardType type; std::shared_ptr<std::function<std::string(const std::string&)>> format; };
struct ColorRequest { std::size_t index; std::shared_ptr<std::function<std::string(vte_graphics::ansi::Rgb)>> format; };
struct PtyWrite { std::string text; };
struct TextAreaSizeRequest { std::shared_ptr<std::function<std::string(WindowSize)>> format; };
struct CursorBlinkingChange {};
struct Wakeup {};
struct Bell {};
struct Exit {};
struct ChildExit { int status; };

using Event = std::variant<MouseCursorDirty, Title, ResetTitle, ClipboardStore, ClipboardLoad, ColorRequest,
                           PtyWrite, TextAreaSizeRequest, CursorBlinkingChange, Wakeup, Bell, Exit, ChildExit>;

std::string event_text(const Event& e);

class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void send_event(Event) {}
};

// Queues bytes for writing to the shell.
class Notify {
 public:
  virtual ~Notify() = default;
  virtual void notify(std::string bytes) = 0;
};

class OnResize {
 public:
  virtual ~OnResize() = default;
  virtual void on_resize(WindowSize size) = 0;
};

}  // namespace event
}  // namespace marrowick_terminal
