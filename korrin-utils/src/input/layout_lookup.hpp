// Finding layout text: by path, bare name, layout folder, built-in name or
// URL, with the sibling swap-layout document.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/layout_info.hpp"
#include "input/config_error.hpp"
#include "result.hpp"

namespace korrin {

// Layout text as it travels: the source name, the text and the optional swap
// document (its name and text).
struct LayoutText {
    std::string source_name;
    std::string text;
    std::optional<std::pair<std::string, std::string>> swap;
    friend bool operator==(const LayoutText&, const LayoutText&) = default;
};

using LayoutTextResult = Result<LayoutText, ConfigError>;

LayoutTextResult stringified_from_path_or_default(const std::optional<std::filesystem::path>& layout_path,
                                                  const std::optional<std::filesystem::path>& layout_dir);
LayoutTextResult stringified_from_dir(const std::filesystem::path& name,
                                      const std::optional<std::filesystem::path>& layout_dir);
LayoutTextResult stringified_from_path(const std::filesystem::path& path);
LayoutTextResult stringified_from_default_assets(const std::filesystem::path& name);
Result<std::string, ConfigError> stringified_from_url(const std::string& url);

struct Layout;

// A layout by path or name (or the default), parsed.
Result<Layout, ConfigError> layout_from_path_or_default_without_config(
    const std::optional<std::filesystem::path>& layout_path, const std::optional<std::filesystem::path>& layout_dir);
// A layout as a `LayoutInfo` names it; downloaded layouts start their commands
// only when the user says so.
Result<Layout, ConfigError> layout_from_layout_info(
    const std::optional<std::filesystem::path>& layout_dir, const LayoutInfo& info);
// The layouts offered to the user: the folder's files that parse (with the
// built-ins), sorted with the default first, and those that do not.
std::pair<std::vector<LayoutInfo>, std::vector<LayoutWithError>> list_available_layouts(
    const std::optional<std::filesystem::path>& layout_dir, const std::optional<std::string>& default_layout_name);

// The built-in texts that are handed out on their own.
std::string stringified_classic_from_assets();
std::string stringified_classic_swap_from_assets();
std::string stringified_welcome_from_assets();
std::string stringified_ruvazur_swap_from_assets();
std::string stringified_hy_workflow_from_assets();
std::string stringified_hy_research_from_assets();

}  // namespace korrin
