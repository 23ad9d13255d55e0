// The reading toolkit shared by the readers of the layout JSON form and of
// template adoptions: value checks with the reader's messages, and records
// read member by member with repeated members refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "input/layout_json_doc.hpp"

namespace korrin::layout_json {

// No error, or the first one.
using Fail = std::optional<JsonError>;

// "string \"x\"", "integer `5`", "map", ... for messages.
std::string describe(const JsonNode& node);
JsonError invalid_type(const JsonNode& node, std::string_view expected);

Fail read_string(const JsonNode& node, std::string& out);
Fail read_bool(const JsonNode& node, bool& out);
// An unsigned integer no larger than `max`; `type_name` names the range in
// messages ("u64", "u32", "u16").
Fail read_unsigned(const JsonNode& node, std::uint64_t max, std::string_view type_name, std::uint64_t& out);
Fail read_count(const JsonNode& node, std::size_t& out);
// An array of exactly `size` elements; `shape` names it in messages.
Fail expect_array(const JsonNode& node, std::size_t size, std::string_view shape);
Fail expect_any_array(const JsonNode& node);

struct FieldSpec {
    std::string_view name;
    bool required = false;
    // A second name accepted for the same member.
    std::string_view alias = {};
};

struct RecordShape {
    std::string_view type_name;
    std::span<const FieldSpec> fields;
    // Refuse members the type does not have instead of skipping them.
    bool deny_unknown = false;
};

// Reads a record given as an object (members in any order) or as an array of
// its member values in field order. `read_field` reads the value of field i;
// the first error ends the reading. A missing required member fails with
// "missing field `{}`", the first in field order.
Fail read_record(const JsonNode& node, const RecordShape& shape,
                 const std::function<Fail(std::size_t, const JsonNode&)>& read_field);

// An externally tagged enumeration: a JSON string names a variant without
// content, an object with one member names the variant and holds its content.
struct VariantSpec {
    std::string_view name;
    bool has_content = false;
};

struct EnumShape {
    std::string_view type_name;
    std::span<const VariantSpec> variants;
    // Lower-case names accepted besides, one for each variant or empty.
    std::span<const std::string_view> aliases = {};
};

// Finds the variant; `content` is null for a variant named by a string, or
// for a variant without content given as {"Name": null}.
Fail read_variant(const JsonNode& node, const EnumShape& shape, std::size_t& variant, const JsonNode*& content);

}  // namespace korrin::layout_json
