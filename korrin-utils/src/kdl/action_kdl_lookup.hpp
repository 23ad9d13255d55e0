// How the key-binding reader looks values up in an action node: a value of
// the wrong kind counts as absent and is never converted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin::action_kdl {

// The last entry named `key`, when its value is a string / integer / boolean.
std::optional<std::string> property_text(const hy::kdl::Node& node, std::string_view key);
std::optional<std::int64_t> property_int(const hy::kdl::Node& node, std::string_view key);
std::optional<bool> property_bool(const hy::kdl::Node& node, std::string_view key);

// The first child named `key`: its first entry (argument or property).
std::optional<std::string> child_text(const hy::kdl::Node& node, std::string_view key);
std::optional<bool> child_bool(const hy::kdl::Node& node, std::string_view key);
// The first child named `key`: its first argument (properties skipped).
std::optional<std::string> child_arg_text(const hy::kdl::Node& node, std::string_view key);
std::optional<std::int64_t> child_arg_int(const hy::kdl::Node& node, std::string_view key);
std::optional<bool> child_arg_bool(const hy::kdl::Node& node, std::string_view key);

// The string values of every entry in source order; fails with "Argument
// must be a string" on the first entry that is not one.
ConfigResult<std::vector<std::string>> strings_of_entries(const hy::kdl::Node& node);
// The integer values of every entry; fails with "Argument must be a digit".
ConfigResult<std::vector<std::int64_t>> integers_of_entries(const hy::kdl::Node& node);

ConfigError error_at(std::string message, const hy::kdl::Span& span);

}  // namespace korrin::action_kdl
