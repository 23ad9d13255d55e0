// Swap layouts with their pane-count constraints, and whole tab layouts,
// between wire and domain.
#pragma once

#include <vector>

#include "contract.pb.h"
#include "input/layout.hpp"
#include "result.hpp"

namespace korrin::contract {

template <class T>
using WireList = google::protobuf::RepeatedPtrField<T>;

// A value sent with NoConstraint is ignored; the counted kinds need one.
Result<LayoutConstraint> layout_constraint_from_proto(const wire::LayoutConstraintWithValue& msg);
wire::LayoutConstraintWithValue layout_constraint_to_proto(const LayoutConstraint& constraint);

// Of two pairs with equal constraints the later one wins.
Result<SwapTiledLayout> swap_tiled_layout_from_proto(const wire::SwapTiledLayout& msg);
wire::SwapTiledLayout swap_tiled_layout_to_proto(const SwapTiledLayout& layout);
Result<SwapFloatingLayout> swap_floating_layout_from_proto(const wire::SwapFloatingLayout& msg);
wire::SwapFloatingLayout swap_floating_layout_to_proto(const SwapFloatingLayout& layout);

Result<std::vector<SwapTiledLayout>> swap_tiled_layouts_from_proto(const WireList<wire::SwapTiledLayout>& list);
void swap_tiled_layouts_to_proto(const std::vector<SwapTiledLayout>& layouts, WireList<wire::SwapTiledLayout>& out);
Result<std::vector<SwapFloatingLayout>> swap_floating_layouts_from_proto(
    const WireList<wire::SwapFloatingLayout>& list);
void swap_floating_layouts_to_proto(const std::vector<SwapFloatingLayout>& layouts,
                                    WireList<wire::SwapFloatingLayout>& out);

// Each tab needs its tiled layout ("missing tiled_layout"); an empty swap
// list reads as none and none is written as an empty list.
Result<std::vector<TabLayoutInfo>> tab_layouts_from_proto(const WireList<wire::TabLayoutInfo>& list);
void tab_layouts_to_proto(const std::vector<TabLayoutInfo>& tabs, WireList<wire::TabLayoutInfo>& out);

}  // namespace korrin::contract
