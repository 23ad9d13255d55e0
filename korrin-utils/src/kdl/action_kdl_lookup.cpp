#include "kdl/action_kdl_lookup.hpp"

#include <algorithm>

namespace korrin::action_kdl {

using hy::kdl::Entry;
using hy::kdl::Node;
using hy::kdl::Value;

namespace {

const Value* last_property(const Node& node, std::string_view key) {
    const Value* found = nullptr;
    for (const auto& e : node.entries) {
        if (e.name && *e.name == key) found = &e.value;
    }
    return found;
}

const Value* first_entry_of_child(const Node& node, std::string_view key, bool arguments_only) {
    const Node* child = node.child(key);
    if (child == nullptr) return nullptr;
    for (const auto& e : child->entries) {
        if (arguments_only && e.is_property()) continue;
        return &e.value;
    }
    return nullptr;
}

std::optional<std::string> as_text(const Value* v) {
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return *v->as_string();
}
std::optional<std::int64_t> as_int(const Value* v) {
    if (v == nullptr || !v->is_integer()) return std::nullopt;
    if (auto i = v->as_i64()) return i;
    // Integers beyond 64 signed bits keep their low bits, as byte readers expect.
    if (auto u = v->as_u64()) return static_cast<std::int64_t>(*u);
    return std::nullopt;
}
std::optional<bool> as_bool(const Value* v) {
    if (v == nullptr || !v->is_bool()) return std::nullopt;
    return v->as_bool();
}

}  // namespace

std::optional<std::string> property_text(const Node& node, std::string_view key) {
    return as_text(last_property(node, key));
}
std::optional<std::int64_t> property_int(const Node& node, std::string_view key) {
    return as_int(last_property(node, key));
}
std::optional<bool> property_bool(const Node& node, std::string_view key) {
    return as_bool(last_property(node, key));
}
std::optional<std::string> child_text(const Node& node, std::string_view key) {
    return as_text(first_entry_of_child(node, key, false));
}
std::optional<bool> child_bool(const Node& node, std::string_view key) {
    return as_bool(first_entry_of_child(node, key, false));
}
std::optional<std::string> child_arg_text(const Node& node, std::string_view key) {
    return as_text(first_entry_of_child(node, key, true));
}
std::optional<std::int64_t> child_arg_int(const Node& node, std::string_view key) {
    return as_int(first_entry_of_child(node, key, true));
}
std::optional<bool> child_arg_bool(const Node& node, std::string_view key) {
    return as_bool(first_entry_of_child(node, key, true));
}

ConfigError error_at(std::string message, const hy::kdl::Span& span) {
    return ConfigError::new_kdl_error(std::move(message), span.offset, span.length);
}

ConfigResult<std::vector<std::string>> strings_of_entries(const Node& node) {
    std::vector<std::string> out;
    for (const auto& e : node.entries) {
        if (!e.value.is_string()) return Err(error_at("Argument must be a string", e.span));
        out.push_back(*e.value.as_string());
    }
    return out;
}

ConfigResult<std::vector<std::int64_t>> integers_of_entries(const Node& node) {
    std::vector<std::int64_t> out;
    for (const auto& e : node.entries) {
        auto i = as_int(&e.value);
        if (!i) return Err(error_at("Argument must be a digit", e.span));
        out.push_back(*i);
    }
    return out;
}

}  // namespace korrin::action_kdl
