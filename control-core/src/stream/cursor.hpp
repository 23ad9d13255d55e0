#pragma once
// A resume position in the event log: a byte offset of a headerless log, or
// an offset inside the segment of one epoch and generation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hy::control::stream {

struct CursorV1 {
    std::uint64_t offset = 0;
    bool operator==(const CursorV1&) const = default;
};

struct CursorV2 {
    std::string epoch;
    std::uint64_t generation = 0;
    std::uint64_t offset = 0;
    bool operator==(const CursorV2&) const = default;
};

using StreamCursor = std::variant<CursorV1, CursorV2>;

// "120" or "v2:a1:3:120".
std::string cursor_text(const StreamCursor& c);
// Nothing when the text is not a cursor.
std::optional<StreamCursor> parse_cursor(std::string_view text);

// An unsigned decimal with an optional leading "+".
std::optional<std::uint64_t> parse_u64_text(std::string_view s);

}  // namespace hy::control::stream
