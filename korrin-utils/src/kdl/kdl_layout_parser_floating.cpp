#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace kdl = hy::kdl;

ParseStatus KdlLayoutParser::populate_floating_pane_children(const Node& node, std::vector<FloatingPaneLayout>& out) {
    for (const auto& child : node.child_nodes()) {
        if (child.name == "pane") {
            HY_TRY(pane, parse_floating_pane_node(child));
            if (global_cwd_) {
                if (pane.run) {
                    pane.run->add_cwd(*global_cwd_);
                } else {
                    pane.run = Run{RunCwd{*global_cwd_}};
                }
            }
            out.push_back(std::move(pane));
            continue;
        }
        const auto it = pane_templates_.find(child.name);
        if (it == pane_templates_.end()) {
            return Err(layout_error("floating_panes can only contain pane nodes, found: " + child.name, child.span));
        }
        HY_TRY(pane, floating_pane_from_template(child, it->second.first, it->second.second));
        out.push_back(std::move(pane));
    }
    return ok();
}

ParseResult<FloatingPaneLayout> KdlLayoutParser::parse_floating_pane_node(const Node& node) {
    HY_CHECK(assert_entry_names(node, is_a_valid_floating_pane_property, "floating pane property"));
    FloatingPaneLayout pane;
    HY_TRY(height, parse_percent_or_fixed(node, "height", false));
    HY_TRY(width, parse_percent_or_fixed(node, "width", false));
    HY_TRY(x, parse_percent_or_fixed(node, "x", true));
    HY_TRY(y, parse_percent_or_fixed(node, "y", true));
    HY_TRY(pinned, bool_setting(node, "pinned"));
    HY_TRY(borderless, bool_setting(node, "borderless"));
    HY_TRY(run, parse_command_plugin_or_edit_block(node));
    HY_TRY(focus, bool_setting(node, "focus"));
    HY_TRY(name, text_setting(node, "name"));
    HY_TRY(contents_file, text_setting(node, "contents_file"));
    HY_TRY(default_fg, text_setting(node, "default_fg"));
    HY_TRY(default_bg, text_setting(node, "default_bg"));
    HY_CHECK(assert_no_mixed_children_and_properties(node));
    HY_TRY(contents, read_contents_file(contents_file, node));
    pane.name = name;
    pane.height = height;
    pane.width = width;
    pane.x = x;
    pane.y = y;
    pane.run = std::move(run);
    pane.focus = focus;
    pane.pinned = pinned;
    pane.borderless = borderless;
    pane.pane_initial_contents = std::move(contents);
    pane.default_fg = default_fg;
    pane.default_bg = default_bg;
    return pane;
}

ParseResult<FloatingPaneLayout> KdlLayoutParser::floating_pane_from_template(const Node& node,
                                                                             PaneOrFloatingPane pane_template,
                                                                             const Node& template_node) {
    if (pane_template.kind == PaneOrFloatingPane::Kind::Tiled) {
        HY_TRY(name, text_setting(template_node, "name"));
        return Err(layout_error("pane_template " + name.value_or("") +
                                    ", is a non-floating pane template (derived from its properties) and cannot "
                                    "be applied to a floating pane",
                                node.span));
    }
    const bool neutral = pane_template.kind == PaneOrFloatingPane::Kind::Neutral;
    std::optional<Run>& template_run = neutral ? pane_template.tiled.run : pane_template.floating.run;
    HY_TRY(focus, bool_setting(node, "focus"));
    HY_TRY(name, text_setting(node, "name"));
    HY_TRY(args, parse_args(node));
    HY_TRY(close_on_exit, bool_setting(node, "close_on_exit"));
    HY_TRY(start_suspended, bool_setting(node, "start_suspended"));
    HY_TRY(run, parse_command_plugin_or_edit_block(node, true));
    HY_CHECK(assert_no_bare_attributes_with_template(run.has_value(), template_run.has_value(), node, args.has_value(),
                                                     close_on_exit.has_value(), start_suspended.has_value()));
    template_run = Run::merge(template_run, run);
    if (template_run) {
        template_run->add_args(args);
        if (auto* c = template_run->command()) {
            if (close_on_exit) c->hold_on_close = !*close_on_exit;
            if (start_suspended) c->hold_on_start = *start_suspended;
        }
    }
    auto& tpl_focus = neutral ? pane_template.tiled.focus : pane_template.floating.focus;
    auto& tpl_name = neutral ? pane_template.tiled.name : pane_template.floating.name;
    if (focus) tpl_focus = focus;
    if (name) tpl_name = name;
    HY_TRY(height, parse_percent_or_fixed(node, "height", false));
    HY_TRY(width, parse_percent_or_fixed(node, "width", false));
    HY_TRY(x, parse_percent_or_fixed(node, "x", true));
    HY_TRY(y, parse_percent_or_fixed(node, "y", true));
    HY_TRY(pinned, bool_setting(node, "pinned"));
    FloatingPaneLayout pane = neutral ? FloatingPaneLayout::from(pane_template.tiled) : std::move(pane_template.floating);
    if (height) pane.height = height;
    if (width) pane.width = width;
    if (x) pane.x = x;
    if (y) pane.y = y;
    if (pinned) pane.pinned = pinned;
    return pane;
}

}  // namespace korrin
