// What a layout pane runs, between wire and domain: a plugin, a command, a
// file to edit or just a working folder.
#pragma once

#include "contract.pb.h"
#include "input/layout.hpp"
#include "result.hpp"

namespace korrin::contract {

// A command's direction means nothing inside a layout: it is neither read
// nor checked here.
Result<Run> run_from_proto(const wire::Run& msg);
wire::Run run_to_proto(const Run& run);

}  // namespace korrin::contract
