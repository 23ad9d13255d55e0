// Text helpers for plugins that draw one line at a time: counting cells and
// cutting to a width without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korrin_tile {

// Cells a text takes: one per code point (escape sequences not counted).
inline std::size_t cell_width(std::string_view text) {
    std::size_t n = 0;
    bool in_escape = false;
    for (unsigned char c : text) {
        if (in_escape) {
            if (c >= 0x40 && c <= 0x7E && c != '[') in_escape = false;
            continue;
        }
        if (c == 0x1B) {
            in_escape = true;
            continue;
        }
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// At most `width` cells of plain text, ending in "…" when cut.
inline std::string truncate_to(std::string_view text, std::size_t width) {
    if (cell_width(text) <= width) return std::string(text);
    if (width == 0) return {};
    std::string out;
    std::size_t cells = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            if (cells + 1 == width) break;
            ++cells;
        }
        out.push_back(static_cast<char>(c));
    }
    return out + "\xE2\x80\xA6";
}

}  // namespace korrin_tile
