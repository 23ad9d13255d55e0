#include "data/pane_info.hpp"

#include "kdl/kdl_util.hpp"

namespace korrin {

using hy::kdl::Node;
using hy::kdl::Value;
using namespace kdlu;

std::vector<Node> PaneInfo::encode_to_kdl() const {
    std::vector<Node> out;
    auto u = [](std::uint64_t v) { return static_cast<std::int64_t>(v); };
    out.push_back(int_node("id", id));
    out.push_back(bool_node("is_plugin", is_plugin));
    out.push_back(bool_node("is_focused", is_focused));
    out.push_back(bool_node("is_fullscreen", is_fullscreen));
    out.push_back(bool_node("is_floating", is_floating));
    out.push_back(bool_node("is_suppressed", is_suppressed));
    out.push_back(bool_node("is_pinned", is_pinned));
    out.push_back(bool_node("has_output_activity", has_output_activity));
    out.push_back(string_node("title", title));
    out.push_back(bool_node("exited", exited));
    if (exit_status) out.push_back(int_node("exit_status", *exit_status));
    out.push_back(bool_node("is_held", is_held));
    out.push_back(int_node("pane_x", u(pane_x)));
    out.push_back(int_node("pane_content_x", u(pane_content_x)));
    out.push_back(int_node("pane_y", u(pane_y)));
    out.push_back(int_node("pane_content_y", u(pane_content_y)));
    out.push_back(int_node("pane_rows", u(pane_rows)));
    out.push_back(int_node("pane_content_rows", u(pane_content_rows)));
    out.push_back(int_node("pane_columns", u(pane_columns)));
    out.push_back(int_node("pane_content_columns", u(pane_content_columns)));
    if (cursor_coordinates_in_pane) {
        Node n = int_node("cursor_coordinates_in_pane", u(cursor_coordinates_in_pane->first));
        n.add_argument(Value::integer(u(cursor_coordinates_in_pane->second)));
        out.push_back(std::move(n));
    }
    if (terminal_command) out.push_back(string_node("terminal_command", *terminal_command));
    if (plugin_url) out.push_back(string_node("plugin_url", *plugin_url));
    out.push_back(bool_node("is_selectable", is_selectable));
    if (panel_scope) {
        struct V {
            Node operator()(const PanelScope::Global&) const { return string_node("panel_scope", "global"); }
            Node operator()(const PanelScope::Unbound&) const { return string_node("panel_scope", "unbound"); }
            Node operator()(const PanelScope::Project& p) const {
                Node n = string_node("panel_scope", "project");
                n.add_argument(Value::string(p.name));
                return n;
            }
        };
        out.push_back(std::visit(V{}, panel_scope->value));
    }
    return out;
}

namespace {

std::optional<PanelScope> read_panel_scope(const Node& n) {
    auto string_at = [&](std::size_t i) -> std::optional<std::string> {
        if (i >= n.entries.size()) return std::nullopt;
        const auto* s = n.entries[i].value.as_string();
        return s ? std::optional<std::string>(*s) : std::nullopt;
    };
    auto first = string_at(0);
    auto second = string_at(1);
    if (!first) return std::nullopt;
    if (*first == "project" && second) return PanelScope{PanelScope::Project{*second}};
    if (*first == "global" && !second) return PanelScope{PanelScope::Global{}};
    if (*first == "unbound" && !second) return PanelScope{PanelScope::Unbound{}};
    return std::nullopt;
}

}  // namespace

Result<std::pair<std::uint64_t, PaneInfo>, std::string> PaneInfo::decode_from_kdl(const std::vector<Node>& children) {
    auto get_int = [&](const char* name) -> std::optional<std::int64_t> {
        const Node* n = first_named(children, name);
        return n ? first_int(*n) : std::nullopt;
    };
    auto get_bool = [&](const char* name) -> std::optional<bool> {
        const Node* n = first_named(children, name);
        return n ? first_bool(*n) : std::nullopt;
    };
    auto get_string = [&](const char* name) -> std::optional<std::string> {
        const Node* n = first_named(children, name);
        return n ? first_string(*n) : std::nullopt;
    };
    auto fail = [](const char* field) { return Err(std::string("Failed to parse pane ") + field); };
#define KORRIN_REQUIRE(var, getter, field) \
    auto var = getter(field);              \
    if (!var) return fail(field)

    PaneInfo p;
    KORRIN_REQUIRE(tab_position, get_int, "tab_position");
    KORRIN_REQUIRE(id, get_int, "id");
    p.id = static_cast<std::uint32_t>(*id);
    KORRIN_REQUIRE(is_plugin, get_bool, "is_plugin");
    p.is_plugin = *is_plugin;
    KORRIN_REQUIRE(is_focused, get_bool, "is_focused");
    p.is_focused = *is_focused;
    KORRIN_REQUIRE(is_fullscreen, get_bool, "is_fullscreen");
    p.is_fullscreen = *is_fullscreen;
    KORRIN_REQUIRE(is_floating, get_bool, "is_floating");
    p.is_floating = *is_floating;
    KORRIN_REQUIRE(is_suppressed, get_bool, "is_suppressed");
    p.is_suppressed = *is_suppressed;
    p.is_pinned = get_bool("is_pinned").value_or(false);
    p.has_output_activity = get_bool("has_output_activity").value_or(false);
    KORRIN_REQUIRE(title, get_string, "title");
    p.title = *title;
    KORRIN_REQUIRE(exited, get_bool, "exited");
    p.exited = *exited;
    if (auto s = get_int("exit_status")) p.exit_status = static_cast<std::int32_t>(static_cast<std::uint32_t>(*s));
    KORRIN_REQUIRE(is_held, get_bool, "is_held");
    p.is_held = *is_held;
    struct SizeField {
        const char* name;
        std::uint64_t PaneInfo::*field;
    };
    const SizeField sizes[] = {
        {"pane_x", &PaneInfo::pane_x},
        {"pane_content_x", &PaneInfo::pane_content_x},
        {"pane_y", &PaneInfo::pane_y},
        {"pane_content_y", &PaneInfo::pane_content_y},
        {"pane_rows", &PaneInfo::pane_rows},
        {"pane_content_rows", &PaneInfo::pane_content_rows},
        {"pane_columns", &PaneInfo::pane_columns},
        {"pane_content_columns", &PaneInfo::pane_content_columns},
    };
    for (const auto& s : sizes) {
        KORRIN_REQUIRE(v, get_int, s.name);
        p.*(s.field) = static_cast<std::uint64_t>(*v);
    }
    if (const Node* c = first_named(children, "cursor_coordinates_in_pane"); c && c->entries.size() >= 2) {
        auto col = int_bits(c->entries[0].value);
        auto row = int_bits(c->entries[1].value);
        if (col && row) p.cursor_coordinates_in_pane = {static_cast<std::uint64_t>(*col), static_cast<std::uint64_t>(*row)};
    }
    p.terminal_command = get_string("terminal_command");
    p.plugin_url = get_string("plugin_url");
    KORRIN_REQUIRE(is_selectable, get_bool, "is_selectable");
    p.is_selectable = *is_selectable;
    if (const Node* s = first_named(children, "panel_scope")) p.panel_scope = read_panel_scope(*s);
#undef KORRIN_REQUIRE
    return std::pair{static_cast<std::uint64_t>(*tab_position), std::move(p)};
}

PaneManifest PaneManifest::decode_from_kdl(const std::vector<Node>& children) {
    PaneManifest m;
    for (const auto& child : children) {
        if (child.name != "pane" || !child.children) continue;
        auto decoded = PaneInfo::decode_from_kdl(*child.children);
        if (!decoded) continue;
        m.panes[decoded->first].push_back(std::move(decoded->second));
    }
    return m;
}

}  // namespace korrin
