// What the `action` subcommands that bring a layout share: which folder a
// layout name is looked up in, where the layout text comes from (a file, a
// built-in, a URL or the text itself) and how a layout that fails to parse
// becomes the one error text of the conversion.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input/config.hpp"
#include "input/config_error.hpp"
#include "input/layout.hpp"
#include "result.hpp"

namespace korrin::cli_layout {

// The folder layout names are looked up in: the given one, else the
// configuration's, else "layouts" in the configuration folder.
std::optional<std::filesystem::path> layout_folder(const std::optional<std::filesystem::path>& given,
                                                   const std::optional<Config>& config);

// How a parse failure reads: the annotated report, or for `override-layout`
// a one-line text when the layout is no KDL at all.
enum class ErrorForm { Annotated, OverrideLayout };

// A parse failure as the one error text of the conversion.
std::string layout_error_text(const ConfigError& error, const std::string& source_name, const std::string& text,
                              ErrorForm form);

// The layout that `--layout` / `--layout-string` name, parsed with `cwd` as
// the folder of its panes. A layout fetched from a URL comes back with every
// command held until the user starts it.
struct LayoutRequest {
    std::optional<std::filesystem::path> layout;
    std::optional<std::string> layout_string;
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> cwd;
    ErrorForm form = ErrorForm::Annotated;
    // The prefix of a failed download's text.
    std::string url_failure = "Failed to load layout: ";
};
Result<Layout, std::string> load_layout(const LayoutRequest& request);

// Whether each of a layout's new tabs takes the focus, in tab order.
std::vector<bool> new_tab_focus(const std::vector<TabEntry>& tabs, bool no_focus);

// Whether a `--layout` value names a layout on the network.
bool is_layout_url(const std::filesystem::path& layout);

}  // namespace korrin::cli_layout
