#include "background_jobs.hpp"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "errors.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

namespace {

using namespace background_jobs;

// One pending render at a time: requests that arrive while a render waits
// only ask for one more render after it.
struct RenderDebounce {
    std::mutex mu;
    std::condition_variable cv;
    bool pending = false;
    bool requested_again = false;
    bool stopping = false;
    std::optional<std::thread> worker;

    void request(const ThreadSenders& senders) {
        std::unique_lock lock(mu);
        if (pending) {
            requested_again = true;
            return;
        }
        pending = true;
        if (worker) {
            lock.unlock();
            cv.notify_all();
            return;
        }
        worker.emplace([this, senders] {
            set_current_thread_name("render-debounce");
            std::unique_lock l(mu);
            for (;;) {
                cv.wait(l, [&] { return pending || stopping; });
                if (stopping) return;
                l.unlock();
                std::this_thread::sleep_for(RENDER_DEBOUNCE);
                (void)senders.send_to_screen(screen_instr::RenderToClients{});
                l.lock();
                if (requested_again) {
                    requested_again = false;
                    continue;
                }
                pending = false;
            }
        });
    }
    ~RenderDebounce() {
        {
            std::lock_guard lock(mu);
            stopping = true;
        }
        cv.notify_all();
        if (worker) worker->join();
    }
};

// "Already running" test of the one-second window.
bool job_already_running(const BackgroundJob& job,
                         std::vector<std::pair<BackgroundJob, std::chrono::steady_clock::time_point>>& running) {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [j, at] : running) {
        if (j == job) {
            const auto elapsed = now > at ? now - at : std::chrono::steady_clock::duration::zero();
            if (elapsed <= std::chrono::seconds(1)) return true;
            at = now;
            return false;
        }
    }
    running.emplace_back(job, now);
    return false;
}

}  // namespace

Status background_jobs_main(Bus<BackgroundJob> bus) {
    RenderDebounce render;
    std::vector<std::pair<BackgroundJob, std::chrono::steady_clock::time_point>> running;
    for (;;) {
        auto got = bus.recv();
        if (!got) return {};
        auto& [job, ctx] = *got;
        ctx.add_call(ContextType::background_jobs(static_cast<BackgroundJobContext>(0)));
        if (std::holds_alternative<job::Exit>(job.kind)) return {};
        if (std::holds_alternative<job::RenderToClients>(job.kind)) {
            render.request(bus.senders);
            continue;
        }
        if (std::holds_alternative<job::DisplayPaneError>(job.kind) ||
            std::holds_alternative<job::AnimatePluginLoading>(job.kind) ||
            std::holds_alternative<job::HighlightPanesWithMessage>(job.kind)) {
            if (job_already_running(job, running)) continue;
        }
        if (auto* help = std::get_if<job::ClearHelpText>(&job.kind)) {
            const auto client = help->client_id;
            auto senders = bus.senders;
            std::thread([senders, client] {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                (void)senders.send_to_server(server_instr::ClearMouseHelpText{client});
            }).detach();
            continue;
        }
        // The other jobs (frame effects, persistence, plugin commands and
        // web requests, web-server status) are not done by this server yet.
    }
}

}  // namespace korrin
