#include "control/observation_hub.hpp"

#include <thread>

#include "platform/environment.hpp"

namespace hy::web::control {

using Clock = std::chrono::steady_clock;

void LatestObservation::publish(RunObservationV1 o) {
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(o);
        ++version_;
    }
    changed_.notify_all();
}

RunObservationV1 LatestObservation::current() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::uint64_t LatestObservation::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::optional<std::uint64_t> LatestObservation::wait_past(std::uint64_t seen, std::chrono::milliseconds d) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, d, [&] { return version_ != seen; })) return std::nullopt;
    return version_;
}

AwaitSubscription::AwaitSubscription(std::shared_ptr<MonitorEntry> entry)
    : entry_(std::move(entry)), seen_(entry_->channel.version()) {}

AwaitSubscription::~AwaitSubscription() { entry_->subscribers.fetch_sub(1); }

bool AwaitSubscription::wait_next(std::chrono::milliseconds d) {
    auto v = entry_->channel.wait_past(seen_, d);
    if (!v) return false;
    seen_ = *v;
    return true;
}

namespace {

std::chrono::milliseconds seconds_setting(const platform::EnvLookup& env, std::string_view name, double fallback) {
    // A day at most: longer values are outside any sensible pace.
    double s = std::min(env_seconds(env, name, fallback), 86400.0);
    return std::chrono::milliseconds(static_cast<long long>(s * 1000.0));
}

}  // namespace

std::shared_ptr<HubState> HubState::production() {
    static std::shared_ptr<HubState> hub = [] {
        const auto& env = platform::process_env;
        return std::make_shared<HubState>(writer_setting(env), await_settings(env).poll,
                                          seconds_setting(env, "HY_RUN_AWAIT_EMPTY_GRACE_SECONDS", 2.0));
    }();
    return hub;
}

std::unique_ptr<AwaitSubscription> HubState::subscribe(const hy::control::reader::ControlPlane& plane,
                                                       const std::string& run_id) {
    std::string folder = http::lossy_utf8(plane.control_plane().string());
    std::string key = folder + '\0' + run_id;
    std::lock_guard lock(mutex_);
    if (auto it = monitors_.find(key); it != monitors_.end()) {
        it->second->subscribers.fetch_add(1);
        return std::make_unique<AwaitSubscription>(it->second);
    }
    auto entry = std::make_shared<MonitorEntry>(
        RunObservationV1::from_run(plane.control_plane(), run_id, std::nullopt, "pending_shared_revalidation"));
    monitors_.emplace(key, entry);
    auto sub = std::make_unique<AwaitSubscription>(entry);
    std::thread([self = shared_from_this(), key, plane, run_id, entry]() mutable {
        self->run_monitor(std::move(key), std::move(plane), std::move(run_id), std::move(entry));
    }).detach();
    return sub;
}

std::size_t HubState::monitor_count() const {
    std::lock_guard lock(mutex_);
    return monitors_.size();
}

void HubState::run_monitor(std::string key, hy::control::reader::ControlPlane plane, std::string run_id,
                           std::shared_ptr<MonitorEntry> entry) {
    std::optional<Clock::time_point> empty_since;
    while (true) {
        if (entry->subscribers.load() > 0) {
            empty_since.reset();
        } else {
            if (!empty_since) empty_since = Clock::now();
            if (Clock::now() - *empty_since >= grace_) break;
        }
        auto o = observe_once(plane, run_id, writer_);
        bool settled = (o.terminal && o.worker_alive != true) || (o.evidence_disagreement() && !o.found);
        entry->channel.publish(std::move(o));
        if (settled) break;
        std::this_thread::sleep_for(poll_);
    }
    std::lock_guard lock(mutex_);
    if (auto it = monitors_.find(key); it != monitors_.end() && it->second == entry) monitors_.erase(it);
}

}  // namespace hy::web::control
