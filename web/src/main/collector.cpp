#include "main/collector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <meterra/projection/run_collect.hpp>

namespace hy::web::hub {

namespace fs = std::filesystem;

namespace {

namespace projection = meterra::projection;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool collection_is_recent(const fs::path& home, std::uint64_t interval_s) {
    return !projection::collection_due(projection::collect_stamp_path(home), now_seconds(), interval_s);
}

void write_collection_stamp(const fs::path& home) {
    projection::write_collect_stamp(projection::collect_stamp_path(home), now_seconds());
}

CollectOutcome local_collection(const fs::path& control_plane) {
    std::vector<std::string> agents(std::begin(projection::LOCAL_COLLECT_AGENTS), std::end(projection::LOCAL_COLLECT_AGENTS));
    auto run = projection::run_collect(control_plane.parent_path(), projection::CollectMode::Local, agents, 90);
    if (!run.started) return {false, "skipped", run.reason};
    std::string failed;
    for (const auto& row : run.agents) {
        if (row.status == "error" || row.status == "timeout") {
            failed += (failed.empty() ? "" : ", ") + row.agent + ": " + row.detail;
        }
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
