#include "kdl/style_kdl.hpp"

#include "kdl/kdl_util.hpp"

namespace korrin {

using hy::kdl::Node;
using hy::kdl::Value;

ConfigError kdl_error_at(std::string message, const hy::kdl::Span& span) {
    return ConfigError::new_kdl_error(std::move(message), span.offset, span.length);
}

ConfigError kdl_error_at(std::string message, const Node& node) { return kdl_error_at(std::move(message), node.span); }

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ConfigResult<PaletteColor> from_hex(const std::string& s, const Node& node) {
    const bool short_form = s.size() == 4 && s[0] == '#';
    const bool long_form = s.size() == 7 && s[0] == '#';
    if (!short_form && !long_form) return Err(kdl_error_at("Failed to parse color", node));
    std::uint8_t c[3];
    for (int i = 0; i < 3; ++i) {
        if (short_form) {
            int d = hex_digit(s[static_cast<std::size_t>(1 + i)]);
            if (d < 0) return Err(kdl_error_at("Failed to parse hex color", node));
            c[i] = static_cast<std::uint8_t>(17 * d);
        } else {
            int hi = hex_digit(s[static_cast<std::size_t>(1 + 2 * i)]);
            int lo = hex_digit(s[static_cast<std::size_t>(2 + 2 * i)]);
            if (hi < 0 || lo < 0) return Err(kdl_error_at("Failed to parse hex color", node));
            c[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
    }
    return PaletteColor::rgb(c[0], c[1], c[2]);
}

}  // namespace

ConfigResult<PaletteColor> palette_color_from_kdl(std::string_view name, const Node& holder) {
    const Node* node = kdlu::first_child(holder, name);
    if (node == nullptr) {
        const auto& span = holder.children ? holder.children_span : holder.span;
        return Err(kdl_error_at("Missing theme color: " + std::string(name), span));
    }
    const auto& entries = node->entries;
    if (entries.size() == 3) {
        std::uint8_t c[3];
        for (std::size_t i = 0; i < 3; ++i) {
            auto v = kdlu::int_bits(entries[i].value);
            if (!v) return Err(kdl_error_at("invalid rgb color", *node));
            c[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(*v) & 0xff);
        }
        return PaletteColor::rgb(c[0], c[1], c[2]);
    }
    if (entries.size() == 1) {
        const Value& v = entries[0].value;
        if (const auto* s = v.as_string()) return from_hex(*s, *node);
        if (auto n = kdlu::int_bits(v)) return PaletteColor::eight_bit(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*n) & 0xff));
    }
    return Err(kdl_error_at("Failed to parse color", *node));
}

Node palette_color_to_kdl(const PaletteColor& color, std::string name) {
    Node n(std::move(name));
    if (color.kind == PaletteColor::Kind::EightBit) {
        n.add_argument(Value::integer(color.index));
    } else {
        n.add_argument(Value::integer(color.r));
        n.add_argument(Value::integer(color.g));
        n.add_argument(Value::integer(color.b));
    }
    return n;
}

Node style_declaration_to_kdl(const StyleDeclaration& s, std::string name) {
    Node n = kdlu::block(std::move(name));
    n.add_child(palette_color_to_kdl(s.base, "base"));
    n.add_child(palette_color_to_kdl(s.background, "background"));
    n.add_child(palette_color_to_kdl(s.emphasis_0, "emphasis_0"));
    n.add_child(palette_color_to_kdl(s.emphasis_1, "emphasis_1"));
    n.add_child(palette_color_to_kdl(s.emphasis_2, "emphasis_2"));
    n.add_child(palette_color_to_kdl(s.emphasis_3, "emphasis_3"));
    return n;
}

}  // namespace korrin
