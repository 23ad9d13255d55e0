#include "contract/cli_assets_bridge.hpp"

namespace korrin::contract {

Result<CliAssets> cli_assets_from_wire(wire::CliAssets) {
    return Err(Error::msg("CliAssets conversion is not supported yet"));
}

wire::CliAssets cli_assets_to_wire(const CliAssets&) {
    return {};
}

}  // namespace korrin::contract
