// The built-in bars and managers that take focus only in passing: the panes
// a client returns from to its last piece of work.
#pragma once

#include <optional>

#include "input/layout.hpp"

namespace korrin::panes {

bool is_parkable_chrome_plugin_run(const std::optional<Run>& run);

}  // namespace korrin::panes
