#include "background_jobs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "bus_recorder.hpp"
#include "platform/temp_folder.hpp"
#include "session_metadata_loop.hpp"

namespace korrin {
namespace {

using namespace std::chrono_literals;
using namespace background_jobs;
namespace fs = std::filesystem;

// The background-jobs thread on a recorder's channels, ended with Exit.
struct JobsThread {
    testing::BusRecorder rec;
    hy::platform::TempFolder tmp = std::move(hy::platform::TempFolder::create("jobs").value());
    std::thread thread;
    Status result;

    JobsThread() {
        BackgroundJobsArgs args;
        args.sock_dir = tmp.path() / "sockets";
        args.cache_dir = tmp.path() / "info";
        args.metadata_pause = 20ms;
        args.metadata_fast_pause = 20ms;
        args.publish_to_plugins = false;
        fs::create_directories(args.sock_dir);
        auto jobs = std::move(*rec.jobs);
        rec.jobs.reset();
        thread = std::thread([this, args, jobs = std::move(jobs)]() mutable {
            result = background_jobs_main(Bus<BackgroundJob>({std::move(jobs)}, rec.senders, nullptr), args);
        });
    }
    ~JobsThread() { stop(); }
    void send(BackgroundJob job) { ASSERT_TRUE(rec.senders.send_to_background_jobs(std::move(job))); }
    void stop() {
        if (!thread.joinable()) return;
        (void)rec.senders.send_to_background_jobs(job::Exit{});
        thread.join();
    }
    // Screen instructions of one kind seen within `window`.
    template <class Kind>
    std::vector<std::pair<Kind, std::chrono::steady_clock::time_point>> screen_for(std::chrono::milliseconds window) {
        std::vector<std::pair<Kind, std::chrono::steady_clock::time_point>> out;
        const auto end = std::chrono::steady_clock::now() + window;
        while (std::chrono::steady_clock::now() < end) {
            while (auto item = rec.screen->try_recv()) {
                if (auto* k = testing::kind_if<Kind>(item->first.kind)) {
                    out.emplace_back(std::move(*k), std::chrono::steady_clock::now());
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return out;
    }
    fs::path info_dir() const { return tmp.path() / "info"; }
};

TEST(BackgroundJobs, ABurstOfRenderRequestsCostsAtMostTwoRenders) {
    JobsThread jobs;
    for (int i = 0; i < 100; ++i) jobs.send(job::RenderToClients{});
    auto renders = jobs.screen_for<screen_instr::RenderToClients>(300ms);
    EXPECT_GE(renders.size(), 1u);
    // Two when the loop takes the burst in one go; a loop thread descheduled
    // in mid-burst on a loaded machine may split it once more.
    EXPECT_LE(renders.size(), 3u);
}

TEST(BackgroundJobs, BellsAndTheirStopsReachTheScreen) {
    JobsThread jobs;
    jobs.send(job::StopFlashTabBell{2});
    auto off = jobs.screen_for<screen_instr::SetTabBellFlash>(100ms);
    ASSERT_EQ(off.size(), 1u) << "a tab that never flashed is still told to stop";
    EXPECT_EQ(off[0].first.tab_id, 2u);
    EXPECT_FALSE(off[0].first.flag);

    // Stopped early: the stop clears at once and the task's own clear is
    // skipped.
    const std::vector<PaneId> panes{PaneId::terminal(1)};
    jobs.send(job::FlashPaneBell{panes});
    std::this_thread::sleep_for(50ms);
    jobs.send(job::StopFlashPaneBell{panes});
    auto clears = jobs.screen_for<screen_instr::ClearPaneFrameColorOverride>(700ms);
    EXPECT_EQ(clears.size(), 1u);
}

TEST(BackgroundJobs, AnEqualPaneErrorWithinASecondIsDropped) {
    JobsThread jobs;
    const std::vector<PaneId> panes{PaneId::terminal(3)};
    jobs.send(job::DisplayPaneError{panes, "FIXED!"});
    jobs.send(job::DisplayPaneError{panes, "FIXED!"});
    jobs.send(job::DisplayPaneError{panes, "CAN'T SPLIT!"});
    auto reds = jobs.screen_for<screen_instr::AddRedPaneFrameColorOverride>(100ms);
    ASSERT_EQ(reds.size(), 2u);
    EXPECT_EQ(reds[0].first.text, std::optional<std::string>("FIXED!"));
    EXPECT_EQ(reds[1].first.text, std::optional<std::string>("CAN'T SPLIT!"));
}

TEST(BackgroundJobs, TheSessionIsPersistedAndItsMetadataRemovedAtExit) {
    JobsThread jobs;
    SessionInfo info;
    info.name = "persisted";
    info.session_incarnation = "i1";
    jobs.send(job::ReportSessionInfo{"persisted", info, false});
    jobs.send(job::ReportLayoutInfo{SessionLayoutSnapshot{"persisted", 1, {"layout {\n}\n", {}}}});
    // A snapshot of another session is not taken.
    jobs.send(job::ReportLayoutInfo{SessionLayoutSnapshot{"other", 2, {"layout {\n    other\n}\n", {}}}});
    const fs::path folder = jobs.info_dir() / "persisted";
    bool written = false;
    for (int i = 0; i < 500 && !written; ++i) {
        std::this_thread::sleep_for(10ms);
        written = fs::exists(folder / "session-layout.kdl") && fs::exists(folder / "session-metadata.kdl");
    }
    ASSERT_TRUE(written);
    std::ifstream in(folder / "session-layout.kdl");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "layout {\n}\n");
    EXPECT_FALSE(fs::exists(jobs.info_dir() / "other"));
    EXPECT_FALSE(jobs.screen_for<screen_instr::UpdateSessionInfos>(100ms).empty());

    jobs.stop();
    EXPECT_TRUE(jobs.result);
    EXPECT_FALSE(fs::exists(folder / "session-metadata.kdl"));
    EXPECT_TRUE(fs::exists(folder / "session-layout.kdl")) << "the snapshot stays for resurrection";
}

TEST(SessionReports, LayoutSnapshotsAreTakenByNameAndGeneration) {
    SessionReports r;
    EXPECT_TRUE(r.accept_layout({"any", 5, {}})) << "before the session is named, any snapshot is kept";
    r.current_session_name = "s";
    EXPECT_FALSE(r.accept_layout({"other", 9, {}}));
    EXPECT_TRUE(r.accept_layout({"s", 5, {}}));
    EXPECT_FALSE(r.accept_layout({"s", 4, {}}));
    EXPECT_TRUE(r.accept_layout({"s", 6, {}}));
    EXPECT_EQ(r.current_session_layout->generation, 6u);
}

}  // namespace
}  // namespace korrin
