#include "scaffold/report.hpp"

#include "scaffold/text.hpp"

namespace hy::control::scaffold {

void doctor_error(std::vector<KitMedicError>& errors, std::string_view code, std::optional<std::string_view> rule,
                  std::optional<std::string_view> artifact_id, std::optional<std::string_view> path,
                  std::string message) {
    KitMedicError e;
    e.code = std::string(code);
    if (rule) e.rule = std::string(*rule);
    if (artifact_id) e.artifact_id = std::string(*artifact_id);
    if (path) e.path = std::string(*path);
    e.message = std::move(message);
    errors.push_back(std::move(e));
}

std::optional<Frontmatter> parse_frontmatter(std::string_view text) {
    size_t open;
    if (starts_with(text, "---\n")) open = 4;
    else if (starts_with(text, "---\r\n")) open = 5;
    else return std::nullopt;
    // The closing line is searched after the opening's own line feed, so a
    // second "---" line right after the opening is part of the block.
    size_t close = text.find("\n---", open);
    std::string_view block = close == std::string_view::npos ? text.substr(open) : text.substr(open, close - open);
    Frontmatter map;
    for (auto raw : split_lines(block)) {
        auto line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        map[std::string(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
    }
    return map;
}

nlohmann::ordered_json to_json(const KitMedicError& e) {
    nlohmann::ordered_json j;
    j["code"] = e.code;
    if (e.rule) j["rule"] = *e.rule;
    j["artifact_id"] = e.artifact_id ? nlohmann::ordered_json(*e.artifact_id) : nlohmann::ordered_json(nullptr);
    if (e.path) j["path"] = *e.path;
    j["message"] = e.message;
    return j;
}

nlohmann::ordered_json to_json(const KitMedicReport& r) {
    nlohmann::ordered_json j;
    j["valid"] = r.valid;
    j["plan_id"] = r.plan_id;
    j["plan_root"] = r.plan_root;
    j["artifact_ids"] = r.artifact_ids;
    j["errors"] = nlohmann::ordered_json::array();
    for (const auto& e : r.errors) j["errors"].push_back(to_json(e));
    return j;
}

}  // namespace hy::control::scaffold
