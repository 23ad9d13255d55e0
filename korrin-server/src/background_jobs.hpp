// The thread "background_jobs": timed, de-duplicated work that must not
// block the thread that asks for it, and the session's durable persistence.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "background_job.hpp"
#include "thread_bus.hpp"

namespace korrin {

inline constexpr std::chrono::milliseconds RENDER_DEBOUNCE{10};

struct BackgroundJobsArgs {
    // The configuration's interval (given in seconds), here in milliseconds;
    // 60 s when absent.
    std::optional<std::uint64_t> serialization_interval_ms;
    bool disable_session_metadata = false;
    // The session's browser-terminal address, for the web-server status.
    std::string web_server_base_url = "http://127.0.0.1:8082";
    std::filesystem::path web_server_socket_dir;  // the process's own when empty
    // Raised by the screen while live runs want the short pause.
    std::shared_ptr<std::atomic<bool>> live_runs_fast_poll = std::make_shared<std::atomic<bool>>(false);
    // The registry's folders; the process's own when empty.
    std::filesystem::path sock_dir;
    std::filesystem::path cache_dir;
    // Pauses of the session metadata loop (tests shorten them).
    std::chrono::milliseconds metadata_pause{5'000};
    std::chrono::milliseconds metadata_fast_pause{1'000};
    // Live runs and the generation snapshot (off in tests of this thread).
    bool publish_to_plugins = true;
};

// Runs until Exit or the channel closes.
Status background_jobs_main(Bus<BackgroundJob> bus, BackgroundJobsArgs args = {});

}  // namespace korrin
