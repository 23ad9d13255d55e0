// The layout model: what a session, a tab or a pane contains before anything
// runs. Plain owned values; trees own their children.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/layout_info.hpp"
#include "input/action_path.hpp"
#include "input/command.hpp"
#include "input/config_error.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin {

using PluginTag = std::string;
struct Run;
struct Config;

// Layout text as it travels: the source name, the text and the optional swap
// document (its name and text).
struct LayoutText {
    std::string source_name;
    std::string text;
    std::optional<std::pair<std::string, std::string>> swap;
    friend bool operator==(const LayoutText&, const LayoutText&) = default;
};

enum class SplitDirection { Horizontal, Vertical };

enum class CanvasLayoutPhase { Content, Materialized };

struct SplitSize {
    enum class Kind { Percent, Fixed };
    Kind kind = Kind::Fixed;
    std::size_t value = 0;

    static SplitSize Percent(std::size_t p) { return {Kind::Percent, p}; }
    static SplitSize Fixed(std::size_t n) { return {Kind::Fixed, n}; }
    friend bool operator==(const SplitSize&, const SplitSize&) = default;
};

// When a swap layout applies, by the tab's pane count. Ordered by variant,
// then by count.
struct LayoutConstraint {
    enum class Kind { MaxPanes, MinPanes, ExactPanes, NoConstraint };
    Kind kind = Kind::NoConstraint;
    std::size_t count = 0;  // 0 for NoConstraint

    static LayoutConstraint MaxPanes(std::size_t n) { return {Kind::MaxPanes, n}; }
    static LayoutConstraint MinPanes(std::size_t n) { return {Kind::MinPanes, n}; }
    static LayoutConstraint ExactPanes(std::size_t n) { return {Kind::ExactPanes, n}; }
    static LayoutConstraint NoConstraint() { return {Kind::NoConstraint, 0}; }
    friend auto operator<=>(const LayoutConstraint&, const LayoutConstraint&) = default;
};

// Where a plugin's WebAssembly comes from.
struct RunPluginLocation {
    struct File {
        std::filesystem::path path;
    };
    struct Korrin {
        PluginTag tag;
    };
    struct Remote {
        std::string url;
    };
    std::variant<File, Korrin, Remote> value;

    // A location text ("file:", "http(s):", "hy-loom:", "korrin:"); a file
    // path not starting at the root is joined onto `cwd`, then shell-expanded.
    static Result<RunPluginLocation, PluginsConfigError> parse(
        std::string_view text, const std::optional<std::filesystem::path>& cwd);
    // "file:/p", "hy-loom:name" or the URL.
    std::string display() const;
    // The path, the bare name or the URL.
    std::string display_form() const;

    friend bool operator==(const RunPluginLocation& a, const RunPluginLocation& b);
};

// A plugin's user configuration, ordered by key.
struct PluginUserConfiguration {
    std::map<std::string, std::string> inner;

    // Without the keys that the multiplexer reserves for itself.
    static PluginUserConfiguration make(std::map<std::string, std::string> map);
    void merge(const std::map<std::string, std::string>& other);
    // The command-line form "key=value,key2=value2".
    static Result<PluginUserConfiguration, std::string> from_str(std::string_view text);

    friend bool operator==(const PluginUserConfiguration&, const PluginUserConfiguration&) = default;
};

struct RunPlugin {
    bool allow_exec_host_cmd = false;
    RunPluginLocation location;
    PluginUserConfiguration configuration;
    std::optional<std::filesystem::path> initial_cwd;

    // A plugin reference is the same whatever its start folder or permission.
    friend bool operator==(const RunPlugin& a, const RunPlugin& b) {
        return a.location == b.location && a.configuration == b.configuration;
    }
};

struct PluginAlias {
    std::string name;
    std::optional<PluginUserConfiguration> configuration;
    std::optional<std::filesystem::path> initial_cwd;
    std::optional<RunPlugin> run_plugin;  // set by alias resolution

    static PluginAlias make(std::string name, const std::optional<std::map<std::string, std::string>>& configuration,
                            std::optional<std::filesystem::path> initial_cwd);
    void set_caller_cwd_if_not_set(const std::optional<std::filesystem::path>& caller_cwd);

    friend bool operator==(const PluginAlias& a, const PluginAlias& b) {
        return a.name == b.name && a.configuration == b.configuration;
    }
};

struct RunPluginOrAlias {
    std::variant<RunPlugin, PluginAlias> value;

    bool is_alias() const { return std::holds_alternative<PluginAlias>(value); }

    // A location text, or else an alias name (resolved when `aliases` has it).
    static Result<RunPluginOrAlias, std::string> from_url(
        std::string_view text, const std::optional<std::map<std::string, std::string>>& configuration,
        const std::optional<std::map<std::string, RunPlugin>>& aliases,
        const std::optional<std::filesystem::path>& cwd);
    std::string location_string() const;
    std::optional<std::map<std::string, std::string>> get_configuration() const;
    std::optional<std::filesystem::path> get_initial_cwd() const;
    RunPluginOrAlias with_initial_cwd(std::optional<std::filesystem::path> cwd) const;
    void populate_run_plugin_if_needed(const std::map<std::string, RunPlugin>& aliases);
    bool is_equivalent_to_run(const std::optional<Run>& run) const;
    friend bool operator==(const RunPluginOrAlias&, const RunPluginOrAlias&) = default;
};

struct EditFile {
    PathValue path;
    std::optional<std::size_t> line;
    std::optional<PathValue> cwd;

    friend bool operator==(const EditFile&, const EditFile&) = default;
};

struct RunCwd {
    PathValue path;
    friend bool operator==(const RunCwd&, const RunCwd&) = default;
};

// What a pane runs.
struct Run {
    std::variant<RunPluginOrAlias, RunCommand, EditFile, RunCwd> value;

    const RunCommand* command() const { return std::get_if<RunCommand>(&value); }
    RunCommand* command() { return std::get_if<RunCommand>(&value); }
    const RunPluginOrAlias* plugin() const { return std::get_if<RunPluginOrAlias>(&value); }
    RunPluginOrAlias* plugin() { return std::get_if<RunPluginOrAlias>(&value); }
    bool is_cwd() const { return std::holds_alternative<RunCwd>(value); }

    void add_cwd(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> get_cwd() const;
    void add_args(const std::optional<std::vector<std::string>>& args);
    static std::optional<Run> merge(const std::optional<Run>& base, const std::optional<Run>& other);

    friend bool operator==(const Run&, const Run&) = default;
};

struct FloatingPaneLayout;

// One node of a tab's tiled tree: a container when it has children, a pane
// otherwise.
struct TiledPaneLayout {
    CanvasLayoutPhase canvas_phase = CanvasLayoutPhase::Content;
    std::optional<std::string> tab_instance_id;
    SplitDirection children_split_direction = SplitDirection::Horizontal;
    std::optional<std::string> name;
    std::vector<TiledPaneLayout> children;
    std::optional<SplitSize> split_size;
    std::optional<Run> run;
    std::optional<bool> borderless;
    std::optional<bool> focus;
    std::optional<std::size_t> external_children_index;
    bool children_are_stacked = false;
    bool is_expanded_in_stack = false;
    std::optional<bool> exclude_from_sync;
    std::vector<std::optional<Run>> run_instructions_to_ignore;
    bool hide_floating_panes = false;
    std::optional<std::string> pane_initial_contents;
    std::optional<std::string> default_fg;
    std::optional<std::string> default_bg;

    friend bool operator==(const TiledPaneLayout&, const TiledPaneLayout&) = default;

    // Tree queries and operations.
    std::size_t pane_count() const;
    std::size_t deepest_depth() const;
    bool has_focused_node() const;
    std::size_t children_block_count() const;
    // Insert at the first insertion point (pre-order); false when none.
    // Fails when the recorded position lies beyond the node's children.
    Result<bool, std::string> insert_children_layout(const TiledPaneLayout& content);
    Result<bool, std::string> insert_children_nodes(std::vector<TiledPaneLayout>& nodes);
    std::size_t truncate(std::size_t max_panes);
    std::vector<std::optional<Run>> extract_run_instructions() const;
    void ignore_run_instruction(std::optional<Run> run);
    bool replace_next_empty_slot_with_run(const Run& run);
    void add_cwd_to_layout(const std::filesystem::path& folder);
    void recursively_add_start_suspended(bool start_suspended);
    void populate_plugin_aliases_in_layout(const std::map<std::string, RunPlugin>& aliases);

    // Space splitting: one geometry per pane, in pane order.
    Result<std::vector<std::pair<TiledPaneLayout, PaneGeom>>, std::string> position_panes_in_space(
        const PaneGeom& area, std::optional<std::size_t> target_pane_count, bool ignore_percentages,
        bool focus_if_unfocused) const;
};

struct FloatingPaneLayout {
    std::optional<std::string> name;
    std::optional<PercentOrFixed> height;
    std::optional<PercentOrFixed> width;
    std::optional<PercentOrFixed> x;
    std::optional<PercentOrFixed> y;
    std::optional<bool> pinned;
    std::optional<bool> borderless;
    std::optional<Run> run;
    std::optional<bool> focus;
    bool already_running = false;
    std::optional<std::string> pane_initial_contents;
    std::optional<std::size_t> logical_position;
    std::optional<std::string> default_fg;
    std::optional<std::string> default_bg;

    friend bool operator==(const FloatingPaneLayout&, const FloatingPaneLayout&) = default;

    // A floating pane with the tiled pane's name, run and focus.
    static FloatingPaneLayout from(const TiledPaneLayout& tiled);
};

struct TabEntry {
    std::optional<std::string> name;
    TiledPaneLayout tiled;
    std::vector<FloatingPaneLayout> floating;
    friend bool operator==(const TabEntry&, const TabEntry&) = default;
};

struct TiledFloatingPair {
    TiledPaneLayout tiled;
    std::vector<FloatingPaneLayout> floating;
    friend bool operator==(const TiledFloatingPair&, const TiledFloatingPair&) = default;
};

struct SwapTiledLayout {
    std::map<LayoutConstraint, TiledPaneLayout> layouts;
    std::optional<std::string> name;
    friend bool operator==(const SwapTiledLayout&, const SwapTiledLayout&) = default;
};

struct SwapFloatingLayout {
    std::map<LayoutConstraint, std::vector<FloatingPaneLayout>> layouts;
    std::optional<std::string> name;
    friend bool operator==(const SwapFloatingLayout&, const SwapFloatingLayout&) = default;
};

struct TabLayoutInfo {
    std::size_t tab_index = 0;
    std::optional<std::string> tab_name;
    TiledPaneLayout tiled_layout;
    std::vector<FloatingPaneLayout> floating_layouts;
    std::optional<std::vector<SwapTiledLayout>> swap_tiled_layouts;
    std::optional<std::vector<SwapFloatingLayout>> swap_floating_layouts;
    friend bool operator==(const TabLayoutInfo&, const TabLayoutInfo&) = default;
};

struct Layout {
    std::vector<TabEntry> tabs;
    std::optional<std::size_t> focused_tab_index;
    std::optional<TiledFloatingPair> session_layer;
    std::optional<TiledFloatingPair> template_;  // what a new tab gets
    std::vector<TiledFloatingPair> swap_layouts;
    std::vector<SwapTiledLayout> swap_tiled_layouts;
    std::vector<SwapFloatingLayout> swap_floating_layouts;

    friend bool operator==(const Layout&, const Layout&) = default;

    // Reads layout text: the file name names the source of errors and locates
    // contents files; the swap document is (its name, its text).
    static Result<Layout, ConfigError> from_kdl(
        const std::string& text, const std::optional<std::string>& file_name,
        const std::optional<std::pair<std::string, std::string>>& swap,
        const std::optional<std::filesystem::path>& cwd);

    // Finding layout text: by path, bare name, layout folder, built-in name
    // or URL, with the sibling swap-layout document.
    static Result<LayoutText, ConfigError> stringified_from_path_or_default(
        const std::optional<std::filesystem::path>& layout_path,
        const std::optional<std::filesystem::path>& layout_dir);
    static Result<LayoutText, ConfigError> stringified_from_dir(const std::filesystem::path& name,
                                                                const std::optional<std::filesystem::path>& layout_dir);
    static Result<LayoutText, ConfigError> stringified_from_path(const std::filesystem::path& path);
    static Result<LayoutText, ConfigError> stringified_from_default_assets(const std::filesystem::path& name);
    static Result<std::string, ConfigError> stringified_from_url(const std::string& url);

    // A layout by path or name (or the default), parsed; the configuration
    // comes back with whatever configuration nodes the layout text holds
    // read over it.
    static Result<std::pair<Layout, Config>, ConfigError> from_path_or_default(
        const std::optional<std::filesystem::path>& layout_path,
        const std::optional<std::filesystem::path>& layout_dir, const Config& config);
    static Result<Layout, ConfigError> from_path_or_default_without_config(
        const std::optional<std::filesystem::path>& layout_path,
        const std::optional<std::filesystem::path>& layout_dir);
    // A layout as a `LayoutInfo` names it; downloaded layouts start their
    // commands only when the user says so.
    static Result<Layout, ConfigError> from_layout_info(const std::optional<std::filesystem::path>& layout_dir,
                                                        const LayoutInfo& info);
    // The layouts offered to the user: the folder's files that parse (with
    // the built-ins), sorted with the default first, and those that do not.
    static std::pair<std::vector<LayoutInfo>, std::vector<LayoutWithError>> list_available_layouts(
        const std::optional<std::filesystem::path>& layout_dir,
        const std::optional<std::string>& default_layout_name);

    // Tabs and new tabs with the session layer mounted around their content.
    std::vector<TabEntry> tabs_mounted() const;
    TiledFloatingPair new_tab() const;
    TiledFloatingPair mount_session_layer(TiledPaneLayout tiled, std::vector<FloatingPaneLayout> floating) const;
    std::vector<TabEntry> workspace_tabs_for_shared_canvas() const;
    void normalize_host_home(const std::optional<std::filesystem::path>& folder);
    void recursively_add_start_suspended_including_template();
    // Every command of every pane the layout holds (tabs, new-tab template,
    // session layer, every swap layout, tiled and floating alike) waits for
    // the user before it starts. Applied to every layout whose text came over
    // the network, so that nothing it carries runs unconfirmed.
    void start_every_command_suspended();
};

// A copy of a session layer's tree holding `content` at its insertion point,
// materialized and carrying the content's instance identity and hidden-floating
// flag (which the content itself loses); nullopt when the layer has no
// insertion point.
std::optional<TiledPaneLayout> mount_in_session_layer(const TiledPaneLayout& layer, TiledPaneLayout content);

// The folder of the first host-home command (with a folder) among the run
// instructions of a tab; the session snapshot records it.
std::optional<std::filesystem::path> host_home_folder(std::vector<std::optional<Run>> runs);

// Hashes consistent with the equality of plugin references.
std::size_t hash_value(const RunPluginLocation& location);
std::size_t hash_value(const PluginUserConfiguration& configuration);
std::size_t hash_value(const RunPlugin& plugin);
std::size_t hash_value(const RunPluginOrAlias& plugin);

}  // namespace korrin

template <>
struct std::hash<korrin::RunPlugin> {
    std::size_t operator()(const korrin::RunPlugin& p) const { return korrin::hash_value(p); }
};
template <>
struct std::hash<korrin::RunPluginOrAlias> {
    std::size_t operator()(const korrin::RunPluginOrAlias& p) const { return korrin::hash_value(p); }
};
