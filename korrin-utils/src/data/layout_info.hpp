// A reference to a layout (built-in, file, URL or layout text) and the
// summary of a layout file's tabs and panes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "input/config_error.hpp"

namespace korrin {

struct PaneMetadata {
    std::optional<std::string> name;
    bool is_plugin = false;
    bool is_builtin_plugin = false;
    friend bool operator==(const PaneMetadata&, const PaneMetadata&) = default;
};

struct TabMetadata {
    std::vector<PaneMetadata> panes;
    std::optional<std::string> name;
    friend bool operator==(const TabMetadata&, const TabMetadata&) = default;
};

struct LayoutMetadata {
    std::vector<TabMetadata> tabs;
    std::string creation_time;
    std::string update_time;
    friend bool operator==(const LayoutMetadata&, const LayoutMetadata&) = default;

    // The summary of the layout file at `path`; empty when it cannot be read.
    static LayoutMetadata from(const std::filesystem::path& path);
};

// The layout model provides the reading of a layout file's tabs; until it is
// registered, file summaries carry only the file times.
using LayoutTabsReader = std::function<std::optional<std::vector<TabMetadata>>(const std::filesystem::path&)>;
void set_layout_tabs_reader(LayoutTabsReader reader);

struct LayoutInfo {
    struct BuiltIn {
        std::string name;
        friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
    };
    struct File {
        std::string path;
        LayoutMetadata metadata;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Url {
        std::string url;
        friend bool operator==(const Url&, const Url&) = default;
    };
    struct Stringified {
        std::string text;
        friend bool operator==(const Stringified&, const Stringified&) = default;
    };
    std::variant<BuiltIn, File, Url, Stringified> value;
    friend bool operator==(const LayoutInfo&, const LayoutInfo&) = default;

    static std::optional<LayoutInfo> from_config(const std::optional<std::filesystem::path>& layout_dir,
                                                 const std::optional<std::filesystem::path>& default_layout);
    static LayoutInfo from_cli(const std::optional<std::filesystem::path>& layout_dir,
                               const std::optional<std::filesystem::path>& layout, const std::filesystem::path& cwd);
    LayoutInfo resolve_product_workspace() const;
};

// Why a layout file on offer did not parse.
struct LayoutParsingError {
    struct KdlError {
        korrin::KdlError kdl_error;
        std::string file_name;
        std::string source_code;
        friend bool operator==(const KdlError&, const KdlError&) = default;
    };
    struct SyntaxError {
        friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
    };
    std::variant<KdlError, SyntaxError> value;
    friend bool operator==(const LayoutParsingError&, const LayoutParsingError&) = default;
};

struct LayoutWithError {
    std::string layout_name;
    LayoutParsingError error;
    friend bool operator==(const LayoutWithError&, const LayoutWithError&) = default;
};

// The command lines of the product's utility panes, computed once. The
// layout model provides the commands of the built-in layouts' panes.
using ProductLayoutCommands = std::function<std::vector<std::string>()>;
void set_product_layout_commands(ProductLayoutCommands provider);
const std::set<std::string>& panels_product_utility_commands();
// The shell scripts of the console and composer panes, byte for byte as
// the bars open them.
const std::string& console_script();
const std::string& composer_script();

// The configuration folder to use by default: the first candidate holding a
// "config.kdl", else the first that exists.
std::optional<std::filesystem::path> find_default_config_dir();

}  // namespace korrin
