#include "input/layout_json_fields.hpp"

#include <charconv>
#include <limits>

namespace korrin::layout_json {

namespace {

std::string quoted_list(std::span<const std::string_view> names) {
    if (names.empty()) return "there are no fields";
    std::string out;
    if (names.size() == 1) return "`" + std::string(names[0]) + "`";
    if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += "`" + std::string(names[i]) + "`";
    }
    return out;
}

std::string float_text(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc{}) return "?";
    std::string s(buf, end);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string describe(const JsonNode& node) {
    using K = JsonNode::Kind;
    switch (node.kind) {
        case K::Null: return "null";
        case K::Bool: return node.boolean ? "boolean `true`" : "boolean `false`";
        case K::Unsigned: return "integer `" + std::to_string(node.unsigned_value) + "`";
        case K::Negative: return "integer `" + std::to_string(node.negative_value) + "`";
        case K::Float: return "floating point `" + float_text(node.float_value) + "`";
        case K::String: return "string \"" + node.text + "\"";
        case K::Array: return "sequence";
        case K::Object: return "map";
    }
    return "value";
}

JsonError invalid_type(const JsonNode& node, std::string_view expected) {
    return JsonError{"invalid type: " + describe(node) + ", expected " + std::string(expected), node.end};
}

Fail read_string(const JsonNode& node, std::string& out) {
    if (node.kind != JsonNode::Kind::String) return invalid_type(node, "a string");
    out = node.text;
    return std::nullopt;
}

Fail read_bool(const JsonNode& node, bool& out) {
    if (node.kind != JsonNode::Kind::Bool) return invalid_type(node, "a boolean");
    out = node.boolean;
    return std::nullopt;
}

Fail read_unsigned(const JsonNode& node, std::uint64_t max, std::string_view type_name, std::uint64_t& out) {
    if (node.kind == JsonNode::Kind::Negative ||
        (node.kind == JsonNode::Kind::Unsigned && node.unsigned_value > max)) {
        return JsonError{"invalid value: " + describe(node) + ", expected " + std::string(type_name), node.end};
    }
    if (node.kind != JsonNode::Kind::Unsigned) return invalid_type(node, type_name);
    out = node.unsigned_value;
    return std::nullopt;
}

Fail read_count(const JsonNode& node, std::size_t& out) {
    std::uint64_t v = 0;
    if (auto f = read_unsigned(node, std::numeric_limits<std::size_t>::max(), "u64", v)) return f;
    out = static_cast<std::size_t>(v);
    return std::nullopt;
}

Fail expect_any_array(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::Array) return invalid_type(node, "a sequence");
    return std::nullopt;
}

Fail expect_array(const JsonNode& node, std::size_t size, std::string_view shape) {
    if (node.kind != JsonNode::Kind::Array) return invalid_type(node, shape);
    if (node.items.size() != size) {
        return JsonError{"invalid length " + std::to_string(node.items.size()) + ", expected " + std::string(shape),
                         node.end};
    }
    return std::nullopt;
}

Fail read_record(const JsonNode& node, const RecordShape& shape,
                 const std::function<Fail(std::size_t, const JsonNode&)>& read_field) {
    const std::string struct_text =
        "struct " + std::string(shape.type_name) + " with " + std::to_string(shape.fields.size()) + " elements";
    if (node.kind == JsonNode::Kind::Array) {
        if (auto f = expect_array(node, shape.fields.size(), struct_text)) return f;
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            if (auto f = read_field(i, node.items[i])) return f;
        }
        return std::nullopt;
    }
    if (node.kind != JsonNode::Kind::Object) return invalid_type(node, "struct " + std::string(shape.type_name));

    std::vector<bool> seen(shape.fields.size(), false);
    for (std::size_t m = 0; m < node.keys.size(); ++m) {
        const std::string& key = node.keys[m];
        std::size_t field = shape.fields.size();
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            const auto& member = shape.fields[i];
            if (key == member.name || (!member.alias.empty() && key == member.alias)) {
                field = i;
                break;
            }
        }
        if (field == shape.fields.size()) {
            if (!shape.deny_unknown) continue;
            std::vector<std::string_view> names;
            for (const auto& member : shape.fields) names.push_back(member.name);
            return JsonError{"unknown field `" + key + "`, expected " + quoted_list(names), node.key_ends[m]};
        }
        if (seen[field]) {
            return JsonError{"duplicate field `" + std::string(shape.fields[field].name) + "`", node.key_ends[m]};
        }
        seen[field] = true;
        if (auto f = read_field(field, node.items[m])) return f;
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].required && !seen[i]) {
            return JsonError{"missing field `" + std::string(shape.fields[i].name) + "`", node.end};
        }
    }
    return std::nullopt;
}

Fail read_variant(const JsonNode& node, const EnumShape& shape, std::size_t& variant, const JsonNode*& content) {
    auto find = [&](const std::string& name, std::size_t at) -> Fail {
        for (std::size_t i = 0; i < shape.variants.size(); ++i) {
            if (name == shape.variants[i].name || (i < shape.aliases.size() && !shape.aliases[i].empty() &&
                                                   name == shape.aliases[i])) {
                variant = i;
                return std::nullopt;
            }
        }
        std::vector<std::string_view> names;
        for (const auto& v : shape.variants) names.push_back(v.name);
        return JsonError{"unknown variant `" + name + "`, expected " + quoted_list(names), at};
    };
    content = nullptr;
    if (node.kind == JsonNode::Kind::String) {
        if (auto f = find(node.text, node.end)) return f;
        if (shape.variants[variant].has_content) {
            return JsonError{"invalid type: unit variant, expected newtype variant", node.end};
        }
        return std::nullopt;
    }
    if (node.kind != JsonNode::Kind::Object) return invalid_type(node, "enum " + std::string(shape.type_name));
    if (node.items.size() != 1) {
        return JsonError{"invalid type: map with " + std::to_string(node.items.size()) +
                             " members, expected enum " + std::string(shape.type_name),
                         node.end};
    }
    if (auto f = find(node.keys[0], node.key_ends[0])) return f;
    const JsonNode& value = node.items[0];
    if (!shape.variants[variant].has_content) {
        if (value.kind != JsonNode::Kind::Null) return invalid_type(value, "unit");
        return std::nullopt;
    }
    content = &value;
    return std::nullopt;
}

}  // namespace korrin::layout_json
