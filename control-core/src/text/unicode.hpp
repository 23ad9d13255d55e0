#pragma once
// The few Unicode facilities that run records need: white-space trimming,
// lower-casing and the letter-or-digit test.

#include <string>
#include <string_view>

namespace hy::control::text {

// True for code points with the White_Space property.
bool is_unicode_space(char32_t c);

// Removes leading and trailing Unicode white space. Invalid UTF-8 is kept as
// it is (it never counts as white space).
std::string_view trim(std::string_view s);

// Full lower-case mapping of a UTF-8 text; invalid sequences are copied through.
std::string to_lower(std::string_view s);

// ASCII letters and digits, and non-ASCII letters and numbers.
bool is_alphanumeric(char32_t c);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view s);

bool is_valid_utf8(std::string_view s);

}  // namespace hy::control::text
