// Stand-ins for the neighbouring types that actions carry but whose own
// models have not been merged yet: the plugin origin, layout references, the
// layout values of new tabs and overrides, and plugin references. They sit in
// their own namespace so that they never clash with the real definitions;
// once those are merged, the aliases in action.hpp switch to them and this
// file goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "input/action_path.hpp"
#include "input/command.hpp"

namespace korrin::action_prereq {

enum class UnblockCondition : std::uint8_t { OnExitSuccess, OnExitFailure, OnAnyExit };

// A layout named by its built-in name, its file stem, its URL or its text.
struct LayoutInfo {
    enum class Kind : std::uint8_t { BuiltIn, File, Url, Stringified };
    Kind kind = Kind::BuiltIn;
    std::string text;
    friend bool operator==(const LayoutInfo&, const LayoutInfo&) = default;
};
// "http://" and "https://" texts are URLs; a path with a separator or a
// ".kdl" extension is a file; anything else is a built-in name.
std::optional<LayoutInfo> layout_info_from_config(const std::optional<std::filesystem::path>& layout_dir,
                                                  const std::optional<std::filesystem::path>& layout);

// A plugin reference: a location text (or an alias name) with its
// configuration and initial folder.
struct RunPluginOrAlias {
    bool is_alias = false;
    std::string location;
    std::map<std::string, std::string> configuration;
    std::optional<PathValue> initial_cwd;

    std::string location_string() const { return location; }
    std::optional<std::map<std::string, std::string>> get_configuration() const { return configuration; }
    std::optional<PathValue> get_initial_cwd() const { return initial_cwd; }
    // Texts with a scheme ("file:", "http:", "https:", "hy-loom:", "korrin:")
    // are locations; a relative "file:" path is resolved against `cwd`; any
    // other text is an alias name.
    static RunPluginOrAlias from_url(const std::string& url, std::map<std::string, std::string> configuration,
                                     const std::filesystem::path& cwd);
    friend bool operator==(const RunPluginOrAlias&, const RunPluginOrAlias&) = default;
};

// Layout trees are opaque here until the layout model is merged.
struct TiledPaneLayout {
    std::optional<bool> focus;
    friend bool operator==(const TiledPaneLayout&, const TiledPaneLayout&) = default;
};
struct FloatingPaneLayout {
    friend bool operator==(const FloatingPaneLayout&, const FloatingPaneLayout&) = default;
};
struct LayoutConstraint {
    friend bool operator==(const LayoutConstraint&, const LayoutConstraint&) = default;
    friend auto operator<=>(const LayoutConstraint&, const LayoutConstraint&) = default;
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

// A pane's first content: a plugin, a command or a file.
struct CommandOrPlugin {
    std::variant<RunPluginOrAlias, RunCommandAction, OpenFilePayload> value;
    friend bool operator==(const CommandOrPlugin&, const CommandOrPlugin&) = default;
};

// What the key-binding reader needs of the configuration's options.
struct ActionOptions {
    std::optional<std::filesystem::path> default_layout;
    std::optional<std::filesystem::path> layout_dir;
};

// The folder "layouts" inside the configuration folder, when there is one.
std::optional<std::filesystem::path> default_layout_dir();

}  // namespace korrin::action_prereq
