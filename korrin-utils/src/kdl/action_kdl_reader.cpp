// One action node of a "bind" block into one action. Every accepted name has
// one reading rule in the table below.

#include <filesystem>
#include <functional>
#include <unordered_map>

#include "input/action.hpp"
#include "input/action_ids.hpp"
#include "input/options.hpp"
#include "kdl/action_kdl_lookup.hpp"
#include "kdl/action_kdl_reader_layout.hpp"
#include "kdl/kdl_layout_values.hpp"

namespace korrin {

namespace {

using hy::kdl::Node;
using namespace action_kdl;
using Rule = std::function<ConfigResult<Action>(const Node&, const Options&)>;

ConfigError node_error(std::string message, const Node& node) { return error_at(std::move(message), node.span); }

Rule no_entries(Action a) {
    return [a = std::move(a)](const Node& node, const Options&) -> ConfigResult<Action> {
        if (!node.entries.empty()) {
            return Err(node_error("Action '" + node.name + "' takes no arguments or properties", node));
        }
        return a;
    };
}

Rule entries_ignored(Action a) {
    return [a = std::move(a)](const Node&, const Options&) -> ConfigResult<Action> { return a; };
}

ConfigResult<Action> byte_arguments(const Node& node, const Options&) {
    Bytes bytes;
    for (const auto& e : node.entries) {
        if (!e.value.is_integer()) return Err(error_at("Arguments for '" + node.name + "' must be integers", e.span));
        std::uint64_t raw = 0;
        if (auto i = e.value.as_i64()) raw = static_cast<std::uint64_t>(*i);
        else if (auto u = e.value.as_u64()) raw = *u;
        bytes.push_back(static_cast<std::uint8_t>(raw & 0xFF));
    }
    return Action::new_from_bytes(node.name, std::move(bytes), node.span.offset, node.span.length);
}

ConfigResult<Action> text_arguments(const Node& node, const Options&) {
    std::string joined;
    for (const auto& e : node.entries) {
        if (!e.value.is_string()) {
            return Err(error_at("All entries for action '" + node.name + "' must be strings", e.span));
        }
        joined += *e.value.as_string();
    }
    return Action::new_from_string(node.name, std::move(joined), node.span.offset, node.span.length);
}

ConfigResult<Action> edit_scrollback(const Node& node, const Options&) {
    auto ansi = property_bool(node, "ansi");
    if (!ansi) ansi = child_arg_bool(node, "ansi");
    return Action(act::EditScrollback{ansi.value_or(false)});
}

template <class V>
ConfigResult<Action> floating_panes(const Node& node, const Options&) {
    V v;
    if (!node.entries.empty() && node.entries.front().value.is_integer()) {
        const auto& value = node.entries.front().value;
        if (auto i = value.as_i64()) v.tab_id = static_cast<std::uint64_t>(*i);
        else v.tab_id = value.as_u64();
    }
    return Action(v);
}

ConfigResult<Action> switch_session(const Node& node, const Options& options) {
    auto prop_or_child_text = [&](std::string_view k) {
        auto v = property_text(node, k);
        return v ? v : child_arg_text(node, k);
    };
    auto prop_or_child_int = [&](std::string_view k) {
        auto v = property_int(node, k);
        return v ? v : child_arg_int(node, k);
    };
    act::SwitchSession s;
    auto name = prop_or_child_text("name");
    if (!name) return Err(node_error("SwitchSession action requires a 'name' property", node));
    s.name = *name;
    if (auto t = prop_or_child_int("tab_position")) s.tab_position = static_cast<std::uint64_t>(*t);
    if (auto p = prop_or_child_int("pane_id")) {
        auto is_plugin = property_bool(node, "is_plugin");
        if (!is_plugin) is_plugin = child_arg_bool(node, "is_plugin");
        s.pane_id = std::pair{static_cast<std::uint32_t>(*p), is_plugin.value_or(false)};
    }
    if (auto layout = prop_or_child_text("layout")) {
        s.layout = LayoutInfo::from_config(layout_folder(options), std::filesystem::path(*layout));
    }
    if (auto cwd = prop_or_child_text("cwd")) s.cwd = PathValue(*cwd);
    return Action(std::move(s));
}

ConfigResult<Action> run(const Node& node, const Options&) {
    auto strings = strings_of_entries(node);
    if (!strings) return Err(strings.error());
    if (strings->empty()) return Err(node_error("No command found in Run action", node));
    RunCommandAction command;
    command.command = PathValue(strings->front());
    command.args.assign(strings->begin() + 1, strings->end());
    if (auto cwd = child_text(node, "cwd")) command.cwd = PathValue(*cwd);
    if (auto dir = child_text(node, "direction")) {
        if (auto d = direction_from_str(*dir)) command.direction = *d;
    }
    command.hold_on_close = !child_bool(node, "close_on_exit").value_or(false);
    command.hold_on_start = child_bool(node, "start_suspended").value_or(false);
    const auto pane_name = child_text(node, "name");
    const auto coordinates = FloatingPaneCoordinates::make(child_text(node, "x"), child_text(node, "y"),
                                                           child_text(node, "width"), child_text(node, "height"),
                                                           child_bool(node, "pinned"), child_bool(node, "borderless"));
    if (child_bool(node, "floating").value_or(false)) {
        return Action(act::NewFloatingPane{command, pane_name, coordinates, false, std::nullopt});
    }
    if (child_bool(node, "in_place").value_or(false)) {
        return Action(act::NewInPlacePane{command, pane_name, false, std::nullopt,
                                          child_bool(node, "close_replaced_pane").value_or(false), std::nullopt});
    }
    if (child_bool(node, "stacked").value_or(false)) {
        return Action(act::NewStackedPane{command, pane_name, false, std::nullopt});
    }
    const auto direction = command.direction;
    return Action(act::NewTiledPane{direction, command, pane_name, false, std::nullopt, std::nullopt});
}

ConfigResult<Action> message_plugin(const Node& node, const Options&) {
    auto strings = strings_of_entries(node);
    if (!strings) return Err(strings.error());
    act::KeybindPipe p;
    if (!strings->empty()) p.plugin = strings->front();
    p.launch_new = child_bool(node, "launch_new").value_or(false);
    p.skip_cache = child_bool(node, "skip_cache").value_or(false);
    p.floating = child_bool(node, "floating").value_or(false);
    p.name = child_text(node, "name");
    p.payload = child_text(node, "payload");
    p.pane_title = child_text(node, "title");
    auto configuration = parse_plugin_user_configuration(node, std::string_view());
    if (!configuration) return Err(configuration.error());
    if (!configuration->inner.empty()) p.configuration = std::move(configuration->inner);
    auto cwd = property_text(node, "cwd");
    if (!cwd) cwd = child_arg_text(node, "cwd");
    if (cwd) p.cwd = PathValue(*cwd);
    if (!p.name) p.name = new_pipe_uuid();
    return Action(std::move(p));
}

ConfigResult<Action> message_plugin_id(const Node& node, const Options&) {
    auto ids = integers_of_entries(node);
    if (!ids) return Err(ids.error());
    act::KeybindPipe p;
    if (!ids->empty()) p.plugin_id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ids->front()));
    p.name = child_text(node, "name");
    p.payload = child_text(node, "payload");
    if (!p.name) p.name = new_pipe_uuid();
    return Action(std::move(p));
}

ConfigResult<Action> launch_plugin(const Node& node, bool or_focus) {
    auto strings = strings_of_entries(node);
    if (!strings) return Err(strings.error());
    if (strings->empty()) return Err(node_error("No plugin found to launch in " + node.name, node));
    const bool should_float = child_bool(node, "floating").value_or(false);
    const bool in_place = child_bool(node, "in_place").value_or(false);
    const bool close_replaced = child_bool(node, "close_replaced_pane").value_or(false);
    const bool skip_cache = child_bool(node, "skip_plugin_cache").value_or(false);
    const auto folder = working_folder();
    auto configuration = parse_plugin_user_configuration(node, std::string_view());
    if (!configuration) return Err(configuration.error());
    // An option of the launch itself, not of the plugin: kept in the plugin's
    // configuration it would make the same plugin look like another one, so
    // the running instance would not be found and the binding would not read
    // back as written.
    configuration->inner.erase("close_replaced_pane");
    auto parsed = RunPluginOrAlias::from_url(strings->front(), std::move(configuration->inner), std::nullopt, folder);
    if (!parsed) return Err(node_error("Failed to parse plugin: " + parsed.error(), node));
    RunPluginOrAlias plugin = std::move(parsed.value());
    if (!or_focus) {
        return Action(act::LaunchPlugin{std::move(plugin), should_float, in_place, close_replaced, skip_cache,
                                        std::nullopt, std::nullopt});
    }
    auto cwd = property_text(node, "cwd");
    if (!cwd) cwd = child_arg_text(node, "cwd");
    plugin = plugin.with_initial_cwd(cwd ? std::optional<std::filesystem::path>(*cwd) : std::nullopt);
    return Action(act::LaunchOrFocusPlugin{std::move(plugin), should_float,
                                           child_bool(node, "move_to_focused_tab").value_or(false), in_place,
                                           close_replaced, skip_cache, std::nullopt});
}

const std::unordered_map<std::string_view, Rule>& vocabulary() {
    static const std::unordered_map<std::string_view, Rule> table = [] {
        std::unordered_map<std::string_view, Rule> t;
        auto none = [&](std::string_view name, Action a) { t.emplace(name, no_entries(std::move(a))); };
        auto ignored = [&](std::string_view name, Action a) { t.emplace(name, entries_ignored(std::move(a))); };
        none("Quit", act::Quit{});
        none("NoOp", act::NoOp{});
        none("Copy", act::Copy{});
        none("Confirm", act::Confirm{});
        none("Deny", act::Deny{});
        none("Clear", act::ClearScreen{});
        none("Detach", act::Detach{});
        none("FocusNextPane", act::FocusNextPane{});
        none("FocusPreviousPane", act::FocusPreviousPane{});
        none("SwitchFocus", act::SwitchFocus{});
        none("CloseFocus", act::CloseFocus{});
        none("UndoRenamePane", act::UndoRenamePane{});
        none("ScrollUp", act::ScrollUp{});
        none("ScrollDown", act::ScrollDown{});
        none("ScrollToTop", act::ScrollToTop{});
        none("ScrollToBottom", act::ScrollToBottom{});
        none("PageScrollUp", act::PageScrollUp{});
        none("PageScrollDown", act::PageScrollDown{});
        none("HalfPageScrollUp", act::HalfPageScrollUp{});
        none("HalfPageScrollDown", act::HalfPageScrollDown{});
        none("CopyPaneScrollback", act::CopyPaneScrollback{});
        none("ToggleFocusFullscreen", act::ToggleFocusFullscreen{});
        none("TogglePaneFrames", act::TogglePaneFrames{});
        none("TogglePaneEmbedOrFloating", act::TogglePaneEmbedOrFloating{});
        none("ToggleFloatingPanes", act::ToggleFloatingPanes{});
        none("ToggleActiveSyncTab", act::ToggleActiveSyncTab{});
        none("ToggleMouseMode", act::ToggleMouseMode{});
        none("GoToNextTab", act::GoToNextTab{});
        none("GoToPreviousTab", act::GoToPreviousTab{});
        none("CloseTab", act::CloseTab{});
        none("ToggleTab", act::ToggleTab{});
        none("UndoRenameTab", act::UndoRenameTab{});
        none("PanelsNext", act::PanelsNext{});
        none("PanelsPrevious", act::PanelsPrevious{});
        ignored("TogglePanePinned", act::TogglePanePinned{});
        ignored("TogglePaneInGroup", act::TogglePaneInGroup{});
        ignored("ToggleGroupMarking", act::ToggleGroupMarking{});
        ignored("BreakPane", act::BreakPane{});
        ignored("BreakPaneRight", act::BreakPaneRight{});
        ignored("BreakPaneLeft", act::BreakPaneLeft{});
        ignored("PreviousSwapLayout", act::PreviousSwapLayout{});
        ignored("NextSwapLayout", act::NextSwapLayout{});
        for (auto name : {"Write", "GoToTab", "SearchInput", "TabNameInput", "PaneNameInput"}) {
            t.emplace(name, byte_arguments);
        }
        for (auto name : {"WriteChars", "SwitchToMode", "Resize", "MoveFocus", "MoveFocusOrTab", "MovePane",
                          "MovePaneBackwards", "MoveTab", "NewPane", "DumpScreen", "DumpLayout", "Search",
                          "SearchToggleOption", "RenameSession", "PanelsSetScope"}) {
            t.emplace(name, text_arguments);
        }
        t.emplace("EditScrollback", edit_scrollback);
        t.emplace("ShowFloatingPanes", floating_panes<act::ShowFloatingPanes>);
        t.emplace("HideFloatingPanes", floating_panes<act::HideFloatingPanes>);
        t.emplace("SwitchSession", switch_session);
        t.emplace("Run", run);
        t.emplace("MessagePlugin", message_plugin);
        t.emplace("MessagePluginId", message_plugin_id);
        t.emplace("LaunchOrFocusPlugin", [](const Node& n, const Options&) { return launch_plugin(n, true); });
        t.emplace("LaunchPlugin", [](const Node& n, const Options&) { return launch_plugin(n, false); });
        t.emplace("NewTab", read_new_tab);
        t.emplace("OverrideLayout", read_override_layout);
        return t;
    }();
    return table;
}

}  // namespace

ConfigResult<Action> Action::try_from(const Node& node, const Options& options) {
    const auto& table = vocabulary();
    auto rule = table.find(node.name);
    if (rule == table.end()) return Err(node_error("Unsupported action: " + node.name, node));
    return rule->second(node, options);
}

}  // namespace korrin
