#pragma once
// One monitor per awaited (control-plane folder, run id): it observes the run
// at a fixed pace and publishes each observation to every waiting request,
// so a hundred waiters cost one read and one writer child per poll. A
// monitor ends when its run settles or nobody has listened for a while.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <reader/control_plane.hpp>

#include "control/observation_writer.hpp"
#include "control/run_observation.hpp"

namespace hy::web::control {

// Holds the newest observation and a version that every publication moves on.
class LatestObservation {
public:
    explicit LatestObservation(RunObservationV1 first) : value_(std::move(first)) {}
    void publish(RunObservationV1 o);
    RunObservationV1 current() const;
    std::uint64_t version() const;
    // Waits up to `d` for a version other than `seen`; the new version, or
    // nothing when the wait ran out.
    std::optional<std::uint64_t> wait_past(std::uint64_t seen, std::chrono::milliseconds d) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    RunObservationV1 value_;
    std::uint64_t version_ = 0;
};

struct MonitorEntry {
    explicit MonitorEntry(RunObservationV1 first) : channel(std::move(first)) {}
    LatestObservation channel;
    std::atomic<std::size_t> subscribers{1};
};

class AwaitSubscription {
public:
    AwaitSubscription(std::shared_ptr<MonitorEntry> entry);
    ~AwaitSubscription();
    AwaitSubscription(const AwaitSubscription&) = delete;
    AwaitSubscription& operator=(const AwaitSubscription&) = delete;

    RunObservationV1 current() const { return entry_->channel.current(); }
    // True when a publication came within `d` (it then counts as seen).
    bool wait_next(std::chrono::milliseconds d);

private:
    std::shared_ptr<MonitorEntry> entry_;
    std::uint64_t seen_;
};

class HubState : public std::enable_shared_from_this<HubState> {
public:
    HubState(std::optional<RevalidationWriter> writer, std::chrono::milliseconds poll, std::chrono::milliseconds grace)
        : writer_(std::move(writer)), poll_(poll), grace_(grace) {}

    // The process-wide hub, its settings read from the environment the first
    // time it is asked for.
    static std::shared_ptr<HubState> production();

    std::unique_ptr<AwaitSubscription> subscribe(const hy::control::reader::ControlPlane& plane, const std::string& run_id);

    std::size_t monitor_count() const;

private:
    void run_monitor(std::string key, hy::control::reader::ControlPlane plane, std::string run_id,
                     std::shared_ptr<MonitorEntry> entry);

    std::optional<RevalidationWriter> writer_;
    std::chrono::milliseconds poll_, grace_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<MonitorEntry>> monitors_;
};

}  // namespace hy::web::control
