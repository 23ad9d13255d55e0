// The session-start assets as the envelope needs them.
#pragma once

#include "contract.pb.h"
#include "input/config.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<CliAssets> cli_assets_from_wire(wire::CliAssets msg);
wire::CliAssets cli_assets_to_wire(const CliAssets& assets);

}  // namespace korrin::contract
