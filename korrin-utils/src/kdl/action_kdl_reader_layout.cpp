#include "kdl/action_kdl_reader_layout.hpp"

#include "data/layout_info.hpp"
#include "input/layout.hpp"
#include "input/layout_lookup.hpp"
#include "input/template_adoption.hpp"
#include "kdl/action_kdl_lookup.hpp"

namespace korrin::action_kdl {

namespace fs = std::filesystem;
using hy::kdl::Node;

namespace {

// What a children block names: the layout, parsed, and the tab's own folder
// and name. A key binding names a layout by path or name only; it has no way
// to fetch one over the network.
struct LoadedLayout {
    Layout layout;
    std::optional<PathValue> cwd;
    std::optional<std::string> name;
};

ConfigResult<LoadedLayout> load_layout(const Node& node, const Options& options) {
    const fs::path folder = working_folder();
    std::optional<fs::path> layout_path = options.default_layout;
    if (auto layout = child_text(node, "layout")) layout_path = fs::path(*layout);
    std::optional<fs::path> cwd;
    if (auto text = child_text(node, "cwd")) cwd = folder / *text;
    auto name = child_text(node, "name");

    auto text = Layout::stringified_from_path_or_default(layout_path, layout_folder(options));
    if (!text) return Err(error_at("Failed to load layout: " + text.error().message(), node.span));
    auto layout = Layout::from_kdl(text->text, text->source_name, text->swap, cwd);
    if (!layout) return Err(error_at("Failed to load layout: " + layout.error().message(), node.span));
    std::optional<PathValue> tab_cwd;
    if (cwd) tab_cwd = PathValue(*cwd);
    return LoadedLayout{std::move(layout.value()), std::move(tab_cwd), std::move(name)};
}

// The single tab a layout gives to a key binding: its only tab, or a new tab
// from its template; a layout of several tabs cannot fill one tab.
ConfigResult<TabEntry> single_tab(const LoadedLayout& loaded, const Node& node) {
    auto tabs = loaded.layout.tabs_mounted();
    if (tabs.size() > 1) return Err(error_at("Tab layout cannot itself have tabs", node.span));
    if (tabs.size() == 1) {
        TabEntry tab = std::move(tabs.front());
        if (!tab.name) tab.name = loaded.name;
        return tab;
    }
    auto fresh = loaded.layout.new_tab();
    return TabEntry{loaded.name, std::move(fresh.tiled), std::move(fresh.floating)};
}

LayoutReference reference_of(const Node& node) {
    LayoutReference r;
    r.layout = child_text(node, "layout");
    r.cwd = child_text(node, "cwd");
    r.name = child_text(node, "name");
    r.template_adoption_id = child_text(node, "template_adoption_id");
    r.expected_template_generation = child_text(node, "expected_template_generation");
    return r;
}

}  // namespace

fs::path working_folder() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

std::optional<fs::path> layout_folder(const Options& options) {
    if (options.layout_dir) return options.layout_dir;
    if (auto config = find_default_config_dir()) return *config / "layouts";
    return std::nullopt;
}

ConfigResult<Action> read_new_tab(const Node& node, const Options& options) {
    act::NewTab t;
    t.should_change_focus_to_new_tab = true;
    t.placement = TabPlacement::Append;
    if (!node.children) return Action(std::move(t));

    auto loaded = load_layout(node, options);
    if (!loaded) return Err(loaded.error());
    auto tab = single_tab(*loaded, node);
    if (!tab) return Err(tab.error());
    t.should_change_focus_to_new_tab = tab->tiled.focus.value_or(true);
    t.tiled_layout = std::move(tab->tiled);
    t.floating_layouts = std::move(tab->floating);
    t.swap_tiled_layouts = loaded->layout.swap_tiled_layouts;
    t.swap_floating_layouts = loaded->layout.swap_floating_layouts;
    t.tab_name = std::move(tab->name);
    t.cwd = std::move(loaded->cwd);
    t.layout_source = reference_of(node);
    return Action(std::move(t));
}

ConfigResult<Action> read_override_layout(const Node& node, const Options& options) {
    if (!node.children) return Action(act::OverrideLayout{});

    auto loaded = load_layout(node, options);
    if (!loaded) return Err(loaded.error());
    act::OverrideLayout o;
    o.layout_source = reference_of(node);
    o.retain_existing_terminal_panes = child_bool(node, "retain_existing_terminal_panes").value_or(false);
    o.retain_existing_plugin_panes = child_bool(node, "retain_existing_plugin_panes").value_or(false);
    o.apply_only_to_active_tab = child_bool(node, "apply_only_to_active_tab").value_or(false);
    auto request_id = child_text(node, "template_adoption_id");
    auto generation = child_text(node, "expected_template_generation");

    if (request_id || generation) {
        if (!request_id || !generation) {
            return Err(error_at("Template adoption requires identity and generation", node.span));
        }
        if (o.apply_only_to_active_tab) return Err(error_at("Active-tab-only adoption is invalid", node.span));
        TemplateAdoption adoption{std::move(*request_id), std::move(*generation), std::move(loaded->layout)};
        auto encoded = TemplateAdoption::encode(adoption);
        if (!encoded) return Err(error_at(encoded.error(), node.span));
        o.tabs = TemplateAdoption::tabs(adoption.layout);
        o.template_adoption = std::move(encoded.value());
        return Action(std::move(o));
    }

    auto tab = single_tab(*loaded, node);
    if (!tab) return Err(tab.error());
    TabLayoutInfo info;
    info.tab_index = 0;
    info.tab_name = std::move(tab->name);
    info.tiled_layout = std::move(tab->tiled);
    info.floating_layouts = std::move(tab->floating);
    info.swap_tiled_layouts = loaded->layout.swap_tiled_layouts;
    info.swap_floating_layouts = loaded->layout.swap_floating_layouts;
    o.tabs.push_back(std::move(info));
    return Action(std::move(o));
}

}  // namespace korrin::action_kdl
