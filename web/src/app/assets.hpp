#pragma once
// The inline scripts and style blocks every console document carries.

#include <cstddef>
#include <string_view>

namespace hy::web::app {

extern const std::string_view THEME_BOOT_JS;
extern const std::string_view FOCUS_BOOT_JS;
extern const std::string_view THEME_TOGGLE_JS;
extern const std::string_view CONSOLE_JS;
extern const std::string_view TOKENS_CSS;
extern const std::string_view FONTS_CSS;
extern const std::string_view CONSOLE_CSS;

std::size_t assets_size();

}  // namespace hy::web::app
