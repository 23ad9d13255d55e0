// What plugins see of one pane: everything the pane answers itself. The
// screen adds what depends on the layers (focus, floating, suppressed, ...).
#pragma once

#include "data/pane_info.hpp"
#include "input/layout.hpp"
#include "pane_groups.hpp"
#include "tab/pane.hpp"

namespace korrin::tab {

PaneInfo pane_info_for_pane(PaneId id, const panes::Pane& pane, const PaneGroups::Groups& pane_group_map);

}  // namespace korrin::tab
