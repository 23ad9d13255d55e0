// Shell-style expansion of a path text: $NAME, ${NAME}, ${NAME:-default},
// $$ and a leading ~.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korrin {

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Fails with a text that names the variable that is not set.
Result<std::string, std::string> shell_expand(std::string_view text, const EnvLookup& env,
                                              const std::optional<std::string>& home);
// With the process environment and the user's home folder.
Result<std::string, std::string> shell_expand(std::string_view text);

}  // namespace korrin
