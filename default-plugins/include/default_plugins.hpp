// The program's own plugins, compiled into the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hy_loom {

// Hands every built-in plugin module to the asset map; called once at start.
void register_default_plugins();

struct DumpOutcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Writes every built-in module as <name>.wasm into the folder (by default
// the data folder's "plugins"), each file replaced whole.
DumpOutcome dump_default_plugins(const std::optional<std::filesystem::path>& folder);

}  // namespace hy_loom
