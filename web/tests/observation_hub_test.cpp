// Shared run monitors: one per awaited run, ended by a settled run or by a
// lasting lack of listeners.
#include <gtest/gtest.h>

#include <thread>

#include "control/observation_hub.hpp"

namespace hy::web::control {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

hy::control::reader::ControlPlane plane_of(const char* fixture) {
    return hy::control::reader::ControlPlane::from_home(fs::path(HY_TEST_FIXTURES) / fixture);
}

// Polls `done` under a generous bound.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(ObservationHub, WaitersShareOneMonitorPerRun) {
    auto hub = std::make_shared<HubState>(std::nullopt, 50ms, 100ms);
    auto plane = plane_of("home_basic");
    {
        auto a = hub->subscribe(plane, "nobody");
        auto b = hub->subscribe(plane, "nobody");
        EXPECT_EQ(hub->monitor_count(), 1u);
        EXPECT_EQ(a->current().writer_revalidation, "pending_shared_revalidation");
        // The first publication of the monitor reaches both waiters.
        ASSERT_TRUE(a->wait_next(5s));
        ASSERT_TRUE(b->wait_next(5s));
        EXPECT_EQ(b->current().writer_revalidation, "disabled_for_test");
        // Another folder is another monitor.
        auto other = hub->subscribe(plane_of("scaffold_home"), "nobody");
        EXPECT_EQ(hub->monitor_count(), 2u);
    }
    // Nobody listens any more: both monitors end after the grace.
    EXPECT_TRUE(eventually([&] { return hub->monitor_count() == 0; }));
}

TEST(ObservationHub, SettledRunEndsItsMonitor) {
    auto hub = std::make_shared<HubState>(std::nullopt, 50ms, 10s);
    auto plane = plane_of("home_basic");
    auto sub = hub->subscribe(plane, "r-alpha");
    ASSERT_TRUE(sub->wait_next(5s));
    EXPECT_TRUE(sub->current().terminal);
    // Ended although a waiter remains; a later waiter starts a new monitor
    // from the placeholder.
    EXPECT_TRUE(eventually([&] { return hub->monitor_count() == 0; }));
    auto again = hub->subscribe(plane, "r-alpha");
    EXPECT_EQ(again->current().writer_revalidation, "pending_shared_revalidation");
    EXPECT_FALSE(again->current().found);
}

}  // namespace
}  // namespace hy::web::control
