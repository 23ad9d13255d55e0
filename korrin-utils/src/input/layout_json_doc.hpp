// A JSON document read strictly into a small tree that keeps what a typed
// reader needs and a general-purpose DOM loses: repeated object members, the
// order of members, whether a number was negative, fractional or beyond the
// unsigned range, and the byte position where each value ends (for the
// " at line {} column {}" suffix of reading errors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace korrin::layout_json {

struct JsonNode {
    enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string text;
    // Array elements, or object member values (parallel to `keys`).
    std::vector<JsonNode> items;
    std::vector<std::string> keys;
    // Byte offset just past each member name.
    std::vector<std::size_t> key_ends;
    // Byte offset just past the value.
    std::size_t end = 0;
};

// A reading failure and the byte offset where reading stopped.
struct JsonError {
    std::string message;
    std::size_t offset = 0;
};

// Containers nested deeper than this are refused ("recursion limit exceeded").
inline constexpr std::size_t MAX_NESTING = 127;

// Exactly one JSON value, with only spaces, tabs, line feeds and carriage
// returns around it.
Result<JsonNode, JsonError> parse_document(std::string_view text);

// " at line {} column {}" for a byte offset of `text`: lines from 1, the
// column of the last byte read (0 right after a line feed).
std::string position_suffix(std::string_view text, std::size_t offset);

}  // namespace korrin::layout_json
