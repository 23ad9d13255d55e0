#pragma once

#include <string>
#include <string_view>

#include "kdl/document.hpp"

namespace hy::kdl {

struct WriteOptions {
    // Properties after the arguments, either in the order of their winning
    // entries or sorted by key bytes. Duplicate keys always print once (the
    // rightmost value).
    bool sort_properties = false;
    // `node {}` prints as `node` when set; otherwise the empty block is kept,
    // since readers may tell "no block" from "empty block".
    bool drop_empty_children = false;
    // Write '/' inside strings as "\/".
    bool escape_solidus = false;
    // Reuse the source text kept by ReadOptions::keep_format (and any leading
    // text set in code); off: pure canonical form.
    bool keep_format = true;
};

// Canonical form: one node per line, four spaces per nesting level, entries
// separated by one space, identifiers bare where they can be, strings quoted.
// Nodes that carry a NodeFormat print their kept text where they are unchanged.
std::string write(const Document& document, const WriteOptions& options = {});
std::string write(const Node& node, const WriteOptions& options = {});

// One value in KDL notation (type annotation included).
std::string write_value(const Value& value, const WriteOptions& options = {});
// A quoted KDL string with escapes.
std::string quote(std::string_view text, bool escape_solidus = false);
// The name as a bare identifier when it can be one, quoted otherwise.
std::string write_identifier(std::string_view name, bool escape_solidus = false);
bool is_bare_identifier(std::string_view name);

}  // namespace hy::kdl
