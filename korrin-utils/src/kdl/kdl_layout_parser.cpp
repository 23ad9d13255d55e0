#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace fs = std::filesystem;
namespace kdl = hy::kdl;

namespace {

constexpr const char* UNTERMINATED_NODE_MESSAGE =
    "Failed to deserialize KDL node. \n"
    "Possible reasons:\n"
    "- Missing `;` after a node name, eg. { node; another_node; }\n"
    "- Missing quotations (\") around an argument node eg. { first_node \"argument_node\"; }\n"
    "- Missing an equal sign (=) between node arguments on a title line. eg. argument=\"value\"\n"
    "- Found an extraneous equal sign (=) between node child arguments and their values. eg. { argument=\"value\" }";

// The reader stops at the first error, so a document it refuses has no
// nodes to point at; a nesting bound keeps the readers' recursion bounded.
constexpr std::size_t MAX_LAYOUT_DEPTH = 128;

void set_source(ConfigError& error, const std::string& name, const std::string& text) {
    if (auto* k = std::get_if<KdlError>(&error.kind)) k->src = NamedSource{name, text};
}

}  // namespace

ConfigError kdl_layout_error(const kdl::ReadError& error, const std::string& source_name, const std::string& text) {
    KdlError e;
    if (error.kind == kdl::ErrorKind::MissingNodeTerminator) {
        e.error_message = UNTERMINATED_NODE_MESSAGE;
    } else if (error.help) {
        e.error_message = *error.help;
    } else {
        e.error_message = "Kdl Deserialization Error";
    }
    e.offset = error.span.offset;
    e.len = error.span.length;
    e.src = NamedSource{source_name, text};
    return ConfigError{e};
}

ParseResult<Layout> layout_from_kdl(const std::string& text, const std::optional<std::string>& file_name,
                                    const std::optional<std::pair<std::string, std::string>>& swap,
                                    const std::optional<fs::path>& cwd) {
    const std::string source_name = file_name.value_or("N/A");
    KdlLayoutParser parser(text, cwd, file_name);
    auto layout = parser.parse();
    if (!layout) {
        ConfigError e = layout.error();
        set_source(e, source_name, text);
        return Err(std::move(e));
    }
    if (swap) {
        auto swapped = parser.parse_swap_text(layout.value(), swap->second);
        if (!swapped) {
            ConfigError e = swapped.error();
            set_source(e, swap->first, swap->second);
            return Err(std::move(e));
        }
    }
    return layout;
}

Result<Layout, ConfigError> Layout::from_kdl(const std::string& text,
                                             const std::optional<std::string>& file_name,
                                             const std::optional<std::pair<std::string, std::string>>& swap,
                                             const std::optional<fs::path>& cwd) {
    return layout_from_kdl(text, file_name, swap, cwd);
}

KdlLayoutParser::KdlLayoutParser(std::string text, std::optional<fs::path> cwd, std::optional<std::string> file_name)
    : text_(std::move(text)), global_cwd_(std::move(cwd)), file_name_(std::move(file_name)) {}

void KdlLayoutParser::apply_cwd(TiledPaneLayout* tree, std::vector<FloatingPaneLayout>& floating, const fs::path& folder) {
    if (tree) tree->add_cwd_to_layout(folder);
    for (auto& f : floating) {
        if (f.run) {
            f.run->add_cwd(folder);
        } else {
            f.run = Run{RunCwd{folder}};
        }
    }
}

ParseResult<Layout> KdlLayoutParser::parse() {
    source_ = text_;
    kdl::ReadOptions options;
    options.max_depth = MAX_LAYOUT_DEPTH;
    auto read = kdl::read(text_, options);
    if (!read) return Err(kdl_layout_error(read.error(), file_name_.value_or("N/A"), text_));
    const kdl::Document& doc = read.value();
    const Span whole{0, text_.size()};

    std::vector<std::string> enclosing;
    HY_CHECK(validate_canvas_phases(doc.nodes, enclosing));

    const Node* layout_node = doc.node("layout");
    if (!layout_node) return Err(layout_error("No layout found", whole));
    std::size_t layout_count = 0;
    for (const auto& n : doc.nodes) {
        if (n.name == "layout") {
            ++layout_count;
        } else if (is_a_reserved_word(n.name)) {
            return Err(layout_error("This node should be inside the main \"layout\" node", n.span));
        }
    }
    if (layout_count > 1) return Err(layout_error("Only one layout node per file allowed", whole));

    std::vector<ParsedTab> tabs;
    std::vector<TiledPaneLayout> panes;
    std::vector<FloatingPaneLayout> floating;
    std::vector<SwapTiledLayout> swap_tiled;
    std::vector<SwapFloatingLayout> swap_floating;

    if (layout_node->children) {
        if (!global_cwd_) {
            HY_TRY(cwd, parse_path(*layout_node, "cwd"));
            global_cwd_ = cwd;
            global_cwd_from_layout_ = cwd.has_value();
        }
        const Nodes& children = *layout_node->children;
        HY_CHECK(populate_pane_templates(children, whole));
        HY_CHECK(populate_tab_templates(children));
        HY_CHECK(populate_swap_tiled_layouts(children, swap_tiled));
        HY_CHECK(populate_swap_floating_layouts(children, swap_floating));
        for (const auto& child : children) HY_CHECK(populate_layout_child(child, tabs, panes, floating));

        if (!tabs.empty()) {
            const auto name = lenient_text(*layout_node, "name");
            const kdl::Entry* split_prop = last_property(*layout_node, "split_direction");
            bool has_split = false;
            if (split_prop) {
                if (!split_prop->value.is_string()) {
                    return Err(plain_error("split_direction should be a string, found " +
                                               kdl_notation(split_prop->value) + " - not a string",
                                           split_prop->value.span));
                }
                has_split = true;
            } else if (const Node* child = first_child(*layout_node, "split_direction")) {
                const kdl::Value* v = first_argument(*child);
                if (!v) {
                    return Err(plain_error("split_direction must have a value, eg. 'split_direction \"foo\"'",
                                           child->span));
                }
                if (!v->is_string()) {
                    return Err(plain_error(
                        "split_direction should be a string, found " + kdl_notation(*v) + " - not a string", v->span));
                }
                has_split = true;
            }
            const auto hide = lenient_bool(*layout_node, "hide_floating_panes");
            const auto instance = lenient_text(*layout_node, "hy_tab_instance_id");
            if (name) {
                return Err(layout_error(
                    "The 'name' property on the layout node is treated as a tab name and cannot be used when there "
                    "are explicit tab nodes. To name individual tabs, use: tab name=\"my-tab\" { ... }",
                    layout_node->span));
            }
            if (has_split) {
                return Err(layout_error(
                    "The 'split_direction' property on the layout node is treated as a tab property and cannot be "
                    "used when there are explicit tab nodes. To set split direction, place it on individual tab "
                    "nodes: tab split_direction=\"vertical\" { ... }",
                    layout_node->span));
            }
            if (hide) {
                return Err(layout_error(
                    "The 'hide_floating_panes' property on the layout node is treated as a tab property and cannot "
                    "be used when there are explicit tab nodes. To hide floating panes, place it on individual tab "
                    "nodes: tab hide_floating_panes=true { ... }",
                    layout_node->span));
            }
            if (instance) {
                return Err(layout_error(
                    "The 'hy_tab_instance_id' property on the layout node is treated as a tab property and cannot "
                    "be used when there are explicit tab nodes",
                    layout_node->span));
            }
            std::optional<std::size_t> focused;
            for (std::size_t i = 0; i < tabs.size(); ++i) {
                if (!tabs[i].focus) continue;
                if (focused) return Err(layout_error("Only one tab can be focused", whole));
                focused = i;
            }
            return layout_with_tabs(std::move(tabs), focused, std::move(swap_tiled), std::move(swap_floating));
        }
        if (!panes.empty()) {
            HY_TRY(settings, read_layout_node_settings(*layout_node));
            return layout_with_one_tab(std::move(panes), std::move(floating), std::move(swap_tiled),
                                       std::move(swap_floating), settings);
        }
    }
    HY_TRY(settings, read_layout_node_settings(*layout_node));
    return layout_with_one_pane(std::move(floating), std::move(swap_tiled), std::move(swap_floating), settings);
}

ParseResult<KdlLayoutParser::LayoutNodeSettings> KdlLayoutParser::read_layout_node_settings(const Node& layout) {
    LayoutNodeSettings s;
    s.name = lenient_text(layout, "name");
    s.tab_instance_id = lenient_text(layout, "hy_tab_instance_id");
    HY_TRY(direction, parse_split_direction(layout));
    s.split_direction = direction;
    s.hide_floating_panes = lenient_bool(layout, "hide_floating_panes").value_or(false);
    HY_TRY(cwd, parse_path(layout, "cwd"));
    s.cwd = cwd;
    return s;
}

ParseStatus KdlLayoutParser::populate_layout_child(const Node& child, std::vector<ParsedTab>& tabs,
                                              std::vector<TiledPaneLayout>& panes,
                                              std::vector<FloatingPaneLayout>& floating) {
    const auto mixed = [&] { return Err(layout_error("Cannot have both tabs and panes in the same node", child.span)); };
    if (child.name == "tab") {
        if (!panes.empty() || !floating.empty()) return mixed();
        HY_TRY(phase, parse_canvas_phase(child));
        if (phase == CanvasLayoutPhase::Content && default_tab_template_) {
            HY_TRY(tab, parse_tab_node_with_template(child, default_tab_template_->root, default_tab_template_->floating,
                                                     false, default_tab_template_->node.span));
            tabs.push_back(std::move(tab));
        } else {
            HY_TRY(tab, parse_tab_node(child));
            tabs.push_back(std::move(tab));
        }
        return ok();
    }
    if (child.name == "floating_panes") {
        if (!tabs.empty()) return mixed();
        return populate_floating_pane_children(child, floating);
    }
    if (child.name == "pane") {
        if (!tabs.empty()) return mixed();
        HY_TRY(pane, parse_pane_node(child, false));
        if (global_cwd_) pane.add_cwd_to_layout(*global_cwd_);
        panes.push_back(std::move(pane));
        return ok();
    }
    if (const auto it = tab_templates_.find(child.name); it != tab_templates_.end()) {
        if (!panes.empty() || !floating.empty()) return mixed();
        HY_TRY(tab, parse_tab_node_with_template(child, it->second.root, it->second.floating, false, it->second.node.span));
        tabs.push_back(std::move(tab));
        return ok();
    }
    if (const auto it = pane_templates_.find(child.name); it != pane_templates_.end()) {
        if (!tabs.empty()) return mixed();
        HY_TRY(pane, parse_pane_node_with_template(child, it->second.first, false, it->second.second));
        if (global_cwd_) pane.add_cwd_to_layout(*global_cwd_);
        panes.push_back(std::move(pane));
        return ok();
    }
    if (is_a_reserved_word(child.name)) return ok();
    return Err(layout_error("Unknown layout node: '" + child.name + "'", child.span));
}

std::optional<TiledFloatingPair> KdlLayoutParser::default_template() const {
    if (!default_tab_template_) return std::nullopt;
    TiledPaneLayout root = default_tab_template_->root;
    if (root.external_children_index) {
        const std::size_t at = std::min(*root.external_children_index, root.children.size());
        root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at), TiledPaneLayout{});
        root.external_children_index.reset();
    }
    return TiledFloatingPair{std::move(root), default_tab_template_->floating};
}

ParseResult<Layout> KdlLayoutParser::layout_with_tabs(std::vector<ParsedTab> tabs, std::optional<std::size_t> focused,
                                                      std::vector<SwapTiledLayout> swap_tiled,
                                                      std::vector<SwapFloatingLayout> swap_floating) {
    Layout layout;
    if (new_tab_template_) {
        layout.template_ = *new_tab_template_;
    } else if (auto t = default_template()) {
        layout.template_ = std::move(*t);
    } else {
        layout.template_ = TiledFloatingPair{};
    }
    for (auto& t : tabs) layout.tabs.push_back(TabEntry{std::move(t.name), std::move(t.root), std::move(t.floating)});
    layout.focused_tab_index = focused;
    layout.swap_tiled_layouts = std::move(swap_tiled);
    layout.swap_floating_layouts = std::move(swap_floating);
    return finalize_layout(std::move(layout));
}

ParseResult<Layout> KdlLayoutParser::layout_with_one_tab(std::vector<TiledPaneLayout> panes,
                                                         std::vector<FloatingPaneLayout> floating,
                                                         std::vector<SwapTiledLayout> swap_tiled,
                                                         std::vector<SwapFloatingLayout> swap_floating,
                                                         const LayoutNodeSettings& settings) {
    TiledPaneLayout root;
    root.children = std::move(panes);
    root.children_split_direction = settings.split_direction;
    root.tab_instance_id = settings.tab_instance_id;
    root.hide_floating_panes = settings.hide_floating_panes;
    if (const auto folder = layout_folder(settings.cwd)) {
        if (global_cwd_from_layout_) {
            // The layout's own cwd is the global folder, which the panes
            // written under `layout` already carry: only the root lacks it.
            root.run = Run{RunCwd{*folder}};
        } else {
            apply_cwd(&root, floating, *folder);
        }
    }
    const bool explicit_tab = settings.name || settings.split_direction == SplitDirection::Vertical ||
                              settings.tab_instance_id || settings.hide_floating_panes || settings.cwd ||
                              default_tab_template_ || new_tab_template_;
    Layout layout;
    if (explicit_tab) layout.tabs.push_back(TabEntry{settings.name, root, floating});
    if (auto t = default_template()) {
        t->floating.insert(t->floating.end(), floating.begin(), floating.end());
        layout.template_ = std::move(*t);
    } else if (new_tab_template_) {
        layout.template_ = *new_tab_template_;
    } else {
        layout.template_ = TiledFloatingPair{std::move(root), std::move(floating)};
    }
    layout.swap_tiled_layouts = std::move(swap_tiled);
    layout.swap_floating_layouts = std::move(swap_floating);
    return finalize_layout(std::move(layout));
}

ParseResult<Layout> KdlLayoutParser::layout_with_one_pane(std::vector<FloatingPaneLayout> floating,
                                                          std::vector<SwapTiledLayout> swap_tiled,
                                                          std::vector<SwapFloatingLayout> swap_floating,
                                                          const LayoutNodeSettings& settings) {
    TiledFloatingPair base;
    if (new_tab_template_) {
        base = *new_tab_template_;
        // Floating panes written under `layout` stay with the layout.
        base.floating.insert(base.floating.end(), floating.begin(), floating.end());
    } else {
        if (auto t = default_template()) base = std::move(*t);
        base.tiled.children_split_direction = settings.split_direction;
        base.tiled.hide_floating_panes = settings.hide_floating_panes;
        const std::size_t own = base.floating.size();
        base.floating.insert(base.floating.end(), floating.begin(), floating.end());
        if (const auto folder = layout_folder(settings.cwd)) {
            if (global_cwd_from_layout_) {
                // Floating panes under `layout` already carry the global folder.
                std::vector<FloatingPaneLayout> template_floating(base.floating.begin(),
                                                                  base.floating.begin() + static_cast<std::ptrdiff_t>(own));
                apply_cwd(&base.tiled, template_floating, *folder);
                std::copy(template_floating.begin(), template_floating.end(), base.floating.begin());
            } else {
                apply_cwd(&base.tiled, base.floating, *folder);
            }
        }
    }
    base.tiled.tab_instance_id = settings.tab_instance_id;
    const bool explicit_tab = settings.name || settings.tab_instance_id || settings.cwd || settings.hide_floating_panes ||
                              settings.split_direction == SplitDirection::Vertical;
    Layout layout;
    if (explicit_tab) layout.tabs.push_back(TabEntry{settings.name, base.tiled, base.floating});
    layout.template_ = std::move(base);
    layout.swap_tiled_layouts = std::move(swap_tiled);
    layout.swap_floating_layouts = std::move(swap_floating);
    return finalize_layout(std::move(layout));
}

ParseResult<Layout> KdlLayoutParser::finalize_layout(Layout layout) {
    if (session_layer_) layout.session_layer = TiledFloatingPair{session_layer_->root, session_layer_->floating};
    for (auto& swap : layout.swap_tiled_layouts) {
        for (auto& [constraint, arrangement] : swap.layouts) {
            if (arrangement.canvas_phase == CanvasLayoutPhase::Materialized) continue;
            if (!session_layer_) {
                arrangement.canvas_phase = CanvasLayoutPhase::Materialized;
                continue;
            }
            auto mounted = mount_in_session_layer(session_layer_->root, std::move(arrangement));
            if (!mounted) {
                return Err(
                    layout_error("The `session_layer` lost its `children` insertion point", session_layer_->node.span));
            }
            arrangement = std::move(*mounted);
        }
    }
    return layout;
}

ParseStatus KdlLayoutParser::validate_canvas_phases(const Nodes& nodes, std::vector<std::string>& enclosing) {
    static const char* MISPLACED = "canvas_state is a title-line property of tab and tiled-swap tab roots only";
    for (const auto& node : nodes) {
        if (node.name == "plugin") continue;
        if (node.name == "canvas_state") return Err(layout_error(MISPLACED, node.span));
        std::size_t count = 0;
        for (const auto& e : node.entries) count += e.is_property() && *e.name == "canvas_state";
        if (count > 0) {
            const bool place_ok = enclosing == std::vector<std::string>{"layout"} ||
                                  enclosing == std::vector<std::string>{"swap_tiled_layout"} ||
                                  enclosing == std::vector<std::string>{"layout", "swap_tiled_layout"};
            if (count != 1 || node.name != "tab" || !place_ok) return Err(layout_error(MISPLACED, node.span));
        }
        HY_CHECK(parse_canvas_phase(node));
        if (node.children) {
            enclosing.push_back(node.name);
            auto r = validate_canvas_phases(*node.children, enclosing);
            enclosing.pop_back();
            if (!r) return r;
        }
    }
    return ok();
}

ParseResult<CanvasLayoutPhase> KdlLayoutParser::parse_canvas_phase(const Node& node) {
    const kdl::Entry* e = last_property(node, "canvas_state");
    if (!e) return CanvasLayoutPhase::Content;
    const std::string* s = e->value.as_string();
    if (s && *s == "content") return CanvasLayoutPhase::Content;
    if (s && *s == "materialized") return CanvasLayoutPhase::Materialized;
    return Err(layout_error("canvas_state must be \"content\" or \"materialized\"", node.span));
}

ParseStatus KdlLayoutParser::parse_swap_text(Layout& layout, const std::string& swap_text) {
    source_ = swap_text;
    kdl::ReadOptions options;
    options.max_depth = MAX_LAYOUT_DEPTH;
    auto read = kdl::read(swap_text, options);
    if (!read) return Err(kdl_layout_error(read.error(), "", swap_text));
    const kdl::Document& doc = read.value();
    std::vector<std::string> enclosing;
    HY_CHECK(validate_canvas_phases(doc.nodes, enclosing));
    for (const auto& node : doc.nodes) {
        if (node.name == "layout") {
            return Err(layout_error("Swap layouts should not have their own layout node", node.span));
        }
        if (node.name == "tab_template" || node.name == "pane_template" || node.name == "swap_tiled_layout" ||
            node.name == "swap_floating_layout") {
            continue;
        }
        if (is_a_reserved_word(node.name)) {
            return Err(layout_error("Swap layouts should not contain bare nodes of type: " + node.name, node.span));
        }
    }
    HY_CHECK(populate_pane_templates(doc.nodes, Span{0, swap_text.size()}));
    HY_CHECK(populate_tab_templates(doc.nodes));
    std::vector<SwapTiledLayout> swap_tiled;
    std::vector<SwapFloatingLayout> swap_floating;
    HY_CHECK(populate_swap_tiled_layouts(doc.nodes, swap_tiled));
    HY_CHECK(populate_swap_floating_layouts(doc.nodes, swap_floating));
    layout.swap_tiled_layouts.insert(layout.swap_tiled_layouts.end(), swap_tiled.begin(), swap_tiled.end());
    layout.swap_floating_layouts.insert(layout.swap_floating_layouts.end(), swap_floating.begin(), swap_floating.end());
    HY_TRY(finalized, finalize_layout(std::move(layout)));
    layout = std::move(finalized);
    return ok();
}

}  // namespace korrin
