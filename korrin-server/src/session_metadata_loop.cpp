#include "session_metadata_loop.hpp"

#include <spdlog/spdlog.h>

#include "errors.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "screen_instruction.hpp"
#include "session_persistence.hpp"
#include "session_scan.hpp"

namespace korrin::background_jobs {

bool SessionReports::accept_layout(SessionLayoutSnapshot snapshot) {
    const std::string name = this->name();
    std::lock_guard lock(layout_mu);
    if (!name.empty() && name != snapshot.session_name) return false;
    if (current_session_layout && current_session_layout->generation > snapshot.generation) return false;
    current_session_layout = std::move(snapshot);
    return true;
}

SessionMetadataLoop::SessionMetadataLoop(ThreadSenders senders, std::shared_ptr<SessionReports> reports,
                                         MetadataLoopSettings settings, std::shared_ptr<std::atomic<bool>> fast_poll)
    : senders_(std::move(senders)),
      reports_(std::move(reports)),
      settings_(std::move(settings)),
      fast_poll_(std::move(fast_poll)) {
    thread_ = std::thread([this] { run(); });
}

SessionMetadataLoop::~SessionMetadataLoop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SessionMetadataLoop::run() {
    set_current_thread_name("session_metadata");
    spdlog::info("session metadata loop started (disable_session_metadata: {})", settings_.disable_session_metadata);
    auto last_serialization = std::chrono::steady_clock::now();
    const auto generation = hy_generation::GenerationContext::current();
    for (;;) {
        try {
            if (settings_.publish_to_plugins) hy_generation::publish(generation, senders_);
            pass(senders_, *reports_, settings_, last_serialization);
            if (settings_.publish_to_plugins) live_runs_.pass(senders_);
        } catch (const std::exception& e) {
            // One bad pass (a file system surprise) must not end persistence
            // for the rest of the session.
            spdlog::error("session metadata pass failed: {}", e.what());
        }
        const bool fast = fast_poll_ && fast_poll_->load(std::memory_order_relaxed);
        std::unique_lock lock(mu_);
        if (cv_.wait_for(lock, fast ? settings_.fast_pause : settings_.pause, [&] { return stopping_; })) return;
    }
}

void SessionMetadataLoop::pass(const ThreadSenders& senders, SessionReports& reports,
                               const MetadataLoopSettings& settings,
                               std::chrono::steady_clock::time_point& last_serialization) {
    const std::string name = reports.name();
    SessionInfo info;
    {
        std::lock_guard l(reports.info_mu);
        info = reports.current_session_info;
    }
    const bool keep_rail_order = reports.keep_rail_order.load(std::memory_order_acquire);
    std::optional<SessionLayoutSnapshot> snapshot;
    {
        std::lock_guard l(reports.layout_mu);
        snapshot = reports.current_session_layout;
    }

    // Nothing to persist before the screen has named the session.
    if (!settings.disable_session_metadata && !name.empty()) {
        std::uint64_t generation = 0;
        std::pair<std::string, std::map<std::string, std::string>> layout;
        if (snapshot && snapshot->session_name == name) {
            generation = snapshot->generation;
            layout = snapshot->layout;
        }
        auto written = write_session_state_to_disk(generation, name, info, layout, keep_rail_order, settings.cache_dir);
        if (!written) {
            spdlog::error("Failed to durably save session '{}': {}", name, written.error());
        } else if (*written) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto ms = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
            (void)senders.send_to_plugin(plugin_instr::UpdateSessionSaveTime{static_cast<std::size_t>(ms)});
        }
    }

    auto live = read_other_live_session_states(name, settings.sock_dir, settings.cache_dir);
    PluginList plugins;
    {
        std::lock_guard l(reports.plugins_mu);
        plugins = reports.current_session_plugin_list;
    }
    overlay_current_session_info(live, name, info, plugins);
    auto resurrectable = find_resurrectable_sessions(live, settings.cache_dir);

    std::map<std::string, std::chrono::milliseconds> ages;
    for (auto& [n, age] : resurrectable) ages[n] = std::chrono::duration_cast<std::chrono::milliseconds>(age);
    (void)senders.send_to_screen(screen_instr::UpdateSessionInfos{std::move(live), std::move(ages)});
    (void)senders.send_to_pty(pty_instr::UpdateAndReportCwds{});

    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now > last_serialization ? now - last_serialization : std::chrono::steady_clock::duration{};
    if (elapsed >= settings.serialization_interval) {
        (void)senders.send_to_screen(screen_instr::SerializeLayoutForResurrection{});
        last_serialization = std::chrono::steady_clock::now();
    }
}

}  // namespace korrin::background_jobs
