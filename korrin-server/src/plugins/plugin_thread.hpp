// The plugin thread ("wasm"): owns the session's plugin bridge and serves
// every PluginInstruction one at a time. Plugin code itself runs on the
// executor threads; this thread only hands them work.
#pragma once

#include <filesystem>
#include <optional>

#include "plugins/plugin_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin {

struct PluginThreadArgs {
    // Plugin files are looked for here (besides the paths given).
    std::optional<std::filesystem::path> plugin_dir;
    // Per-instance data folders and private temporary folders go below
    // these; both are removed when the thread ends.
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::filesystem::path> tmp_dir;
};

Status plugin_thread_main(Bus<PluginInstruction> bus, PluginThreadArgs args = {});

}  // namespace korrin
