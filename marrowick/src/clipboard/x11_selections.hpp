#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace marrowick::clipboard {

enum class Selection { Clipboard, Primary };

struct SelectionError {
  std::string text;
};
using Loaded = std::variant<std::string, SelectionError>;

// The X selections through a connection of our own, served by the thread
// "clipboard": it owns what we set and answers other programs' requests for
// it, and reads other owners' text with a deadline, so a program that never
// answers cannot hold the caller.
class X11Selections {
 public:
  // Largest text offered or taken: beyond it the transfer is refused.
  static constexpr std::size_t MAX_TEXT_BYTES = 4u * 1024 * 1024;

  // Nothing when the display cannot be reached.
  static std::unique_ptr<X11Selections> open(const char* display_name, std::chrono::milliseconds read_timeout);
  ~X11Selections();
  X11Selections(const X11Selections&) = delete;
  X11Selections& operator=(const X11Selections&) = delete;

  // Takes ownership of the selection with this text; an error text on failure.
  std::variant<std::monostate, SelectionError> set(Selection which, std::string text);
  Loaded get(Selection which);

  struct Impl;

 private:
  explicit X11Selections(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace marrowick::clipboard
