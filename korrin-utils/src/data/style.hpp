// Colours and the themed styling the server, clients and plugins share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korrin {

struct PaletteColor {
    enum class Kind : std::uint8_t { Rgb, EightBit };
    Kind kind = Kind::EightBit;
    std::uint8_t r = 0, g = 0, b = 0;  // Rgb
    std::uint8_t index = 0;            // EightBit

    static PaletteColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b, 0}; }
    static PaletteColor eight_bit(std::uint8_t n) { return {Kind::EightBit, 0, 0, 0, n}; }

    // "rgb(r, g, b)"; anything else gives EightBit 0.
    static PaletteColor from_rgb_str(std::string_view text);
    std::string as_rgb_str() const;
    // The red, green and blue this colour stands for.
    std::array<std::uint8_t, 3> to_rgb() const;

    friend bool operator==(const PaletteColor& a, const PaletteColor& b) {
        if (a.kind != b.kind) return false;
        return a.kind == Kind::Rgb ? (a.r == b.r && a.g == b.g && a.b == b.b) : a.index == b.index;
    }
};

struct StyleDeclaration {
    PaletteColor base;
    PaletteColor background;
    PaletteColor emphasis_0;
    PaletteColor emphasis_1;
    PaletteColor emphasis_2;
    PaletteColor emphasis_3;
    friend bool operator==(const StyleDeclaration&, const StyleDeclaration&) = default;
};

struct MultiplayerColors {
    PaletteColor player_1, player_2, player_3, player_4, player_5;
    PaletteColor player_6, player_7, player_8, player_9, player_10;
    friend bool operator==(const MultiplayerColors&, const MultiplayerColors&) = default;
};

struct Styling {
    StyleDeclaration text_unselected;
    StyleDeclaration text_selected;
    StyleDeclaration ribbon_unselected;
    StyleDeclaration ribbon_selected;
    StyleDeclaration table_title;
    StyleDeclaration table_cell_unselected;
    StyleDeclaration table_cell_selected;
    StyleDeclaration list_unselected;
    StyleDeclaration list_selected;
    std::optional<StyleDeclaration> frame_unselected;
    StyleDeclaration frame_selected;
    StyleDeclaration frame_highlight;
    StyleDeclaration exit_code_success;
    StyleDeclaration exit_code_error;
    MultiplayerColors multiplayer_user_colors;
    friend bool operator==(const Styling&, const Styling&) = default;
};

struct Style {
    Styling colors;
    bool rounded_corners = false;
    bool hide_session_name = false;
    bool theme_owns_pane_defaults = false;
    friend bool operator==(const Style&, const Style&) = default;
};

struct HighlightStyle {
    enum class Kind : std::uint8_t {
        None, Emphasis0, Emphasis1, Emphasis2, Emphasis3,
        BackgroundEmphasis0, BackgroundEmphasis1, BackgroundEmphasis2, BackgroundEmphasis3,
        CustomRgb, CustomIndex,
    };
    Kind kind = Kind::None;
    std::optional<std::array<std::uint8_t, 3>> fg_rgb, bg_rgb;  // CustomRgb
    std::optional<std::uint8_t> fg_index, bg_index;             // CustomIndex
    friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

enum class HighlightLayer : std::uint8_t { Hint, Tool, ActionFeedback };

}  // namespace korrin
