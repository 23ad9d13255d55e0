#pragma once
// Content contracts of plan artifacts: coarse word and marker checks, in
// English and Polish, of the driver, wave-atlas, tracker and brief texts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scaffold/manifest.hpp"
#include "scaffold/report.hpp"

namespace hy::control::scaffold {

// The body of the first section whose heading names `name`; nothing when no
// heading does.
std::optional<std::string> section_body(std::string_view text, std::string_view name);
bool has_verifier_command(std::string_view text);
std::vector<std::string> brief_headings(std::string_view text);
void validate_brief_sections(const ScaffoldArtifactDeclaration& declaration, std::string_view text,
                             std::vector<KitMedicError>& errors);

// Runs the checks of the declaration's role; briefs that ask for a design
// document add their id to `flagged_briefs`.
void validate_role_contract(const std::filesystem::path& plan_root, const ScaffoldArtifactDeclaration& declaration,
                            std::string_view text, std::vector<KitMedicError>& errors,
                            std::vector<std::string>& flagged_briefs);

}  // namespace hy::control::scaffold
