#include <algorithm>

#include "input/layout.hpp"

namespace korrin {
namespace fs = std::filesystem;

namespace {

bool is_empty_slot(const TiledPaneLayout& node) {
    return node.children.empty() && (!node.run || node.run->is_cwd());
}

// Pre-order search for the insertion point; `insert` puts the content in.
template <class Insert>
Result<bool, std::string> insert_at_point(TiledPaneLayout& node, Insert&& insert) {
    if (node.external_children_index) {
        const std::size_t at = *node.external_children_index;
        if (at > node.children.size()) {
            return Err("the children insertion point " + std::to_string(at) + " lies beyond the " +
                       std::to_string(node.children.size()) + " children of its pane");
        }
        insert(node.children, at);
        node.external_children_index.reset();
        return true;
    }
    for (auto& child : node.children) {
        auto r = insert_at_point(child, insert);
        if (!r || r.value()) return r;
    }
    return false;
}

}  // namespace

std::size_t TiledPaneLayout::pane_count() const {
    if (children.empty()) return 1;
    std::size_t n = 0;
    for (const auto& c : children) n += c.pane_count();
    return n;
}

std::size_t TiledPaneLayout::deepest_depth() const {
    std::size_t deepest = 0;
    for (const auto& c : children) deepest = std::max(deepest, c.deepest_depth());
    return 1 + deepest;
}

bool TiledPaneLayout::has_focused_node() const {
    if (focus == true) return true;
    return std::any_of(children.begin(), children.end(), [](const auto& c) { return c.has_focused_node(); });
}

std::size_t TiledPaneLayout::children_block_count() const {
    std::size_t n = external_children_index ? 1 : 0;
    for (const auto& c : children) n += c.children_block_count();
    return n;
}

Result<bool, std::string> TiledPaneLayout::insert_children_layout(const TiledPaneLayout& content) {
    return insert_at_point(*this, [&](std::vector<TiledPaneLayout>& kids, std::size_t at) {
        kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), content);
    });
}

Result<bool, std::string> TiledPaneLayout::insert_children_nodes(std::vector<TiledPaneLayout>& nodes) {
    return insert_at_point(*this, [&](std::vector<TiledPaneLayout>& kids, std::size_t at) {
        kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(nodes.begin()),
                    std::make_move_iterator(nodes.end()));
        nodes.clear();
    });
}

std::size_t TiledPaneLayout::truncate(std::size_t max_panes) {
    if (max_panes <= 1) {
        while (!children.empty()) {
            TiledPaneLayout first = std::move(children.front());
            *this = std::move(first);
        }
        return 1;
    }
    if (children.size() >= max_panes) {
        children.resize(max_panes);
        for (auto& c : children) c.children.clear();
        return max_panes;
    }
    if (children.empty()) return 1;
    const auto leaves =
        static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](const auto& c) { return c.children.empty(); }));
    std::size_t remaining = max_panes - leaves;
    for (auto& c : children) {
        if (remaining >= 2 && !c.children.empty()) {
            const std::size_t used = c.truncate(remaining);
            remaining = remaining > used ? remaining - used : 0;
        } else {
            c.children.clear();
        }
    }
    return children.size();
}

std::vector<std::optional<Run>> TiledPaneLayout::extract_run_instructions() const {
    std::vector<std::optional<Run>> list;
    if (children.empty()) list.push_back(run);
    std::vector<std::optional<Run>> aside;
    for (const auto& c : children) {
        auto sub = c.extract_run_instructions();
        if (sub.empty()) continue;
        list.push_back(std::move(sub.front()));
        aside.insert(aside.end(), std::make_move_iterator(sub.begin() + 1), std::make_move_iterator(sub.end()));
    }
    list.insert(list.end(), std::make_move_iterator(aside.begin()), std::make_move_iterator(aside.end()));

    std::size_t removed = 0;
    for (const auto& ignored : run_instructions_to_ignore) {
        auto it = std::find(list.begin(), list.end(), ignored);
        if (it != list.end()) {
            list.erase(it);
            ++removed;
        }
    }
    for (std::size_t i = removed; i < run_instructions_to_ignore.size(); ++i) {
        auto it = std::find_if(list.begin(), list.end(), [](const auto& r) { return !r || r->is_cwd(); });
        if (it != list.end()) list.erase(it);
    }
    return list;
}

void TiledPaneLayout::ignore_run_instruction(std::optional<Run> r) { run_instructions_to_ignore.push_back(std::move(r)); }

bool TiledPaneLayout::replace_next_empty_slot_with_run(const Run& r) {
    if (children.empty()) {
        if (!is_empty_slot(*this)) return false;
        run = r;
        return true;
    }
    for (auto& c : children) {
        if (is_empty_slot(c)) {
            c.run = r;
            return true;
        }
    }
    for (auto& c : children) {
        if (c.replace_next_empty_slot_with_run(r)) return true;
    }
    return false;
}

void TiledPaneLayout::add_cwd_to_layout(const fs::path& folder) {
    if (run) {
        run->add_cwd(folder);
    } else {
        run = Run{RunCwd{folder}};
    }
    for (auto& c : children) c.add_cwd_to_layout(folder);
}

void TiledPaneLayout::recursively_add_start_suspended(bool start_suspended) {
    if (run) {
        if (auto* c = run->command()) c->hold_on_start = start_suspended;
    }
    for (auto& c : children) c.recursively_add_start_suspended(start_suspended);
}

}  // namespace korrin
