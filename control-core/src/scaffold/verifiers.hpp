#pragma once
// Brief verifiers: the commands a plan's briefs name for their delivery,
// vetted against a refusal list and run in a harmless dry-run form under a
// time limit, to learn whether each brief's verifier can run at all.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scaffold/manifest.hpp"
#include "scaffold/report.hpp"

namespace hy::control::scaffold::scaffold_verifiers {

inline constexpr size_t MAX_COMMANDS_PER_BRIEF = 16;
inline constexpr size_t KEPT_OUTPUT_BYTES = 8192;

// One command of one brief as it would run.
struct PlannedVerifier {
    std::string command;                  // as found in the brief
    std::optional<std::string> refusal;   // the refusal category, when refused
    std::string dry_run;                  // what would run (empty when refused)
    std::filesystem::path working_folder;
};

enum class VerifierMode {
    Execute,
    // Vets and plans every command but starts nothing.
    PlanOnly,
};

// Distinct command texts of a brief in the order first found (all of them;
// callers look at the first MAX_COMMANDS_PER_BRIEF).
std::vector<std::string> brief_commands(std::string_view text);
void push_command_line(std::string_view line, std::vector<std::string>& out);
void extract_backticks(std::string_view text, std::vector<std::string>& out);
std::optional<std::string> first_line(std::string_view text);
std::optional<std::filesystem::path> nearest_git(const std::filesystem::path& start);

std::optional<std::string> refusal_category(std::string_view command);
std::string dry_run_form(std::string_view command);
// From SCAFFOLD_VERIFIER_TIMEOUT_MS: clamped to 50 ms .. 30 s, else 10 s.
std::chrono::milliseconds verifier_timeout(const std::optional<std::string>& value);

// Where a dry-run command runs.
std::filesystem::path working_folder(std::string_view dry_run, const std::filesystem::path& plan_root,
                                     const std::optional<std::filesystem::path>& repository_root);

std::vector<PlannedVerifier> plan_brief(const std::filesystem::path& plan_root,
                                        const std::optional<std::filesystem::path>& repository_root,
                                        std::string_view text);

void inspect_brief(const std::filesystem::path& plan_root, const std::optional<std::filesystem::path>& repository_root,
                   const ScaffoldArtifactDeclaration& brief, std::vector<KitMedicError>& findings,
                   VerifierMode mode = VerifierMode::Execute);

void execute_brief_verifiers_in_repo(const std::filesystem::path& plan_root,
                                     const std::vector<ScaffoldArtifactDeclaration>& declarations,
                                     const std::optional<std::filesystem::path>& repository_root,
                                     std::vector<KitMedicError>& findings, VerifierMode mode = VerifierMode::Execute);

}  // namespace hy::control::scaffold::scaffold_verifiers
