#pragma once
// Run records built from the loose files below the product home: runtime
// meta files, lock files and marbles state files.

#include <filesystem>
#include <optional>

#include "model/run_status.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

std::optional<model::RunStatus> record_from_meta_file(const std::filesystem::path& path, text::Instant now);
std::optional<model::RunStatus> record_from_lock_file(const std::filesystem::path& path, text::Instant now);
std::optional<model::RunStatus> record_from_marbles_file(const std::filesystem::path& path, text::Instant now);

}  // namespace hy::control::reader
