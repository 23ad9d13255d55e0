#include "kdl/kdl_layout_values.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "input/shell_expand.hpp"
#include "kdl/writer.hpp"

namespace korrin {
namespace kdl = hy::kdl;

namespace {

ConfigError make_error(std::string message, const kdl::Span& span, std::optional<std::string> help) {
    KdlError e;
    e.error_message = std::move(message);
    e.offset = span.offset;
    e.len = span.length;
    e.help_message = std::move(help);
    return ConfigError{e};
}

// An unsigned decimal text with at most one leading '+'.
std::optional<std::size_t> unsigned_text(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::size_t>(c - '0');
        if (v > (std::numeric_limits<std::size_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

constexpr std::array<std::string_view, 27> RESERVED = {
    "layout", "tab", "pane", "children", "name", "size", "focus", "borderless", "split_direction",
    "cwd", "command", "edit", "args", "close_on_exit", "start_suspended", "plugin", "contents_file",
    "pane_template", "tab_template", "default_tab_template", "new_tab_template", "session_layer",
    "swap_tiled_layout", "swap_floating_layout", "canvas_state", "hy_tab_instance_id", "hide_floating_panes"};

constexpr std::array<std::string_view, 20> PANE_PROPERTIES = {
    "borderless", "focus", "name", "size", "split_direction", "stacked", "expanded", "exclude_from_sync",
    "contents_file", "default_fg", "default_bg", "command", "edit", "cwd", "args", "close_on_exit",
    "start_suspended", "plugin", "pane", "children"};

constexpr std::array<std::string_view, 18> FLOATING_PROPERTIES = {
    "x", "y", "width", "height", "pinned", "borderless", "focus", "name", "command", "edit", "cwd", "args",
    "plugin", "close_on_exit", "start_suspended", "contents_file", "default_fg", "default_bg"};

constexpr std::array<std::string_view, 12> TAB_PROPERTIES = {
    "name", "focus", "cwd", "split_direction", "hide_floating_panes", "hy_tab_instance_id", "canvas_state",
    "max_panes", "min_panes", "exact_panes", "children", "floating_panes"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

ConfigError layout_error(std::string message, const kdl::Span& span) {
    return make_error(std::move(message), span,
                      std::string("For more information, please see our layout guide: ") + LAYOUT_GUIDE_URL);
}

ConfigError plain_error(std::string message, const kdl::Span& span) {
    return make_error(std::move(message), span, std::nullopt);
}

std::string kdl_notation(const kdl::Value& value) { return kdl::write_value(value); }

const kdl::Node* first_child(const kdl::Node& node, std::string_view name) { return node.child(name); }

const kdl::Value* first_argument(const kdl::Node& node) { return node.argument(0); }

const kdl::Entry* last_property(const kdl::Node& node, std::string_view name) { return node.property_entry(name); }

ParseResult<FoundValue> find_setting(const kdl::Node& node, std::string_view name, bool bool_example) {
    if (const auto* e = last_property(node, name)) return FoundValue{&e->value};
    if (const auto* child = first_child(node, name)) {
        if (const auto* v = first_argument(*child)) return FoundValue{v};
        const std::string n(name);
        return Err(plain_error(
            bool_example ? n + " must have a value, eg. '" + n + " true'" : n + " must have a value, eg. '" + n + " \"foo\"'",
            child->span));
    }
    return FoundValue{};
}

ParseResult<std::optional<bool>> bool_setting(const kdl::Node& node, std::string_view name) {
    HY_TRY(found, find_setting(node, name, true));
    if (!found.value) return std::optional<bool>{};
    if (const auto b = found.value->as_bool()) return std::optional<bool>(*b);
    return Err(plain_error(std::string(name) + " should be either true or false, found " + kdl_notation(*found.value),
                           found.value->span));
}

ParseResult<std::optional<std::string>> text_setting(const kdl::Node& node, std::string_view name) {
    HY_TRY(found, find_setting(node, name, false));
    if (!found.value) return std::optional<std::string>{};
    if (const auto* s = found.value->as_string()) return std::optional<std::string>(*s);
    return Err(plain_error(
        std::string(name) + " should be a string, found " + kdl_notation(*found.value) + " - not a string",
        found.value->span));
}

std::optional<std::string> lenient_text(const kdl::Node& node, std::string_view name) {
    if (const auto* e = last_property(node, name); e && e->value.as_string()) return *e->value.as_string();
    if (const auto* child = first_child(node, name)) {
        if (const auto* v = first_argument(*child); v && v->as_string()) return *v->as_string();
    }
    return std::nullopt;
}

std::optional<bool> lenient_bool(const kdl::Node& node, std::string_view name) {
    if (const auto* e = last_property(node, name); e && e->value.as_bool()) return e->value.as_bool();
    if (const auto* child = first_child(node, name)) {
        if (const auto* v = first_argument(*child); v && v->as_bool()) return v->as_bool();
    }
    return std::nullopt;
}

namespace {

// The four readings shared by sizes and floating coordinates. `text_reader`
// parses a text; integers go through `int_reader`.
struct SizeReading {
    const kdl::Value* text = nullptr;
    const kdl::Value* integer = nullptr;
    const kdl::Value* other = nullptr;
    const kdl::Node* bare_child = nullptr;
};

SizeReading read_size_like(const kdl::Node& node, std::string_view name) {
    SizeReading r;
    const kdl::Entry* prop = last_property(node, name);
    const kdl::Node* child = first_child(node, name);
    const kdl::Value* child_value = child ? first_argument(*child) : nullptr;
    if (prop && prop->value.is_string()) {
        r.text = &prop->value;
    } else if (child_value && child_value->is_string()) {
        r.text = child_value;
    } else if (prop && prop->value.is_integer()) {
        r.integer = &prop->value;
    } else if (child_value && child_value->is_integer()) {
        r.integer = child_value;
    } else if (prop) {
        r.other = &prop->value;
    } else if (child_value) {
        r.other = child_value;
    } else if (child) {
        r.bare_child = child;
    }
    return r;
}

}  // namespace

ParseResult<std::optional<SplitSize>> parse_split_size(const kdl::Node& node) {
    static const std::string BAD = "size should be a fixed number (eg. 1) or a quoted percent (eg. \"50%\")";
    const SizeReading r = read_size_like(node, "size");
    if (r.text) {
        std::string_view text = *r.text->as_string();
        if (!text.empty() && text.back() == '%') {
            const auto n = unsigned_text(text.substr(0, text.size() - 1));
            if (!n || *n < 1 || *n > 100) return Err(plain_error(BAD, node.span));
            return std::optional<SplitSize>(SplitSize::Percent(*n));
        }
        const auto n = unsigned_text(text);
        if (!n) return Err(plain_error(BAD, node.span));
        return std::optional<SplitSize>(SplitSize::Fixed(*n));
    }
    if (r.integer) {
        const auto v = r.integer->as_i64();
        if (!v || *v < 1) {
            // Beyond 64 bits: too large to be a size as well.
            if (v || r.integer->as_number()->literal().starts_with("-")) {
                return Err(plain_error("size should be greater than 0", node.span));
            }
            return Err(plain_error(BAD, r.integer->span));
        }
        return std::optional<SplitSize>(SplitSize::Fixed(static_cast<std::size_t>(*v)));
    }
    if (r.other) return Err(plain_error(BAD, r.other->span));
    if (r.bare_child) {
        return Err(plain_error("size cannot be bare, it should have a value (eg. 'size 1', or 'size \"50%\"')",
                               r.bare_child->span));
    }
    return std::optional<SplitSize>{};
}

ParseResult<std::optional<PercentOrFixed>> parse_percent_or_fixed(const kdl::Node& node, std::string_view name,
                                                                  bool zero_allowed) {
    const std::string n(name);
    const std::string bad = n + " should be a fixed number (eg. 1) or a quoted percent (eg. \"50%\")";
    const std::string zero = n + " should be greater than 0";
    const SizeReading r = read_size_like(node, name);
    if (r.text) {
        auto parsed = PercentOrFixed::from_str(*r.text->as_string());
        if (!parsed) return Err(plain_error(bad, node.span));
        if (parsed.value().value == 0 && !zero_allowed) return Err(plain_error(zero, node.span));
        return std::optional<PercentOrFixed>(parsed.value());
    }
    if (r.integer) {
        const auto v = r.integer->as_i64();
        if (v && *v < 1 && !zero_allowed) return Err(plain_error(zero, node.span));
        // A negative cell count has no meaning for a position or a size.
        if (!v || *v < 0) return Err(plain_error(bad, r.integer->span));
        return std::optional<PercentOrFixed>(PercentOrFixed::Fixed(static_cast<std::size_t>(*v)));
    }
    if (r.other) return Err(plain_error(bad, r.other->span));
    if (r.bare_child) {
        return Err(plain_error(n + " cannot be bare, it should have a value (eg. 'size 1', or 'size \"50%\"')",
                               r.bare_child->span));
    }
    return std::optional<PercentOrFixed>{};
}

ParseResult<SplitDirection> parse_split_direction(const kdl::Node& node) {
    HY_TRY(text, text_setting(node, "split_direction"));
    if (!text) return SplitDirection::Horizontal;
    if (*text == "horizontal" || *text == "Horizontal") return SplitDirection::Horizontal;
    if (*text == "vertical" || *text == "Vertical") return SplitDirection::Vertical;
    return Err(
        plain_error("split_direction should be either \"horizontal\" or \"vertical\" found: " + *text, node.span));
}

ParseResult<std::optional<std::filesystem::path>> parse_path(const kdl::Node& node, std::string_view name) {
    HY_TRY(text, text_setting(node, name));
    if (!text) return std::optional<std::filesystem::path>{};
    auto expanded = shell_expand(*text);
    if (!expanded) return Err(plain_error(expanded.error(), node.span));
    return std::optional<std::filesystem::path>(std::filesystem::path(expanded.value()));
}

ParseResult<std::vector<std::string>> kdl_arguments_that_are_strings(const std::vector<kdl::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        const auto* s = e.value.as_string();
        if (!s) return Err(plain_error("Argument must be a string", e.span));
        out.push_back(*s);
    }
    return out;
}

ParseResult<std::vector<std::int64_t>> kdl_arguments_that_are_digits(const std::vector<kdl::Entry>& entries) {
    std::vector<std::int64_t> out;
    for (const auto& e : entries) {
        const auto v = e.value.as_i64();
        if (!v) return Err(plain_error("Argument must be a digit", e.span));
        out.push_back(*v);
    }
    return out;
}

ParseResult<PluginUserConfiguration> parse_plugin_user_configuration(const kdl::Node& plugin, std::string_view source) {
    const auto skipped = [](std::string_view key) {
        return key == "location" || key == "_allow_exec_host_cmd" || key == "path";
    };
    std::map<std::string, std::string> map;
    for (const auto& e : plugin.entries) {
        if (!e.is_property() || skipped(*e.name)) continue;
        const std::string key = e.name_repr.empty() ? *e.name : e.name_repr;
        map[key] = e.value.repr.empty() ? kdl_notation(e.value) : e.value.repr;
    }
    for (const auto& child : plugin.child_nodes()) {
        if (skipped(child.name)) continue;
        std::string value;
        const kdl::Value* first = child.entries.empty() ? nullptr : &child.entries.front().value;
        if (first && first->as_string()) {
            value = *first->as_string();
        } else if (first && first->is_integer() && first->as_i64()) {
            value = std::to_string(*first->as_i64());
        } else if (first && first->as_bool()) {
            value = *first->as_bool() ? "true" : "false";
        } else if (child.children) {
            std::string_view block = child.children_span.slice(source);
            if (block.size() >= 2) block = block.substr(1, block.size() - 2);
            const auto begin = block.find_first_not_of(" \t\r\n");
            const auto end = block.find_last_not_of(" \t\r\n");
            value = begin == std::string_view::npos ? std::string() : std::string(block.substr(begin, end - begin + 1));
        } else {
            std::string shown = kdl::write(child);
            while (!shown.empty() && shown.back() == '\n') shown.pop_back();
            return Err(plain_error("Failed to parse plugin block configuration: " + shown, plugin.span));
        }
        map[child.name] = value;
    }
    return PluginUserConfiguration::make(std::move(map));
}

ParseStatus assert_entry_names(const kdl::Node& node, bool (*valid)(std::string_view), std::string_view what) {
    for (const auto& e : node.entries) {
        std::string key;
        if (e.is_property()) {
            key = *e.name;
        } else if (const auto* s = e.value.as_string()) {
            key = *s;
        } else {
            return Err(layout_error("Unknown " + std::string(what), e.span));
        }
        if (!valid(key)) return Err(layout_error("Unknown " + std::string(what) + ": " + key, e.span));
    }
    return ok();
}

bool is_a_valid_pane_and_floating_pane_property(std::string_view name) {
    return is_a_valid_pane_property(name) && is_a_valid_floating_pane_property(name);
}

bool is_a_reserved_word(std::string_view word) { return contains(RESERVED, word); }
bool is_a_valid_pane_property(std::string_view name) { return contains(PANE_PROPERTIES, name); }
bool is_a_valid_floating_pane_property(std::string_view name) { return contains(FLOATING_PROPERTIES, name); }
bool is_a_valid_tab_property(std::string_view name) { return contains(TAB_PROPERTIES, name); }

}  // namespace korrin
