#pragma once
// Hiding the run families of test suites, and the recency order of run lists.

#include <filesystem>
#include <string_view>
#include <vector>

#include "model/event.hpp"
#include "model/run_status.hpp"

namespace hy::control::reader {

bool is_pytest_temp_path(std::string_view path);
bool path_has_test_provenance(std::string_view path);
bool run_has_test_provenance(const model::RunStatus& run);
bool event_has_test_provenance(const model::Event& event, const std::filesystem::path& home);

// Removes every run of a family that holds a test run; the rest keep their order.
void quarantine_test_runs(std::vector<model::RunStatus>& runs);
// Most recent `updated_at` first; unreadable times count as the epoch; stable.
void sort_recent_first(std::vector<model::RunStatus>& runs);

}  // namespace hy::control::reader
