#pragma once
// JSON as this server writes it: compact, members in ascending byte order of
// their keys (the ordered map of the JSON library keeps them so), invalid
// UTF-8 in strings replaced rather than thrown on.

#include <string>

#include <nlohmann/json.hpp>

namespace hy::web::mcp {

using Json = nlohmann::json;

inline std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Visible ASCII (0x20 to 0x7E) and tabs only: the header values these
// endpoints are willing to read.
inline bool visible_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

}  // namespace hy::web::mcp
