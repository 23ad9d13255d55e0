// The text of "session-layout.kdl": a layout document that resurrection reads
// back with the ordinary layout reader, plus the contents files it names.
#include "session_serialization.hpp"

#include <openssl/evp.h>

#include "kdl/writer.hpp"
#include "log.hpp"
#include "workspace.hpp"

namespace korrin {

namespace fs = std::filesystem;

namespace {

// A node of the snapshot: entries already rendered, children optional (a
// node without a block differs from one with an empty block).
struct SNode {
    std::string name;
    std::vector<std::string> entries;
    std::optional<std::vector<SNode>> children;

    explicit SNode(std::string n) : name(std::move(n)) {}
    SNode& block() {
        if (!children) children.emplace();
        return *this;
    }
    void add(SNode child) { block().children->push_back(std::move(child)); }
};

using Nodes = std::vector<SNode>;

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string lossy(const fs::path& p) { return PathValue(p).lossy(); }

void prop(SNode& n, const char* key, std::string_view text) { n.entries.push_back(std::string(key) + "=" + quote(text)); }
void prop_int(SNode& n, const char* key, std::size_t v) { n.entries.push_back(std::string(key) + "=" + std::to_string(v)); }
void prop_true(SNode& n, const char* key) { n.entries.push_back(std::string(key) + "=true"); }

std::string size_value(std::size_t value, bool percent) {
    return percent ? quote(std::to_string(value) + "%") : std::to_string(value);
}

void render(const SNode& n, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
    out += n.name;
    for (const auto& e : n.entries) out += " " + e;
    if (n.children) {
        out += " {\n";
        for (const auto& c : *n.children) render(c, depth + 1, out);
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        out += "}";
    }
    out += "\n";
}

bool config_is_host(const std::optional<std::map<std::string, std::string>>& config) {
    if (!config) return false;
    auto it = config->find("loom_host");
    return it != config->end() && it->second == "true";
}

bool is_host_home_run(const std::optional<Run>& run) {
    if (!run) return false;
    const auto* c = run->command();
    return c != nullptr && is_host_home_command(c->command, c->args);
}

struct PaneAttributes {
    std::optional<fs::path> cwd;
    std::optional<std::string> command;
    std::optional<std::string> edit;
    std::optional<std::string> name;
    std::optional<std::string> initial_contents;
    bool has_children = false;
    std::optional<bool> focus;
};

void serialize_pane_title_and_attributes(const PaneAttributes& a, PaneContentsMap& contents, SNode& node) {
    if (a.command) {
        prop(node, "command", *a.command);
    } else if (a.edit) {
        prop(node, "edit", *a.edit);
    }
    if (a.name) prop(node, "name", *a.name);
    if (a.cwd) {
        std::string text = lossy(*a.cwd);
        if (!text.empty() && !a.has_children) prop(node, "cwd", text);
    }
    if (a.focus.value_or(false)) prop_true(node, "focus");
    if (!a.command && !a.edit && a.initial_contents) {
        std::string name = pane_contents_file_name(*a.initial_contents);
        prop(node, "contents_file", name);
        contents[name] = *a.initial_contents;
    }
}

void serialize_tiled_layout_attributes(const TiledPaneLayout& layout, bool in_stack, SNode& node) {
    if (!in_stack && layout.split_size) {
        node.entries.push_back("size=" + size_value(layout.split_size->value,
                                                    layout.split_size->kind == SplitSize::Kind::Percent));
    }
    if (layout.borderless.value_or(false)) prop_true(node, "borderless");
    if (layout.children_are_stacked) prop_true(node, "stacked");
    if (layout.is_expanded_in_stack) prop_true(node, "expanded");
    if (layout.children_split_direction == SplitDirection::Vertical) prop(node, "split_direction", "vertical");
}

void serialize_start_suspended(const std::optional<std::string>& command, Nodes& doc) {
    if (!command) return;
    SNode n("start_suspended");
    n.entries.push_back("true");
    doc.push_back(std::move(n));
}

void serialize_args(const std::vector<std::string>& args, Nodes& doc) {
    if (args.empty()) return;
    SNode n("args");
    for (const auto& a : args) n.entries.push_back(quote(a));
    doc.push_back(std::move(n));
}

void serialize_plugin(const std::optional<std::string>& location,
                      const std::optional<std::map<std::string, std::string>>& configuration,
                      const std::optional<Run>& run, Nodes& doc) {
    if (!location) return;
    SNode n("plugin");
    prop(n, "location", *location);
    std::optional<fs::path> cwd;
    if (run) {
        if (const auto* p = run->plugin()) {
            if (const auto* rp = std::get_if<RunPlugin>(&p->value)) {
                cwd = rp->initial_cwd;
            } else {
                const auto& alias = std::get<PluginAlias>(p->value);
                cwd = alias.initial_cwd ? alias.initial_cwd : alias.run_plugin ? alias.run_plugin->initial_cwd : std::nullopt;
            }
        }
    }
    if (cwd) prop(n, "cwd", lossy(*cwd));
    if (configuration && !configuration->empty()) {
        for (const auto& [key, value] : *configuration) {
            SNode entry(hy::kdl::write_identifier(key));
            entry.entries.push_back(quote(value));
            n.add(std::move(entry));
        }
    }
    doc.push_back(std::move(n));
}

SNode serialize_tiled_pane(const TiledPaneLayout& layout, bool in_stack, PaneContentsMap& contents);

void serialize_tiled_children(const TiledPaneLayout& layout, PaneContentsMap& contents, Nodes& doc) {
    for (std::size_t i = 0; i <= layout.children.size(); ++i) {
        if (layout.external_children_index == i) doc.emplace_back("children");
        if (i < layout.children.size()) {
            doc.push_back(serialize_tiled_pane(layout.children[i], layout.children_are_stacked, contents));
        }
    }
}

PaneAttributes attributes_of(const std::optional<Run>& run, const std::optional<std::string>& command) {
    PaneAttributes a;
    a.command = command;
    if (run) {
        if (const auto* e = std::get_if<EditFile>(&run->value)) a.edit = e->path.lossy();
        a.cwd = run->get_cwd();
    }
    return a;
}

SNode serialize_tiled_pane(const TiledPaneLayout& layout, bool in_stack, PaneContentsMap& contents) {
    auto [command, args] = extract_command_and_args(layout.run);
    auto [location, configuration] = extract_plugin_and_config(layout.run);
    PaneAttributes a = attributes_of(layout.run, command);
    a.name = layout.name;
    a.initial_contents = layout.pane_initial_contents;
    a.has_children = layout.external_children_index.has_value() || !layout.children.empty();
    a.focus = layout.focus;
    SNode node("pane");
    serialize_pane_title_and_attributes(a, contents, node);
    serialize_tiled_layout_attributes(layout, in_stack, node);
    if (layout.default_fg) prop(node, "default_fg", *layout.default_fg);
    if (layout.default_bg) prop(node, "default_bg", *layout.default_bg);
    if (a.has_children || !args.empty() || location || command) {
        Nodes block;
        serialize_args(args, block);
        if (!is_host_home_run(layout.run)) serialize_start_suspended(command, block);
        serialize_plugin(location, configuration, layout.run, block);
        serialize_tiled_children(layout, contents, block);
        node.children = std::move(block);
    }
    return node;
}

void size_node(const char* name, const std::optional<PercentOrFixed>& v, Nodes& doc) {
    if (!v) return;
    SNode n(name);
    n.entries.push_back(size_value(v->value, v->kind == PercentOrFixed::Kind::Percent));
    doc.push_back(std::move(n));
}

SNode serialize_floating_pane(const FloatingPaneLayout& layout, PaneContentsMap& contents) {
    auto [command, args] = extract_command_and_args(layout.run);
    auto [location, configuration] = extract_plugin_and_config(layout.run);
    PaneAttributes a = attributes_of(layout.run, command);
    a.name = layout.name;
    a.initial_contents = layout.pane_initial_contents;
    a.focus = layout.focus;
    SNode node("pane");
    serialize_pane_title_and_attributes(a, contents, node);
    if (layout.default_fg) prop(node, "default_fg", *layout.default_fg);
    if (layout.default_bg) prop(node, "default_bg", *layout.default_bg);
    Nodes block;
    serialize_start_suspended(command, block);
    size_node("height", layout.height, block);
    size_node("width", layout.width, block);
    size_node("x", layout.x, block);
    size_node("y", layout.y, block);
    if (layout.pinned.value_or(false)) {
        SNode pinned("pinned");
        pinned.entries.push_back("true");
        block.push_back(std::move(pinned));
    }
    serialize_args(args, block);
    serialize_plugin(location, configuration, layout.run, block);
    node.children = std::move(block);
    return node;
}

void serialize_tiled_and_floating_panes(const std::vector<TiledPaneLayout>& tiled,
                                        const std::vector<FloatingPaneLayout>& floating, PaneContentsMap& contents,
                                        Nodes& doc) {
    for (const auto& t : tiled) doc.push_back(serialize_tiled_pane(t, false, contents));
    if (floating.empty()) return;
    SNode f("floating_panes");
    f.block();
    for (const auto& fl : floating) f.add(serialize_floating_pane(fl, contents));
    doc.push_back(std::move(f));
}

std::vector<TiledPaneLayout> serialize_template_root(TiledPaneLayout root, SNode& node) {
    root.canvas_phase = CanvasLayoutPhase::Content;
    if (root.run && root.run->is_cwd()) {
        if (root.children.empty()) prop(node, "cwd", lossy(*root.run->get_cwd()));
        root.run.reset();
    }
    if (root.hide_floating_panes) {
        prop_true(node, "hide_floating_panes");
        root.hide_floating_panes = false;
    }
    std::vector<TiledPaneLayout> children = std::move(root.children);
    root.children.clear();
    if (root == TiledPaneLayout{}) return children;
    root.children = std::move(children);
    return {std::move(root)};
}

void serialize_layout_constraint(const LayoutConstraint& c, SNode& node) {
    switch (c.kind) {
        case LayoutConstraint::Kind::MaxPanes: prop_int(node, "max_panes", c.count); break;
        case LayoutConstraint::Kind::MinPanes: prop_int(node, "min_panes", c.count); break;
        case LayoutConstraint::Kind::ExactPanes: prop_int(node, "exact_panes", c.count); break;
        case LayoutConstraint::Kind::NoConstraint: break;
    }
}

std::optional<std::map<std::string, std::string>> plugin_config(const std::optional<Run>& run) {
    return extract_plugin_and_config(run).second;
}

void normalize_host_home(GlobalLayoutManifest& m) {
    bool has_host = false;
    for (const auto& [_, tab] : m.tabs) {
        for (const auto& p : tab.tiled_panes) {
            if (p.run && p.run->plugin() && config_is_host(plugin_config(p.run))) has_host = true;
        }
    }
    if (!has_host) return;
    std::optional<fs::path> host_cwd;
    for (const auto& tab : m.default_layout.tabs) {
        for (const auto& run : tab.tiled.extract_run_instructions()) {
            if (!is_host_home_run(run)) continue;
            if (const auto& cwd = run->command()->cwd) {
                host_cwd = *cwd;
                break;
            }
        }
        if (host_cwd) break;
    }
    for (auto& [_, tab] : m.tabs) {
        for (auto& p : tab.tiled_panes) {
            if (!is_host_home_run(p.run)) continue;
            p.run->command()->command = "hy-o";
            if (host_cwd) p.cwd = host_cwd;
        }
    }
}

PercentOrFixed from_dimension(const Dimension& d) {
    if (d.constraint.is_percent()) return PercentOrFixed::Percent(static_cast<std::size_t>(d.constraint.percent));
    return PercentOrFixed::Fixed(d.constraint.fixed);
}

FloatingPaneLayout floating_from_manifest(const PaneLayoutManifest& p) {
    FloatingPaneLayout f;
    f.name = p.title;
    f.height = from_dimension(p.geom.rows);
    f.width = from_dimension(p.geom.cols);
    f.x = PercentOrFixed::Fixed(p.geom.x);
    f.y = PercentOrFixed::Fixed(p.geom.y);
    f.pinned = p.geom.is_pinned;
    f.borderless = p.is_borderless;
    f.focus = p.is_focused;
    f.pane_initial_contents = p.pane_contents;
    f.default_fg = p.default_fg;
    f.default_bg = p.default_bg;
    if (p.run) {
        f.run = p.run;
        if (p.cwd) f.run->add_cwd(*p.cwd);
    }
    return f;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 0xf];
    }
    return out;
}

std::string pane_contents_file_name(std::string_view contents) { return "pane_contents_sha256_" + sha256_hex(contents); }

std::pair<std::optional<std::string>, std::vector<std::string>> extract_command_and_args(const std::optional<Run>& run) {
    if (run) {
        if (const auto* c = run->command()) return {c->command.lossy(), c->args};
    }
    return {std::nullopt, {}};
}

std::pair<std::optional<std::string>, std::optional<std::map<std::string, std::string>>> extract_plugin_and_config(
    const std::optional<Run>& run) {
    if (!run || run->plugin() == nullptr) return {std::nullopt, std::nullopt};
    const auto& p = *run->plugin();
    if (const auto* rp = std::get_if<RunPlugin>(&p.value)) return {rp->location.display(), rp->configuration.inner};
    const auto& alias = std::get<PluginAlias>(p.value);
    if (alias.run_plugin) return {alias.run_plugin->location.display(), alias.run_plugin->configuration.inner};
    std::optional<std::map<std::string, std::string>> config;
    if (alias.configuration) config = alias.configuration->inner;
    return {alias.name, config};
}

Result<SessionSnapshot, std::string> serialize_session_layout(GlobalLayoutManifest manifest) {
    normalize_host_home(manifest);
    PaneContentsMap contents;
    SNode layout("layout");
    layout.block();
    if (manifest.global_cwd) {
        SNode cwd("cwd");
        cwd.entries.push_back(quote(lossy(*manifest.global_cwd)));
        layout.add(std::move(cwd));
    }
    for (const auto& [tab_name, tab] : manifest.tabs) {
        std::vector<FloatingPaneLayout> floating;
        for (const auto& p : tab.floating_panes) floating.push_back(floating_from_manifest(p));
        SNode node("tab");
        prop(node, "canvas_state", "materialized");
        auto tree = get_tiled_panes_layout_from_panegeoms(tab.tiled_panes, std::nullopt);
        if (!tree) {
            log_at(LogLevel::Warn, "korrin_utils::session_serialization",
                   "Failed to serialize tab '" + tab_name +
                       "' (pane geometry did not decompose into splits); rejecting incomplete session snapshot");
            return Err(std::string(INCOMPLETE_SNAPSHOT));
        }
        std::vector<TiledPaneLayout> top;
        if (!tab.tiled_panes.empty()) {
            if (tree->children_split_direction == SplitDirection::Vertical || tree->children_are_stacked ||
                tree->children.empty()) {
                top.push_back(std::move(*tree));
            } else {
                top = std::move(tree->children);
            }
        }
        prop(node, "name", tab_name);
        if (!tab.tab_instance_id.empty()) prop(node, "hy_tab_instance_id", tab.tab_instance_id);
        if (tab.is_focused) prop_true(node, "focus");
        if (tab.hide_floating_panes) prop_true(node, "hide_floating_panes");
        Nodes children;
        serialize_tiled_and_floating_panes(top, floating, contents, children);
        node.children = std::move(children);
        layout.add(std::move(node));
    }
    const Layout& base = manifest.default_layout;
    if (base.session_layer) {
        SNode node("session_layer");
        serialize_tiled_layout_attributes(base.session_layer->tiled, false, node);
        Nodes children;
        serialize_tiled_children(base.session_layer->tiled, contents, children);
        serialize_tiled_and_floating_panes({}, base.session_layer->floating, contents, children);
        node.children = std::move(children);
        layout.add(std::move(node));
    }
    if (base.template_) {
        SNode node("new_tab_template");
        auto top = serialize_template_root(base.template_->tiled, node);
        Nodes children;
        serialize_tiled_and_floating_panes(top, base.template_->floating, contents, children);
        if (!children.empty()) node.children = std::move(children);
        layout.add(std::move(node));
    }
    for (const auto& swap : base.swap_tiled_layouts) {
        SNode node("swap_tiled_layout");
        if (swap.name) prop(node, "name", *swap.name);
        node.block();
        for (const auto& [constraint, tiled] : swap.layouts) {
            SNode tab("tab");
            if (tiled.canvas_phase == CanvasLayoutPhase::Materialized) prop(tab, "canvas_state", "materialized");
            auto top = serialize_template_root(tiled, tab);
            serialize_layout_constraint(constraint, tab);
            Nodes children;
            serialize_tiled_and_floating_panes(top, {}, contents, children);
            if (!children.empty()) tab.children = std::move(children);
            node.add(std::move(tab));
        }
        layout.add(std::move(node));
    }
    for (const auto& swap : base.swap_floating_layouts) {
        SNode node("swap_floating_layout");
        if (swap.name) prop(node, "name", *swap.name);
        node.block();
        for (const auto& [constraint, panes] : swap.layouts) {
            SNode f("floating_panes");
            serialize_layout_constraint(constraint, f);
            f.block();
            for (const auto& p : panes) f.add(serialize_floating_pane(p, contents));
            node.add(std::move(f));
        }
        layout.add(std::move(node));
    }
    std::string text;
    render(layout, 0, text);
    return SessionSnapshot{std::move(text), std::move(contents)};
}

}  // namespace korrin
