// One line of tabs between a leading and a trailing text, shared by the
// tab bar and the compact bar: the active tab is marked, tabs that do not
// fit collapse into counts on either side of it, and clicks on a tab or
// scrolling switch tabs.
#pragma once

#include <string>
#include <vector>

#include "korrin_tile/text.hpp"
#include "korrin_tile/tile.hpp"

namespace tab_line {

using namespace korrin_tile;

inline const char* RESET = "\x1b[m";
inline const char* ACTIVE = "\x1b[1;30;42m";
inline const char* INACTIVE = "\x1b[30;47m";
inline const char* PLAIN = "\x1b[0;37m";

inline std::string tab_label(const TabInfo& t) {
    std::string label = " " + std::to_string(t.position + 1) + " " + t.name;
    if (t.is_sync_panes_active) label += " (SYNC)";
    if (t.is_fullscreen_active) label += " (FULLSCREEN)";
    if (t.are_floating_panes_visible) label += " (FLOATING)";
    if (t.has_bell_notification) label += " !";
    return label + " ";
}

class TabLine {
public:
    // True when the event changes what is shown.
    bool update(const Event& event) {
        switch (event.type) {
            case EventType::TabUpdate:
                tabs = event.tabs;
                return true;
            case EventType::ModeUpdate:
                mode = event.mode.mode;
                if (event.mode.session_name) session = *event.mode.session_name;
                return true;
            case EventType::Mouse:
                if (event.mouse.kind == 2) {  // left click
                    for (const auto& a : hit_areas_) {
                        if (event.mouse.column >= static_cast<std::int64_t>(a.start) &&
                            event.mouse.column < static_cast<std::int64_t>(a.end)) {
                            switch_tab_to(a.position + 1);
                        }
                    }
                } else if ((event.mouse.kind == 0 || event.mouse.kind == 1) && !tabs.empty()) {
                    for (const auto& t : tabs) {
                        if (!t.active) continue;
                        const auto count = static_cast<std::uint32_t>(tabs.size());
                        const std::uint32_t next =
                            event.mouse.kind == 0 ? (t.position + count - 1) % count : (t.position + 1) % count;
                        switch_tab_to(next + 1);
                        break;
                    }
                }
                return false;
            default:
                return false;
        }
    }

    std::string line(std::string prefix, std::string suffix, std::size_t budget) {
        hit_areas_.clear();
        if (cell_width(prefix) + cell_width(suffix) + 4 > budget) suffix.clear();
        if (cell_width(prefix) + 4 > budget) prefix = truncate_to(prefix, budget / 3);
        std::vector<std::string> labels;
        std::size_t active = 0;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            labels.push_back(tab_label(tabs[i]));
            if (tabs[i].active) active = i;
        }
        // The active tab comes before the leading text when both do not fit.
        if (!labels.empty() && cell_width(prefix) + cell_width(labels[active]) > budget) {
            prefix.clear();
            suffix.clear();
        }
        const std::size_t room = budget - std::min(budget, cell_width(prefix) + cell_width(suffix));
        // Widen around the active tab while the labels fit.
        std::size_t first = active, last = active;
        std::size_t used = labels.empty() ? 0 : cell_width(labels[active]);
        const auto more_width = [](std::size_t n) { return n ? std::to_string(n).size() + 5 : 0; };
        for (bool grew = true; grew && !labels.empty();) {
            grew = false;
            if (last + 1 < labels.size() &&
                used + cell_width(labels[last + 1]) + more_width(first) + more_width(labels.size() - last - 2) <=
                    room) {
                used += cell_width(labels[++last]);
                grew = true;
            }
            if (first > 0 && used + cell_width(labels[first - 1]) + more_width(first - 1) +
                                     more_width(labels.size() - last - 1) <=
                                 room) {
                used += cell_width(labels[--first]);
                grew = true;
            }
        }
        std::string out = std::string(PLAIN) + prefix;
        std::size_t column = cell_width(prefix);
        if (!labels.empty() && first > 0) {
            const std::string more = " \xE2\x86\x90 +" + std::to_string(first) + " ";
            if (column + cell_width(more) + cell_width(labels[active]) <= budget) {
                out += more;
                column += cell_width(more);
            }
        }
        for (std::size_t i = first; i <= last && i < labels.size(); ++i) {
            std::string label = labels[i];
            if (column + cell_width(label) > budget) label = truncate_to(label, budget - std::min(budget, column));
            out += (i == active ? ACTIVE : INACTIVE) + label + RESET + PLAIN;
            hit_areas_.push_back({column, column + cell_width(label), tabs[i].position});
            column += cell_width(label);
        }
        if (!labels.empty() && last + 1 < labels.size()) {
            const std::string more = " +" + std::to_string(labels.size() - last - 1) + " \xE2\x86\x92 ";
            if (column + cell_width(more) <= budget) {
                out += more;
                column += cell_width(more);
            }
        }
        if (!suffix.empty() && column + cell_width(suffix) <= budget) {
            out += std::string(budget - column - cell_width(suffix), ' ');
            out += "\x1b[1m" + suffix;
        } else if (column < budget) {
            out += std::string(budget - column, ' ');
        }
        return out + RESET;
    }

    std::vector<TabInfo> tabs;
    InputMode mode = InputMode::Normal;
    std::string session;

private:
    struct Area {
        std::size_t start, end;
        std::uint32_t position;
    };
    std::vector<Area> hit_areas_;
};

}  // namespace tab_line
