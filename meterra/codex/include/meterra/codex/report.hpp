#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meterra/codex/groups.hpp"
#include "meterra/codex/paths.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"

namespace meterra::codex {

struct CodexUsageSource {
  Path directory;
  Path home;
};

struct CodexUsageFileGroup {
  Path directory;
  std::vector<Path> files;
};

// What a load met that it passed over; written once as a warning.
struct CodexLoadNotes {
  std::uint64_t skipped_events = 0;
  std::optional<std::string> first_bad_timestamp;
};

// The usage groups, by session, of every Codex home.
Result<CodexGroups> load_groups(const SharedArgs& options, CodexLoadNotes* notes = nullptr);
Result<CodexGroups> load_groups_from_sources(const std::vector<CodexUsageSource>& sources, const SharedArgs& options,
                                             CodexLoadNotes* notes = nullptr);
std::vector<CodexUsageSource> codex_usage_sources(const std::vector<Path>& homes);

}  // namespace meterra::codex
