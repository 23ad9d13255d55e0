// The value readers of the layout language: errors in the layout form, the
// property-or-child rule, lenient reading, sizes, directions and the small
// argument readers that other readers share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/layout.hpp"
#include "kdl/document.hpp"

namespace korrin {

template <class T>
using ParseResult = Result<T, ConfigError>;
using ParseStatus = ParseResult<std::monostate>;

// An error carrying the layout-guide help text.
ConfigError layout_error(std::string message, const hy::kdl::Span& span);
// An error without help text.
ConfigError plain_error(std::string message, const hy::kdl::Span& span);
inline ParseStatus ok() { return std::monostate{}; }

// A value as KDL writes it ("text" in quotes, 1, true).
std::string kdl_notation(const hy::kdl::Value& value);

// The property-or-child rule: the last property named `name`, else the first
// argument of the first child named `name`; a child without argument fails.
// `bool_example` picks the example of the failure text.
struct FoundValue {
    const hy::kdl::Value* value = nullptr;
};
ParseResult<FoundValue> find_setting(const hy::kdl::Node& node, std::string_view name, bool bool_example);
ParseResult<std::optional<bool>> bool_setting(const hy::kdl::Node& node, std::string_view name);
ParseResult<std::optional<std::string>> text_setting(const hy::kdl::Node& node, std::string_view name);

// Lenient reading: a value of the wrong kind or a bare child counts as absent.
std::optional<std::string> lenient_text(const hy::kdl::Node& node, std::string_view name);
std::optional<bool> lenient_bool(const hy::kdl::Node& node, std::string_view name);

const hy::kdl::Node* first_child(const hy::kdl::Node& node, std::string_view name);
const hy::kdl::Value* first_argument(const hy::kdl::Node& node);
const hy::kdl::Entry* last_property(const hy::kdl::Node& node, std::string_view name);

ParseResult<std::optional<SplitSize>> parse_split_size(const hy::kdl::Node& node);
ParseResult<std::optional<PercentOrFixed>> parse_percent_or_fixed(const hy::kdl::Node& node, std::string_view name,
                                                                   bool zero_allowed);
ParseResult<SplitDirection> parse_split_direction(const hy::kdl::Node& node);

// Path expansion ($NAME, ${NAME:-default}, ~) of a text setting.
ParseResult<std::optional<std::filesystem::path>> parse_path(const hy::kdl::Node& node, std::string_view name);

ParseResult<std::vector<std::string>> kdl_arguments_that_are_strings(const std::vector<hy::kdl::Entry>& entries);
ParseResult<std::vector<std::int64_t>> kdl_arguments_that_are_digits(const std::vector<hy::kdl::Entry>& entries);

// A plugin block's user configuration (reserved keys dropped).
ParseResult<PluginUserConfiguration> parse_plugin_user_configuration(const hy::kdl::Node& plugin,
                                                                     std::string_view source);

// Every entry on a node's line names a property that `valid` admits: a
// property's key, or a string argument's text. Fails with "Unknown {what}: {}"
// or, for an argument that is no string, "Unknown {what}".
ParseStatus assert_entry_names(const hy::kdl::Node& node, bool (*valid)(std::string_view), std::string_view what);
bool is_a_valid_pane_and_floating_pane_property(std::string_view name);

bool is_a_reserved_word(std::string_view word);
bool is_a_valid_pane_property(std::string_view name);
bool is_a_valid_floating_pane_property(std::string_view name);
bool is_a_valid_tab_property(std::string_view name);

}  // namespace korrin

// Propagates a failed result from a function that returns a ParseResult.
#define HY_TRY(var, expr)                                            \
    auto var##_result = (expr);                                      \
    if (!var##_result) return ::korrin::Err(var##_result.error()); \
    auto var = std::move(var##_result.value())
#define HY_CHECK(expr)                                               \
    do {                                                             \
        auto check_result_ = (expr);                                 \
        if (!check_result_) return ::korrin::Err(check_result_.error()); \
    } while (0)
