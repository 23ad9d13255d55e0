#pragma once
// Parsing JSON text into a document-ordered tree.

#include <string_view>

#include "json/node.hpp"
#include "json/read_error.hpp"

namespace hy::control::json {

// Nesting deeper than this is refused, so no reader recurses without bound.
inline constexpr std::size_t MAX_DEPTH = 128;

// The whole text must be one JSON value, optionally surrounded by white
// space. Objects keep their members in document order, repeats included.
ReadResult<Node> parse_document(std::string_view text);

// As parse_document, then objects sorted by key with a repeated key keeping
// its last value: the view of a generic parsed value.
ReadResult<Node> parse_value(std::string_view text);

}  // namespace hy::control::json
