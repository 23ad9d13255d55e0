#pragma once
// Where mission control looks by default: the product home and the first
// control-plane state root that exists below it.

#include <filesystem>

namespace hoc::config {

// `HALCYRA_HOME` when set and not empty (used as given), else `$HOME/.halcyra`,
// else `./.halcyra`.
std::filesystem::path default_halcyra_home();
// The first existing of control_plane, state/control-plane, state and
// control-plane under the home; control_plane when none exists.
std::filesystem::path default_state_root();

}  // namespace hoc::config
