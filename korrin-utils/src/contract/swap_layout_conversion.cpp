#include "contract/swap_layout_conversion.hpp"

#include "contract/conversion_error.hpp"
#include "contract/layout_conversion.hpp"
#include "contract/list_conversion.hpp"

namespace korrin::contract {

namespace {

constexpr std::int32_t MAX_PANES = 1;
constexpr std::int32_t MIN_PANES = 2;
constexpr std::int32_t EXACT_PANES = 3;
constexpr std::int32_t NO_CONSTRAINT = 4;

// Reads the pairs of a swap layout in order into its map: the later of two
// equal constraints wins. `read_layout` converts one pair's layout part.
template <class Pairs, class Map, class ReadLayout>
Result<Map> constraint_map_from_proto(const Pairs& pairs, ReadLayout read_layout) {
    Map out;
    for (const auto& pair : pairs) {
        if (!pair.has_constraint()) return Err(Error::msg("Missing constraint"));
        auto constraint = layout_constraint_from_proto(pair.constraint());
        if (!constraint) return Err(std::move(constraint).error());
        auto layout = read_layout(pair);
        if (!layout) return Err(std::move(layout).error());
        out.insert_or_assign(*constraint, std::move(*layout));
    }
    return out;
}

template <class Msg, class Swap, class ReadLayout>
Result<Swap> swap_from_proto(const Msg& msg, ReadLayout read_layout) {
    auto map = constraint_map_from_proto<decltype(msg.constraint_map()), decltype(Swap::layouts)>(
        msg.constraint_map(), read_layout);
    if (!map) return Err(std::move(map).error());
    Swap out;
    out.layouts = std::move(*map);
    if (msg.has_name()) out.name = msg.name();
    return out;
}

}  // namespace

Result<LayoutConstraint> layout_constraint_from_proto(const wire::LayoutConstraintWithValue& msg) {
    const auto counted = [&](const char* missing, auto make) -> Result<LayoutConstraint> {
        if (!msg.has_value()) return Err(Error::msg(missing));
        return make(std::size_t(msg.value()));
    };
    switch (msg.constraint_type()) {
        case MAX_PANES: return counted("MaxPanes constraint missing value", LayoutConstraint::MaxPanes);
        case MIN_PANES: return counted("MinPanes constraint missing value", LayoutConstraint::MinPanes);
        case EXACT_PANES: return counted("ExactPanes constraint missing value", LayoutConstraint::ExactPanes);
        case NO_CONSTRAINT: return LayoutConstraint::NoConstraint();
        default: return Err(invalid_number("Invalid LayoutConstraint type: ", msg.constraint_type()));
    }
}

wire::LayoutConstraintWithValue layout_constraint_to_proto(const LayoutConstraint& constraint) {
    wire::LayoutConstraintWithValue out;
    switch (constraint.kind) {
        case LayoutConstraint::Kind::MaxPanes: out.set_constraint_type(MAX_PANES); break;
        case LayoutConstraint::Kind::MinPanes: out.set_constraint_type(MIN_PANES); break;
        case LayoutConstraint::Kind::ExactPanes: out.set_constraint_type(EXACT_PANES); break;
        case LayoutConstraint::Kind::NoConstraint: out.set_constraint_type(NO_CONSTRAINT); return out;
    }
    out.set_value(static_cast<std::uint32_t>(constraint.count));
    return out;
}

Result<SwapTiledLayout> swap_tiled_layout_from_proto(const wire::SwapTiledLayout& msg) {
    return swap_from_proto<wire::SwapTiledLayout, SwapTiledLayout>(
        msg, [](const wire::LayoutConstraintTiledPair& pair) -> Result<TiledPaneLayout> {
            if (!pair.has_layout()) return Err(Error::msg("Missing layout"));
            return tiled_layout_from_proto(pair.layout());
        });
}

wire::SwapTiledLayout swap_tiled_layout_to_proto(const SwapTiledLayout& layout) {
    wire::SwapTiledLayout out;
    for (const auto& [constraint, tiled] : layout.layouts) {
        auto* pair = out.add_constraint_map();
        *pair->mutable_constraint() = layout_constraint_to_proto(constraint);
        *pair->mutable_layout() = tiled_layout_to_proto(tiled);
    }
    if (layout.name) out.set_name(*layout.name);
    return out;
}

Result<SwapFloatingLayout> swap_floating_layout_from_proto(const wire::SwapFloatingLayout& msg) {
    return swap_from_proto<wire::SwapFloatingLayout, SwapFloatingLayout>(
        msg, [](const wire::LayoutConstraintFloatingPair& pair) { return floating_layouts_from_proto(pair.layouts()); });
}

wire::SwapFloatingLayout swap_floating_layout_to_proto(const SwapFloatingLayout& layout) {
    wire::SwapFloatingLayout out;
    for (const auto& [constraint, floating] : layout.layouts) {
        auto* pair = out.add_constraint_map();
        *pair->mutable_constraint() = layout_constraint_to_proto(constraint);
        floating_layouts_to_proto(floating, *pair->mutable_layouts());
    }
    if (layout.name) out.set_name(*layout.name);
    return out;
}

Result<std::vector<SwapTiledLayout>> swap_tiled_layouts_from_proto(const WireList<wire::SwapTiledLayout>& list) {
    return convert_each(list, swap_tiled_layout_from_proto);
}

void swap_tiled_layouts_to_proto(const std::vector<SwapTiledLayout>& layouts, WireList<wire::SwapTiledLayout>& out) {
    for (const auto& layout : layouts) *out.Add() = swap_tiled_layout_to_proto(layout);
}

Result<std::vector<SwapFloatingLayout>> swap_floating_layouts_from_proto(
    const WireList<wire::SwapFloatingLayout>& list) {
    return convert_each(list, swap_floating_layout_from_proto);
}

void swap_floating_layouts_to_proto(const std::vector<SwapFloatingLayout>& layouts,
                                    WireList<wire::SwapFloatingLayout>& out) {
    for (const auto& layout : layouts) *out.Add() = swap_floating_layout_to_proto(layout);
}

Result<std::vector<TabLayoutInfo>> tab_layouts_from_proto(const WireList<wire::TabLayoutInfo>& list) {
    return convert_each(list, [](const wire::TabLayoutInfo& msg) -> Result<TabLayoutInfo> {
        if (!msg.has_tiled_layout()) return Err(Error::msg("missing tiled_layout"));
        auto tiled = tiled_layout_from_proto(msg.tiled_layout());
        if (!tiled) return Err(std::move(tiled).error());
        auto floating = floating_layouts_from_proto(msg.floating_layouts());
        if (!floating) return Err(std::move(floating).error());
        TabLayoutInfo out;
        out.tiled_layout = std::move(*tiled);
        out.floating_layouts = std::move(*floating);
        if (!msg.swap_tiled_layouts().empty()) {
            auto swaps = swap_tiled_layouts_from_proto(msg.swap_tiled_layouts());
            if (!swaps) return Err(std::move(swaps).error());
            out.swap_tiled_layouts = std::move(*swaps);
        }
        if (!msg.swap_floating_layouts().empty()) {
            auto swaps = swap_floating_layouts_from_proto(msg.swap_floating_layouts());
            if (!swaps) return Err(std::move(swaps).error());
            out.swap_floating_layouts = std::move(*swaps);
        }
        out.tab_index = msg.tab_index();
        if (msg.has_tab_name()) out.tab_name = msg.tab_name();
        return out;
    });
}

void tab_layouts_to_proto(const std::vector<TabLayoutInfo>& tabs, WireList<wire::TabLayoutInfo>& out) {
    for (const auto& tab : tabs) {
        auto* t = out.Add();
        t->set_tab_index(static_cast<std::uint32_t>(tab.tab_index));
        if (tab.tab_name) t->set_tab_name(*tab.tab_name);
        *t->mutable_tiled_layout() = tiled_layout_to_proto(tab.tiled_layout);
        floating_layouts_to_proto(tab.floating_layouts, *t->mutable_floating_layouts());
        if (tab.swap_tiled_layouts) swap_tiled_layouts_to_proto(*tab.swap_tiled_layouts, *t->mutable_swap_tiled_layouts());
        if (tab.swap_floating_layouts) {
            swap_floating_layouts_to_proto(*tab.swap_floating_layouts, *t->mutable_swap_floating_layouts());
        }
    }
}

}  // namespace korrin::contract
