#pragma once
// A parsed JSON value that keeps object members in document order, repeated
// keys included, and integers apart from floating-point numbers. Records that
// are read straight from text need both: a repeated key must fail the read,
// and a field's position in the text decides which error is reported first.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace hy::control::json {

struct Node;
using Array = std::vector<Node>;
using Member = std::pair<std::string, Node>;
using Object = std::vector<Member>;

struct Node {
    // Non-negative integers are held as unsigned, negative ones as signed,
    // as the parser produces them.
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                               std::string, Array, Object>;
    Value value = nullptr;

    Node() = default;
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Node(T&& v) : value(std::forward<T>(v)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool is_bool() const { return std::holds_alternative<bool>(value); }
    bool is_string() const { return std::holds_alternative<std::string>(value); }
    bool is_array() const { return std::holds_alternative<Array>(value); }
    bool is_object() const { return std::holds_alternative<Object>(value); }
    bool is_integer() const {
        return std::holds_alternative<std::int64_t>(value) ||
               std::holds_alternative<std::uint64_t>(value);
    }
    bool is_float() const { return std::holds_alternative<double>(value); }

    const std::string* as_string() const { return std::get_if<std::string>(&value); }
    const Array* as_array() const { return std::get_if<Array>(&value); }
    const Object* as_object() const { return std::get_if<Object>(&value); }

    // First member with this key, or null when there is none.
    const Node* find(std::string_view key) const;
};

// A generic value: object keys held once in ascending byte order, a repeated
// key keeping its last value.
nlohmann::json to_generic(const Node& node);
Node from_generic(const nlohmann::json& value);

// The same view without leaving the tree: members sorted by key, a repeated
// key keeping its last value, recursively.
Node canonical(Node node);

// Short description of a value's kind for error messages, e.g. `string "x"`.
std::string describe(const Node& node);

}  // namespace hy::control::json
