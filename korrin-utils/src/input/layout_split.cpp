#include <cmath>

#include "input/layout.hpp"

namespace korrin {
namespace {

using Placed = std::vector<std::pair<TiledPaneLayout, PaneGeom>>;
using SplitResult = Result<Placed, std::string>;

SplitResult split_space(const PaneGeom& area, const TiledPaneLayout& node, const PaneGeom& tab_area,
                        bool ignore_percentages, std::size_t& stack_counter) {
    if (node.children.empty()) return Placed{{node, area}};
    const std::size_t n = node.children.size();

    // Requested sizes; nullopt is flexible.
    std::vector<std::optional<SplitSize>> sizes(n);
    if (node.children_are_stacked) {
        std::size_t expanded = n - 1;
        for (std::size_t i = 0; i < n; ++i) {
            if (node.children[i].is_expanded_in_stack) {
                expanded = i;
                break;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (i != expanded) sizes[i] = SplitSize::Fixed(1);
        }
        const std::size_t rows = area.rows.inner;
        if (n > (rows >= 3 ? rows - 3 : 0)) return Err(std::string("Not enough room for stacked panes in this layout"));
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const auto& s = node.children[i].split_size;
            if (s && !(ignore_percentages && s->kind == SplitSize::Kind::Percent)) sizes[i] = s;
        }
    }

    const bool vertical = node.children_split_direction == SplitDirection::Vertical;
    const Dimension& space = vertical ? area.cols : area.rows;
    const Dimension& tab_space = vertical ? tab_area.cols : tab_area.rows;
    const std::size_t start = vertical ? area.x : area.y;

    std::size_t minimum = 0;
    std::size_t fixed_sum = 0;
    std::size_t flexible = 0;
    std::size_t percent_sum = 0;
    for (const auto& s : sizes) {
        if (s && s->kind == SplitSize::Kind::Fixed) {
            minimum += s->value;
            fixed_sum += s->value;
        } else {
            minimum += 1;
            if (!s) ++flexible;
            if (s) percent_sum += s->value;
        }
    }
    if (minimum > space.inner) return Err(std::string("Not enough room for panes"));
    const std::size_t shared = tab_space.inner > fixed_sum ? tab_space.inner - fixed_sum : 0;

    std::optional<std::size_t> stack_id;
    if (node.children_are_stacked) stack_id = stack_counter++;

    std::vector<PaneGeom> geoms;
    geoms.reserve(n);
    std::size_t position = start;
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Dimension d;
        const auto& s = sizes[i];
        if (s && s->kind == SplitSize::Kind::Fixed) {
            d = Dimension{Constraint::Fixed(s->value), s->value};
        } else if (s) {
            // Whole percentages of whole cells: exact integer arithmetic.
            d = Dimension{Constraint::Percent(static_cast<double>(s->value)), s->value * shared / 100};
        } else {
            if (!space.constraint.is_percent()) {
                return Err(std::string("Implicit sizing within fixed-size panes is not supported"));
            }
            const double q = (space.constraint.percent - static_cast<double>(percent_sum)) / static_cast<double>(flexible);
            const double cells = std::floor(q * static_cast<double>(shared) / 100.0);
            d = Dimension{Constraint::Percent(q), cells > 0 ? static_cast<std::size_t>(cells) : 0};
        }
        PaneGeom g;
        if (vertical) {
            g.x = position;
            g.y = area.y;
            g.cols = d;
            g.rows = area.rows;
        } else {
            g.x = area.x;
            g.y = position;
            g.rows = d;
            g.cols = area.cols;
        }
        g.stacked = stack_id;
        position += d.inner;
        total += d.inner;
        geoms.push_back(g);
    }

    // Rounding goes to the last child sized by a percentage.
    std::optional<std::size_t> last_percent;
    for (std::size_t i = 0; i < n; ++i) {
        const Dimension& d = vertical ? geoms[i].cols : geoms[i].rows;
        if (d.constraint.is_percent()) last_percent = i;
    }
    if (last_percent && total != space.inner) {
        const bool grow = total < space.inner;
        const std::size_t diff = grow ? space.inner - total : total - space.inner;
        Dimension& d = vertical ? geoms[*last_percent].cols : geoms[*last_percent].rows;
        d.inner = grow ? d.inner + diff : (d.inner > diff ? d.inner - diff : 0);
        for (std::size_t i = *last_percent + 1; i < n; ++i) {
            std::size_t& p = vertical ? geoms[i].x : geoms[i].y;
            p = grow ? p + diff : (p > diff ? p - diff : 0);
        }
    }

    Placed first;
    Placed aside;
    for (std::size_t i = 0; i < n; ++i) {
        const TiledPaneLayout& child = node.children[i];
        if (child.children.empty()) {
            first.emplace_back(child, geoms[i]);
            continue;
        }
        auto sub = split_space(geoms[i], child, tab_area, ignore_percentages, stack_counter);
        if (!sub) return sub;
        auto& list = sub.value();
        if (list.empty()) continue;
        first.push_back(std::move(list.front()));
        aside.insert(aside.end(), std::make_move_iterator(list.begin() + 1), std::make_move_iterator(list.end()));
    }
    first.insert(first.end(), std::make_move_iterator(aside.begin()), std::make_move_iterator(aside.end()));
    return first;
}

void focus_deepest(TiledPaneLayout& root) {
    TiledPaneLayout* node = &root;
    while (!node->children.empty()) {
        TiledPaneLayout* best = &node->children.front();
        for (auto& c : node->children) {
            if (c.deepest_depth() >= best->deepest_depth()) best = &c;
        }
        node = best;
    }
    node->focus = true;
}

}  // namespace

Result<std::vector<std::pair<TiledPaneLayout, PaneGeom>>, std::string> TiledPaneLayout::position_panes_in_space(
    const PaneGeom& area, std::optional<std::size_t> target_pane_count, bool ignore_percentages,
    bool focus_if_unfocused) const {
    std::size_t stack_counter = 0;
    SplitResult result = Placed{};
    if (!target_pane_count) {
        result = split_space(area, *this, area, ignore_percentages, stack_counter);
    } else {
        TiledPaneLayout copy = *this;
        const std::size_t target = *target_pane_count;
        const std::size_t count = copy.pane_count();
        if (count < target) {
            std::vector<TiledPaneLayout> extra(target - count + 1);
            if (!copy.has_focused_node() && focus_if_unfocused) extra.back().focus = true;
            (void)copy.insert_children_nodes(extra);
        } else {
            copy.truncate(target);
        }
        if (!copy.has_focused_node() && focus_if_unfocused) focus_deepest(copy);
        result = split_space(area, copy, area, ignore_percentages, stack_counter);
    }
    if (!result) return result;
    for (const auto& [pane, geom] : result.value()) {
        if (geom.rows.inner < 1 || geom.cols.inner < 1) {
            return Err(std::string("No room on screen for this layout!"));
        }
    }
    return result;
}

}  // namespace korrin
