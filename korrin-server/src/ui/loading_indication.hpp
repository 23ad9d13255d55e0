// The status text a plugin pane shows while its plugin loads, or the error
// when loading failed. It is terminal input for the pane's grid, so lines
// break with LF CR.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "data/style.hpp"

namespace korrin::panes {

struct LoadingIndication {
  std::string plugin_name;
  std::optional<std::string> error;
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::optional<Styling> terminal_emulator_colors;
  size_t animation_offset = 0;
  bool ended = false;
  bool override_previous_error = false;

  static LoadingIndication starting(std::string plugin_name);
  // Empty while a load without error is younger than 400 ms.
  std::string text() const;
  std::string text_at(std::chrono::steady_clock::time_point now) const;
  // Advances the dots 0, 1, 2, 3, 0, ...
  void progress_animation_offset() { animation_offset = (animation_offset + 1) % 4; }
  // Takes over a newer indication; keeps a previous error unless told not to.
  void merge(const LoadingIndication& newer);
};

}  // namespace korrin::panes
