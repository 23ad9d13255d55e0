#pragma once
// The local usage store answered at once from a cache per telemetry folder;
// when the store's files or the product's runs changed, one background
// thread reads the store again for later calls. Nothing is written.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "meterra/report/local_usage.hpp"

namespace usage_local::projection {

struct Stamp {
    enum class State { Absent, Unreadable, Present };
    State state = State::Absent;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

struct Version {
    std::vector<Stamp> stamps;  // three per local agent
    HySessions sessions;
    bool operator==(const Version&) const = default;
};

inline constexpr std::size_t MAX_ROOTS = 16;
inline constexpr std::chrono::seconds RETRY_AFTER{60};

Version current_version(const std::filesystem::path& root, const HySessions& sessions);

LocalUsage project_local_usage(const std::filesystem::path& root, const HySessions& sessions,
                               std::optional<Instant> since, const UsageFilter& filter);
LocalUsage pending(const std::string& note, bool refreshing);

}  // namespace usage_local::projection
