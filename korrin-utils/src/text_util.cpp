#include "number_text.hpp"
#include "text_util.hpp"

#include <utf8proc.h>

#include <cstdio>
#include <limits>


namespace korrin {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

Result<std::uint64_t, std::string> parse_unsigned(std::string_view s, std::uint64_t max) {
    if (s.empty()) return Err(std::string("cannot parse integer from empty string"));
    std::string_view digits = s;
    if (digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return Err(std::string("invalid digit found in string"));
    std::uint64_t v = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            overflow = true;
        } else {
            v = v * 10 + d;
        }
    }
    if (overflow || v > max) return Err(std::string("number too large to fit in target type"));
    return v;
}

Result<std::int64_t, std::string> parse_signed(std::string_view s, std::int64_t min, std::int64_t max) {
    if (s.empty()) return Err(std::string("cannot parse integer from empty string"));
    bool negative = s[0] == '-';
    std::string_view rest = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
    if (rest.empty()) return Err(std::string("invalid digit found in string"));
    if (rest[0] == '+' || rest[0] == '-') return Err(std::string("invalid digit found in string"));
    auto mag = parse_unsigned(rest, std::numeric_limits<std::uint64_t>::max());
    if (!mag) {
        if (mag.error() == "number too large to fit in target type" && negative) {
            return Err(std::string("number too small to fit in target type"));
        }
        return Err(mag.error());
    }
    if (negative) {
        std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
        if (*mag > limit) return Err(std::string("number too small to fit in target type"));
        return static_cast<std::int64_t>(0 - *mag);
    }
    if (*mag > static_cast<std::uint64_t>(max)) return Err(std::string("number too large to fit in target type"));
    return static_cast<std::int64_t>(*mag);
}

std::optional<char32_t> single_scalar(std::string_view s) {
    if (s.empty()) return std::nullopt;
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                              static_cast<utf8proc_ssize_t>(s.size()), &cp);
    if (n <= 0 || static_cast<std::size_t>(n) != s.size()) return std::nullopt;
    return static_cast<char32_t>(cp);
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            out.push_back(U'\uFFFD');
            ++p;
            --left;
            continue;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

std::string utf8_encode(char32_t c) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string debug_quote(std::string_view s) {
    std::string out = "\"";
    for (char32_t c : utf8_decode(s)) {
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += utf8_encode(c);
                }
        }
    }
    return out + "\"";
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    for (char32_t c : utf8_decode(s)) out += utf8_encode(c);
    return out;
}

}  // namespace korrin
