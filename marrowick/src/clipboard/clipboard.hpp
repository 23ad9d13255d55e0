#pragma once

#include <memory>
#include <string>

#include "clipboard/x11_selections.hpp"
#include "marrowick_terminal/event.hpp"

namespace marrowick::clipboard {

// Copy and paste of the terminal: the clipboard proper and the selection
// clipboard (X's PRIMARY). Store and load never fail towards the caller:
// errors are logged, a failed load gives the empty text. Without a display
// both kinds are kept in this process, so the program still runs.
class Clipboard {
 public:
  explicit Clipboard(std::unique_ptr<X11Selections> system);
  // Reaches the display named by DISPLAY with the default read time-out.
  static Clipboard from_environment();

  void store(marrowick_terminal::ClipboardType type, std::string text);
  std::string load(marrowick_terminal::ClipboardType type);

  static constexpr std::chrono::milliseconds READ_TIMEOUT{2000};

 private:
  std::unique_ptr<X11Selections> system_;
  std::string local_clipboard_;
  std::string local_selection_;
};

}  // namespace marrowick::clipboard
