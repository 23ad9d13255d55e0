// The built-in layout documents compiled into the library, by file name
// ("compact.kdl", "compact.swap.kdl").
#pragma once

#include <optional>
#include <string_view>

namespace korrin {

std::optional<std::string_view> builtin_layout_file(std::string_view file_name);

}  // namespace korrin
