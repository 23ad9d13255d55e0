#pragma once
// Liveness, stall and orphan verdicts of the derived-run merge.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/event.hpp"
#include "model/run_status.hpp"
#include "reader/process_probe.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

class ControlPlane;

// Run ids for which an event names a worker process that is alive now. Fed
// one event at a time, it keeps only the distinct (run, process) pairs.
class EventLiveSet {
public:
    explicit EventLiveSet(const ProcessProbe& probe) : probe_(probe) {}
    void add(const model::Event& e);
    std::unordered_set<std::string> live() const;

private:
    const ProcessProbe& probe_;
    std::set<std::pair<std::string, std::int64_t>> pairs_;
};

inline constexpr std::string_view ORPHAN_ERROR =
    "No live process remains for this old run. Observe its transcript or archive it.";

void apply_liveness_pass(const ControlPlane& cp, std::vector<model::RunStatus>& runs,
                         const std::unordered_set<std::string>& live,
                         const std::unordered_map<std::string, text::Instant>& newest_source_at, text::Instant now);

}  // namespace hy::control::reader
