// What a client tells the server when it opens or attaches to a session:
// where its configuration lives, its options, the layout to start with and
// its terminal size.
#pragma once

#include "contract.pb.h"
#include "input/config.hpp"
#include "result.hpp"

namespace korrin::contract {

// Options first, then the layout, then the required terminal size
// ("CliAssets missing terminal_window_size"): the first failure decides.
Result<CliAssets> cli_assets_from_proto(const wire::CliAssets& msg);
wire::CliAssets cli_assets_to_proto(const CliAssets& assets);

}  // namespace korrin::contract
