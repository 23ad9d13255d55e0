// Tiled pane trees and floating panes between wire and domain.
#pragma once

#include <vector>

#include "contract.pb.h"
#include "input/layout.hpp"
#include "result.hpp"

namespace korrin::contract {

using WireFloatingLayouts = google::protobuf::RepeatedPtrField<wire::FloatingPaneLayout>;

// Split direction 2 is vertical; every other number reads as horizontal.
SplitDirection split_direction_from_proto_i32(std::int32_t n);
std::int32_t split_direction_to_proto_i32(SplitDirection direction);

// Children first, depth first: the first failing node decides the error.
// Lenient where a layout's own reader is: a split size without a value is
// no split size, and a focus text other than "true" is false.
Result<TiledPaneLayout> tiled_layout_from_proto(const wire::TiledPaneLayout& msg);
wire::TiledPaneLayout tiled_layout_to_proto(const TiledPaneLayout& layout);

// A size present without a value fails: "PercentOrFixed missing size_type".
Result<FloatingPaneLayout> floating_layout_from_proto(const wire::FloatingPaneLayout& msg);
wire::FloatingPaneLayout floating_layout_to_proto(const FloatingPaneLayout& layout);

Result<std::vector<FloatingPaneLayout>> floating_layouts_from_proto(const WireFloatingLayouts& list);
void floating_layouts_to_proto(const std::vector<FloatingPaneLayout>& layouts, WireFloatingLayouts& out);

}  // namespace korrin::contract
