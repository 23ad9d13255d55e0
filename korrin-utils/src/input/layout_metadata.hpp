// What the layout model tells the shared layout reference: the summary of a
// layout file's tabs and panes, and the command lines of the product's
// utility panes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/layout_info.hpp"
#include "input/layout.hpp"

namespace korrin {

// Appends the summary of every tiled pane without children, depth first.
void collect_leaf_panes(const TiledPaneLayout& tree, std::vector<PaneMetadata>& out);
// One tab: its tiled leaves, then its floating panes, then its name.
TabMetadata tab_metadata_from(const std::optional<std::string>& name, const TiledPaneLayout& tiled,
                              const std::vector<FloatingPaneLayout>& floating);
// The tabs of a layout file; nothing (after a log line) when it cannot be
// read or parsed.
std::optional<std::vector<TabMetadata>> read_layout_tabs(const std::filesystem::path& path);
// The command lines of the built-in product layouts' utility panes.
std::vector<std::string> product_layout_commands();

// Hands both to the shared layout reference; once is enough, more is harmless.
void install_layout_services();

}  // namespace korrin
