// The plugin thread ("wasm"). This server loads no plugins yet: the thread
// takes part in layout transactions so that tabs open, and leaves the
// plugin panes of a layout unloaded.
#pragma once

#include "plugins/plugin_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin {

Status plugin_thread_main(Bus<PluginInstruction> bus);

}  // namespace korrin
