#pragma once
// Small text and file helpers shared by the handlers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hy::web::text {

// ASCII white space removed at both ends.
std::string_view trim(std::string_view s);
std::string lower_ascii(std::string_view s);
std::string upper_ascii(std::string_view s);

// Reads an open descriptor to its end, refusing more than `max` bytes.
enum class ReadCapped { Ok, TooLarge, Failed };
ReadCapped read_capped(int fd, std::size_t max, std::string& out);

}  // namespace hy::web::text
