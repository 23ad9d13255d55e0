// The background-jobs thread's long-lived companion: every few seconds it
// persists the session durably, scans the machine's sessions for the screen,
// asks the pty thread to refresh working folders, and every serialization
// interval asks the screen for a fresh layout snapshot.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "background_job.hpp"
#include "hy_generation.hpp"
#include "hy_live_runs.hpp"
#include "data/session_info.hpp"
#include "input/layout.hpp"
#include "thread_bus.hpp"

namespace korrin::background_jobs {

inline constexpr std::chrono::milliseconds DEFAULT_SERIALIZATION_INTERVAL{60'000};
inline constexpr std::chrono::milliseconds METADATA_PAUSE{5'000};
inline constexpr std::chrono::milliseconds METADATA_FAST_PAUSE{1'000};

// What the background-jobs thread keeps of the other threads' reports; each
// value behind its own lock, taken alone and only for a copy or a swap.
struct SessionReports {
    std::mutex name_mu;
    std::string current_session_name;
    std::mutex info_mu;
    SessionInfo current_session_info;
    std::atomic<bool> keep_rail_order{false};
    std::mutex plugins_mu;
    std::map<std::uint32_t, RunPlugin> current_session_plugin_list;
    std::mutex layout_mu;
    std::optional<SessionLayoutSnapshot> current_session_layout;

    std::string name() {
        std::lock_guard l(name_mu);
        return current_session_name;
    }
    // Keeps the snapshot unless it belongs to another session or is older
    // than the one kept.
    bool accept_layout(SessionLayoutSnapshot snapshot);
};

struct MetadataLoopSettings {
    std::chrono::milliseconds serialization_interval = DEFAULT_SERIALIZATION_INTERVAL;
    bool disable_session_metadata = false;
    std::chrono::milliseconds pause = METADATA_PAUSE;
    std::chrono::milliseconds fast_pause = METADATA_FAST_PAUSE;
    std::filesystem::path sock_dir;
    std::filesystem::path cache_dir;
    // The control-plane poll and the generation snapshot for the plugins.
    bool publish_to_plugins = true;
};

// Runs passes on its own thread from construction until destruction; the
// first pass runs at once.
class SessionMetadataLoop {
public:
    SessionMetadataLoop(ThreadSenders senders, std::shared_ptr<SessionReports> reports, MetadataLoopSettings settings,
                        std::shared_ptr<std::atomic<bool>> fast_poll);
    ~SessionMetadataLoop();
    SessionMetadataLoop(const SessionMetadataLoop&) = delete;
    SessionMetadataLoop& operator=(const SessionMetadataLoop&) = delete;

    // One pass, as the thread runs it (also for tests).
    static void pass(const ThreadSenders& senders, SessionReports& reports, const MetadataLoopSettings& settings,
                     std::chrono::steady_clock::time_point& last_serialization);

private:
    void run();

    ThreadSenders senders_;
    std::shared_ptr<SessionReports> reports_;
    MetadataLoopSettings settings_;
    std::shared_ptr<std::atomic<bool>> fast_poll_;
    hy_live_runs::LiveRunsPoll live_runs_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korrin::background_jobs
