// The program's own plugins, compiled into the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hy_loom {

// Hands every built-in plugin module to the asset map; called once at start.
void register_default_plugins();

}  // namespace hy_loom
