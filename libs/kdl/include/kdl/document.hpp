#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kdl/value.hpp"

namespace hy::kdl {

// An argument (no name) or a property (name = value), in source order.
struct Entry {
    std::optional<std::string> name;  // set for a property
    Value value;
    Span span;       // whole entry: key, '=', type annotation and value
    Span name_span;  // the key, for a property
    std::string name_repr;  // the key as written (quoted or bare)

    bool is_property() const { return name.has_value(); }
    static Entry argument(Value v) { return Entry{std::nullopt, std::move(v), {}, {}, {}}; }
    static Entry property(std::string key, Value v) {
        return Entry{std::move(key), std::move(v), {}, {}, {}};
    }
};

// The source text around a node, kept when a document is read with
// `ReadOptions::keep_format`, so that untouched nodes print exactly as read.
// A node made in code may carry only `leading` (e.g. a comment above it).
struct NodeFormat {
    std::string leading;  // white space, comments and commented-out nodes before the node
    bool from_source = false;  // the fields below were read from a document
    std::string head;      // type, name and entries as written
    std::string head_key;  // canonical form of the head when read; `head` is reused while equal
    bool had_children = false;
    std::string before_children;    // between the head and '{'
    std::string children_trailing;  // between the last child and '}'
    std::string terminator;  // after the head or '}', through ';', newline or line comment
};

struct Node {
    std::string name;
    std::optional<std::string> type;
    std::vector<Entry> entries;
    // nullopt: no children block; an empty vector: an empty block "{ }".
    std::optional<std::vector<Node>> children;

    Span span;           // from the type annotation to the end of the head or '}'
    Span name_span;
    std::string name_repr;  // the name as written
    Span children_span;  // '{' through '}' when the node has a block
    std::optional<NodeFormat> format;

    Node() = default;
    explicit Node(std::string n) : name(std::move(n)) {}

    // Arguments in order (properties skipped).
    std::vector<const Value*> arguments() const;
    const Value* argument(std::size_t index) const;
    std::size_t argument_count() const;
    // The rightmost property of that name: later duplicates override earlier ones.
    const Value* property(std::string_view key) const;
    const Entry* property_entry(std::string_view key) const;
    // Properties with duplicates resolved (rightmost wins), in the order of
    // the winning entries.
    std::vector<const Entry*> properties() const;

    // The first child of that name, or nullptr (also without a block).
    const Node* child(std::string_view child_name) const;
    Node* child(std::string_view child_name);
    const std::vector<Node>& child_nodes() const;  // empty without a block

    Node& add_argument(Value v);
    // Replaces every earlier property of that key by one at the end.
    Node& set_property(std::string key, Value v);
    // Adds a child, creating the block when there is none.
    Node& add_child(Node child);
    // The raw source text of the children block, braces included.
    std::string_view children_text(std::string_view source) const { return children_span.slice(source); }
};

struct Document {
    std::vector<Node> nodes;
    // Text after the last node (kept only with `keep_format`).
    std::optional<std::string> trailing;

    const Node* node(std::string_view name) const;
    Node* node(std::string_view name);
};

}  // namespace hy::kdl
