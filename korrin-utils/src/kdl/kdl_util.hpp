// Lookups and builders over the KDL document model that every reader and
// writer of the multiplexer shares. Lookups take the first match by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kdl/document.hpp"

namespace korrin::kdlu {

using hy::kdl::Node;
using hy::kdl::Value;

// The first child (or top-level node) of that name.
const Node* first_named(const std::vector<Node>& nodes, std::string_view name);
inline const Node* first_child(const Node& n, std::string_view name) { return first_named(n.child_nodes(), name); }

// The value of a node's first entry (argument or property) when it is of the
// asked kind; integers of any radix as signed 64-bit, wrapping wider ones.
std::optional<std::int64_t> first_int(const Node& n);
std::optional<std::string> first_string(const Node& n);
std::optional<bool> first_bool(const Node& n);
const Value* first_entry_value(const Node& n);

// An integer value of any radix as 64 bits, keeping the low-order bits of
// wider literals.
std::optional<std::int64_t> int_bits(const Value& v);

// The first property of that name (not the rightmost one).
const Value* first_property(const Node& n, std::string_view name);
// The first entry without a name.
const Value* first_argument(const Node& n);

// Builders.
Node node(std::string name);
Node node_with(std::string name, Value v);
Node int_node(std::string name, std::int64_t v);
Node bool_node(std::string name, bool v);
Node string_node(std::string name, std::string v);
// A node with an empty children block.
Node block(std::string name);

}  // namespace korrin::kdlu
