#include "kdl/writer.hpp"

#include <algorithm>
#include <cstdio>

#include "canonical.hpp"
#include "text.hpp"

namespace hy::kdl {
namespace {

void append_quoted(std::string& out, std::string_view s, bool escape_solidus) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '/':
                out += escape_solidus ? "\\/" : "/";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out += c;
                }
        }
        ++i;
    }
    out += '"';
}

void append_identifier(std::string& out, std::string_view name, bool escape_solidus) {
    if (is_bare_identifier(name)) {
        out += name;
    } else {
        append_quoted(out, name, escape_solidus);
    }
}

void append_value(std::string& out, const Value& v, const WriteOptions& o) {
    if (v.type) {
        out += '(';
        append_identifier(out, *v.type, o.escape_solidus);
        out += ')';
    }
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Null>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += d ? "true" : "false";
            } else if constexpr (std::is_same_v<T, Number>) {
                out += d.literal();
            } else {
                append_quoted(out, d, o.escape_solidus);
            }
        },
        v.data);
}

void indent(std::string& out, std::size_t depth) { out.append(depth * 4, ' '); }

bool ends_line(const std::string& out) { return out.empty() || out.back() == '\n'; }

bool is_kept(const Node& node, const WriteOptions& o) {
    return o.keep_format && node.format && node.format->from_source;
}

// Kept text that follows a node printed in canonical form: that node already
// ended its line, so the newline that ended the previous line is dropped.
std::string_view after_new_line(std::string_view kept) {
    if (const std::size_t nl = text::newline_length(kept, 0)) kept.remove_prefix(nl);
    return kept;
}

void append_nodes(std::string& out, const std::vector<Node>& nodes, std::size_t depth, const WriteOptions& o);

// A node without kept source text: leading text set in code (if any), then
// the canonical form on lines of its own.
void append_canonical_node(std::string& out, const Node& node, std::size_t depth, const WriteOptions& o) {
    if (!ends_line(out)) out += '\n';
    if (o.keep_format && node.format) {
        out += node.format->leading;
        if (!ends_line(out)) out += '\n';
    }
    indent(out, depth);
    detail::append_head(out, node, o);
    const bool block = node.children && !(o.drop_empty_children && node.children->empty());
    if (block) {
        out += " {\n";
        append_nodes(out, *node.children, depth + 1, o);
        if (!ends_line(out)) out += '\n';
        indent(out, depth);
        out += '}';
    }
    out += '\n';
}

// A node read with its source text: kept pieces where they still describe
// the node, canonical text where it was edited.
void append_kept_node(std::string& out, const Node& node, std::size_t depth, const WriteOptions& o,
                      bool after_new) {
    const NodeFormat& f = *node.format;
    if (!after_new) {
        out += f.leading;
    } else if (const auto lead = after_new_line(f.leading); lead.find_first_not_of(" \t") == std::string_view::npos) {
        indent(out, depth);  // the node shared a line with its predecessor
    } else {
        out += lead;
    }
    if (detail::canonical_head(node) == f.head_key) {
        out += f.head;
    } else {
        detail::append_head(out, node, o);
    }
    if (node.children && f.had_children) {
        out += f.before_children;
        out += '{';
        append_nodes(out, *node.children, depth + 1, o);
        const bool last_is_new = !node.children->empty() && !is_kept(node.children->back(), o);
        std::string_view trailing = f.children_trailing;
        if (last_is_new) {
            trailing = after_new_line(trailing);
            if (trailing.find_first_not_of(" \t") == std::string_view::npos) trailing = {};
        }
        out += trailing;
        if (last_is_new && ends_line(out)) indent(out, depth);
        out += '}';
    } else if (node.children && !(o.drop_empty_children && node.children->empty())) {
        out += " {\n";
        append_nodes(out, *node.children, depth + 1, o);
        if (!ends_line(out)) out += '\n';
        indent(out, depth);
        out += '}';
    }
    out += f.terminator;
}

void append_nodes(std::string& out, const std::vector<Node>& nodes, std::size_t depth, const WriteOptions& o) {
    bool after_new = false;
    for (const auto& node : nodes) {
        if (is_kept(node, o)) {
            append_kept_node(out, node, depth, o, after_new);
            after_new = false;
        } else {
            append_canonical_node(out, node, depth, o);
            after_new = true;
        }
    }
}

}  // namespace

namespace detail {

void append_head(std::string& out, const Node& node, const WriteOptions& o) {
    if (node.type) {
        out += '(';
        append_identifier(out, *node.type, o.escape_solidus);
        out += ')';
    }
    append_identifier(out, node.name, o.escape_solidus);
    for (const auto& e : node.entries) {
        if (e.is_property()) continue;
        out += ' ';
        append_value(out, e.value, o);
    }
    auto props = node.properties();
    if (o.sort_properties) {
        std::stable_sort(props.begin(), props.end(), [](const Entry* a, const Entry* b) { return *a->name < *b->name; });
    }
    for (const Entry* e : props) {
        out += ' ';
        append_identifier(out, *e->name, o.escape_solidus);
        out += '=';
        append_value(out, e->value, o);
    }
}

std::string canonical_head(const Node& node) {
    std::string out;
    append_head(out, node, WriteOptions{});
    return out;
}

}  // namespace detail

bool is_bare_identifier(std::string_view name) {
    if (name.empty() || name == "true" || name == "false" || name == "null") return false;
    if (text::find_invalid_utf8(name)) return false;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (is_digit(name[0])) return false;
    if ((name[0] == '+' || name[0] == '-') && name.size() > 1 && is_digit(name[1])) return false;
    // r"..." and r#"..."# read as raw strings.
    if (name[0] == 'r' && name.size() > 1 && (name[1] == '"' || name[1] == '#')) return false;
    if (name.starts_with("/-") || name.find("//") != std::string_view::npos ||
        name.find("/*") != std::string_view::npos) {
        return false;
    }
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t len = 1;
        const char32_t cp = text::decode(name, i, len);
        if (!text::is_identifier_char(cp)) return false;
        i += len;
    }
    return true;
}

std::string quote(std::string_view s, bool escape_solidus) {
    std::string out;
    append_quoted(out, s, escape_solidus);
    return out;
}

std::string write_identifier(std::string_view name, bool escape_solidus) {
    std::string out;
    append_identifier(out, name, escape_solidus);
    return out;
}

std::string write_value(const Value& value, const WriteOptions& options) {
    std::string out;
    append_value(out, value, options);
    return out;
}

std::string write(const Node& node, const WriteOptions& options) {
    std::string out;
    if (is_kept(node, options)) {
        append_kept_node(out, node, 0, options, false);
    } else {
        append_canonical_node(out, node, 0, options);
    }
    return out;
}

std::string write(const Document& document, const WriteOptions& options) {
    std::string out;
    append_nodes(out, document.nodes, 0, options);
    if (options.keep_format && document.trailing) {
        const bool last_is_new = !document.nodes.empty() && !is_kept(document.nodes.back(), options);
        out += last_is_new ? after_new_line(*document.trailing) : std::string_view(*document.trailing);
    }
    return out;
}

}  // namespace hy::kdl
