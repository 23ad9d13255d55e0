#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace kdl = hy::kdl;

ParseStatus KdlLayoutParser::assert_valid_tab_properties(const Node& node) {
    for (const auto& e : node.entries) {
        if (e.is_property() && !is_a_valid_tab_property(*e.name)) {
            return Err(layout_error("Invalid tab property '" + *e.name + "'", node.span));
        }
    }
    return ok();
}

ParseStatus KdlLayoutParser::insert_layout_children_or_error(TiledPaneLayout& tree, const TiledPaneLayout& content,
                                                        const Span& span) {
    auto r = tree.insert_children_layout(content);
    if (!r) return Err(layout_error(r.error(), span));
    if (!r.value()) return Err(layout_error("This template does not have children", span));
    return ok();
}

ParseStatus KdlLayoutParser::populate_tab_templates(const Nodes& nodes) {
    for (const auto& node : nodes) {
        if (node.name == "tab_template") {
            HY_TRY(name, text_setting(node, "name"));
            if (!name) return Err(layout_error("Tab templates must have a name", node.span));
            HY_CHECK(assert_legal_node_name(*name, node));
            HY_CHECK(assert_legal_template_name(*name, node));
            if (tab_templates_.contains(*name)) {
                return Err(layout_error("Duplicate definition of the \"" + *name + "\" tab_template", node.span));
            }
            if (pane_templates_.contains(*name)) {
                return Err(layout_error("There is already a pane_template with the name \"" + *name +
                                            "\" - can't have a tab_template with the same name",
                                        node.span));
            }
            HY_TRY(tpl, parse_tab_template_node(node));
            tab_templates_.emplace(*name, TabTemplate{std::move(tpl.tiled), std::move(tpl.floating), node});
        } else if (node.name == "session_layer") {
            HY_TRY(tpl, parse_tab_template_node(node));
            if (tpl.tiled.children_block_count() != 1) {
                return Err(layout_error(
                    "The `session_layer` must contain exactly one bare `children` insertion point", node.span));
            }
            if (!tpl.floating.empty()) {
                return Err(layout_error("The `session_layer` cannot contain floating panes", node.span));
            }
            session_layer_ = TabTemplate{std::move(tpl.tiled), {}, node};
        } else if (node.name == "new_tab_template") {
            HY_TRY(tab, parse_tab_node(node));
            new_tab_template_ = TiledFloatingPair{std::move(tab.root), std::move(tab.floating)};
        } else if (node.name == "default_tab_template") {
            HY_TRY(tpl, parse_tab_template_node(node));
            default_tab_template_ = TabTemplate{std::move(tpl.tiled), std::move(tpl.floating), node};
        }
    }
    return ok();
}

ParseResult<TiledFloatingPair> KdlLayoutParser::parse_tab_template_node(const Node& node) {
    HY_CHECK(assert_valid_tab_properties(node));
    HY_TRY(direction, parse_split_direction(node));
    TiledFloatingPair out;
    out.tiled.children_split_direction = direction;
    for (const auto& child : node.child_nodes()) {
        if (child.name == "children") {
            const bool bare_block = !child.children || child.children_span.slice(source_) == "{}";
            if (!child.entries.empty() || !bare_block || out.tiled.external_children_index) {
                return Err(layout_error(
                    "The `children` node must be bare. All properties should be places on the node consuming this "
                    "template.",
                    child.span));
            }
            out.tiled.external_children_index = out.tiled.children.size();
        } else if (child.name == "pane") {
            HY_TRY(pane, parse_pane_node(child, false));
            out.tiled.children.push_back(std::move(pane));
        } else if (const auto it = pane_templates_.find(child.name); it != pane_templates_.end()) {
            HY_TRY(pane, parse_pane_node_with_template(child, it->second.first, false, it->second.second));
            out.tiled.children.push_back(std::move(pane));
        } else if (child.name == "floating_panes") {
            HY_CHECK(populate_floating_pane_children(child, out.floating));
        } else if (is_a_valid_tab_property(child.name)) {
            return Err(layout_error("Tab property '" + child.name +
                                        "' must be placed on the tab_template title line and not in the child "
                                        "braces",
                                    child.span));
        } else {
            return Err(layout_error("Invalid tab_template property: " + child.name, child.span));
        }
    }
    return out;
}

ParseResult<ParsedTab> KdlLayoutParser::parse_tab_node(const Node& node) {
    HY_CHECK(assert_valid_tab_properties(node));
    ParsedTab tab;
    tab.name = lenient_text(node, "name");
    HY_TRY(cwd, parse_path(node, "cwd"));
    tab.focus = lenient_bool(node, "focus").value_or(false);
    tab.root.hide_floating_panes = lenient_bool(node, "hide_floating_panes").value_or(false);
    tab.root.tab_instance_id = lenient_text(node, "hy_tab_instance_id");
    HY_TRY(direction, parse_split_direction(node));
    tab.root.children_split_direction = direction;
    if (node.children) {
        HY_TRY(children, parse_child_pane_nodes_for_tab(*node.children, false, tab.floating));
        tab.root.children = std::move(children);
    }
    HY_TRY(phase, parse_canvas_phase(node));
    tab.root.canvas_phase = phase;
    if (const auto folder = cwd_prefix(cwd)) apply_cwd(&tab.root, tab.floating, *folder);
    return tab;
}

ParseResult<ParsedTab> KdlLayoutParser::parse_tab_node_with_template(const Node& node, TiledPaneLayout root,
                                                                     std::vector<FloatingPaneLayout> floating,
                                                                     bool mark_insertion, const Span& template_span) {
    ParsedTab tab;
    tab.name = lenient_text(node, "name");
    HY_TRY(cwd, parse_path(node, "cwd"));
    tab.focus = lenient_bool(node, "focus").value_or(false);
    HY_TRY(direction, parse_split_direction(node));
    if (!node.children) {
        if (root.external_children_index) {
            const std::size_t at = std::min(*root.external_children_index, root.children.size());
            root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at), TiledPaneLayout{});
        }
    } else {
        HY_TRY(panes, parse_child_pane_nodes_for_tab(*node.children, mark_insertion, floating));
        TiledPaneLayout wrapper;
        wrapper.children = std::move(panes);
        wrapper.children_split_direction = direction;
        const std::size_t blocks = root.children_block_count();
        if (blocks != 1) {
            return Err(layout_error("This template has " + std::to_string(blocks) +
                                        " children blocks, only 1 is allowed when used to insert child panes",
                                    template_span));
        }
        HY_CHECK(insert_layout_children_or_error(root, wrapper, template_span));
    }
    if (const auto folder = cwd_prefix(cwd)) apply_cwd(&root, floating, *folder);
    root.external_children_index.reset();
    tab.root = std::move(root);
    tab.floating = std::move(floating);
    return tab;
}

ParseResult<std::vector<TiledPaneLayout>> KdlLayoutParser::parse_child_pane_nodes_for_tab(
    const Nodes& children, bool mark_insertion, std::vector<FloatingPaneLayout>& floating) {
    std::vector<TiledPaneLayout> panes;
    for (const auto& child : children) {
        if (child.name == "pane") {
            HY_TRY(pane, parse_pane_node(child, false));
            panes.push_back(std::move(pane));
        } else if (const auto it = pane_templates_.find(child.name); it != pane_templates_.end()) {
            HY_TRY(pane, parse_pane_node_with_template(child, it->second.first, mark_insertion, it->second.second));
            panes.push_back(std::move(pane));
        } else if (child.name == "floating_panes") {
            HY_CHECK(populate_floating_pane_children(child, floating));
        } else if (is_a_valid_tab_property(child.name)) {
            return Err(layout_error(
                "Tab property '" + child.name + "' must be placed on the tab title line and not in the child braces",
                child.span));
        } else {
            return Err(layout_error("Invalid tab property: " + child.name, child.span));
        }
    }
    if (panes.empty()) panes.emplace_back();
    return panes;
}

}  // namespace korrin
