// One action into the node of the key-binding syntax that reads back as it.
#include <algorithm>
#include <array>

#include "input/action.hpp"
#include "kdl/document.hpp"
#include "kdl/kdl_util.hpp"
#include "log.hpp"

namespace korrin {

namespace {

// The text a layout reference carries: its name, path, URL or KDL text.
const std::string& layout_name(const LayoutInfo& info) {
    return std::visit(
        [](const auto& l) -> const std::string& {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, LayoutInfo::BuiltIn>) return l.name;
            else if constexpr (std::is_same_v<T, LayoutInfo::File>) return l.path;
            else if constexpr (std::is_same_v<T, LayoutInfo::Url>) return l.url;
            else return l.text;
        },
        info.value);
}

using hy::kdl::Node;
using hy::kdl::Value;

// Kinds without data that are written as a node of their own name.
constexpr std::array<std::string_view, 40> BARE_KINDS = {
    "Quit",           "FocusNextPane",       "FocusPreviousPane",  "SwitchFocus",
    "MovePaneBackwards", "CopyPaneScrollback", "DumpLayout",       "ScrollUp",
    "ScrollDown",     "ScrollToBottom",      "ScrollToTop",        "PageScrollUp",
    "PageScrollDown", "HalfPageScrollUp",    "HalfPageScrollDown", "ToggleFocusFullscreen",
    "TogglePaneFrames", "ToggleActiveSyncTab", "TogglePaneEmbedOrFloating", "ToggleFloatingPanes",
    "CloseFocus",     "UndoRenamePane",      "GoToNextTab",        "GoToPreviousTab",
    "CloseTab",       "ToggleTab",           "UndoRenameTab",      "Detach",
    "Copy",           "ToggleMouseMode",     "PreviousSwapLayout", "NextSwapLayout",
    "BreakPane",      "BreakPaneRight",      "BreakPaneLeft",      "TogglePanePinned",
    "TogglePaneInGroup", "ToggleGroupMarking", "PanelsNext",       "PanelsPrevious",
};

std::string direction_text(Direction d) {
    switch (d) {
        case Direction::Left: return "left";
        case Direction::Right: return "right";
        case Direction::Up: return "up";
        case Direction::Down: return "down";
    }
    return "left";
}

Value str(std::string s) { return Value::string(std::move(s)); }

Node with_args(std::string_view name, std::initializer_list<Value> args) {
    Node n{std::string(name)};
    for (const auto& a : args) n.add_argument(a);
    return n;
}

Node bytes_node(std::string_view name, const Bytes& bytes) {
    Node n{std::string(name)};
    for (auto b : bytes) n.add_argument(Value::integer(b));
    return n;
}

void add_child(Node& n, std::string_view name, Value v) { n.add_child(with_args(name, {std::move(v)})); }
void add_flag(Node& n, std::string_view name, bool set) {
    if (set) add_child(n, name, Value::boolean(true));
}

// A `Fixed` coordinate is written as a count string ("10"), which reads back
// as the same fixed count; a bare integer would be dropped by the reader.
Value coordinate(const PercentOrFixed& c) {
    return str(std::to_string(c.value) + (c.kind == PercentOrFixed::Kind::Percent ? "%" : ""));
}

void command_arguments(Node& n, const RunCommandAction& c) {
    n.add_argument(str(c.command.lossy()));
    for (const auto& a : c.args) n.add_argument(str(a));
}
void command_children(Node& n, const RunCommandAction& c) {
    if (c.cwd) add_child(n, "cwd", str(c.cwd->lossy()));
    add_flag(n, "start_suspended", c.hold_on_start);
    add_flag(n, "close_on_exit", !c.hold_on_close);
}
void name_child(Node& n, const std::optional<std::string>& name) {
    if (name) add_child(n, "name", str(*name));
}
void configuration_children(Node& n, const std::optional<std::map<std::string, std::string>>& config) {
    if (!config) return;
    for (const auto& [k, v] : *config) add_child(n, k, str(v));
}

// Keys that steer a plugin launch rather than configure the plugin itself.
std::map<std::string, std::string> without_reserved(std::map<std::string, std::string> config) {
    for (auto key : {"floating", "in_place", "close_replaced_pane", "move_to_focused_tab", "skip_plugin_cache",
                     "skip_cache", "launch_new", "cwd", "name", "payload", "title"}) {
        config.erase(key);
    }
    return config;
}

struct Writer {
    using Out = std::optional<Node>;

    Out operator()(const act::Write& a) const { return bytes_node("Write", a.bytes); }
    Out operator()(const act::WriteChars& a) const { return with_args("WriteChars", {str(a.chars)}); }
    Out operator()(const act::SwitchToMode& a) const {
        return with_args("SwitchToMode", {str(std::string(kdl_name(a.input_mode)))});
    }
    Out operator()(const act::Resize& a) const {
        std::string text = a.resize == Resize::Increase ? "Increase" : "Decrease";
        if (a.direction) text += " " + direction_text(*a.direction);
        return with_args("Resize", {str(text)});
    }
    Out operator()(const act::MoveFocus& a) const { return with_args("MoveFocus", {str(direction_text(a.direction))}); }
    Out operator()(const act::MoveFocusOrTab& a) const {
        return with_args("MoveFocusOrTab", {str(direction_text(a.direction))});
    }
    Out operator()(const act::MovePane& a) const {
        if (!a.direction) return Node("MovePane");
        return with_args("MovePane", {str(direction_text(*a.direction))});
    }
    Out operator()(const act::DumpScreen& a) const {
        if (!a.file_path) return std::nullopt;
        return with_args("DumpScreen", {str(*a.file_path)});
    }
    Out operator()(const act::EditScrollback& a) const {
        Node n("EditScrollback");
        add_flag(n, "ansi", a.ansi);
        return n;
    }
    Out operator()(const act::NewPane& a) const {
        if (!a.direction) return Node("NewPane");
        return with_args("NewPane", {str(direction_text(*a.direction))});
    }
    Out operator()(const act::NewFloatingPane& a) const {
        if (a.near_current_pane) return std::nullopt;
        Node n("Run");
        add_child(n, "floating", Value::boolean(true));
        if (a.command) {
            command_arguments(n, *a.command);
            command_children(n, *a.command);
        }
        if (a.coordinates) {
            const auto& c = *a.coordinates;
            if (c.x) add_child(n, "x", coordinate(*c.x));
            if (c.y) add_child(n, "y", coordinate(*c.y));
            if (c.width) add_child(n, "width", coordinate(*c.width));
            if (c.height) add_child(n, "height", coordinate(*c.height));
        }
        name_child(n, a.pane_name);
        return n;
    }
    Out operator()(const act::NewTiledPane& a) const {
        if (a.near_current_pane) return std::nullopt;
        Node n("Run");
        if (a.command) {
            command_arguments(n, *a.command);
            command_children(n, *a.command);
        }
        name_child(n, a.pane_name);
        if (a.direction) add_child(n, "direction", str(direction_text(*a.direction)));
        return n;
    }
    Out operator()(const act::NewInPlacePane& a) const {
        if (a.near_current_pane || a.pane_id_to_replace) return std::nullopt;
        Node n("Run");
        if (a.command) {
            add_child(n, "in_place", Value::boolean(true));
            command_arguments(n, *a.command);
            command_children(n, *a.command);
        }
        add_flag(n, "close_replaced_pane", a.close_replaced_pane);
        name_child(n, a.pane_name);
        return n;
    }
    Out operator()(const act::NewStackedPane& a) const {
        if (!a.command) return with_args("NewPane", {str("stacked")});
        Node n("Run");
        add_child(n, "stacked", Value::boolean(true));
        command_arguments(n, *a.command);
        command_children(n, *a.command);
        name_child(n, a.pane_name);
        return n;
    }
    Out operator()(const act::ShowFloatingPanes& a) const { return tab_id_node("ShowFloatingPanes", a.tab_id); }
    Out operator()(const act::HideFloatingPanes& a) const { return tab_id_node("HideFloatingPanes", a.tab_id); }
    Out operator()(const act::PaneNameInput& a) const { return bytes_node("PaneNameInput", a.input); }
    Out operator()(const act::NewTab& a) const {
        if (a.layout_source) return layout_reference_node("NewTab", *a.layout_source);
        Node n("NewTab");
        if (a.tab_name) {
            if (!a.should_change_focus_to_new_tab) add_child(n, "should_change_focus_to_new_tab", Value::boolean(false));
            add_child(n, "name", str(*a.tab_name));
        }
        if (a.cwd) add_child(n, "cwd", str(a.cwd->lossy()));
        return n;
    }
    Out operator()(const act::GoToTab& a) const { return with_args("GoToTab", {Value::integer(a.index)}); }
    Out operator()(const act::TabNameInput& a) const { return bytes_node("TabNameInput", a.input); }
    Out operator()(const act::MoveTab& a) const { return with_args("MoveTab", {str(direction_text(a.direction))}); }
    Out operator()(const act::SwitchSession& a) const {
        Node n("SwitchSession");
        n.set_property("name", str(a.name));
        if (a.tab_position) n.set_property("tab_position", Value(hy::kdl::Number::from_uint(*a.tab_position)));
        if (a.pane_id) {
            n.set_property("pane_id", Value::integer(a.pane_id->first));
            if (a.pane_id->second) n.set_property("is_plugin", Value::boolean(true));
        }
        if (a.layout) n.set_property("layout", str(layout_name(*a.layout)));
        if (a.cwd) n.set_property("cwd", str(a.cwd->lossy()));
        return n;
    }
    Out operator()(const act::LaunchOrFocusPlugin& a) const {
        Node n = with_args("LaunchOrFocusPlugin", {str(a.plugin.location_string())});
        add_flag(n, "floating", a.should_float);
        add_flag(n, "move_to_focused_tab", a.move_to_focused_tab);
        add_flag(n, "in_place", a.should_open_in_place);
        add_flag(n, "close_replaced_pane", a.close_replaced_pane);
        add_flag(n, "skip_plugin_cache", a.skip_cache);
        // An alias is written as the user gave it: its own configuration, not
        // the one it took from the plugin it resolved to (if it did at all).
        if (const auto* alias = std::get_if<PluginAlias>(&a.plugin.value)) {
            if (alias->initial_cwd) add_child(n, "cwd", str(PathValue(*alias->initial_cwd).lossy()));
            if (alias->configuration) configuration_children(n, alias->configuration->inner);
        } else {
            if (auto cwd = a.plugin.get_initial_cwd()) add_child(n, "cwd", str(PathValue(*cwd).lossy()));
            configuration_children(n, a.plugin.get_configuration());
        }
        return n;
    }
    Out operator()(const act::LaunchPlugin& a) const {
        Node n = with_args("LaunchPlugin", {str(a.plugin.location_string())});
        add_flag(n, "floating", a.should_float);
        add_flag(n, "in_place", a.should_open_in_place);
        add_flag(n, "close_replaced_pane", a.close_replaced_pane);
        add_flag(n, "skip_plugin_cache", a.skip_cache);
        if (a.cwd) add_child(n, "cwd", str(a.cwd->lossy()));
        else if (auto cwd = a.plugin.get_initial_cwd()) add_child(n, "cwd", str(PathValue(*cwd).lossy()));
        configuration_children(n, a.plugin.get_configuration());
        return n;
    }
    Out operator()(const act::SearchInput& a) const { return bytes_node("SearchInput", a.input); }
    Out operator()(const act::Search& a) const {
        return with_args("Search", {str(a.direction == SearchDirection::Down ? "down" : "up")});
    }
    Out operator()(const act::SearchToggleOption& a) const {
        static constexpr std::array<const char*, 3> names = {"CaseSensitivity", "WholeWord", "Wrap"};
        return with_args("SearchToggleOption", {str(names[static_cast<std::size_t>(a.option)])});
    }
    Out operator()(const act::KeybindPipe& a) const {
        if (a.plugin_id) {
            log_at(LogLevel::Warn, "korrin_utils::kdl", "Not serializing temporary keybinding MessagePluginId");
            return std::nullopt;
        }
        Node n("MessagePlugin");
        if (a.plugin) n.add_argument(str(*a.plugin));
        if (a.name) add_child(n, "name", str(*a.name));
        if (a.cwd) add_child(n, "cwd", str(a.cwd->lossy()));
        if (a.payload) add_child(n, "payload", str(*a.payload));
        add_flag(n, "launch_new", a.launch_new);
        add_flag(n, "skip_cache", a.skip_cache);
        if (a.floating) add_child(n, "floating", Value::boolean(*a.floating));
        if (a.pane_title) add_child(n, "title", str(*a.pane_title));
        if (a.configuration) configuration_children(n, without_reserved(*a.configuration));
        return n;
    }
    Out operator()(const act::ClearScreen&) const { return Node("Clear"); }
    Out operator()(const act::Confirm&) const { return Node("Confirm"); }
    Out operator()(const act::Deny&) const { return Node("Deny"); }
    Out operator()(const act::RenameSession& a) const { return with_args("RenameSession", {str(a.name)}); }
    Out operator()(const act::OverrideLayout& a) const {
        if (!a.layout_source) {
            if (a.tabs.empty() && !a.template_adoption) return Node("OverrideLayout");
            return std::nullopt;
        }
        Node n = layout_reference_node("OverrideLayout", *a.layout_source);
        add_flag(n, "retain_existing_terminal_panes", a.retain_existing_terminal_panes);
        add_flag(n, "retain_existing_plugin_panes", a.retain_existing_plugin_panes);
        add_flag(n, "apply_only_to_active_tab", a.apply_only_to_active_tab);
        return n;
    }
    Out operator()(const act::PanelsSetScope& a) const {
        return with_args("PanelsSetScope", {str(std::string(to_string(a.scope)))});
    }

    // Every other kind: a bare node when it is one of the bare kinds, else
    // no written form.
    template <class T>
    Out operator()(const T&) const {
        if (std::find(BARE_KINDS.begin(), BARE_KINDS.end(), T::NAME) != BARE_KINDS.end()) return Node(std::string(T::NAME));
        return std::nullopt;
    }

private:
    // The children block a layout-loading binding was read from.
    static Node layout_reference_node(std::string_view name, const LayoutReference& r) {
        Node n = kdlu::block(std::string(name));
        const std::pair<std::string_view, const std::optional<std::string>*> entries[] = {
            {"layout", &r.layout},
            {"cwd", &r.cwd},
            {"name", &r.name},
            {"template_adoption_id", &r.template_adoption_id},
            {"expected_template_generation", &r.expected_template_generation},
        };
        for (const auto& [key, text] : entries) {
            if (*text) add_child(n, key, str(**text));
        }
        return n;
    }
    static Out tab_id_node(std::string_view name, const std::optional<std::uint64_t>& tab_id) {
        Node n{std::string(name)};
        if (tab_id) n.add_argument(Value(hy::kdl::Number::from_uint(*tab_id)));
        return n;
    }
};

}  // namespace

std::optional<Node> Action::to_kdl() const { return std::visit(Writer{}, value); }

}  // namespace korrin
