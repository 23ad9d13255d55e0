#include "input/layout_metadata.hpp"

#include <mutex>

#include "log.hpp"

namespace korrin {

namespace {

constexpr const char* LOG_TARGET = "korrin_utils::input::layout";

bool is_builtin_location(const RunPluginLocation& location) {
    return std::holds_alternative<RunPluginLocation::Korrin>(location.value);
}

PaneMetadata pane_summary(const std::optional<std::string>& name, const std::optional<Run>& run,
                          bool alias_can_be_builtin) {
    PaneMetadata pane;
    if (name) {
        pane.name = name;
        return pane;
    }
    if (!run) return pane;
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RunCommand>) {
                pane.name = r.command.lossy();
            } else if constexpr (std::is_same_v<T, EditFile>) {
                if (r.path.has_filename()) pane.name = PathValue(r.path.filename()).lossy();
            } else if constexpr (std::is_same_v<T, RunPluginOrAlias>) {
                pane.name = r.location_string();
                pane.is_plugin = true;
                if (const auto* plugin = std::get_if<RunPlugin>(&r.value)) {
                    pane.is_builtin_plugin = is_builtin_location(plugin->location);
                } else if (const auto& resolved = std::get<PluginAlias>(r.value).run_plugin) {
                    pane.is_builtin_plugin = alias_can_be_builtin && is_builtin_location(resolved->location);
                }
            }
        },
        run->value);
    return pane;
}

}  // namespace

void collect_leaf_panes(const TiledPaneLayout& tree, std::vector<PaneMetadata>& out) {
    if (tree.children.empty()) {
        out.push_back(pane_summary(tree.name, tree.run, true));
        return;
    }
    for (const auto& child : tree.children) collect_leaf_panes(child, out);
}

TabMetadata tab_metadata_from(const std::optional<std::string>& name, const TiledPaneLayout& tiled,
                              const std::vector<FloatingPaneLayout>& floating) {
    TabMetadata tab;
    collect_leaf_panes(tiled, tab.panes);
    for (const auto& pane : floating) tab.panes.push_back(pane_summary(pane.name, pane.run, false));
    tab.name = name;
    return tab;
}

std::optional<std::vector<TabMetadata>> read_layout_tabs(const std::filesystem::path& path) {
    auto text = Layout::stringified_from_path(path);
    if (!text) {
        log_at(LogLevel::Error, LOG_TARGET, "Failed to read layout file: " + text.error().message());
        return std::nullopt;
    }
    auto layout = Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt);
    if (!layout) {
        log_at(LogLevel::Error, LOG_TARGET, "Failed to parse layout: " + layout.error().message());
        return std::nullopt;
    }
    std::vector<TabMetadata> tabs;
    if (layout->tabs.empty()) {
        const auto fresh = layout->new_tab();
        tabs.push_back(tab_metadata_from(std::nullopt, fresh.tiled, fresh.floating));
        return tabs;
    }
    for (const auto& tab : layout->tabs_mounted()) tabs.push_back(tab_metadata_from(tab.name, tab.tiled, tab.floating));
    return tabs;
}

std::vector<std::string> product_layout_commands() {
    std::vector<std::string> commands;
    const auto add_commands_of = [&](const char* builtin, const std::optional<std::string>& only_tab) {
        auto text = Layout::stringified_from_default_assets(builtin);
        auto layout = text ? Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt)
                           : Result<Layout, ConfigError>(Err(text.error()));
        if (!layout) {
            log_at(LogLevel::Error, LOG_TARGET, "built-in product layout must parse: " + layout.error().message());
            return;
        }
        for (const auto& tab : layout->tabs) {
            if (only_tab && tab.name != only_tab) continue;
            for (const auto& run : tab.tiled.extract_run_instructions()) {
                if (const RunCommand* command = run ? run->command() : nullptr) commands.push_back(command->display());
            }
        }
    };
    add_commands_of("halcyra", std::string("Agents"));
    add_commands_of("halcyra-host", std::nullopt);
    return commands;
}

void install_layout_services() {
    static std::once_flag once;
    std::call_once(once, [] {
        set_layout_tabs_reader(&read_layout_tabs);
        set_product_layout_commands(&product_layout_commands);
    });
}

}  // namespace korrin
