#pragma once
// Where the code-intelligence report documents live and which are there.

#include <filesystem>
#include <string>
#include <vector>

namespace hy::web::app {

// `HALCYRA_CARTOLIN_REPORTS`, else `cartolin_reports` of the product config
// file, else "cartolin/reports" under the product home.
std::filesystem::path configured_cartolin_reports_dir();

// Names of the regular, non-hidden .md/.markdown/.html/.htm files, byte order.
std::vector<std::string> list_cartolin_report_documents(const std::filesystem::path& dir);

// `$XDG_CONFIG_HOME/halcyra/config.toml`, else under `$HOME/.config`.
std::filesystem::path product_config_path();

}  // namespace hy::web::app
