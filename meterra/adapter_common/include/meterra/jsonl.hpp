#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "meterra/types.hpp"

namespace meterra::jsonl {

// A field of an adapter's JSON record read as trimmed, non-blank text:
// null and values of any other type give absent; only malformed JSON fails.
Result<std::optional<std::string>, JsonError> non_empty_string(std::string_view raw_json_value);

}  // namespace meterra::jsonl
