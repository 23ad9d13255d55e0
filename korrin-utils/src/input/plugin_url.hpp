// An absolute-URL parser for plugin locations, following the WHATWG URL rules
// for the schemes plugins use: http and https (normalised: lower-case scheme
// and host, default port dropped, dot segments resolved, unsafe characters
// percent-encoded), file, and schemes without an authority such as
// "hy-loom:tab-bar".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korrin {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::optional<std::string> host;
    std::string path;    // serialised (percent-encoded)
    std::string serialized;
};

// Fails with the parser's error kind, e.g. "relative URL without a base".
Result<ParsedUrl, std::string> parse_absolute_url(std::string_view text);

// %XX sequences decoded; invalid UTF-8 in the result replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace korrin
