#pragma once

// Character classes and UTF-8 helpers shared by the reader and the writer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hy::kdl::text {

// Offset of the first byte that is not well-formed UTF-8 (overlongs and
// surrogates included), or nullopt.
std::optional<std::size_t> find_invalid_utf8(std::string_view s);

// Decodes the code point at `at` of well-formed text; `len` receives its size.
char32_t decode(std::string_view s, std::size_t at, std::size_t& len);
void append_utf8(std::string& out, char32_t cp);

// Non-newline white space, the byte-order mark included.
bool is_space(char32_t cp);
bool is_newline(char32_t cp);
// Length of the newline at `at` (CRLF counts as one), 0 when none.
std::size_t newline_length(std::string_view s, std::size_t at);
// Characters that may appear in a bare identifier. '/' is one of them, but a
// bare identifier never holds "//" or "/*", which start comments.
bool is_identifier_char(char32_t cp);

}  // namespace hy::kdl::text
