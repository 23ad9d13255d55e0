#include "text.hpp"

namespace hy::kdl::text {

std::optional<std::size_t> find_invalid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return std::nullopt;
}

char32_t decode(std::string_view s, std::size_t at, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    char32_t cp = 0;
    if (b < 0xE0) {
        len = 2, cp = b & 0x1F;
    } else if (b < 0xF0) {
        len = 3, cp = b & 0x0F;
    } else {
        len = 4, cp = b & 0x07;
    }
    if (at + len > s.size()) {  // only reachable on unchecked text
        len = 1;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x20: case 0xA0: case 0x1680: case 0x202F: case 0x205F: case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool is_newline(char32_t cp) {
    switch (cp) {
        case 0x0A: case 0x0D: case 0x85: case 0x0C: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

std::size_t newline_length(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    const char c = s[at];
    if (c == '\r') return (at + 1 < s.size() && s[at + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == '\f') return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    std::size_t len = 0;
    const char32_t cp = decode(s, at, len);
    return is_newline(cp) ? len : 0;
}

bool is_identifier_char(char32_t cp) {
    if (cp <= 0x20 || cp > 0x10FFFF) return false;
    switch (cp) {
        case '\\': case '(': case ')': case '{': case '}': case '<': case '>':
        case ';': case '[': case ']': case '=': case ',': case '"':
            return false;
        default:
            return !is_space(cp) && !is_newline(cp);
    }
}

}  // namespace hy::kdl::text
