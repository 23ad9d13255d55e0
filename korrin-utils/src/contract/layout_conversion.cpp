#include "contract/layout_conversion.hpp"

#include "contract/list_conversion.hpp"
#include "contract/run_conversion.hpp"

namespace korrin::contract {

namespace {

constexpr std::int32_t HORIZONTAL = 1;
constexpr std::int32_t VERTICAL = 2;

// Split sizes and floating sizes have the same two alternatives: a
// percentage (1) or a cell count (2).
template <class Out, class Msg>
std::optional<Out> size_from_proto(const Msg& msg) {
    if (msg.has_percent_size()) return Out::Percent(msg.percent_size());
    if (msg.has_fixed_size()) return Out::Fixed(msg.fixed_size());
    return std::nullopt;
}

template <class In, class Msg>
void size_to_proto(const In& size, Msg& out) {
    if (size.kind == In::Kind::Percent) {
        out.set_percent_size(static_cast<std::uint32_t>(size.value));
    } else {
        out.set_fixed_size(static_cast<std::uint32_t>(size.value));
    }
}

template <class T>
std::optional<T> optional_of(bool present, const T& value) {
    if (!present) return std::nullopt;
    return value;
}

Result<std::optional<Run>> optional_run(bool present, const wire::Run& msg) {
    if (!present) return std::optional<Run>();
    auto run = run_from_proto(msg);
    if (!run) return Err(std::move(run).error());
    return std::optional<Run>(std::move(*run));
}

}  // namespace

SplitDirection split_direction_from_proto_i32(std::int32_t n) {
    return n == VERTICAL ? SplitDirection::Vertical : SplitDirection::Horizontal;
}

std::int32_t split_direction_to_proto_i32(SplitDirection direction) {
    return direction == SplitDirection::Vertical ? VERTICAL : HORIZONTAL;
}

Result<TiledPaneLayout> tiled_layout_from_proto(const wire::TiledPaneLayout& msg) {
    TiledPaneLayout out;
    auto children = convert_each(msg.children(), tiled_layout_from_proto);
    if (!children) return Err(std::move(children).error());
    out.children = std::move(*children);
    auto run = optional_run(msg.has_run(), msg.run());
    if (!run) return Err(std::move(run).error());
    out.run = std::move(*run);
    if (msg.has_split_size()) out.split_size = size_from_proto<SplitSize>(msg.split_size());
    out.children_split_direction = split_direction_from_proto_i32(msg.children_split_direction());
    if (msg.has_focus()) out.focus = msg.focus() == "true";
    if (msg.has_external_children_index()) out.external_children_index = msg.external_children_index();
    out.canvas_phase = msg.canvas_materialized() ? CanvasLayoutPhase::Materialized : CanvasLayoutPhase::Content;
    out.tab_instance_id = optional_of(msg.has_tab_instance_id(), msg.tab_instance_id());
    out.name = optional_of(msg.has_name(), msg.name());
    out.borderless = optional_of(msg.has_borderless(), msg.borderless());
    out.children_are_stacked = msg.children_are_stacked();
    out.is_expanded_in_stack = msg.is_expanded_in_stack();
    out.exclude_from_sync = optional_of(msg.has_exclude_from_sync(), msg.exclude_from_sync());
    out.hide_floating_panes = msg.hide_floating_panes();
    out.pane_initial_contents = optional_of(msg.has_pane_initial_contents(), msg.pane_initial_contents());
    out.default_fg = optional_of(msg.has_default_fg(), msg.default_fg());
    out.default_bg = optional_of(msg.has_default_bg(), msg.default_bg());
    return out;
}

wire::TiledPaneLayout tiled_layout_to_proto(const TiledPaneLayout& layout) {
    wire::TiledPaneLayout out;
    out.set_children_split_direction(split_direction_to_proto_i32(layout.children_split_direction));
    if (layout.name) out.set_name(*layout.name);
    for (const auto& child : layout.children) *out.add_children() = tiled_layout_to_proto(child);
    if (layout.split_size) size_to_proto(*layout.split_size, *out.mutable_split_size());
    if (layout.run) *out.mutable_run() = run_to_proto(*layout.run);
    if (layout.borderless) out.set_borderless(*layout.borderless);
    if (layout.focus) out.set_focus(*layout.focus ? "true" : "false");
    if (layout.exclude_from_sync) out.set_exclude_from_sync(*layout.exclude_from_sync);
    out.set_children_are_stacked(layout.children_are_stacked);
    if (layout.external_children_index) {
        out.set_external_children_index(static_cast<std::uint32_t>(*layout.external_children_index));
    }
    out.set_is_expanded_in_stack(layout.is_expanded_in_stack);
    out.set_hide_floating_panes(layout.hide_floating_panes);
    if (layout.pane_initial_contents) out.set_pane_initial_contents(*layout.pane_initial_contents);
    if (layout.default_fg) out.set_default_fg(*layout.default_fg);
    if (layout.default_bg) out.set_default_bg(*layout.default_bg);
    if (layout.tab_instance_id) out.set_tab_instance_id(*layout.tab_instance_id);
    out.set_canvas_materialized(layout.canvas_phase == CanvasLayoutPhase::Materialized);
    return out;
}

Result<FloatingPaneLayout> floating_layout_from_proto(const wire::FloatingPaneLayout& msg) {
    FloatingPaneLayout out;
    auto run = optional_run(msg.has_run(), msg.run());
    if (!run) return Err(std::move(run).error());
    out.run = std::move(*run);
    using Size = typename decltype(out.height)::value_type;
    const std::pair<bool, const wire::PercentOrFixed*> sizes[] = {
        {msg.has_height(), &msg.height()},
        {msg.has_width(), &msg.width()},
        {msg.has_x(), &msg.x()},
        {msg.has_y(), &msg.y()},
    };
    std::optional<Size>* targets[] = {&out.height, &out.width, &out.x, &out.y};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!sizes[i].first) continue;
        *targets[i] = size_from_proto<Size>(*sizes[i].second);
        if (!*targets[i]) return Err(Error::msg("PercentOrFixed missing size_type"));
    }
    out.name = optional_of(msg.has_name(), msg.name());
    out.pinned = optional_of(msg.has_pinned(), msg.pinned());
    out.focus = optional_of(msg.has_focus(), msg.focus());
    out.already_running = msg.already_running();
    out.pane_initial_contents = optional_of(msg.has_pane_initial_contents(), msg.pane_initial_contents());
    if (msg.has_logical_position()) out.logical_position = msg.logical_position();
    out.borderless = optional_of(msg.has_borderless(), msg.borderless());
    out.default_fg = optional_of(msg.has_default_fg(), msg.default_fg());
    out.default_bg = optional_of(msg.has_default_bg(), msg.default_bg());
    return out;
}

wire::FloatingPaneLayout floating_layout_to_proto(const FloatingPaneLayout& layout) {
    wire::FloatingPaneLayout out;
    if (layout.name) out.set_name(*layout.name);
    if (layout.height) size_to_proto(*layout.height, *out.mutable_height());
    if (layout.width) size_to_proto(*layout.width, *out.mutable_width());
    if (layout.x) size_to_proto(*layout.x, *out.mutable_x());
    if (layout.y) size_to_proto(*layout.y, *out.mutable_y());
    if (layout.pinned) out.set_pinned(*layout.pinned);
    if (layout.run) *out.mutable_run() = run_to_proto(*layout.run);
    if (layout.focus) out.set_focus(*layout.focus);
    out.set_already_running(layout.already_running);
    if (layout.pane_initial_contents) out.set_pane_initial_contents(*layout.pane_initial_contents);
    if (layout.logical_position) out.set_logical_position(static_cast<std::uint32_t>(*layout.logical_position));
    if (layout.borderless) out.set_borderless(*layout.borderless);
    if (layout.default_fg) out.set_default_fg(*layout.default_fg);
    if (layout.default_bg) out.set_default_bg(*layout.default_bg);
    return out;
}

Result<std::vector<FloatingPaneLayout>> floating_layouts_from_proto(const WireFloatingLayouts& list) {
    return convert_each(list, floating_layout_from_proto);
}

void floating_layouts_to_proto(const std::vector<FloatingPaneLayout>& layouts, WireFloatingLayouts& out) {
    for (const auto& layout : layouts) *out.Add() = floating_layout_to_proto(layout);
}

}  // namespace korrin::contract
