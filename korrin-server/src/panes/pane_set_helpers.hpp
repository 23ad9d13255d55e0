// Steps that the tiled and the floating pane sets take the same way.
#pragma once

#include <optional>
#include <vector>

#include "output/output.hpp"
#include "panes/pane_messages.hpp"
#include "panes/tiled_panes/pane_map.hpp"

namespace korrin::panes {

// Tells a pane's program (or plugin) its new content size.
Status send_pane_size(PaneMessages& messages, Pane& pane, const std::optional<SizeInPixels>& cell_size);

// Adds a pane's text to the pass's report: per client for a plugin pane,
// once for every client for a terminal pane.
void report_pane_contents(output::Output& output, Pane& pane, const std::vector<ClientId>& clients);

// Selectable panes by y, then x; equal places keep the map's order.
std::vector<PaneId> selectable_in_reading_order(const PaneRefMap& panes);

Direction opposite(Direction d);

}  // namespace korrin::panes
