#include "text/unicode.hpp"

#include <utf8proc.h>

namespace hy::control::text {
namespace {

// Decodes one code point at `i`; returns its length, or -1 when the bytes
// there are not valid UTF-8.
utf8proc_ssize_t decode(std::string_view s, std::size_t i, utf8proc_int32_t& cp) {
    return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
}

void encode(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        utf8proc_int32_t cp;
        auto n = decode(s, begin, cp);
        if (n <= 0 || !is_unicode_space(static_cast<char32_t>(cp))) break;
        begin += static_cast<std::size_t>(n);
    }
    // Scan forward remembering the end of the last non-space code point, so
    // multi-byte spaces at the end are found without decoding backwards.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < s.size()) {
        utf8proc_int32_t cp;
        auto n = decode(s, i, cp);
        if (n <= 0) {
            ++i;
            end = i;
            continue;
        }
        i += static_cast<std::size_t>(n);
        if (!is_unicode_space(static_cast<char32_t>(cp))) end = i;
    }
    return s.substr(begin, end - begin);
}

std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            ++i;
            continue;
        }
        utf8proc_int32_t cp;
        auto n = decode(s, i, cp);
        if (n <= 0) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(n);
        if (cp == 0x130) {
            // The one full mapping that is longer than the simple one.
            out += "i\xCC\x87";
        } else {
            encode(out, utf8proc_tolower(cp));
        }
    }
    return out;
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp;
        auto n = decode(s, i, cp);
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace hy::control::text
