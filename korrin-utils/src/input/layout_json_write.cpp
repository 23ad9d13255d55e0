#include "input/layout_json.hpp"
#include "input/utf8_check.hpp"

namespace korrin::layout_json {

template <class Sink>
void Writer<Sink>::fail(const char* message) {
    if (!failure_) failure_ = message;
}

template <class Sink>
void Writer<Sink>::text(std::string_view v) {
    if (!is_valid_utf8(v)) fail(INVALID_TEXT_MESSAGE);
    s_.string(v);
}

template <class Sink>
void Writer<Sink>::optional_text(const std::optional<std::string>& v) {
    or_null(v, [&](const auto& x) { text(x); });
}

template <class Sink>
void Writer<Sink>::path(const std::filesystem::path& v) {
    const std::string& bytes = v.native();
    if (!is_valid_utf8(bytes)) fail(INVALID_PATH_MESSAGE);
    s_.string(bytes);
}

template <class Sink>
void Writer<Sink>::count(const std::optional<std::size_t>& v) {
    or_null(v, [&](const auto& x) { s_.number(x); });
}

template <class Sink>
void Writer<Sink>::flag(const std::optional<bool>& v) {
    or_null(v, [&](const auto& x) { s_.boolean(x); });
}

template <class Sink>
void Writer<Sink>::text_map(const std::map<std::string, std::string>& v) {
    s_.begin_object();
    for (const auto& [k, value] : v) {
        if (!is_valid_utf8(k)) fail(INVALID_TEXT_MESSAGE);
        s_.key(k);
        text(value);
    }
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::layout(const Layout& v) {
    s_.begin_object();
    s_.key("tabs");
    s_.begin_array();
    for (const auto& tab : v.tabs) {
        s_.begin_array();
        optional_text(tab.name);
        tiled(tab.tiled);
        floating_list(tab.floating);
        s_.end_array();
    }
    s_.end_array();
    s_.key("focused_tab_index");
    count(v.focused_tab_index);
    s_.key("session_layer");
    or_null(v.session_layer, [&](const auto& x) { tiled_floating_pair(x); });
    s_.key("template");
    or_null(v.template_, [&](const auto& x) { tiled_floating_pair(x); });
    s_.key("swap_layouts");
    array(v.swap_layouts, [&](const auto& x) { tiled_floating_pair(x); });
    s_.key("swap_tiled_layouts");
    s_.begin_array();
    for (const auto& swap : v.swap_tiled_layouts) {
        s_.begin_array();
        s_.begin_object();
        for (const auto& [c, tree] : swap.layouts) {
            constraint_key(c);
            tiled(tree);
        }
        s_.end_object();
        optional_text(swap.name);
        s_.end_array();
    }
    s_.end_array();
    s_.key("swap_floating_layouts");
    s_.begin_array();
    for (const auto& swap : v.swap_floating_layouts) {
        s_.begin_array();
        s_.begin_object();
        for (const auto& [c, panes] : swap.layouts) {
            constraint_key(c);
            floating_list(panes);
        }
        s_.end_object();
        optional_text(swap.name);
        s_.end_array();
    }
    s_.end_array();
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::tiled_floating_pair(const TiledFloatingPair& v) {
    s_.begin_array();
    tiled(v.tiled);
    floating_list(v.floating);
    s_.end_array();
}

template <class Sink>
void Writer<Sink>::constraint_key(const LayoutConstraint& v) {
    // Only a variant without content has a text form that can be a key.
    if (v.kind != LayoutConstraint::Kind::NoConstraint) fail(KEY_NOT_STRING_MESSAGE);
    s_.key("NoConstraint");
}

template <class Sink>
void Writer<Sink>::constraint(const LayoutConstraint& v) {
    using K = LayoutConstraint::Kind;
    const char* name = "NoConstraint";
    switch (v.kind) {
        case K::MaxPanes: name = "MaxPanes"; break;
        case K::MinPanes: name = "MinPanes"; break;
        case K::ExactPanes: name = "ExactPanes"; break;
        case K::NoConstraint: s_.string(name); return;
    }
    s_.begin_object();
    s_.key(name);
    s_.number(v.count);
    s_.end_object();
}

// Both size types share one form: {"Percent": n} or {"Fixed": n}.
template <class Sink>
void Writer<Sink>::sized(bool percent, std::uint64_t value) {
    s_.begin_object();
    s_.key(percent ? "Percent" : "Fixed");
    s_.number(value);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::percent_or_fixed(const std::optional<PercentOrFixed>& v) {
    or_null(v, [&](const auto& x) { sized(x.kind == PercentOrFixed::Kind::Percent, x.value); });
}

template <class Sink>
void Writer<Sink>::tiled(const TiledPaneLayout& v) {
    s_.begin_object();
    s_.key("canvas_phase");
    s_.string(v.canvas_phase == CanvasLayoutPhase::Content ? "Content" : "Materialized");
    s_.key("tab_instance_id");
    optional_text(v.tab_instance_id);
    s_.key("children_split_direction");
    s_.string(v.children_split_direction == SplitDirection::Horizontal ? "Horizontal" : "Vertical");
    s_.key("name");
    optional_text(v.name);
    s_.key("children");
    array(v.children, [&](const auto& x) { tiled(x); });
    s_.key("split_size");
    or_null(v.split_size, [&](const auto& x) { sized(x.kind == SplitSize::Kind::Percent, x.value); });
    s_.key("run");
    or_null(v.run, [&](const auto& x) { run(x); });
    s_.key("borderless");
    flag(v.borderless);
    s_.key("focus");
    flag(v.focus);
    s_.key("external_children_index");
    count(v.external_children_index);
    s_.key("children_are_stacked");
    s_.boolean(v.children_are_stacked);
    s_.key("is_expanded_in_stack");
    s_.boolean(v.is_expanded_in_stack);
    s_.key("exclude_from_sync");
    flag(v.exclude_from_sync);
    s_.key("run_instructions_to_ignore");
    s_.begin_array();
    for (const auto& r : v.run_instructions_to_ignore) {
        or_null(r, [&](const auto& x) { run(x); });
    }
    s_.end_array();
    s_.key("hide_floating_panes");
    s_.boolean(v.hide_floating_panes);
    s_.key("pane_initial_contents");
    optional_text(v.pane_initial_contents);
    s_.key("default_fg");
    optional_text(v.default_fg);
    s_.key("default_bg");
    optional_text(v.default_bg);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::floating_list(const std::vector<FloatingPaneLayout>& v) {
    array(v, [&](const auto& x) { floating(x); });
}

template <class Sink>
void Writer<Sink>::floating(const FloatingPaneLayout& v) {
    s_.begin_object();
    s_.key("name");
    optional_text(v.name);
    s_.key("height");
    percent_or_fixed(v.height);
    s_.key("width");
    percent_or_fixed(v.width);
    s_.key("x");
    percent_or_fixed(v.x);
    s_.key("y");
    percent_or_fixed(v.y);
    s_.key("pinned");
    flag(v.pinned);
    s_.key("borderless");
    flag(v.borderless);
    s_.key("run");
    or_null(v.run, [&](const auto& x) { run(x); });
    s_.key("focus");
    flag(v.focus);
    s_.key("already_running");
    s_.boolean(v.already_running);
    s_.key("pane_initial_contents");
    optional_text(v.pane_initial_contents);
    s_.key("logical_position");
    count(v.logical_position);
    s_.key("default_fg");
    optional_text(v.default_fg);
    s_.key("default_bg");
    optional_text(v.default_bg);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::run(const Run& v) {
    s_.begin_object();
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RunPluginOrAlias>) {
                s_.key("plugin");
                plugin_or_alias(r);
            } else if constexpr (std::is_same_v<T, RunCommand>) {
                s_.key("command");
                run_command(r);
            } else if constexpr (std::is_same_v<T, EditFile>) {
                s_.key("EditFile");
                s_.begin_array();
                path(r.path);
                count(r.line);
                optional_path(r.cwd);
                s_.end_array();
            } else {
                static_assert(std::is_same_v<T, RunCwd>);
                s_.key("Cwd");
                path(r.path);
            }
        },
        v.value);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::plugin_or_alias(const RunPluginOrAlias& v) {
    s_.begin_object();
    if (const auto* p = std::get_if<RunPlugin>(&v.value)) {
        s_.key("RunPlugin");
        run_plugin(*p);
    } else {
        s_.key("Alias");
        alias(std::get<PluginAlias>(v.value));
    }
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::run_plugin(const RunPlugin& v) {
    s_.begin_object();
    s_.key("_allow_exec_host_cmd");
    s_.boolean(v.allow_exec_host_cmd);
    s_.key("location");
    location(v.location);
    s_.key("configuration");
    text_map(v.configuration.inner);
    s_.key("initial_cwd");
    optional_path(v.initial_cwd);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::location(const RunPluginLocation& v) {
    s_.begin_object();
    std::visit(
        [&](const auto& l) {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, RunPluginLocation::File>) {
                s_.key("File");
                path(l.path);
            } else if constexpr (std::is_same_v<T, RunPluginLocation::Korrin>) {
                s_.key("Korrin");
                text(l.tag);
            } else {
                static_assert(std::is_same_v<T, RunPluginLocation::Remote>);
                s_.key("Remote");
                text(l.url);
            }
        },
        v.value);
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::alias(const PluginAlias& v) {
    s_.begin_object();
    s_.key("name");
    text(v.name);
    s_.key("configuration");
    or_null(v.configuration, [&](const auto& x) { text_map(x.inner); });
    s_.key("initial_cwd");
    optional_path(v.initial_cwd);
    s_.key("run_plugin");
    or_null(v.run_plugin, [&](const auto& x) { run_plugin(x); });
    s_.end_object();
}

template <class Sink>
void Writer<Sink>::run_command(const RunCommand& v) {
    s_.begin_object();
    s_.key("command");
    path(v.command);
    s_.key("args");
    array(v.args, [&](const auto& x) { text(x); });
    s_.key("cwd");
    optional_path(v.cwd);
    s_.key("hold_on_close");
    s_.boolean(v.hold_on_close);
    s_.key("hold_on_start");
    s_.boolean(v.hold_on_start);
    s_.key("originating_plugin");
    originating_plugin(v.originating_plugin);
    s_.key("use_terminal_title");
    s_.boolean(v.use_terminal_title);
    s_.end_object();
}

template <class Sink>
template <class T>
void Writer<Sink>::originating_plugin(const std::optional<T>& v) {
    or_null(v, [&](const auto& x) {
        s_.begin_object();
        s_.key("plugin_id");
        s_.number(x.plugin_id);
        s_.key("client_id");
        s_.number(x.client_id);
        s_.key("context");
        text_map(x.context);
        s_.end_object();
    });
}

template class Writer<ByteSink>;
template class Writer<ValueSink>;

Result<std::string, std::string> layout_to_string(const Layout& layout) {
    return write_document<ByteSink>([&](auto& w) { w.layout(layout); });
}

Result<nlohmann::json, std::string> layout_to_value(const Layout& layout) {
    return write_document<ValueSink>([&](auto& w) { w.layout(layout); });
}

}  // namespace korrin::layout_json
