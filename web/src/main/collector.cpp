#include "main/collector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <meterra/projection/projection.hpp>

namespace hy::web::hub {

namespace fs = std::filesystem;

namespace {

namespace projection = meterra::projection;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One collection at a time in the process.
std::mutex& collection_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

bool collection_is_recent(const fs::path& home, std::uint64_t interval_s) {
    return !projection::collection_due(projection::collect_stamp_path(home), now_seconds(), interval_s);
}

void write_collection_stamp(const fs::path& home) {
    projection::write_collect_stamp(projection::collect_stamp_path(home), now_seconds());
}

CollectOutcome local_collection(const fs::path& control_plane) {
    std::unique_lock lock(collection_mutex(), std::try_to_lock);
    if (!lock) return {false, "skipped", "a collection is already running"};
    fs::path home = control_plane.parent_path();
    auto days = now_seconds() / 86400;
    auto today = meterra::IsoDate::from_days_since_epoch(days);
    meterra::SharedArgs shared;
    shared.no_progress = true;
    shared.offline = true;
    std::string failed;
    using projection::ProviderKind;
    for (auto kind : {ProviderKind::Claude, ProviderKind::Codex, ProviderKind::Grok, ProviderKind::Kimi,
                      ProviderKind::Copilot, ProviderKind::Antigravity}) {
        auto row = projection::collect_provider(
            home, projection::provider_key(kind), today,
            [&](const std::optional<meterra::IsoDate>& since, const std::optional<meterra::IsoDate>& until) {
                return projection::load_window(kind, shared, since, until);
            });
        if (row.status != "ok") failed += (failed.empty() ? "" : ", ") + row.agent + ": " + row.detail;
    }
    return {true, "collected", failed};
}

CollectOutcome collect_turn(const fs::path& control_plane, std::uint64_t interval_s, const CollectFn& collect) {
    fs::path home = control_plane.parent_path();
    if (collection_is_recent(home, interval_s)) return {false, "skipped", "recent collection exists"};
    CollectOutcome outcome = collect(control_plane);
    if (outcome.started) write_collection_stamp(home);
    return outcome;
}

void spawn_local_usage_collector(fs::path control_plane, std::uint64_t interval_s) {
    std::thread([control_plane = std::move(control_plane), interval_s] {
        pthread_setname_np(pthread_self(), "usage-collector");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        while (true) {
            try {
                collect_turn(control_plane, interval_s, local_collection);
            } catch (...) {
                // One failed turn never ends the collector.
            }
            std::this_thread::sleep_for(std::chrono::seconds(interval_s));
        }
    }).detach();
}

}  // namespace hy::web::hub
