#pragma once
// The manifest rules: one pass over a plan folder against its manifest that
// reports every violation and never fails.

#include <filesystem>

#include "scaffold/manifest.hpp"
#include "scaffold/report.hpp"

namespace hy::control::scaffold {

KitMedicReport validate_manifest_plan(const std::filesystem::path& plan_root, const ScaffoldManifest& manifest);

}  // namespace hy::control::scaffold
