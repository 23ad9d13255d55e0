// The layout language: reads a layout document (and its optional swap-layout
// document) into the layout model, or refuses it with one error that points
// at the offending node.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/layout.hpp"
#include "kdl/document.hpp"
#include "kdl/kdl_layout_values.hpp"
#include "kdl/reader.hpp"

namespace korrin {

// The kind of a declared pane template and the pane it stands for.
struct PaneOrFloatingPane {
    enum class Kind { Tiled, Floating, Neutral };
    Kind kind = Kind::Tiled;
    TiledPaneLayout tiled;        // Tiled and Neutral
    FloatingPaneLayout floating;  // Floating
};

// One tab as the tab readers give it.
struct ParsedTab {
    bool focus = false;
    std::optional<std::string> name;
    TiledPaneLayout root;
    std::vector<FloatingPaneLayout> floating;
};

// A syntax error of a layout document in the error form of the layout parser.
ConfigError kdl_layout_error(const hy::kdl::ReadError& error, const std::string& source_name, const std::string& text);

// Lays out a layout text; the file name locates contents files and names the
// source of errors, the swap document is (name, text).
ParseResult<Layout> layout_from_kdl(const std::string& text, const std::optional<std::string>& file_name,
                                    const std::optional<std::pair<std::string, std::string>>& swap,
                                    const std::optional<std::filesystem::path>& cwd);

class KdlLayoutParser {
public:
    KdlLayoutParser(std::string text, std::optional<std::filesystem::path> cwd, std::optional<std::string> file_name);

    ParseResult<Layout> parse();
    // Reads the swap-layout text into a parsed layout (after `parse`).
    ParseStatus parse_swap_text(Layout& layout, const std::string& swap_text);

private:
    using Node = hy::kdl::Node;
    using Span = hy::kdl::Span;
    using Nodes = std::vector<Node>;

    struct TabTemplate {
        TiledPaneLayout root;
        std::vector<FloatingPaneLayout> floating;
        Node node;
    };

    // Driver.
    ParseStatus populate_layout_child(const Node& child, std::vector<ParsedTab>& tabs, std::vector<TiledPaneLayout>& panes,
                                 std::vector<FloatingPaneLayout>& floating);
    ParseResult<Layout> layout_with_tabs(std::vector<ParsedTab> tabs, std::optional<std::size_t> focused,
                                         std::vector<SwapTiledLayout> swap_tiled,
                                         std::vector<SwapFloatingLayout> swap_floating);
    struct LayoutNodeSettings {
        std::optional<std::string> name;
        std::optional<std::string> tab_instance_id;
        SplitDirection split_direction = SplitDirection::Horizontal;
        bool hide_floating_panes = false;
        std::optional<std::filesystem::path> cwd;
    };
    ParseResult<LayoutNodeSettings> read_layout_node_settings(const Node& layout);
    ParseResult<Layout> layout_with_one_tab(std::vector<TiledPaneLayout> panes, std::vector<FloatingPaneLayout> floating,
                                            std::vector<SwapTiledLayout> swap_tiled,
                                            std::vector<SwapFloatingLayout> swap_floating,
                                            const LayoutNodeSettings& settings);
    ParseResult<Layout> layout_with_one_pane(std::vector<FloatingPaneLayout> floating,
                                             std::vector<SwapTiledLayout> swap_tiled,
                                             std::vector<SwapFloatingLayout> swap_floating,
                                             const LayoutNodeSettings& settings);
    std::optional<TiledFloatingPair> default_template() const;
    ParseResult<Layout> finalize_layout(Layout layout);
    ParseStatus validate_canvas_phases(const Nodes& nodes, std::vector<std::string>& enclosing);
    ParseResult<CanvasLayoutPhase> parse_canvas_phase(const Node& node);
    // Gives a folder to a tree and to floating panes.
    static void apply_cwd(TiledPaneLayout* tree, std::vector<FloatingPaneLayout>& floating,
                          const std::filesystem::path& folder);

    // Tabs and tab templates.
    ParseStatus populate_tab_templates(const Nodes& nodes);
    ParseResult<TiledFloatingPair> parse_tab_template_node(const Node& node);
    ParseResult<ParsedTab> parse_tab_node(const Node& node);
    ParseResult<ParsedTab> parse_tab_node_with_template(const Node& node, TiledPaneLayout root,
                                                        std::vector<FloatingPaneLayout> floating, bool mark_insertion,
                                                        const Span& template_span);
    ParseResult<std::vector<TiledPaneLayout>> parse_child_pane_nodes_for_tab(const Nodes& children, bool mark_insertion,
                                                                             std::vector<FloatingPaneLayout>& floating);
    ParseStatus assert_valid_tab_properties(const Node& node);
    ParseStatus insert_layout_children_or_error(TiledPaneLayout& tree, const TiledPaneLayout& content, const Span& span);

    // Panes.
    ParseResult<TiledPaneLayout> parse_pane_node(const Node& node, bool part_of_stack);
    ParseStatus assert_valid_pane_properties(const Node& node);
    struct ChildPanes {
        std::optional<std::size_t> insertion;
        std::vector<TiledPaneLayout> panes;
    };
    ParseResult<ChildPanes> parse_child_pane_nodes_for_pane(const Nodes& children, bool part_of_stack);
    ParseStatus assert_no_grandchildren_in_stack(const Nodes& children, bool part_of_stack);
    ParseStatus assert_no_mixed_children_and_properties(const Node& node);
    bool has_child_nodes(const Node& node) const;
    bool is_pane_template(std::string_view name) const { return pane_templates_.contains(std::string(name)); }
    ParseResult<std::optional<std::string>> read_contents_file(const std::optional<std::string>& contents_file,
                                                               const Node& node);

    // Runs.
    ParseResult<std::optional<Run>> parse_command_plugin_or_edit_block(const Node& node, bool for_template = false);
    ParseResult<std::optional<Run>> parse_pane_command(const Node& node, bool template_flag);
    ParseResult<std::optional<std::vector<std::string>>> parse_args(const Node& node);
    ParseResult<Run> parse_plugin_block(const Node& plugin);
    std::optional<std::filesystem::path> cwd_prefix(const std::optional<std::filesystem::path>& path) const;
    // The folder of the whole layout, from the `layout` node's own cwd.
    std::optional<std::filesystem::path> layout_folder(const std::optional<std::filesystem::path>& layout_cwd) const;

    // Pane templates.
    ParseStatus populate_pane_templates(const Nodes& nodes, const Span& document);
    ParseStatus parse_pane_template_node(const Node& node);
    ParseStatus assert_legal_node_name(const std::string& name, const Node& node);
    ParseStatus assert_legal_template_name(const std::string& name, const Node& node);
    ParseResult<TiledPaneLayout> parse_pane_node_with_template(const Node& node, PaneOrFloatingPane pane_template,
                                                               bool mark_insertion, const Node& template_node);
    ParseStatus assert_no_bare_attributes_with_template(bool node_has_run, bool template_has_run, const Node& node,
                                                   bool has_args, bool has_close, bool has_start);

    // Floating panes.
    ParseStatus populate_floating_pane_children(const Node& node, std::vector<FloatingPaneLayout>& out);
    ParseResult<FloatingPaneLayout> parse_floating_pane_node(const Node& node);
    ParseResult<FloatingPaneLayout> floating_pane_from_template(const Node& node, PaneOrFloatingPane pane_template,
                                                                const Node& template_node);

    // Swap layouts.
    ParseStatus populate_swap_tiled_layouts(const Nodes& nodes, std::vector<SwapTiledLayout>& out);
    ParseStatus populate_swap_floating_layouts(const Nodes& nodes, std::vector<SwapFloatingLayout>& out);
    ParseResult<TiledPaneLayout> populate_one_swap_tiled_layout(const Node& tab);
    ParseResult<LayoutConstraint> parse_constraint(const Node& node);

    std::string text_;
    std::string_view source_;  // the document being read: the layout or the swap text
    std::optional<std::filesystem::path> global_cwd_;
    bool global_cwd_from_layout_ = false;
    std::optional<std::string> file_name_;
    std::map<std::string, std::pair<PaneOrFloatingPane, Node>> pane_templates_;
    std::map<std::string, TabTemplate> tab_templates_;
    std::optional<TabTemplate> default_tab_template_;
    std::optional<TiledFloatingPair> new_tab_template_;
    std::optional<TabTemplate> session_layer_;
};

}  // namespace korrin
