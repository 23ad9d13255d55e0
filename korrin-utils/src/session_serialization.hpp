// A running session written down as a layout document ("session-layout.kdl")
// plus the pane contents files it refers to, and the rebuilding of a tab's
// split tree from the flat pane rectangles the screen reports.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/layout.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin {

struct PaneLayoutManifest {
    PaneGeom geom;
    std::optional<Run> run;
    std::optional<std::filesystem::path> cwd;
    std::optional<std::string> title;
    std::optional<std::string> pane_contents;
    std::optional<std::string> default_fg;
    std::optional<std::string> default_bg;
    bool is_borderless = false;
    bool is_focused = false;
    friend bool operator==(const PaneLayoutManifest&, const PaneLayoutManifest&) = default;
};

struct TabLayoutManifest {
    std::string tab_instance_id;
    std::vector<PaneLayoutManifest> tiled_panes;
    std::vector<PaneLayoutManifest> floating_panes;
    bool is_focused = false;
    bool hide_floating_panes = false;
    friend bool operator==(const TabLayoutManifest&, const TabLayoutManifest&) = default;
};

struct GlobalLayoutManifest {
    std::vector<std::pair<std::string, TabLayoutManifest>> tabs;
    std::optional<std::filesystem::path> global_cwd;
    std::optional<std::filesystem::path> default_shell;
    Layout default_layout;
    friend bool operator==(const GlobalLayoutManifest&, const GlobalLayoutManifest&) = default;
};

// Contents file name -> contents, ordered by name.
using PaneContentsMap = std::map<std::string, std::string>;

struct SessionSnapshot {
    std::string layout_kdl;
    PaneContentsMap contents;
};

inline constexpr const char* INCOMPLETE_SNAPSHOT = "Incomplete session snapshot: failed to serialize a captured tab";

// Fails, with INCOMPLETE_SNAPSHOT, only when a tab's panes do not decompose
// into splits and stacks; a snapshot is never partial.
Result<SessionSnapshot, std::string> serialize_session_layout(GlobalLayoutManifest manifest);

// 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// "pane_contents_sha256_<sha256 of the contents>".
std::string pane_contents_file_name(std::string_view contents);

// The command path and a copy of its arguments for a command run; nothing
// and an empty list otherwise.
std::pair<std::optional<std::string>, std::vector<std::string>> extract_command_and_args(const std::optional<Run>& run);
// The location text and user configuration of a plugin run.
std::pair<std::optional<std::string>, std::optional<std::map<std::string, std::string>>> extract_plugin_and_config(
    const std::optional<Run>& run);

// Writes a snapshot into a session's cache folder: each contents file as an
// immutable file (its name must be the hash of its bytes; an existing file
// with other bytes is refused), then "session-layout.kdl" replacing the old
// one, all durably.
Status write_session_snapshot_files(const std::filesystem::path& session_folder, const SessionSnapshot& snapshot);

// ---- pane geometry to layout tree ------------------------------------------

struct PaneSplits {
    SplitDirection direction = SplitDirection::Horizontal;
    std::vector<std::size_t> cuts;
    friend bool operator==(const PaneSplits&, const PaneSplits&) = default;
};

std::optional<PaneSplits> get_splits(const std::vector<PaneLayoutManifest>& panes);
std::optional<std::vector<std::size_t>> get_row_splits(const std::vector<PaneLayoutManifest>& panes);
std::optional<std::vector<std::size_t>> get_col_splits(const std::vector<PaneLayoutManifest>& panes);
std::optional<TiledPaneLayout> get_tiled_panes_layout_from_panegeoms(const std::vector<PaneLayoutManifest>& panes,
                                                                     std::optional<SplitSize> split_size);
TiledPaneLayout tiled_pane_layout_from_manifest(const PaneLayoutManifest* pane, std::optional<SplitSize> split_size);
TiledPaneLayout stack_layout_from_manifest(const std::vector<PaneLayoutManifest>& panes,
                                           std::optional<SplitSize> split_size);

}  // namespace korrin
