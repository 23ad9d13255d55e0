#include "scaffold/naming.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include <utf8proc.h>

namespace hy::web::scaffold {

using hy::control::scaffold::ScaffoldPlanSummary;

bool canonical_plan_display(const ScaffoldPlanSummary& s) {
    std::string root = s.plan_root;
    std::replace(root.begin(), root.end(), '\\', '/');
    std::string canonical = "/artifacts/" + s.org + "/" + s.repo + "/" + s.day + "/plans/" + s.plan_id;
    return root.find(canonical) != std::string::npos;
}

namespace {

bool is_truth(std::string_view piece) {
    if (piece.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = piece[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "truth"[i]) return false;
    }
    return true;
}

// The first character in its full upper-case form, the rest unchanged.
std::string capitalize(std::string_view piece) {
    utf8proc_int32_t cp = 0;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(piece.data()),
                                static_cast<utf8proc_ssize_t>(piece.size()), &cp);
    if (len <= 0) return std::string(piece);
    std::string out;
    // utf8proc maps one character to one; the few letters whose upper case
    // is several characters are expanded here.
    if (cp == 0x00DF) {
        out = "SS";
    } else if (cp == 0xFB00) {
        out = "FF";
    } else if (cp == 0xFB01) {
        out = "FI";
    } else if (cp == 0xFB02) {
        out = "FL";
    } else {
        utf8proc_uint8_t buf[8];
        auto n = utf8proc_encode_char(utf8proc_toupper(cp), buf);
        out.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    out.append(piece.substr(static_cast<std::size_t>(len)));
    return out;
}

}  // namespace

std::string humanize_plan_id(std::string_view plan_id) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= plan_id.size(); ++i) {
        if (i < plan_id.size() && plan_id[i] != '-' && plan_id[i] != '_') continue;
        std::string_view piece = plan_id.substr(start, i - start);
        start = i + 1;
        if (piece.empty() || is_truth(piece)) continue;
        if (!out.empty()) out += ' ';
        out += capitalize(piece);
    }
    return out;
}

std::string shown_day(std::string_view day) {
    std::string out;
    for (char c : day) {
        if (c == '_') out += " \xC2\xB7 ";
        else out.push_back(c);
    }
    return out;
}

std::vector<ProjectShelfGroup> project_shelf(const std::vector<ScaffoldPlanSummary>& plans) {
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    std::map<Key, ScaffoldPlanSummary> kept;
    for (const auto& p : plans) {
        Key key{p.org, p.repo, p.day, p.plan_id};
        auto it = kept.find(key);
        if (it == kept.end()) {
            kept.emplace(std::move(key), p);
        } else if (!canonical_plan_display(it->second) && canonical_plan_display(p)) {
            it->second = p;
        }
    }
    std::vector<ProjectShelfGroup> groups;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (auto& [key, p] : kept) {
        auto group_key = std::make_pair(p.org, p.repo);
        auto it = index.find(group_key);
        if (it == index.end()) {
            index.emplace(group_key, groups.size());
            groups.push_back({p.org, p.repo, p.day, {p}});
        } else {
            auto& g = groups[it->second];
            if (p.day > g.latest_day) g.latest_day = p.day;
            g.plans.push_back(p);
        }
    }
    for (auto& g : groups) {
        std::sort(g.plans.begin(), g.plans.end(), [](const ScaffoldPlanSummary& a, const ScaffoldPlanSummary& b) {
            if (a.day != b.day) return a.day > b.day;
            return a.plan_id < b.plan_id;
        });
    }
    std::stable_sort(groups.begin(), groups.end(), [](const ProjectShelfGroup& a, const ProjectShelfGroup& b) {
        if (a.latest_day != b.latest_day) return a.latest_day > b.latest_day;
        if (a.org != b.org) return a.org < b.org;
        return a.repo < b.repo;
    });
    return groups;
}

}  // namespace hy::web::scaffold
