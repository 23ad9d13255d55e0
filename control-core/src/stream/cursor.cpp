#include "stream/cursor.hpp"

#include <charconv>

#include "text/unicode.hpp"

namespace hy::control::stream {

std::string cursor_text(const StreamCursor& c) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CursorV1>) {
                return std::to_string(v.offset);
            } else {
                return "v2:" + v.epoch + ":" + std::to_string(v.generation) + ":" + std::to_string(v.offset);
            }
        },
        c);
}

std::optional<std::uint64_t> parse_u64_text(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<StreamCursor> parse_cursor(std::string_view raw) {
    std::string_view s = text::trim(raw);
    if (auto v1 = parse_u64_text(s)) return std::optional<StreamCursor>(std::in_place, CursorV1{*v1});
    std::string_view parts[4];
    std::size_t n = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ':') {
            if (n == 4) return std::nullopt;
            parts[n++] = s.substr(start, i - start);
            start = i + 1;
        }
    }
    if (n != 4 || parts[0] != "v2" || parts[1].empty()) return std::nullopt;
    for (char c : parts[1]) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) return std::nullopt;
    }
    auto gen = parse_u64_text(parts[2]);
    auto off = parse_u64_text(parts[3]);
    if (!gen || !off) return std::nullopt;
    CursorV2 c;
    c.epoch = std::string(parts[1]);
    c.generation = *gen;
    c.offset = *off;
    return std::optional<StreamCursor>(std::in_place, std::in_place_type<CursorV2>, std::move(c));
}

}  // namespace hy::control::stream
