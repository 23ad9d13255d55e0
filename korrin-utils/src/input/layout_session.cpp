#include "input/layout.hpp"
#include "workspace.hpp"

namespace korrin {
namespace fs = std::filesystem;

namespace {

bool config_is_host(const std::map<std::string, std::string>& config) {
    const auto it = config.find("loom_host");
    return it != config.end() && it->second == "true";
}

bool is_host(const TiledPaneLayout& node) {
    if (node.run) {
        if (const auto* p = node.run->plugin()) {
            if (const auto* plugin = std::get_if<RunPlugin>(&p->value)) {
                if (config_is_host(plugin->configuration.inner)) return true;
            } else {
                const auto& alias = std::get<PluginAlias>(p->value);
                if (alias.run_plugin) {
                    if (config_is_host(alias.run_plugin->configuration.inner)) return true;
                } else if (alias.configuration && config_is_host(alias.configuration->inner)) {
                    return true;
                }
            }
        }
    }
    for (const auto& c : node.children) {
        if (is_host(c)) return true;
    }
    return false;
}

void normalize(TiledPaneLayout& node, const std::optional<fs::path>& folder) {
    if (node.run) {
        if (auto* c = node.run->command(); c && is_host_home_command(c->command, c->args)) {
            c->command = "hy-o";
            c->hold_on_start = false;
            if (folder) c->cwd = *folder;
            node.pane_initial_contents.reset();
        }
    }
    for (auto& c : node.children) normalize(c, folder);
}

void hold_commands(std::vector<FloatingPaneLayout>& floating) {
    for (auto& f : floating) {
        if (f.run) {
            if (auto* c = f.run->command()) c->hold_on_start = true;
        }
    }
}

}  // namespace

std::optional<TiledPaneLayout> mount_in_session_layer(const TiledPaneLayout& layer, TiledPaneLayout content) {
    auto instance_id = std::move(content.tab_instance_id);
    content.tab_instance_id.reset();
    const bool hide = content.hide_floating_panes;
    content.hide_floating_panes = false;
    TiledPaneLayout mounted = layer;
    auto inserted = mounted.insert_children_layout(content);
    if (!inserted || !inserted.value()) return std::nullopt;
    mounted.canvas_phase = CanvasLayoutPhase::Materialized;
    mounted.tab_instance_id = std::move(instance_id);
    mounted.hide_floating_panes = hide;
    return mounted;
}

TiledFloatingPair Layout::mount_session_layer(TiledPaneLayout tiled, std::vector<FloatingPaneLayout> floating) const {
    if (tiled.canvas_phase == CanvasLayoutPhase::Materialized) return {std::move(tiled), std::move(floating)};
    if (!session_layer) {
        tiled.canvas_phase = CanvasLayoutPhase::Materialized;
        return {std::move(tiled), std::move(floating)};
    }
    auto mounted = mount_in_session_layer(session_layer->tiled, tiled);
    if (!mounted) return {std::move(tiled), std::move(floating)};
    floating.insert(floating.end(), session_layer->floating.begin(), session_layer->floating.end());
    return {std::move(*mounted), std::move(floating)};
}

std::vector<TabEntry> Layout::tabs_mounted() const {
    std::vector<TabEntry> out;
    out.reserve(tabs.size());
    for (const auto& tab : tabs) {
        auto mounted = mount_session_layer(tab.tiled, tab.floating);
        out.push_back(TabEntry{tab.name, std::move(mounted.tiled), std::move(mounted.floating)});
    }
    return out;
}

TiledFloatingPair Layout::new_tab() const {
    if (template_) return mount_session_layer(template_->tiled, template_->floating);
    return mount_session_layer(TiledPaneLayout{}, {});
}

std::vector<TabEntry> Layout::workspace_tabs_for_shared_canvas() const {
    if (!tabs.empty()) return tabs;
    if (template_) return {TabEntry{std::nullopt, template_->tiled, template_->floating}};
    return {TabEntry{}};
}

void Layout::normalize_host_home(const std::optional<fs::path>& folder) {
    bool any_host = false;
    for (const auto& tab : tabs) any_host = any_host || is_host(tab.tiled);
    if (!any_host) return;
    for (auto& tab : tabs) normalize(tab.tiled, folder);
    if (template_) normalize(template_->tiled, folder);
    for (auto& swap : swap_tiled_layouts) {
        for (auto& [constraint, tree] : swap.layouts) normalize(tree, folder);
    }
}

void Layout::recursively_add_start_suspended_including_template() {
    // Only layouts from the network come here: no command they carry may
    // start before the user says so, wherever it sits, the session layer and
    // the swap layouts included.
    start_every_command_suspended();
}

void Layout::start_every_command_suspended() {
    const auto hold_pair = [](TiledFloatingPair& pair) {
        pair.tiled.recursively_add_start_suspended(true);
        hold_commands(pair.floating);
    };
    for (auto& tab : tabs) {
        tab.tiled.recursively_add_start_suspended(true);
        hold_commands(tab.floating);
    }
    if (template_) hold_pair(*template_);
    if (session_layer) hold_pair(*session_layer);
    for (auto& pair : swap_layouts) hold_pair(pair);
    for (auto& swap : swap_tiled_layouts) {
        for (auto& [constraint, tree] : swap.layouts) tree.recursively_add_start_suspended(true);
    }
    for (auto& swap : swap_floating_layouts) {
        for (auto& [constraint, floating] : swap.layouts) hold_commands(floating);
    }
}

std::optional<fs::path> host_home_folder(std::vector<std::optional<Run>> runs) {
    for (const auto& run : runs) {
        if (!run) continue;
        if (const auto* c = run->command(); c && c->cwd && is_host_home_command(c->command, c->args)) {
            return c->cwd;
        }
    }
    return std::nullopt;
}

}  // namespace korrin
