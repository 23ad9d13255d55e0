// kit-medic: checks one scaffold plan and gates on the verdict.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scaffold/geometry.hpp"
#include "scaffold/manifest.hpp"
#include "scaffold/plan_rules.hpp"
#include "scaffold/report.hpp"
#include "scaffold/store.hpp"
#include "scaffold/verifiers.hpp"
#include "text/unicode.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = hy::control::scaffold;

constexpr const char* USAGE =
    "usage:\n"
    "  kit-medic --plan <plan_root> [--repo <git-root>] [--json]\n"
    "  kit-medic <halcyra-home> <org> <repo> <day> <plan-id> [--repo <git-root>] [--json]\n";

int usage(const std::string& message = {}) {
    std::cerr << message << USAGE;
    return 2;
}

std::string arg_text(const char* raw) {
    std::string s(raw);
    if (hy::control::text::is_valid_utf8(s)) return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += "\xEF\xBF\xBD";
    }
    return out;
}

sc::ScaffoldResult<sc::KitMedicReport> check_plan(const fs::path& plan_root, const std::optional<fs::path>& repo) {
    std::error_code ec;
    if (!fs::is_directory(plan_root, ec))
        return sc::ScaffoldError::invalid_plan("refusing: not a plan directory (path does not exist or is not a directory): " +
                                               plan_root.string());
    if (!fs::is_regular_file(plan_root / "manifest.json", ec))
        return sc::ScaffoldError::invalid_plan("refusing: no manifest.json under " + plan_root.string() +
                                               " \u2014 not a scaffold plan root");
    auto manifest = sc::read_manifest(plan_root);
    if (!manifest) return std::move(manifest).error();
    sc::KitMedicReport report = sc::validate_manifest_plan(plan_root, *manifest);
    if (auto refusal = sc::validate_plan_root_identity(plan_root, *manifest))
        sc::doctor_error(report.errors, "identity_mismatch", "R1", std::nullopt, std::nullopt, *refusal);
    sc::apply_plan_geometry(report, plan_root, manifest->artifacts, repo);
    sc::scaffold_verifiers::execute_brief_verifiers_in_repo(plan_root, manifest->artifacts, repo, report.errors);
    report.refresh_valid();
    return report;
}

nlohmann::ordered_json report_json(const sc::KitMedicReport& r) {
    nlohmann::ordered_json j;
    j["valid"] = r.valid;
    j["plan_id"] = r.plan_id;
    j["plan_root"] = r.plan_root;
    j["artifact_ids"] = r.artifact_ids;
    j["errors"] = nlohmann::ordered_json::array();
    for (const auto& e : r.errors) {
        nlohmann::ordered_json o;
        o["code"] = e.code;
        if (e.rule) o["rule"] = *e.rule;
        o["artifact_id"] = e.artifact_id ? nlohmann::ordered_json(*e.artifact_id) : nlohmann::ordered_json(nullptr);
        if (e.path) o["path"] = *e.path;
        o["message"] = e.message;
        j["errors"].push_back(std::move(o));
    }
    return j;
}

std::string pretty(const nlohmann::ordered_json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::optional<std::string> plan, repo;
    std::vector<std::string> positionals;
    for (int i = 1; i < argc; ++i) {
        std::string a = arg_text(argv[i]);
        if (a == "-h" || a == "--help") return usage();
        if (a == "--json") json = true;
        else if (a == "--plan") {
            if (i + 1 >= argc) return usage("kit-medic: --plan requires a path\n");
            plan = argv[++i];
        } else if (a == "--repo") {
            if (i + 1 >= argc) return usage("kit-medic: --repo requires a path\n");
            repo = argv[++i];
        } else if (a.starts_with("-")) {
            return usage("kit-medic: unknown flag " + a + "\n");
        } else {
            positionals.push_back(a);
        }
    }
    std::optional<fs::path> git_root;
    if (repo) git_root = fs::path(*repo);
    sc::ScaffoldResult<sc::KitMedicReport> result = sc::ScaffoldError::invalid_plan("");
    if (plan) {
        result = check_plan(*plan, git_root);
    } else {
        if (positionals.size() != 5) return usage();
        sc::ScaffoldArtifactStore store{fs::path(positionals[0])};
        result = store.doctor_with_repo(positionals[1], positionals[2], positionals[3], positionals[4], git_root);
    }
    if (!result) {
        if (json) {
            nlohmann::ordered_json j;
            j["error"] = result.error().display();
            j["valid"] = false;
            std::cout << pretty(j) << "\n";
        } else {
            std::cerr << "kit-medic: REFUSE \u2014 " << result.error().display() << "\n";
        }
        return 2;
    }
    const auto& r = *result;
    if (json) {
        std::cout << pretty(report_json(r)) << "\n";
    } else if (r.valid) {
        std::cout << "kit-medic: PASS plan_id=" << r.plan_id << " root=" << r.plan_root << "\n"
                  << "  artifacts: " << r.artifact_ids.size() << "\n";
    } else {
        std::size_t n = r.errors.size();
        std::cout << "kit-medic: REFUSE plan_id=" << r.plan_id << " (" << n << " violation" << (n == 1 ? "" : "s") << ")\n"
                  << "  root: " << r.plan_root << "\n";
        for (const auto& e : r.errors) {
            std::string where = e.path ? *e.path : e.artifact_id ? *e.artifact_id : "(package)";
            std::cout << "  [" << (e.rule ? *e.rule : "\u2014") << " " << e.code << "] " << where << ": " << e.message << "\n";
        }
    }
    return r.valid ? 0 : 1;
}
