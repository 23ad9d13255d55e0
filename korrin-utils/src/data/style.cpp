#include "data/style.hpp"

#include <vector>

#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

std::string_view trim(std::string_view s) {
    auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

PaletteColor PaletteColor::from_rgb_str(std::string_view text) {
    std::string_view t = trim(text);
    if (!t.starts_with("rgb(") || !t.ends_with(")") || t.size() < 5) return eight_bit(0);
    std::string_view inner = t.substr(4, t.size() - 5);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = inner.find(',', start);
        parts.push_back(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) return eight_bit(0);
    std::uint8_t c[3];
    for (int i = 0; i < 3; ++i) {
        auto n = parse_unsigned_strict(trim(parts[static_cast<std::size_t>(i)]), 255);
        if (!n) return eight_bit(0);
        c[i] = static_cast<std::uint8_t>(*n);
    }
    return rgb(c[0], c[1], c[2]);
}

std::array<std::uint8_t, 3> PaletteColor::to_rgb() const {
    if (kind == Kind::Rgb) return {r, g, b};
    const unsigned n = index;
    if (n < 16) {
        if (n == 7) return {192, 192, 192};
        if (n == 8) return {128, 128, 128};
        std::uint8_t level = n < 8 ? 128 : 255;
        return {static_cast<std::uint8_t>((n & 1) ? level : 0), static_cast<std::uint8_t>((n & 2) ? level : 0),
                static_cast<std::uint8_t>((n & 4) ? level : 0)};
    }
    if (n < 232) {
        unsigned i = n - 16;
        auto level = [](unsigned l) -> std::uint8_t { return l == 0 ? 0 : static_cast<std::uint8_t>(55 + 40 * l); };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    auto grey = static_cast<std::uint8_t>(8 + 10 * (n - 232));
    return {grey, grey, grey};
}

std::string PaletteColor::as_rgb_str() const {
    auto c = to_rgb();
    return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

}  // namespace korrin
