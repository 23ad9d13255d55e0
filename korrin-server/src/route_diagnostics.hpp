// A process-wide record of how routed actions fare: per caller and action
// the count, time-outs, failures and latency percentiles, and the last 128
// events. Off only when HY_LOOM_ROUTE_DIAGNOSTICS says "false", "off" or "0".
#pragma once

#include <chrono>
#include <string>

#include "notification_end.hpp"

namespace korrin {

bool diagnostics_enabled();

void record_route_event(const std::string& caller, const std::string& action,
                        std::chrono::steady_clock::time_point started, const ActionCompletionResult& result);

// The pretty-printed JSON document a client asks for.
std::string route_diagnostics_document();

}  // namespace korrin
