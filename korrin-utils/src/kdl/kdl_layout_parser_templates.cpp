#include <map>
#include <set>

#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace kdl = hy::kdl;

namespace {

// Names of the nodes a template's subtree uses: `pane` nodes are looked
// through, other reserved words skipped with their subtrees.
void collect_dependencies(const kdl::Node& node, std::set<std::string>& out) {
    for (const auto& child : node.child_nodes()) {
        if (child.name == "pane") {
            collect_dependencies(child, out);
        } else if (is_a_reserved_word(child.name)) {
            continue;
        } else {
            out.insert(child.name);
            collect_dependencies(child, out);
        }
    }
}

bool is_unicode_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

// Digits and the numeric characters that a name could start with
// (superscripts, fractions, other scripts' digits).
bool is_numeric(char32_t cp) {
    if (cp >= '0' && cp <= '9') return true;
    if (cp == 0xB2 || cp == 0xB3 || cp == 0xB9 || (cp >= 0xBC && cp <= 0xBE)) return true;
    if (cp >= 0x2070 && cp <= 0x2189) return true;  // super/subscripts, number forms
    if (cp >= 0x2460 && cp <= 0x24FF) return true;  // enclosed numerals
    if (cp >= 0x2776 && cp <= 0x2793) return true;
    if (cp >= 0xFF10 && cp <= 0xFF19) return true;
    static const char32_t ZEROS[] = {0x660, 0x6F0, 0x7C0, 0x966, 0x9E6, 0xA66, 0xAE6, 0xB66, 0xBE6, 0xC66, 0xCE6,
                                     0xD66, 0xE50, 0xED0, 0xF20, 0x1040, 0x17E0, 0x1810};
    for (char32_t z : ZEROS) {
        if (cp >= z && cp <= z + 9) return true;
    }
    return false;
}

}  // namespace

ParseStatus KdlLayoutParser::assert_legal_node_name(const std::string& name, const Node& node) {
    if (name.empty()) return ok();
    for (char32_t cp : decode(name)) {
        if (is_unicode_space(cp)) {
            return Err(layout_error("Node names (" + name + ") cannot contain whitespace.", node.span));
        }
    }
    if (is_a_reserved_word(name)) return Err(layout_error("Node name '" + name + "' is a reserved word.", node.span));
    return ok();
}

ParseStatus KdlLayoutParser::assert_legal_template_name(const std::string& name, const Node& node) {
    if (name.empty()) return Err(layout_error("Template names cannot be empty", node.span));
    if (name.find_first_of("()") != std::string::npos) {
        return Err(layout_error("Template names cannot contain parantheses", node.span));
    }
    if (is_numeric(decode(name).front())) {
        return Err(layout_error("Template names cannot start with numbers", node.span));
    }
    return ok();
}

ParseStatus KdlLayoutParser::populate_pane_templates(const Nodes& nodes, const Span& document) {
    std::map<std::string, std::set<std::string>> dependencies;
    std::map<std::string, const Node*> by_name;
    for (const auto& node : nodes) {
        if (node.name != "pane_template") continue;
        const auto name = lenient_text(node, "name");
        if (!name) return Err(layout_error("Pane templates must have a name", node.span));
        std::set<std::string> deps;
        collect_dependencies(node, deps);
        if (dependencies.contains(*name)) {
            return Err(layout_error("Duplicate definition of the \"" + *name + "\" pane_template", node.span));
        }
        dependencies.emplace(*name, std::move(deps));
        by_name.emplace(*name, &node);
    }
    for (auto& [name, deps] : dependencies) {
        std::erase_if(deps, [&](const std::string& d) { return !dependencies.contains(d); });
    }
    std::vector<std::string> order;
    while (!dependencies.empty()) {
        std::vector<std::string> ready;
        for (const auto& [name, deps] : dependencies) {
            if (deps.empty()) ready.push_back(name);
        }
        if (ready.empty()) return Err(layout_error("Circular dependency detected between pane templates.", document));
        for (const auto& name : ready) {
            dependencies.erase(name);
            for (auto& [other, deps] : dependencies) deps.erase(name);
            order.push_back(name);
        }
    }
    for (const auto& name : order) HY_CHECK(parse_pane_template_node(*by_name.at(name)));
    return ok();
}

ParseStatus KdlLayoutParser::parse_pane_template_node(const Node& node) {
    const auto name = lenient_text(node, "name");
    if (!name) return Err(layout_error("Pane templates must have a name", node.span));
    HY_CHECK(assert_legal_node_name(*name, node));
    HY_CHECK(assert_legal_template_name(*name, node));
    HY_TRY(focus, bool_setting(node, "focus"));
    HY_TRY(run, parse_command_plugin_or_edit_block(node));

    HY_TRY(borderless, bool_setting(node, "borderless"));
    HY_TRY(stacked, bool_setting(node, "stacked"));
    HY_TRY(expanded, bool_setting(node, "expanded"));
    HY_TRY(size, parse_split_size(node));
    HY_TRY(direction_text, text_setting(node, "split_direction"));
    const bool child_nodes = has_child_nodes(node);
    HY_TRY(height, parse_percent_or_fixed(node, "height", false));
    HY_TRY(width, parse_percent_or_fixed(node, "width", false));
    HY_TRY(x, parse_percent_or_fixed(node, "x", true));
    HY_TRY(y, parse_percent_or_fixed(node, "y", true));
    HY_TRY(pinned, bool_setting(node, "pinned"));

    std::string tiled_labels;
    std::string floating_labels;
    const auto add = [](std::string& list, bool present, const char* label) {
        if (present) list += (list.empty() ? "" : ", ") + std::string(label);
    };
    add(tiled_labels, borderless.has_value(), "borderless");
    add(tiled_labels, stacked.has_value(), "stacked");
    add(tiled_labels, expanded.has_value(), "expanded");
    add(tiled_labels, size.has_value(), "split_size");
    add(tiled_labels, direction_text.has_value(), "split_direction");
    add(tiled_labels, child_nodes, "child nodes");
    add(floating_labels, height.has_value(), "height");
    add(floating_labels, width.has_value(), "width");
    add(floating_labels, x.has_value(), "x");
    add(floating_labels, y.has_value(), "y");
    add(floating_labels, pinned.has_value(), "pinned");
    if (!tiled_labels.empty() && !floating_labels.empty()) {
        return Err(layout_error("A pane_template cannot have both pane (" + tiled_labels +
                                    ") and floating pane (" + floating_labels + ") properties",
                                node.span));
    }

    PaneOrFloatingPane tpl;
    if (tiled_labels.empty() && floating_labels.empty()) {
        HY_CHECK(assert_entry_names(node, is_a_valid_pane_and_floating_pane_property, "pane property"));
        tpl.kind = PaneOrFloatingPane::Kind::Neutral;
        tpl.tiled.run = run;
        tpl.tiled.focus = focus;
    } else if (!floating_labels.empty()) {
        HY_CHECK(assert_entry_names(node, is_a_valid_floating_pane_property, "floating pane property"));
        tpl.kind = PaneOrFloatingPane::Kind::Floating;
        tpl.floating.height = height;
        tpl.floating.width = width;
        tpl.floating.x = x;
        tpl.floating.y = y;
        tpl.floating.pinned = pinned;
        tpl.floating.run = run;
        tpl.floating.focus = focus;
    } else {
        HY_CHECK(assert_valid_pane_properties(node));
        HY_TRY(direction, parse_split_direction(node));
        tpl.kind = PaneOrFloatingPane::Kind::Tiled;
        tpl.tiled.run = run;
        tpl.tiled.focus = focus;
        tpl.tiled.borderless = borderless;
        tpl.tiled.children_are_stacked = stacked.value_or(false);
        tpl.tiled.is_expanded_in_stack = expanded.value_or(false);
        tpl.tiled.split_size = size;
        tpl.tiled.children_split_direction = direction;
        if (node.children) {
            HY_TRY(children, parse_child_pane_nodes_for_pane(*node.children, stacked.value_or(false)));
            tpl.tiled.children = std::move(children.panes);
            tpl.tiled.external_children_index = children.insertion;
        }
        HY_CHECK(assert_no_mixed_children_and_properties(node));
    }
    pane_templates_.insert_or_assign(*name, std::make_pair(std::move(tpl), node));
    return ok();
}

ParseStatus KdlLayoutParser::assert_no_bare_attributes_with_template(bool node_has_run, bool template_has_run,
                                                                const Node& node, bool has_args, bool has_close,
                                                                bool has_start) {
    if (node_has_run || template_has_run) return ok();
    const char* message =
        has_args    ? "args can only be specified if a command was specified either in the pane_template or in the pane"
        : has_close ? "close_on_exit can only be specified if a command was specified either in the pane_template or "
                      "in the pane"
        : has_start ? "start_suspended can only be specified if a command was specified either in the pane_template "
                      "or in the pane"
                    : nullptr;
    if (message) return Err(layout_error(message, node.span));
    return ok();
}

ParseResult<TiledPaneLayout> KdlLayoutParser::parse_pane_node_with_template(const Node& node,
                                                                            PaneOrFloatingPane pane_template,
                                                                            bool mark_insertion,
                                                                            const Node& template_node) {
    if (pane_template.kind == PaneOrFloatingPane::Kind::Floating) {
        HY_TRY(name, text_setting(template_node, "name"));
        return Err(layout_error("pane_template " + name.value_or("") +
                                    ", is a floating pane template (derived from its properties) and cannot be "
                                    "applied to a tiled pane",
                                node.span));
    }
    TiledPaneLayout pane = std::move(pane_template.tiled);
    HY_TRY(borderless, bool_setting(node, "borderless"));
    HY_TRY(focus, bool_setting(node, "focus"));
    HY_TRY(name, text_setting(node, "name"));
    HY_TRY(stacked, bool_setting(node, "stacked"));
    HY_TRY(expanded, bool_setting(node, "expanded"));
    HY_TRY(args, parse_args(node));
    HY_TRY(close_on_exit, bool_setting(node, "close_on_exit"));
    HY_TRY(start_suspended, bool_setting(node, "start_suspended"));
    HY_TRY(size, parse_split_size(node));
    HY_TRY(run, parse_command_plugin_or_edit_block(node, true));
    HY_TRY(exclude_from_sync, bool_setting(node, "exclude_from_sync"));

    std::optional<std::size_t> index;
    if (mark_insertion) {
        std::size_t position = 0;
        for (const auto& child : node.child_nodes()) {
            if (child.name == "children") {
                if (!child.child_nodes().empty()) {
                    std::string names;
                    for (const auto& n : child.child_nodes()) names += (names.empty() ? "" : ", ") + n.name;
                    return Err(layout_error("Invalid `children` properties: " + names, child.span));
                }
                index = position;
                break;
            }
            ++position;
        }
    }
    HY_CHECK(assert_no_bare_attributes_with_template(run.has_value(), pane.run.has_value(), node, args.has_value(),
                                                     close_on_exit.has_value(), start_suspended.has_value()));

    // The node's own child panes go into the template's insertion point.
    {
        const bool stack_flag = stacked.value_or(pane.children_are_stacked);
        const bool expanded_flag = expanded.value_or(pane.children_are_stacked);
        HY_TRY(direction, parse_split_direction(node));
        if (node.children) {
            HY_TRY(children, parse_child_pane_nodes_for_pane(*node.children, stack_flag));
            if (!children.panes.empty()) {
                TiledPaneLayout wrapper;
                wrapper.children = std::move(children.panes);
                wrapper.children_split_direction = direction;
                wrapper.external_children_index = children.insertion;
                wrapper.children_are_stacked = stack_flag;
                wrapper.is_expanded_in_stack = expanded_flag;
                const std::size_t blocks = pane.children_block_count();
                if (blocks != 1) {
                    return Err(layout_error("This template has " + std::to_string(blocks) +
                                                " children blocks, only 1 is allowed when used to insert child "
                                                "panes",
                                            template_node.span));
                }
                HY_CHECK(insert_layout_children_or_error(pane, wrapper, template_node.span));
            }
        }
    }

    pane.run = Run::merge(pane.run, run);
    if (pane.run) {
        pane.run->add_args(args);
        if (auto* c = pane.run->command()) {
            if (close_on_exit) c->hold_on_close = !*close_on_exit;
            if (start_suspended) c->hold_on_start = *start_suspended;
        }
    }
    if (borderless) pane.borderless = borderless;
    if (focus) pane.focus = focus;
    if (name) pane.name = name;
    if (exclude_from_sync) pane.exclude_from_sync = exclude_from_sync;
    if (size) pane.split_size = size;
    if (pane.external_children_index) {
        TiledPaneLayout empty;
        empty.children_are_stacked = stacked.value_or(false);
        const std::size_t at = std::min(*pane.external_children_index, pane.children.size());
        pane.children.insert(pane.children.begin() + static_cast<std::ptrdiff_t>(at), std::move(empty));
    }
    if (stacked) pane.children_are_stacked = *stacked;
    if (expanded) pane.is_expanded_in_stack = *expanded;
    // The position counts the using node's own child nodes, while it marks a
    // place among the template's children: keep it within them.
    if (index) index = std::min(*index, pane.children.size());
    pane.external_children_index = index;
    return pane;
}

}  // namespace korrin
