#include "input/debug_text.hpp"

#include "text_util.hpp"

namespace korrin::debug_text {

std::string text(bool v) { return v ? "true" : "false"; }
std::string text(std::uint8_t v) { return std::to_string(v); }
std::string text(std::uint16_t v) { return std::to_string(v); }
std::string text(std::uint32_t v) { return std::to_string(v); }
std::string text(std::uint64_t v) { return std::to_string(v); }
std::string text(std::int64_t v) { return std::to_string(v); }
std::string text(const std::string& v) { return debug_quote(v); }
std::string text(const PathValue& v) { return debug_quote(v.lossy()); }
std::string text(const Bytes& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
    return out + "]";
}
std::string text(Direction v) { return std::string(debug_name(v)); }
std::string text(Resize v) { return v == Resize::Increase ? "Increase" : "Decrease"; }
std::string text(InputMode v) { return std::string(to_string(v)); }
std::string text(SearchDirection v) { return v == SearchDirection::Down ? "Down" : "Up"; }
std::string text(SearchOption v) {
    switch (v) {
        case SearchOption::CaseSensitivity: return "CaseSensitivity";
        case SearchOption::WholeWord: return "WholeWord";
        case SearchOption::Wrap: return "Wrap";
    }
    return "Wrap";
}
std::string text(PanelScopeKind v) { return std::string(to_string(v)); }
std::string text(TabPlacement v) { return v == TabPlacement::Append ? "Append" : "AfterBase"; }
std::string text(UnblockCondition v) {
    switch (v) {
        case UnblockCondition::OnExitSuccess: return "OnExitSuccess";
        case UnblockCondition::OnExitFailure: return "OnExitFailure";
        case UnblockCondition::OnAnyExit: return "OnAnyExit";
    }
    return "OnAnyExit";
}
std::string text(const PaneId& v) { return v.debug(); }
std::string text(const KeyWithModifier& v) { return "KeyWithModifier(" + debug_quote(v.to_kdl()) + ")"; }
std::string text(const Position& v) {
    return Record("Position").field("line", std::int64_t{v.line}).field("column", std::uint64_t{v.column}).done();
}
std::string text(const PercentOrFixed& v) {
    const std::string n = std::to_string(v.value);
    return v.kind == PercentOrFixed::Kind::Percent ? "Percent(" + n + ")" : "Fixed(" + n + ")";
}
std::string text(const FloatingPaneCoordinates& v) {
    return Record("FloatingPaneCoordinates")
        .field("x", v.x)
        .field("y", v.y)
        .field("width", v.width)
        .field("height", v.height)
        .field("pinned", v.pinned)
        .field("borderless", v.borderless)
        .done();
}
std::string text(const NewPanePlacement& v) {
    using P = NewPanePlacement;
    return std::visit(
        [](const auto& p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, P::NoPreference>) {
                return Record("NoPreference").field("borderless", p.borderless).done();
            } else if constexpr (std::is_same_v<T, P::Tiled>) {
                return Record("Tiled").field("direction", p.direction).field("borderless", p.borderless).done();
            } else if constexpr (std::is_same_v<T, P::Floating>) {
                return "Floating(" + text(p.coordinates) + ")";
            } else if constexpr (std::is_same_v<T, P::InPlace>) {
                return Record("InPlace")
                    .field("pane_id_to_replace", p.pane_id_to_replace)
                    .field("close_replaced_pane", p.close_replaced_pane)
                    .field("borderless", p.borderless)
                    .done();
            } else {
                return Record("Stacked")
                    .field("pane_id_to_stack_under", p.pane_id_to_stack_under)
                    .field("borderless", p.borderless)
                    .done();
            }
        },
        v.value);
}
std::string text(const OriginatingPlugin& v) {
    return Record("OriginatingPlugin")
        .field("plugin_id", v.plugin_id)
        .field("client_id", v.client_id)
        .field("context", v.context)
        .done();
}
std::string text(const RunCommandAction& v) {
    return Record("RunCommandAction")
        .field("command", v.command)
        .field("args", v.args)
        .field("cwd", v.cwd)
        .field("direction", v.direction)
        .field("hold_on_close", v.hold_on_close)
        .field("hold_on_start", v.hold_on_start)
        .field("originating_plugin", v.originating_plugin)
        .field("use_terminal_title", v.use_terminal_title)
        .done();
}
std::string text(const RunCommand& v) {
    return Record("RunCommand")
        .field("command", v.command)
        .field("args", v.args)
        .field("cwd", v.cwd)
        .field("hold_on_close", v.hold_on_close)
        .field("hold_on_start", v.hold_on_start)
        .field("originating_plugin", v.originating_plugin)
        .field("use_terminal_title", v.use_terminal_title)
        .done();
}
std::string text(const OpenFilePayload& v) {
    return Record("OpenFilePayload")
        .field("path", v.path)
        .field("line_number", v.line_number)
        .field("cwd", v.cwd)
        .field("originating_plugin", v.originating_plugin)
        .done();
}
std::string text(const TerminalAction& v) {
    if (const auto* f = std::get_if<OpenFilePayload>(&v.value)) return "OpenFile(" + text(*f) + ")";
    return "RunCommand(" + text(std::get<RunCommand>(v.value)) + ")";
}
std::string text(const MouseEvent& v) {
    return Record("MouseEvent")
        .field("event_type", std::string(to_string(v.event_type)))
        .field("left", v.left)
        .field("right", v.right)
        .field("middle", v.middle)
        .field("wheel_up", v.wheel_up)
        .field("wheel_down", v.wheel_down)
        .field("shift", v.shift)
        .field("alt", v.alt)
        .field("ctrl", v.ctrl)
        .field("position", v.position)
        .done();
}
std::string text(const std::filesystem::path& v) { return text(PathValue(v)); }
std::string text(SplitDirection v) { return v == SplitDirection::Horizontal ? "Horizontal" : "Vertical"; }
std::string text(CanvasLayoutPhase v) { return v == CanvasLayoutPhase::Content ? "Content" : "Materialized"; }
std::string text(const SplitSize& v) {
    const std::string n = std::to_string(v.value);
    return v.kind == SplitSize::Kind::Percent ? "Percent(" + n + ")" : "Fixed(" + n + ")";
}
std::string text(const PluginAlias& v) {
    return Record("PluginAlias")
        .field("name", v.name)
        .field("configuration", v.configuration)
        .field("initial_cwd", v.initial_cwd)
        .field("run_plugin", v.run_plugin)
        .done();
}
std::string text(const RunPluginOrAlias& v) {
    if (const auto* alias = std::get_if<PluginAlias>(&v.value)) return "Alias(" + text(*alias) + ")";
    return "RunPlugin(" + text(std::get<RunPlugin>(v.value)) + ")";
}
std::string text(const EditFile& v) {
    return "EditFile(" + text(v.path) + ", " + text(v.line) + ", " + text(v.cwd) + ")";
}
std::string text(const RunCwd& v) { return "Cwd(" + text(v.path) + ")"; }
std::string text(const Run& v) {
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RunPluginOrAlias>) return "Plugin(" + text(r) + ")";
            else if constexpr (std::is_same_v<T, RunCommand>) return "Command(" + text(r) + ")";
            else return text(r);
        },
        v.value);
}
std::string text(const TiledPaneLayout& v) {
    return Record("TiledPaneLayout")
        .field("canvas_phase", v.canvas_phase)
        .field("tab_instance_id", v.tab_instance_id)
        .field("children_split_direction", v.children_split_direction)
        .field("name", v.name)
        .field("children", v.children)
        .field("split_size", v.split_size)
        .field("run", v.run)
        .field("borderless", v.borderless)
        .field("focus", v.focus)
        .field("external_children_index", v.external_children_index)
        .field("children_are_stacked", v.children_are_stacked)
        .field("is_expanded_in_stack", v.is_expanded_in_stack)
        .field("exclude_from_sync", v.exclude_from_sync)
        .field("run_instructions_to_ignore", v.run_instructions_to_ignore)
        .field("hide_floating_panes", v.hide_floating_panes)
        .field("pane_initial_contents", v.pane_initial_contents)
        .field("default_fg", v.default_fg)
        .field("default_bg", v.default_bg)
        .done();
}
std::string text(const FloatingPaneLayout& v) {
    return Record("FloatingPaneLayout")
        .field("name", v.name)
        .field("height", v.height)
        .field("width", v.width)
        .field("x", v.x)
        .field("y", v.y)
        .field("pinned", v.pinned)
        .field("borderless", v.borderless)
        .field("run", v.run)
        .field("focus", v.focus)
        .field("already_running", v.already_running)
        .field("pane_initial_contents", v.pane_initial_contents)
        .field("logical_position", v.logical_position)
        .field("default_fg", v.default_fg)
        .field("default_bg", v.default_bg)
        .done();
}
std::string text(const LayoutConstraint& v) {
    const std::string n = std::to_string(v.count);
    switch (v.kind) {
        case LayoutConstraint::Kind::MaxPanes: return "MaxPanes(" + n + ")";
        case LayoutConstraint::Kind::MinPanes: return "MinPanes(" + n + ")";
        case LayoutConstraint::Kind::ExactPanes: return "ExactPanes(" + n + ")";
        case LayoutConstraint::Kind::NoConstraint: return "NoConstraint";
    }
    return "NoConstraint";
}
std::string text(const SwapTiledLayout& v) { return "(" + text(v.layouts) + ", " + text(v.name) + ")"; }
std::string text(const SwapFloatingLayout& v) {
    return "(" + text(v.layouts) + ", " + text(v.name) + ")";
}
std::string text(const TabLayoutInfo& v) {
    return Record("TabLayoutInfo")
        .field("tab_index", std::uint64_t{v.tab_index})
        .field("tab_name", v.tab_name)
        .field("tiled_layout", v.tiled_layout)
        .field("floating_layouts", v.floating_layouts)
        .field("swap_tiled_layouts", v.swap_tiled_layouts)
        .field("swap_floating_layouts", v.swap_floating_layouts)
        .done();
}
std::string text(const CommandOrPlugin& v) {
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, RunPluginOrAlias>) return "Plugin(" + text(c) + ")";
            else if constexpr (std::is_same_v<T, RunCommandAction>) return "Command(" + text(c) + ")";
            else return "File(" + text(c) + ")";
        },
        v.value);
}
std::string text(const Boxed<Action>& v) { return v->debug(); }

}  // namespace korrin::debug_text
