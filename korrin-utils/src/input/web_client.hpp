// The browser terminal's settings: the `web_client` block.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin {

enum class CursorStyle : std::uint8_t { Block, Bar, Underline };
enum class CursorInactiveStyle : std::uint8_t { Outline, Block, Bar, Underline, NoStyle };

std::string_view to_kdl_text(CursorStyle s);
std::string_view to_kdl_text(CursorInactiveStyle s);

// 23 optional colours, each held as "rgb(r, g, b)".
struct WebClientTheme {
    static constexpr std::array<std::string_view, 23> KEYS = {
        "background",     "foreground",     "black",         "blue",          "bright_black",
        "bright_blue",    "bright_cyan",    "bright_green",  "bright_magenta", "bright_red",
        "bright_white",   "bright_yellow",  "cursor",        "cursor_accent", "cyan",
        "green",          "magenta",        "red",           "selection_background",
        "selection_foreground", "selection_inactive_background", "white", "yellow",
    };
    std::array<std::optional<std::string>, 23> colors;

    std::optional<std::string>& get(std::string_view key);
    friend bool operator==(const WebClientTheme&, const WebClientTheme&) = default;
};

struct WebClientConfig {
    std::string font = "monospace";
    std::optional<WebClientTheme> theme;
    bool cursor_blink = false;
    std::optional<CursorInactiveStyle> cursor_inactive_style;
    std::optional<CursorStyle> cursor_style;
    bool mac_option_is_meta = true;
    std::optional<std::string> base_url;

    friend bool operator==(const WebClientConfig&, const WebClientConfig&) = default;

    static ConfigResult<WebClientConfig> from_kdl(const hy::kdl::Node& node);
    // A block read from a document replaces the base's settings whole.
    WebClientConfig merge(WebClientConfig other) const { return other; }
    std::string debug() const;
};

}  // namespace korrin
