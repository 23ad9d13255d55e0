// Where a new pane goes and the coordinates of a floating pane, between wire
// and domain.
#pragma once

#include "contract.pb.h"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin::contract {

// The first coordinate (x, y, width, height) present without an alternative
// fails with "FloatingCoordinate missing coordinate_type".
Result<FloatingPaneCoordinates> floating_coordinates_from_proto(const wire::FloatingPaneCoordinates& msg);
wire::FloatingPaneCoordinates floating_coordinates_to_proto(const FloatingPaneCoordinates& coordinates);

// A percentage float as a whole word: truncated toward zero, negative and
// NaN as 0, values too large as the largest word.
std::size_t percent_from_float(float value);

Result<NewPanePlacement> placement_from_proto(const wire::NewPanePlacement& msg);
wire::NewPanePlacement placement_to_proto(const NewPanePlacement& placement);

}  // namespace korrin::contract
