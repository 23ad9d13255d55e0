// What pane sets tell other server threads: new sizes for pseudo-terminals
// and plugins, and focus reports written straight to a terminal. One narrow
// seam so the sets do not depend on how the threads are wired.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/event.hpp"
#include "result.hpp"

namespace korrin::panes {

struct ResizePty {
  std::uint32_t terminal_id = 0;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  std::optional<std::uint16_t> width_in_pixels;
  std::optional<std::uint16_t> height_in_pixels;
  friend bool operator==(const ResizePty&, const ResizePty&) = default;
};

class PaneMessages {
 public:
  virtual ~PaneMessages() = default;
  virtual Status resize_pty(const ResizePty& resize) = 0;
  virtual Status resize_plugin(std::uint32_t plugin_id, std::size_t columns, std::size_t rows) = 0;
  virtual Status write_to_tty_stdin(std::uint32_t terminal_id, const std::string& bytes) = 0;
  // An event for one plugin instance, from one client when known.
  virtual Status send_plugin_event(std::uint32_t, std::optional<std::uint16_t>, const Event&) { return {}; }
};

// Drops everything; for sets that have nobody to tell.
class NoPaneMessages : public PaneMessages {
 public:
  Status resize_pty(const ResizePty&) override { return {}; }
  Status resize_plugin(std::uint32_t, std::size_t, std::size_t) override { return {}; }
  Status write_to_tty_stdin(std::uint32_t, const std::string&) override { return {}; }
};

}  // namespace korrin::panes
