#include "background_jobs.hpp"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "consts.hpp"
#include "errors.hpp"
#include "plugin_requests.hpp"
#include "web_server_status.hpp"
#include "plugins/plugin_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"
#include "session_metadata_loop.hpp"

namespace korrin {

namespace {

using namespace background_jobs;
using Clock = std::chrono::steady_clock;
using Flag = std::shared_ptr<std::atomic<bool>>;

inline constexpr auto PANE_ERROR_TIME = std::chrono::seconds(1);
inline constexpr auto HIGHLIGHT_TIME = std::chrono::milliseconds(400);
inline constexpr auto BELL_TIME = std::chrono::milliseconds(400);
inline constexpr auto LOADING_STEP = std::chrono::milliseconds(500);
inline constexpr auto HELP_TEXT_TIME = std::chrono::seconds(5);
inline constexpr auto DEDUP_WINDOW = std::chrono::seconds(1);

// The thread's timed effects: one worker that runs each task when it is
// due. A task may schedule the next step of its effect; tasks still pending
// when the thread ends are dropped.
class TaskTimer {
public:
    TaskTimer() = default;
    ~TaskTimer() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    TaskTimer(const TaskTimer&) = delete;
    TaskTimer& operator=(const TaskTimer&) = delete;

    void after(Clock::duration delay, std::function<void()> task) {
        {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            queue_.push(Item{Clock::now() + delay, seq_++, std::move(task)});
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        }
        cv_.notify_all();
    }

private:
    struct Item {
        Clock::time_point due;
        std::uint64_t seq = 0;
        std::function<void()> task;
        bool operator>(const Item& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };

    void run() {
        set_current_thread_name("background_timer");
        std::unique_lock lock(mu_);
        for (;;) {
            if (stopping_) return;
            if (queue_.empty()) {
                cv_.wait(lock);
                continue;
            }
            const auto due = queue_.top().due;
            if (Clock::now() < due) {
                cv_.wait_until(lock, due);
                continue;
            }
            auto task = std::move(const_cast<Item&>(queue_.top()).task);
            queue_.pop();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue_;
    std::uint64_t seq_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

struct Loop {
    Loop(Bus<BackgroundJob>& b, BackgroundJobsArgs& a) : bus(b), args(a) {}
    Bus<BackgroundJob>& bus;
    BackgroundJobsArgs& args;
    std::shared_ptr<SessionReports> reports = std::make_shared<SessionReports>();
    std::vector<std::pair<BackgroundJob, Clock::time_point>> running_jobs;
    std::map<std::uint32_t, Flag> loading_plugins;
    std::map<PaneId, Flag> flashing_panes;
    std::map<std::size_t, Flag> flashing_tabs;
    std::shared_ptr<std::mutex> render_mu = std::make_shared<std::mutex>();
    std::shared_ptr<std::optional<Clock::time_point>> last_render_request =
        std::make_shared<std::optional<Clock::time_point>>();
    std::shared_ptr<std::mutex> help_mu = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<ClientId, Clock::time_point>> help_text_clients =
        std::make_shared<std::map<ClientId, Clock::time_point>>();
    std::unique_ptr<SessionMetadataLoop> metadata_loop;
    std::shared_ptr<std::atomic<bool>> web_status_busy = std::make_shared<std::atomic<bool>>(false);
    // Declared last: destroyed first, so no task outlives the state above.
    TaskTimer timer;

    const ThreadSenders& senders() const { return bus.senders; }

    // True when an equal job was accepted within the last second.
    bool job_already_running(const BackgroundJob& job) {
        const auto now = Clock::now();
        for (auto& [j, at] : running_jobs) {
            if (j == job) {
                if (now - at <= DEDUP_WINDOW) return true;
                at = now;
                return false;
            }
        }
        running_jobs.emplace_back(job, now);
        return false;
    }

    static Flag raised() { return std::make_shared<std::atomic<bool>>(true); }

    void frame_effect(const std::vector<PaneId>& panes, ScreenInstruction add, Clock::duration hold) {
        (void)senders().send_to_screen(std::move(add));
        timer.after(hold, [s = senders(), panes] {
            (void)s.send_to_screen(screen_instr::ClearPaneFrameColorOverride{panes});
        });
    }

    void animate(std::uint32_t plugin_id, Flag flag) {
        if (!flag->load()) return;
        (void)senders().send_to_screen(screen_instr::ProgressPluginLoadingOffset{plugin_id});
        timer.after(LOADING_STEP, [this, plugin_id, flag] { animate(plugin_id, flag); });
    }

    void render_request() {
        const auto now = Clock::now();
        {
            std::lock_guard lock(*render_mu);
            const bool pending = last_render_request->has_value();
            *last_render_request = now;
            if (pending) return;
        }
        timer.after(RENDER_DEBOUNCE, [s = senders(), mu = render_mu, last = last_render_request, start = now] {
            (void)s.send_to_screen(screen_instr::RenderToClients{});
            std::lock_guard lock(*mu);
            if (*last && **last > start) (void)s.send_to_background_jobs(job::RenderToClients{});
            last->reset();
        });
    }

    void help_text_expiry(ClientId client, Clock::duration delay) {
        timer.after(delay, [this, client] {
            Clock::duration rest{};
            {
                std::lock_guard lock(*help_mu);
                auto it = help_text_clients->find(client);
                if (it == help_text_clients->end()) return;
                const auto elapsed = std::max(Clock::duration{}, Clock::now() - it->second);
                if (elapsed < HELP_TEXT_TIME) {
                    rest = HELP_TEXT_TIME - elapsed;
                } else {
                    help_text_clients->erase(it);
                }
            }
            if (rest == Clock::duration{}) {
                (void)senders().send_to_server(server_instr::ClearMouseHelpText{client});
            } else {
                help_text_expiry(client, rest);
            }
        });
    }

    void start_metadata_loop() {
        MetadataLoopSettings settings;
        if (args.serialization_interval_ms) {
            settings.serialization_interval = std::chrono::milliseconds(
                std::min<std::uint64_t>(*args.serialization_interval_ms, INT64_MAX));
        }
        settings.disable_session_metadata = args.disable_session_metadata;
        settings.pause = args.metadata_pause;
        settings.fast_pause = args.metadata_fast_pause;
        settings.publish_to_plugins = args.publish_to_plugins;
        settings.sock_dir = args.sock_dir.empty() ? korrin_sock_dir() : args.sock_dir;
        settings.cache_dir = args.cache_dir.empty() ? korrin_session_info_cache_dir() : args.cache_dir;
        metadata_loop = std::make_unique<SessionMetadataLoop>(senders(), reports, std::move(settings),
                                                              args.live_runs_fast_poll);
    }

    void exit() {
        for (auto& [_, flag] : loading_plugins) flag->store(false);
        // Stopped first, so that no later pass writes the metadata back.
        metadata_loop.reset();
        const std::filesystem::path cache = args.cache_dir.empty() ? korrin_session_info_cache_dir() : args.cache_dir;
        std::error_code ec;
        std::filesystem::remove(cache / reports->name() / "session-metadata.kdl", ec);
    }

    // Handles one job; false ends the loop.
    bool handle(BackgroundJob& job) {
        return std::visit(
            [&](auto& j) -> bool {
                using T = std::decay_t<decltype(j)>;
                if constexpr (std::is_same_v<T, job::DisplayPaneError>) {
                    if (!job_already_running(job)) {
                        frame_effect(j.pane_ids, screen_instr::AddRedPaneFrameColorOverride{j.pane_ids, j.text},
                                     PANE_ERROR_TIME);
                    }
                } else if constexpr (std::is_same_v<T, job::HighlightPanesWithMessage>) {
                    if (!job_already_running(job)) {
                        frame_effect(j.pane_ids, screen_instr::AddHighlightPaneFrameColorOverride{j.pane_ids, j.text},
                                     HIGHLIGHT_TIME);
                    }
                } else if constexpr (std::is_same_v<T, job::AnimatePluginLoading>) {
                    if (!job_already_running(job)) {
                        auto flag = raised();
                        // An older animation of the plugin stops here rather
                        // than sending offsets for the rest of the session.
                        if (auto old = loading_plugins.find(j.plugin_id); old != loading_plugins.end()) {
                            old->second->store(false);
                        }
                        loading_plugins[j.plugin_id] = flag;
                        animate(j.plugin_id, flag);
                    }
                } else if constexpr (std::is_same_v<T, job::StopPluginLoadingAnimation>) {
                    if (auto it = loading_plugins.find(j.plugin_id); it != loading_plugins.end()) {
                        it->second->store(false);
                        loading_plugins.erase(it);
                    }
                } else if constexpr (std::is_same_v<T, job::ReportSessionInfo>) {
                    {
                        std::lock_guard l(reports->name_mu);
                        reports->current_session_name = j.session_name;
                    }
                    {
                        std::lock_guard l(reports->info_mu);
                        reports->current_session_info = std::move(j.session_info);
                    }
                    reports->keep_rail_order.store(j.keep_rail_order);
                } else if constexpr (std::is_same_v<T, job::ReportPluginList>) {
                    std::lock_guard l(reports->plugins_mu);
                    reports->current_session_plugin_list = j.plugins ? *j.plugins : std::map<std::uint32_t, RunPlugin>{};
                } else if constexpr (std::is_same_v<T, job::ReportLayoutInfo>) {
                    reports->accept_layout(std::move(j.snapshot));
                } else if constexpr (std::is_same_v<T, job::ReadAllSessionInfosOnMachine>) {
                    spdlog::info("ReadAllSessionInfosOnMachine received (already running: {})",
                                 metadata_loop != nullptr);
                    if (!metadata_loop) start_metadata_loop();
                } else if constexpr (std::is_same_v<T, job::RenderToClients>) {
                    render_request();
                } else if constexpr (std::is_same_v<T, job::ClearHelpText>) {
                    bool had = false;
                    {
                        std::lock_guard lock(*help_mu);
                        had = help_text_clients->contains(j.client_id);
                        (*help_text_clients)[j.client_id] = Clock::now();
                    }
                    if (!had) help_text_expiry(j.client_id, HELP_TEXT_TIME);
                } else if constexpr (std::is_same_v<T, job::FlashPaneBell>) {
                    auto flag = raised();
                    for (auto id : j.pane_ids) flashing_panes[id] = flag;
                    (void)senders().send_to_screen(
                        screen_instr::AddHighlightPaneFrameColorOverride{j.pane_ids, std::nullopt});
                    timer.after(BELL_TIME, [s = senders(), panes = j.pane_ids, flag] {
                        if (flag->load()) (void)s.send_to_screen(screen_instr::ClearPaneFrameColorOverride{panes});
                    });
                } else if constexpr (std::is_same_v<T, job::StopFlashPaneBell>) {
                    for (auto id : j.pane_ids) {
                        if (auto it = flashing_panes.find(id); it != flashing_panes.end()) {
                            it->second->store(false);
                            flashing_panes.erase(it);
                        }
                    }
                    (void)senders().send_to_screen(screen_instr::ClearPaneFrameColorOverride{j.pane_ids});
                } else if constexpr (std::is_same_v<T, job::FlashTabBell>) {
                    auto flag = raised();
                    flashing_tabs[j.tab_index] = flag;
                    (void)senders().send_to_screen(screen_instr::SetTabBellFlash{j.tab_index, true});
                    timer.after(BELL_TIME, [s = senders(), tab = j.tab_index, flag] {
                        if (flag->load()) (void)s.send_to_screen(screen_instr::SetTabBellFlash{tab, false});
                    });
                } else if constexpr (std::is_same_v<T, job::StopFlashTabBell>) {
                    if (auto it = flashing_tabs.find(j.tab_index); it != flashing_tabs.end()) {
                        it->second->store(false);
                        flashing_tabs.erase(it);
                    }
                    (void)senders().send_to_screen(screen_instr::SetTabBellFlash{j.tab_index, false});
                } else if constexpr (std::is_same_v<T, job::RunCommand>) {
                    plugin_requests::start_command(std::move(j), senders());
                } else if constexpr (std::is_same_v<T, job::WebRequest>) {
                    plugin_requests::start_web_request(std::move(j), senders());
                } else if constexpr (std::is_same_v<T, job::QueryKorrinWebServerStatus>) {
                    // Off the loop, so that a web server that answers slowly
                    // never delays renders; one query at a time.
                    if (!web_status_busy->exchange(true)) {
                        const auto folder =
                            args.web_server_socket_dir.empty() ? webserver_socket_path() : args.web_server_socket_dir;
                        std::thread([s = senders(), url = args.web_server_base_url, folder, busy = web_status_busy] {
                            auto status = web_server_status::query(url, folder);
                            plugin_requests::send_event(s, std::nullopt, std::nullopt,
                                                        Event{ev::WebServerStatusEvent{std::move(status)}});
                            busy->store(false);
                        }).detach();
                    }
                } else if constexpr (std::is_same_v<T, job::Exit>) {
                    exit();
                    return false;
                } else {
                    static_assert(sizeof(T) == 0, "every background job kind is handled");
                }
                return true;
            },
            job.kind);
    }
};

}  // namespace

Status background_jobs_main(Bus<BackgroundJob> bus, BackgroundJobsArgs args) {
    Loop loop(bus, args);
    spdlog::info("background_jobs_main: bootstrapping session metadata job");
    (void)bus.senders.send_to_background_jobs(job::ReadAllSessionInfosOnMachine{});
    spdlog::info("background_jobs_main: entering event loop");
    for (;;) {
        auto got = bus.recv();
        if (!got) return Err(std::move(got).error());
        auto& [job, ctx] = *got;
        ctx.add_call(ContextType::background_jobs(static_cast<BackgroundJobContext>(0)));
        if (!loop.handle(job)) return {};
    }
}

}  // namespace korrin
