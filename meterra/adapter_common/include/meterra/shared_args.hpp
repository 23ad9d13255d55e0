#pragma once

#include <optional>
#include <string>

#include "meterra/cost.hpp"
#include "meterra/pricing.hpp"

namespace meterra {

// The options every usage loader receives, copied per collection window.
struct SharedArgs {
  std::optional<std::string> since;     // YYYYMMDD, first day, inclusive
  std::optional<std::string> until;     // YYYYMMDD, last day, inclusive
  std::optional<std::string> timezone;  // zone name; absent is the local zone
  bool no_progress = false;
  bool single_threaded = false;
  // Progress and per-file failure lines on standard error ("verbose").
  bool report_read_failures = false;
  // Embedded prices only: no attempt to refresh them.
  bool offline = false;
  CostMode cost_mode = CostMode::PreferRecorded;
  PricingOverrides pricing_overrides;
};

}  // namespace meterra
