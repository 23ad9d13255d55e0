// Walks everything a layout or a layout-bearing action can start and sorts
// its commands into those held for the user and those that would run at once.
#pragma once

#include <string>
#include <vector>

#include "input/action.hpp"
#include "input/layout.hpp"

namespace korrin::testing {

struct CommandCensus {
    std::vector<std::string> held;
    std::vector<std::string> running;

    void run(const std::optional<Run>& r) {
        if (!r) return;
        const auto* c = r->command();
        if (c == nullptr) return;
        (c->hold_on_start ? held : running).push_back(c->command.string());
    }
    void tree(const TiledPaneLayout& t) {
        run(t.run);
        for (const auto& child : t.children) tree(child);
    }
    void floating(const std::vector<FloatingPaneLayout>& panes) {
        for (const auto& f : panes) run(f.run);
    }
    void swaps(const std::optional<std::vector<SwapTiledLayout>>& tiled,
               const std::optional<std::vector<SwapFloatingLayout>>& floating_swaps) {
        if (tiled) {
            for (const auto& s : *tiled) {
                for (const auto& [constraint, t] : s.layouts) tree(t);
            }
        }
        if (floating_swaps) {
            for (const auto& s : *floating_swaps) {
                for (const auto& [constraint, f] : s.layouts) floating(f);
            }
        }
    }
    void layout(const Layout& l) {
        for (const auto& tab : l.tabs) {
            tree(tab.tiled);
            floating(tab.floating);
        }
        for (const auto* pair : {l.template_ ? &*l.template_ : nullptr, l.session_layer ? &*l.session_layer : nullptr}) {
            if (pair == nullptr) continue;
            tree(pair->tiled);
            floating(pair->floating);
        }
        for (const auto& pair : l.swap_layouts) {
            tree(pair.tiled);
            floating(pair.floating);
        }
        swaps(l.swap_tiled_layouts, l.swap_floating_layouts);
    }
    void tab(const TabLayoutInfo& info) {
        tree(info.tiled_layout);
        floating(info.floating_layouts);
        swaps(info.swap_tiled_layouts, info.swap_floating_layouts);
    }
    void action(const Action& a) {
        if (const auto* t = a.get_if<act::NewTab>()) {
            if (t->tiled_layout) tree(*t->tiled_layout);
            floating(t->floating_layouts);
            swaps(t->swap_tiled_layouts, t->swap_floating_layouts);
        }
        if (const auto* o = a.get_if<act::OverrideLayout>()) {
            for (const auto& info : o->tabs) tab(info);
        }
    }
};

// A layout that carries a command in every place a layout can hold one.
inline const char* const COMMANDS_EVERYWHERE = R"(layout {
    session_layer {
        pane command="layer-cmd"
        pane { children; }
    }
    new_tab_template {
        pane command="template-cmd"
        floating_panes { pane command="template-float"; }
    }
    tab name="one" {
        pane command="tab-cmd"
        pane { pane command="nested-cmd"; }
        floating_panes { pane command="tab-float"; }
    }
    swap_tiled_layout name="s" {
        tab max_panes=4 { pane command="swap-cmd"; pane; }
    }
    swap_floating_layout name="f" {
        floating_panes max_panes=2 { pane command="swap-float"; }
    }
})";

}  // namespace korrin::testing
