#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace kdl = hy::kdl;

ParseStatus KdlLayoutParser::populate_swap_tiled_layouts(const Nodes& nodes, std::vector<SwapTiledLayout>& out) {
    for (const auto& node : nodes) {
        if (node.name != "swap_tiled_layout" || !node.children) continue;
        SwapTiledLayout swap;
        swap.name = lenient_text(node, "name");
        for (const auto& child : *node.children) {
            if (child.name == "tab") {
                HY_TRY(constraint, parse_constraint(child));
                HY_TRY(phase, parse_canvas_phase(child));
                if (phase == CanvasLayoutPhase::Content && default_tab_template_) {
                    HY_TRY(tab, parse_tab_node_with_template(child, default_tab_template_->root, {}, true,
                                                             default_tab_template_->node.span));
                    swap.layouts.insert_or_assign(constraint, std::move(tab.root));
                } else {
                    HY_TRY(arrangement, populate_one_swap_tiled_layout(child));
                    swap.layouts.insert_or_assign(constraint, std::move(arrangement));
                }
            } else if (const auto it = tab_templates_.find(child.name); it != tab_templates_.end()) {
                HY_TRY(constraint, parse_constraint(child));
                HY_TRY(tab, parse_tab_node_with_template(child, it->second.root, {}, true, it->second.node.span));
                swap.layouts.insert_or_assign(constraint, std::move(tab.root));
            } else {
                return Err(layout_error("Unknown layout node: '" + child.name + "'", child.span));
            }
        }
        out.push_back(std::move(swap));
    }
    return ok();
}

ParseResult<TiledPaneLayout> KdlLayoutParser::populate_one_swap_tiled_layout(const Node& tab) {
    HY_CHECK(assert_valid_tab_properties(tab));
    HY_TRY(direction, parse_split_direction(tab));
    TiledPaneLayout arrangement;
    arrangement.children_split_direction = direction;
    if (tab.children) {
        std::vector<FloatingPaneLayout> dropped;
        HY_TRY(children, parse_child_pane_nodes_for_tab(*tab.children, true, dropped));
        arrangement.children = std::move(children);
    }
    HY_TRY(phase, parse_canvas_phase(tab));
    arrangement.canvas_phase = phase;
    HY_TRY(cwd, parse_path(tab, "cwd"));
    if (const auto folder = cwd_prefix(cwd)) arrangement.add_cwd_to_layout(*folder);
    return arrangement;
}

ParseStatus KdlLayoutParser::populate_swap_floating_layouts(const Nodes& nodes, std::vector<SwapFloatingLayout>& out) {
    for (const auto& node : nodes) {
        if (node.name != "swap_floating_layout" || !node.children) continue;
        SwapFloatingLayout swap;
        swap.name = lenient_text(node, "name");
        for (const auto& child : *node.children) {
            if (child.name == "floating_panes") {
                HY_TRY(constraint, parse_constraint(child));
                HY_CHECK(assert_valid_tab_properties(child));
                std::vector<FloatingPaneLayout> panes;
                HY_CHECK(populate_floating_pane_children(child, panes));
                swap.layouts.insert_or_assign(constraint, std::move(panes));
            } else if (const auto it = tab_templates_.find(child.name); it != tab_templates_.end()) {
                HY_TRY(constraint, parse_constraint(child));
                HY_TRY(tab, parse_tab_node_with_template(child, it->second.root, it->second.floating, false,
                                                         it->second.node.span));
                swap.layouts.insert_or_assign(constraint, std::move(tab.floating));
            } else {
                return Err(layout_error("Unknown layout node: '" + child.name + "'", child.span));
            }
        }
        out.push_back(std::move(swap));
    }
    return ok();
}

ParseResult<LayoutConstraint> KdlLayoutParser::parse_constraint(const Node& node) {
    static const char* NAMES[] = {"max_panes", "min_panes", "exact_panes"};
    for (const char* name : NAMES) {
        const kdl::Value* quoted = nullptr;
        if (const auto* e = last_property(node, name); e && e->value.is_string()) {
            quoted = &e->value;
        } else if (const Node* child = first_child(node, name)) {
            if (const auto* v = first_argument(*child); v && v->is_string()) quoted = v;
        }
        if (quoted) {
            return Err(plain_error(std::string(name) + " should be a fixed number (eg. 1) and not a quoted string (\"" +
                                       *quoted->as_string() + "\")",
                                   node.span));
        }
    }
    std::optional<LayoutConstraint> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const kdl::Value* value = nullptr;
        if (const auto* e = last_property(node, NAMES[i]); e && e->value.is_integer()) {
            value = &e->value;
        } else if (const Node* child = first_child(node, NAMES[i])) {
            if (const auto* v = first_argument(*child); v && v->is_integer()) value = v;
        }
        if (!value) continue;
        ++count;
        // A pane count is never negative; refuse rather than wrap it round.
        const auto n = value->as_u64();
        if (!n) {
            return Err(plain_error(std::string(NAMES[i]) + " should be a positive number, found " +
                                       kdl_notation(*value),
                                   node.span));
        }
        const auto kind = i == 0 ? LayoutConstraint::Kind::MaxPanes
                          : i == 1 ? LayoutConstraint::Kind::MinPanes
                                   : LayoutConstraint::Kind::ExactPanes;
        found = LayoutConstraint{kind, static_cast<std::size_t>(*n)};
    }
    if (count > 1) {
        return Err(plain_error("cannot have more than one constraint (eg. max_panes + min_panes)'", node.span));
    }
    return found.value_or(LayoutConstraint::NoConstraint());
}

}  // namespace korrin
