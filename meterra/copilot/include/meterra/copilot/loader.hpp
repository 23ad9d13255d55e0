#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "meterra/copilot/types.hpp"
#include "meterra/pricing.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

enum class CopilotSourceKind : std::uint8_t { Otel = 0, SessionStateEvents = 1 };

struct CopilotSourceFile {
  std::filesystem::path path;
  CopilotSourceKind kind = CopilotSourceKind::Otel;
};

// Every export and session-state events file, sorted by path.
std::vector<CopilotSourceFile> paths();

inline constexpr const char* COPILOT_AGENT = "copilot";
inline constexpr const char* COPILOT_SOURCE_LABEL = "GitHub Copilot CLI";

// The priced entries of every source, ordered by time. `pricing` defaults
// to the process-wide price table.
Result<std::vector<LoadedEntry>> load_entries_inner(const SharedArgs& options, const PricingMap* pricing = nullptr);

// Cumulative session-state counters into per-interval deltas (exposed for tests).
struct Reconciled {
  std::vector<CopilotUsageEntry> deltas;
  std::vector<CopilotUsageEntry> telemetry;
  std::vector<CopilotUsageEntry> credits;
};
Reconciled reconcile(std::vector<CopilotUsageEntry> telemetry, std::vector<CopilotUsageEntry> session_state,
                     const std::vector<CopilotCreditSnapshot>& snapshots, std::optional<TimestampMs> lower,
                     std::optional<TimestampMs> upper);

}  // namespace meterra::copilot
