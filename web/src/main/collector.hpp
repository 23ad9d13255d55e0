#pragma once
// The background usage collector: a named thread that, every interval,
// skips while the last collection is recent and otherwise runs one
// collection and stamps it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace hy::web::hub {

struct CollectOutcome {
    bool started = false;
    std::string status;  // "collected", "skipped", "failed", "unavailable"
    std::string reason;
};

// One collection over the control plane; replaced in tests.
using CollectFn = std::function<CollectOutcome(const std::filesystem::path& control_plane)>;

// The collection stamp `<home>/telemetry/.collect-local.json`: true when it
// records a collection younger than `interval_s`.
bool collection_is_recent(const std::filesystem::path& home, std::uint64_t interval_s);
void write_collection_stamp(const std::filesystem::path& home);

// The local collection: each agent's own logs read into the per-provider
// projection files under <home>/telemetry. One at a time per process.
CollectOutcome local_collection(const std::filesystem::path& control_plane);

// One turn of the collector.
CollectOutcome collect_turn(const std::filesystem::path& control_plane, std::uint64_t interval_s,
                            const CollectFn& collect);

void spawn_local_usage_collector(std::filesystem::path control_plane, std::uint64_t interval_s);

}  // namespace hy::web::hub
