#pragma once

#include <optional>
#include <string>

#include "meterra/cost.hpp"

namespace meterra {

// The options every usage loader receives, copied per collection window.
struct SharedArgs {
  std::optional<std::string> since;     // YYYYMMDD, first day, inclusive
  std::optional<std::string> until;     // YYYYMMDD, last day, inclusive
  std::optional<std::string> timezone;  // zone name; absent is the local zone
  bool no_progress = false;
  bool single_threaded = false;
  bool report_read_failures = false;
  CostMode cost_mode = CostMode::PreferRecorded;
};

}  // namespace meterra
