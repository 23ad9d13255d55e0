// Rebuilding a tab's tree of splits and stacks from its panes' rectangles.
#include <algorithm>

#include "session_serialization.hpp"

namespace korrin {

namespace {

using Panes = std::vector<PaneLayoutManifest>;

struct Box {
    std::size_t left = 0, right = 0, top = 0, bottom = 0;
};

Box bounding_box(const Panes& panes) {
    Box b{SIZE_MAX, 0, SIZE_MAX, 0};
    for (const auto& p : panes) {
        b.left = std::min(b.left, p.geom.x);
        b.right = std::max(b.right, p.geom.x + p.geom.cols.inner);
        b.top = std::min(b.top, p.geom.y);
        b.bottom = std::max(b.bottom, p.geom.y + p.geom.rows.inner);
    }
    return b;
}

bool contains(const std::vector<std::size_t>& v, std::size_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Cuts where the panes starting at a coordinate together span `span`.
std::vector<std::size_t> full_span_cuts(const Panes& sorted, bool rows, std::size_t span) {
    std::vector<std::size_t> cuts;
    for (const auto& p : sorted) {
        std::size_t at = rows ? p.geom.y : p.geom.x;
        if (contains(cuts, at)) continue;
        std::size_t sum = 0;
        for (const auto& q : sorted) {
            if ((rows ? q.geom.y : q.geom.x) == at) sum += rows ? q.geom.cols.inner : q.geom.rows.inner;
        }
        if (sum == span) cuts.push_back(at);
    }
    return cuts;
}

TiledPaneLayout container(std::optional<SplitSize> split_size) {
    TiledPaneLayout node;
    node.split_size = split_size;
    return node;
}

struct Measure {
    bool fixed = false;
    std::size_t cells = 0;
    double percent = 0.0;
};

}  // namespace

std::optional<std::vector<std::size_t>> get_row_splits(const Panes& panes) {
    if (panes.size() < 2) return std::nullopt;
    Box box = bounding_box(panes);
    Panes sorted = panes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.geom.y < b.geom.y; });
    // A stack takes one row of the tiling whatever its members' heights.
    Panes reduced;
    std::vector<std::size_t> seen_stacks;
    for (auto& p : sorted) {
        if (p.geom.stacked) {
            if (contains(seen_stacks, *p.geom.stacked)) continue;
            seen_stacks.push_back(*p.geom.stacked);
        }
        reduced.push_back(std::move(p));
    }
    auto cuts = full_span_cuts(reduced, true, box.right - box.left);
    cuts.push_back(box.bottom);
    if (cuts.size() < 3) return std::nullopt;
    return cuts;
}

std::optional<std::vector<std::size_t>> get_col_splits(const Panes& panes) {
    if (panes.size() < 2) return std::nullopt;
    Box box = bounding_box(panes);
    Panes sorted = panes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.geom.x < b.geom.x; });
    auto cuts = full_span_cuts(sorted, false, box.bottom - box.top);
    cuts.push_back(box.right);
    if (cuts.size() < 3) return std::nullopt;
    return cuts;
}

std::optional<PaneSplits> get_splits(const Panes& panes) {
    if (panes.size() < 2) return std::nullopt;
    if (auto rows = get_row_splits(panes)) return PaneSplits{SplitDirection::Horizontal, std::move(*rows)};
    if (auto cols = get_col_splits(panes)) return PaneSplits{SplitDirection::Vertical, std::move(*cols)};
    return std::nullopt;
}

TiledPaneLayout tiled_pane_layout_from_manifest(const PaneLayoutManifest* pane, std::optional<SplitSize> split_size) {
    TiledPaneLayout leaf = container(split_size);
    if (pane == nullptr) return leaf;
    if (pane->run) {
        leaf.run = pane->run;
        if (pane->cwd) leaf.run->add_cwd(*pane->cwd);
    } else if (pane->cwd) {
        leaf.run = Run{RunCwd{PathValue(*pane->cwd)}};
    }
    leaf.name = pane->title;
    leaf.pane_initial_contents = pane->pane_contents;
    leaf.default_fg = pane->default_fg;
    leaf.default_bg = pane->default_bg;
    leaf.borderless = pane->is_borderless;
    leaf.focus = pane->is_focused;
    // A collapsed stack member is one row high.
    leaf.is_expanded_in_stack = pane->geom.stacked.has_value() && pane->geom.rows.inner >= 2;
    return leaf;
}

TiledPaneLayout stack_layout_from_manifest(const Panes& panes, std::optional<SplitSize> split_size) {
    std::vector<std::pair<std::size_t, std::vector<const PaneLayoutManifest*>>> groups;
    for (const auto& p : panes) {
        if (!p.geom.stacked) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == *p.geom.stacked; });
        if (g == groups.end()) {
            groups.push_back({*p.geom.stacked, {&p}});
        } else {
            g->second.push_back(&p);
        }
    }
    std::vector<TiledPaneLayout> stacks;
    for (const auto& [_, members] : groups) {
        TiledPaneLayout stack = container(split_size);
        stack.children_are_stacked = true;
        for (const auto* m : members) stack.children.push_back(tiled_pane_layout_from_manifest(m, std::nullopt));
        stacks.push_back(std::move(stack));
    }
    if (stacks.size() == 1) return std::move(stacks.front());
    TiledPaneLayout node = container(split_size);
    node.children = std::move(stacks);
    return node;
}

std::optional<TiledPaneLayout> get_tiled_panes_layout_from_panegeoms(const Panes& panes,
                                                                     std::optional<SplitSize> split_size) {
    auto splits = get_splits(panes);
    if (!splits) {
        if (panes.empty()) return tiled_pane_layout_from_manifest(nullptr, split_size);
        if (panes.size() == 1) return tiled_pane_layout_from_manifest(&panes.front(), split_size);
        return stack_layout_from_manifest(panes, split_size);
    }
    const bool vertical = splits->direction == SplitDirection::Vertical;
    auto near_edge = [&](const PaneLayoutManifest& p) { return vertical ? p.geom.x : p.geom.y; };
    auto along = [&](const PaneLayoutManifest& p) -> const Dimension& { return vertical ? p.geom.cols : p.geom.rows; };

    Panes remaining = panes;
    std::vector<std::pair<Panes, Measure>> parts;
    for (std::size_t i = 0; i + 1 < splits->cuts.size(); ++i) {
        const std::size_t m = splits->cuts[i];
        const std::size_t k = splits->cuts[i + 1];
        Panes part, rest;
        for (auto& p : remaining) {
            (near_edge(p) + along(p).inner <= k ? part : rest).push_back(std::move(p));
        }
        remaining = std::move(rest);
        double percent = 0.0;
        for (std::size_t v = m; v != k;) {
            const PaneLayoutManifest* found = nullptr;
            for (const auto& p : part) {
                if (near_edge(p) == v) found = &p;
            }
            // No pane starts here, or one that cannot move the walk on.
            if (found == nullptr || along(*found).inner == 0) return std::nullopt;
            if (along(*found).constraint.is_percent()) percent += along(*found).constraint.percent;
            v += along(*found).inner;
            if (v > k) return std::nullopt;
        }
        Measure measure = percent != 0.0 ? Measure{false, 0, percent} : Measure{true, k - m, 0.0};
        parts.emplace_back(std::move(part), measure);
    }
    double total = 0.0;
    for (const auto& [_, measure] : parts) {
        if (!measure.fixed) total += measure.percent;
    }
    TiledPaneLayout node = container(split_size);
    node.children_split_direction = splits->direction;
    for (const auto& [part, measure] : parts) {
        std::optional<SplitSize> size;
        if (measure.fixed) {
            size = SplitSize::Fixed(measure.cells);
        } else if (measure.percent != total) {
            size = SplitSize::Percent(static_cast<std::size_t>(measure.percent * 100.0 / total));
        }
        auto child = get_tiled_panes_layout_from_panegeoms(part, size);
        if (!child) return std::nullopt;
        node.children.push_back(std::move(*child));
    }
    return node;
}

}  // namespace korrin
