#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/utf8_check.hpp"
#include "kdl/kdl_layout_parser.hpp"

namespace korrin {
namespace fs = std::filesystem;
namespace kdl = hy::kdl;

namespace {

// A contents file fills a pane's screen: anything larger is not a screen's
// worth of text and is refused rather than read into memory.
constexpr std::size_t MAX_CONTENTS_FILE_BYTES = 4 * 1024 * 1024;

}  // namespace

ParseStatus KdlLayoutParser::assert_valid_pane_properties(const Node& node) {
    return assert_entry_names(node, is_a_valid_pane_property, "pane property");
}

ParseResult<TiledPaneLayout> KdlLayoutParser::parse_pane_node(const Node& node, bool part_of_stack) {
    HY_CHECK(assert_valid_pane_properties(node));
    HY_TRY(stacked, bool_setting(node, "stacked"));
    HY_TRY(expanded, bool_setting(node, "expanded"));
    HY_TRY(borderless, bool_setting(node, "borderless"));
    HY_TRY(focus, bool_setting(node, "focus"));
    HY_TRY(name, text_setting(node, "name"));
    HY_TRY(exclude_from_sync, bool_setting(node, "exclude_from_sync"));
    HY_TRY(contents_file, text_setting(node, "contents_file"));
    HY_TRY(split_size, parse_split_size(node));
    HY_TRY(run, parse_command_plugin_or_edit_block(node));
    HY_TRY(direction, parse_split_direction(node));
    ChildPanes children;
    if (node.children) {
        HY_CHECK(assert_no_grandchildren_in_stack(*node.children, part_of_stack));
        HY_TRY(parsed, parse_child_pane_nodes_for_pane(*node.children, stacked.value_or(false)));
        children = std::move(parsed);
    }
    const bool is_stacked = stacked.value_or(false);
    if (is_stacked && !children.insertion && children.panes.empty()) {
        return Err(layout_error(
            "A stacked pane must have children nodes or possibly a \"children\" node if in a swap_layout", node.span));
    }
    if (is_stacked && direction == SplitDirection::Vertical) {
        return Err(layout_error("Stacked panes cannot be vertical", node.span));
    }
    if (expanded.value_or(false) && !part_of_stack) {
        return Err(layout_error("An expanded pane must be part of a stack", node.span));
    }
    HY_TRY(default_fg, text_setting(node, "default_fg"));
    HY_TRY(default_bg, text_setting(node, "default_bg"));
    HY_CHECK(assert_no_mixed_children_and_properties(node));
    HY_TRY(initial_contents, read_contents_file(contents_file, node));

    TiledPaneLayout pane;
    pane.children_split_direction = direction;
    pane.name = name;
    pane.children = std::move(children.panes);
    pane.split_size = split_size;
    pane.run = std::move(run);
    pane.borderless = borderless;
    pane.focus = focus;
    pane.external_children_index = children.insertion;
    pane.children_are_stacked = is_stacked;
    pane.is_expanded_in_stack = expanded.value_or(false);
    pane.exclude_from_sync = exclude_from_sync;
    pane.pane_initial_contents = std::move(initial_contents);
    pane.default_fg = default_fg;
    pane.default_bg = default_bg;
    return pane;
}

ParseResult<std::optional<std::string>> KdlLayoutParser::read_contents_file(const std::optional<std::string>& contents_file,
                                                                            const Node& node) {
    if (!contents_file || !file_name_ || file_name_->empty()) return std::optional<std::string>{};
    // A layout from the network names files on this machine only to read
    // them into a pane: it has no folder of its own to be relative to.
    if (file_name_->starts_with("http://") || file_name_->starts_with("https://")) {
        return Err(plain_error("contents_file is not allowed in a layout fetched from the network", node.span));
    }
    const fs::path layout_path(*file_name_);
    if (layout_path == layout_path.root_path()) return std::optional<std::string>{};
    const fs::path path = layout_path.parent_path() / *contents_file;

    // Only regular files: a FIFO or a device could block the parse forever or
    // feed it without end. O_NONBLOCK keeps the open itself from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::optional<std::string>{};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::optional<std::string>{};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Err(plain_error("contents_file " + path.string() + " is not a regular file", node.span));
    }
    if (static_cast<std::size_t>(st.st_size) > MAX_CONTENTS_FILE_BYTES) {
        ::close(fd);
        return Err(plain_error("contents_file " + path.string() + " is larger than " +
                                   std::to_string(MAX_CONTENTS_FILE_BYTES) + " bytes",
                               node.span));
    }
    std::string text;
    char buf[65536];
    bool failed = false;
    while (text.size() <= MAX_CONTENTS_FILE_BYTES) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed || text.size() > MAX_CONTENTS_FILE_BYTES) return std::optional<std::string>{};
    // Text that is not UTF-8 is passed over like an unreadable file.
    if (!is_valid_utf8(text)) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(text));
}

ParseResult<KdlLayoutParser::ChildPanes> KdlLayoutParser::parse_child_pane_nodes_for_pane(const Nodes& children,
                                                                                          bool part_of_stack) {
    ChildPanes out;
    for (const auto& child : children) {
        if (child.name == "pane") {
            HY_TRY(pane, parse_pane_node(child, part_of_stack));
            out.panes.push_back(std::move(pane));
        } else if (child.name == "children") {
            if (!child.child_nodes().empty()) {
                std::string names;
                for (const auto& n : child.child_nodes()) names += (names.empty() ? "" : ", ") + n.name;
                return Err(layout_error("Invalid `children` properties: " + names, child.span));
            }
            if (!child.entries.empty() || out.insertion) {
                return Err(layout_error("A children insertion point must be bare and unique", child.span));
            }
            out.insertion = out.panes.size();
        } else if (const auto it = pane_templates_.find(child.name); it != pane_templates_.end()) {
            HY_TRY(pane, parse_pane_node_with_template(child, it->second.first, false, it->second.second));
            out.panes.push_back(std::move(pane));
        } else if (is_a_valid_pane_property(child.name)) {
            continue;
        } else {
            return Err(layout_error("Unknown pane property: " + child.name, child.span));
        }
    }
    return out;
}

ParseStatus KdlLayoutParser::assert_no_grandchildren_in_stack(const Nodes& children, bool part_of_stack) {
    if (!part_of_stack) return ok();
    for (const auto& child : children) {
        if (child.name == "pane" || is_pane_template(child.name)) {
            return Err(layout_error("Stacked panes cannot have children", child.span));
        }
    }
    return ok();
}

ParseStatus KdlLayoutParser::assert_no_mixed_children_and_properties(const Node& node) {
    HY_TRY(borderless, bool_setting(node, "borderless"));
    HY_TRY(cwd, parse_path(node, "cwd"));
    HY_TRY(run, parse_command_plugin_or_edit_block(node));
    bool nested = false;
    for (const auto& child : node.child_nodes()) {
        if (child.name == "pane" || child.name == "children" || child.name == "tab" || is_pane_template(child.name)) {
            nested = true;
            break;
        }
    }
    if (!nested) return ok();
    std::string present;
    const auto add = [&](const char* what) { present += (present.empty() ? "" : ", ") + std::string(what); };
    if (borderless) add("borderless");
    if (run && !run->is_cwd()) add("command/edit/plugin");
    if (cwd) add("cwd");
    if (present.empty()) return ok();
    return Err(layout_error("Cannot have both properties (" + present + ") and nested children", node.span));
}

bool KdlLayoutParser::has_child_nodes(const Node& node) const {
    for (const auto& child : node.child_nodes()) {
        if (child.name == "children" || child.name == "pane" || is_pane_template(child.name)) return true;
    }
    return false;
}

}  // namespace korrin
