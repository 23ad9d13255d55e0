#include "data/session_info.hpp"

#include "kdl/kdl_util.hpp"
#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

namespace korrin {

using hy::kdl::Node;
using hy::kdl::Value;
using namespace kdlu;

namespace {

std::int64_t i(std::uint64_t v) { return static_cast<std::int64_t>(v); }

Node layout_node(const LayoutInfo& l) {
    struct V {
        Node operator()(const LayoutInfo::BuiltIn& b) const { return with_source(b.name, "built-in"); }
        Node operator()(const LayoutInfo::File& f) const { return with_source(f.path, "file"); }
        Node operator()(const LayoutInfo::Url& u) const { return with_source(u.url, "url"); }
        Node operator()(const LayoutInfo::Stringified&) const { return with_source("stringified-layout", "N/A"); }
        static Node with_source(const std::string& name, const char* source) {
            Node n(name);
            n.set_property("source", Value::string(source));
            return n;
        }
    };
    return std::visit(V{}, l.value);
}

}  // namespace

Node TabInfo::encode_to_kdl() const {
    Node tab = block("tab");
    tab.add_child(int_node("position", i(position)));
    tab.add_child(string_node("name", name));
    tab.add_child(bool_node("active", active));
    tab.add_child(int_node("panes_to_hide", i(panes_to_hide)));
    tab.add_child(bool_node("is_fullscreen_active", is_fullscreen_active));
    tab.add_child(bool_node("is_sync_panes_active", is_sync_panes_active));
    tab.add_child(bool_node("are_floating_panes_visible", are_floating_panes_visible));
    if (!other_focused_clients.empty()) {
        Node n("other_focused_clients");
        for (auto c : other_focused_clients) n.add_argument(Value::integer(c));
        tab.add_child(std::move(n));
    }
    if (active_swap_layout_name) tab.add_child(string_node("active_swap_layout_name", *active_swap_layout_name));
    tab.add_child(int_node("viewport_rows", i(viewport_rows)));
    tab.add_child(int_node("viewport_columns", i(viewport_columns)));
    tab.add_child(int_node("display_area_columns", i(display_area_columns)));
    tab.add_child(int_node("display_area_rows", i(display_area_rows)));
    tab.add_child(bool_node("is_swap_layout_dirty", is_swap_layout_dirty));
    tab.add_child(int_node("selectable_tiled_panes_count", i(selectable_tiled_panes_count)));
    tab.add_child(int_node("selectable_floating_panes_count", i(selectable_floating_panes_count)));
    tab.add_child(int_node("tab_id", i(tab_id)));
    return tab;
}

Result<TabInfo, std::string> TabInfo::decode_from_kdl(const std::vector<Node>& c) {
    auto get_int = [&](const char* name) -> std::optional<std::int64_t> {
        const Node* n = first_named(c, name);
        return n ? first_int(*n) : std::nullopt;
    };
    auto get_bool = [&](const char* name) -> std::optional<bool> {
        const Node* n = first_named(c, name);
        return n ? first_bool(*n) : std::nullopt;
    };
    auto fail = [](const char* field) { return Err(std::string("Failed to parse tab ") + field); };
    TabInfo t;
    auto position = get_int("position");
    if (!position) return fail("position");
    t.position = static_cast<std::uint64_t>(*position);
    const Node* name = first_named(c, "name");
    auto name_text = name ? first_string(*name) : std::nullopt;
    if (!name_text) return fail("name");
    t.name = *name_text;
    auto active = get_bool("active");
    if (!active) return fail("active");
    t.active = *active;
    auto hide = get_int("panes_to_hide");
    if (!hide) return fail("panes_to_hide");
    t.panes_to_hide = static_cast<std::uint64_t>(*hide);
    struct BoolField {
        const char* name;
        bool TabInfo::*field;
    };
    for (const BoolField& f : {BoolField{"is_fullscreen_active", &TabInfo::is_fullscreen_active},
                               BoolField{"is_sync_panes_active", &TabInfo::is_sync_panes_active},
                               BoolField{"are_floating_panes_visible", &TabInfo::are_floating_panes_visible}}) {
        auto v = get_bool(f.name);
        if (!v) return fail(f.name);
        t.*(f.field) = *v;
    }
    if (const Node* o = first_named(c, "other_focused_clients")) {
        for (const auto& e : o->entries) {
            if (auto v = int_bits(e.value)) t.other_focused_clients.push_back(static_cast<ClientId>(*v));
        }
    }
    if (const Node* s = first_named(c, "active_swap_layout_name")) t.active_swap_layout_name = first_string(*s);
    t.viewport_rows = static_cast<std::uint64_t>(get_int("viewport_rows").value_or(0));
    t.viewport_columns = static_cast<std::uint64_t>(get_int("viewport_columns").value_or(0));
    t.display_area_rows = static_cast<std::uint64_t>(get_int("display_area_rows").value_or(0));
    t.display_area_columns = static_cast<std::uint64_t>(get_int("display_area_columns").value_or(0));
    auto dirty = get_bool("is_swap_layout_dirty");
    if (!dirty) return fail("is_swap_layout_dirty");
    t.is_swap_layout_dirty = *dirty;
    t.selectable_tiled_panes_count = static_cast<std::uint64_t>(get_int("selectable_tiled_panes_count").value_or(0));
    t.selectable_floating_panes_count =
        static_cast<std::uint64_t>(get_int("selectable_floating_panes_count").value_or(0));
    t.tab_id = static_cast<std::uint64_t>(get_int("tab_id").value_or(0));
    return t;
}

std::string SessionInfo::to_kdl_string() const {
    hy::kdl::Document doc;
    doc.nodes.push_back(string_node("name", name));
    Node tabs_node = block("tabs");
    for (const auto& t : tabs) tabs_node.add_child(t.encode_to_kdl());
    doc.nodes.push_back(std::move(tabs_node));
    Node panes_node = block("panes");
    for (const auto& [position, list] : panes.panes) {
        for (const auto& p : list) {
            Node pane = block("pane");
            for (auto& child : p.encode_to_kdl()) pane.add_child(std::move(child));
            pane.add_child(int_node("tab_position", i(position)));
            panes_node.add_child(std::move(pane));
        }
    }
    doc.nodes.push_back(std::move(panes_node));
    doc.nodes.push_back(int_node("connected_clients", i(connected_clients)));
    doc.nodes.push_back(bool_node("web_clients_allowed", web_clients_allowed));
    doc.nodes.push_back(int_node("web_client_count", i(web_client_count)));
    Node layouts = block("available_layouts");
    for (const auto& l : available_layouts) layouts.add_child(layout_node(l));
    doc.nodes.push_back(std::move(layouts));
    Node tab_hist = block("tab_history");
    for (const auto& [client, list] : tab_history) {
        Node c = block("client");
        c.add_child(int_node("id", client));
        Node h("history");
        for (auto p : list) h.add_argument(Value::integer(i(p)));
        c.add_child(std::move(h));
        tab_hist.add_child(std::move(c));
    }
    doc.nodes.push_back(std::move(tab_hist));
    Node pane_hist = block("pane_history");
    for (const auto& [client, list] : pane_history) {
        Node c = block("client");
        c.add_child(int_node("id", client));
        Node h("history");
        for (const auto& p : list) {
            Node pid("pane_id");
            pid.set_property("type", Value::string(p.is_plugin() ? "plugin" : "terminal"));
            pid.add_argument(Value::integer(p.id));
            h.add_child(std::move(pid));
        }
        c.add_child(std::move(h));
        pane_hist.add_child(std::move(c));
    }
    doc.nodes.push_back(std::move(pane_hist));
    doc.nodes.push_back(
        int_node("creation_time", std::chrono::duration_cast<std::chrono::seconds>(creation_time).count()));
    doc.nodes.push_back(string_node("session_incarnation", session_incarnation));
    doc.nodes.push_back(int_node("rail_order", i(rail_order)));
    hy::kdl::WriteOptions options;
    options.keep_format = false;
    return hy::kdl::write(doc, options);
}

Result<SessionInfo, std::string> SessionInfo::from_string(std::string_view text,
                                                          std::string_view current_session_name) {
    auto read = hy::kdl::read(text);
    if (!read) return Err("Failed to parse kdl document: " + read.error().describe(text));
    const auto& nodes = read.value().nodes;
    auto top_int = [&](const char* name) -> std::optional<std::int64_t> {
        const Node* n = first_named(nodes, name);
        return n ? first_int(*n) : std::nullopt;
    };
    SessionInfo s;
    const Node* name = first_named(nodes, "name");
    auto name_text = name ? first_string(*name) : std::nullopt;
    if (!name_text) return Err(std::string("Failed to parse session name"));
    s.name = *name_text;
    auto clients = top_int("connected_clients");
    if (!clients) return Err(std::string("Failed to parse connected_clients"));
    s.connected_clients = static_cast<std::uint64_t>(*clients);

    const Node* tabs = first_named(nodes, "tabs");
    if (!tabs || !tabs->children) return Err(std::string("Failed to parse tabs"));
    for (const auto& t : *tabs->children) {
        if (!t.children) continue;
        auto tab = TabInfo::decode_from_kdl(*t.children);
        if (!tab) return Err(std::string("Failed to parse tabs"));
        s.tabs.push_back(std::move(*tab));
    }
    const Node* panes = first_named(nodes, "panes");
    if (!panes || !panes->children) return Err(std::string("Failed to parse panes"));
    s.panes = PaneManifest::decode_from_kdl(*panes->children);

    const Node* layouts = first_named(nodes, "available_layouts");
    if (!layouts || !layouts->children) return Err(std::string("Failed to parse available_layouts"));
    for (const auto& l : *layouts->children) {
        const Value* source = first_property(l, "source");
        const std::string* src = source ? source->as_string() : nullptr;
        if (src == nullptr) continue;
        if (*src == "file") {
            s.available_layouts.push_back(LayoutInfo{LayoutInfo::File{l.name, LayoutMetadata{}}});
        } else if (*src == "built-in") {
            s.available_layouts.push_back(LayoutInfo{LayoutInfo::BuiltIn{l.name}});
        }
    }
    s.web_client_count = static_cast<std::uint64_t>(top_int("web_client_count").value_or(0));
    if (const Node* w = first_named(nodes, "web_clients_allowed")) s.web_clients_allowed = first_bool(*w).value_or(false);
    s.is_current_session = s.name == current_session_name;

    auto each_client = [](const Node* hist, auto&& on_client) {
        if (!hist || !hist->children) return;
        for (const auto& c : *hist->children) {
            if (!c.children) continue;
            const Node* id = first_child(c, "id");
            auto client = id ? first_int(*id) : std::nullopt;
            if (!client) continue;
            on_client(static_cast<ClientId>(*client), first_child(c, "history"));
        }
    };
    each_client(first_named(nodes, "tab_history"), [&](ClientId client, const Node* history) {
        std::vector<std::uint64_t> list;
        if (history) {
            for (const auto& e : history->entries) {
                if (auto v = int_bits(e.value)) list.push_back(static_cast<std::uint64_t>(*v));
            }
        }
        s.tab_history[client] = std::move(list);
    });
    each_client(first_named(nodes, "pane_history"), [&](ClientId client, const Node* history) {
        std::vector<PaneId> list;
        if (history) {
            for (const auto& p : history->child_nodes()) {
                if (p.name != "pane_id") continue;
                const Value* type = first_property(p, "type");
                const Value* arg = first_argument(p);
                const std::string* t = type ? type->as_string() : nullptr;
                if (arg == nullptr || t == nullptr) continue;
                const auto number = int_bits(*arg);
                if (!number.has_value()) continue;
                const auto id = static_cast<std::uint32_t>(number.value_or(0));
                if (*t == "plugin") {
                    list.push_back(PaneId::plugin(id));
                } else if (*t == "terminal") {
                    list.push_back(PaneId::terminal(id));
                }
            }
        }
        s.pane_history[client] = std::move(list);
    });
    s.creation_time = std::chrono::seconds(top_int("creation_time").value_or(0));
    if (const Node* inc = first_named(nodes, "session_incarnation")) {
        s.session_incarnation = first_string(*inc).value_or("");
    }
    s.rail_order = static_cast<std::uint64_t>(top_int("rail_order").value_or(0));
    return s;
}

void SessionInfo::populate_plugin_list(std::map<std::uint32_t, RunningPlugin> running) {
    std::map<std::uint32_t, PluginInfo> out;
    for (auto& [id, run] : running) {
        out[id] = PluginInfo{std::move(run.location_display), std::move(run.configuration)};
    }
    plugins = std::move(out);
}

}  // namespace korrin
