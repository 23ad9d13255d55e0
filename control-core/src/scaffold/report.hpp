#pragma once
// The report of every plan check, its violations, and the frontmatter reader
// the checks share.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hy::control::scaffold {

struct KitMedicError {
    std::string code;
    std::optional<std::string> rule;
    std::optional<std::string> artifact_id;
    std::optional<std::string> path;
    std::string message;
};

struct KitMedicReport {
    bool valid = true;
    std::string plan_id;
    std::string plan_root;
    std::vector<std::string> artifact_ids;
    std::vector<KitMedicError> errors;

    // After appending violations to a finished report.
    void refresh_valid() { valid = errors.empty(); }
};

void doctor_error(std::vector<KitMedicError>& errors, std::string_view code, std::optional<std::string_view> rule,
                  std::optional<std::string_view> artifact_id, std::optional<std::string_view> path,
                  std::string message);

using Frontmatter = std::map<std::string, std::string>;
std::optional<Frontmatter> parse_frontmatter(std::string_view text);

nlohmann::ordered_json to_json(const KitMedicError& error);
nlohmann::ordered_json to_json(const KitMedicReport& report);

}  // namespace hy::control::scaffold
