#include "thread_bus.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {
namespace {

using namespace std::chrono_literals;

TEST(ThreadBus, MissingSendersGiveTheirOwnTexts) {
    ThreadSenders s;
    struct Case {
        Status got;
        const char* want;
    };
    Case cases[] = {
        {s.send_to_screen(screen_instr::Render{}), "failed to get screen sender"},
        {s.send_to_pty(pty_instr::Exit{}), "failed to get pty sender"},
        {s.send_to_plugin(plugin_instr::Exit{}), "failed to get plugin sender"},
        {s.send_to_server(server_instr::KillSession{}), "failed to get server sender"},
        {s.send_to_pty_writer(pty_write_instr::Exit{}), "failed to get pty writer sender"},
        {s.send_to_background_jobs(background_jobs::job::Exit{}), "failed to get background jobs sender"},
    };
    for (auto& c : cases) {
        ASSERT_FALSE(c.got.ok());
        EXPECT_EQ(c.got.error().display(), c.want);
    }
    auto back = s.send_to_pty_recover(pty_instr::GoToTab{3, 4});
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error().error.display(), "failed to get pty sender");
    EXPECT_EQ(std::get<pty_instr::GoToTab>(back.error().instruction->kind).tab_index, 3u);
}

TEST(ThreadBus, FailSilentlyDropsWithoutError) {
    ThreadSenders s;
    s.fail_silently = true;
    EXPECT_TRUE(s.send_to_screen(screen_instr::Render{}).ok());
    EXPECT_TRUE(s.send_to_pty(pty_instr::Exit{}).ok());
    auto [tx, rx] = unbounded<ContextItem<ScreenInstruction>>();
    s.screen_sender.emplace(tx);
    { auto dropped = std::move(rx); }
    EXPECT_TRUE(s.send_to_screen(screen_instr::Render{}).ok());
}

TEST(ThreadBus, ClosedChannelNamesTheInstructionWhenDebugIsOn) {
    ThreadSenders s;
    {
        auto [tx, rx] = unbounded<ContextItem<ScreenInstruction>>();
        s.screen_sender.emplace(tx);
    }
    set_debug_switch(true);
    auto sent = s.send_to_screen(screen_instr::Render{});
    ASSERT_FALSE(sent.ok());
    const auto& chain = sent.error().chain();
    EXPECT_EQ(chain.front(), "failed to send message to screen");
    EXPECT_EQ(chain.back(), "failed to send message to channel: Render");
    set_debug_switch(false);
    auto quiet = s.send_to_screen(screen_instr::Render{});
    EXPECT_EQ(quiet.error().chain().back(), "failed to send message to channel");

    auto back = s.send_to_screen_recover(screen_instr::Exit{});
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error().error.display(), "failed to send layout-critical message to screen");
    EXPECT_TRUE(korrin::holds_alternative<screen_instr::Exit>(back.error().instruction->kind));
}

TEST(ThreadBus, BusReceivesFromEitherChannelAndEndsWhenAllClose) {
    auto [utx, urx] = unbounded<ContextItem<ScreenInstruction>>();
    auto [btx, brx] = bounded<ContextItem<ScreenInstruction>>(50);
    Bus<ScreenInstruction> bus({urx, brx}, ThreadSenders{}, nullptr);
    std::thread sender([btx = btx, utx = utx]() mutable {
        std::this_thread::sleep_for(10ms);
        (void)SenderWithContext<ScreenInstruction>(btx).send(screen_instr::Render{});
        (void)SenderWithContext<ScreenInstruction>(utx).send(screen_instr::Exit{});
    });
    int got = 0;
    for (; got < 2; ++got) ASSERT_TRUE(bus.recv().ok());
    sender.join();
    { auto a = std::move(utx); auto b = std::move(btx); }
    EXPECT_FALSE(bus.recv().ok());
}

TEST(ThreadBus, FullBoundedScreenChannelHoldsOnlyItsOwnSenders) {
    auto [utx, urx] = unbounded<ContextItem<ScreenInstruction>>();
    auto [btx, brx] = bounded<ContextItem<ScreenInstruction>>(50);
    ThreadSenders pty_side;
    pty_side.screen_sender.emplace(btx);
    ThreadSenders other;
    other.screen_sender.emplace(utx);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pty_side.send_to_screen(screen_instr::Render{}).ok());
    std::atomic<bool> sent{false};
    std::thread blocked([&] {
        (void)pty_side.send_to_screen(screen_instr::Render{});
        sent = true;
    });
    EXPECT_TRUE(other.send_to_screen(screen_instr::Render{}).ok());
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sent.load());
    ASSERT_TRUE(brx.recv().has_value());
    blocked.join();
    EXPECT_TRUE(sent.load());
}

TEST(NotificationEnd, ReleaseSettlesTheOutcome) {
    {
        auto [token, rx] = completion_channel(NotificationResolution::Pending);
        token.release();
        auto r = rx.try_recv();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->exit_status, 1);
        EXPECT_EQ(r->error_message, COMPLETION_DROPPED_PENDING);
    }
    {
        auto [token, rx] = completion_channel();
        token.exit_status = 3;
        token.mark_failure("boom");
        EXPECT_EQ(token.exit_status, 3);
        auto copy = token.clone();
        copy.release();
        EXPECT_FALSE(rx.try_recv());
        { auto moved = std::move(token); }
        auto r = rx.try_recv();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->error_message, "boom");
    }
    {
        auto [token, rx] = completion_channel();
        { auto t = std::move(token); }
        auto r = rx.try_recv();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, ActionCompletionResult{});
    }
}

TEST(NotificationEnd, WaitTimesOutWithTheUnresolvedText) {
    auto [token, rx] = completion_channel();
    auto r = wait_for_action_completion_with_timeout(rx, "NewTab", 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.error_message->find("did not acknowledge completion within 0s"), std::string::npos);
    { auto gone = std::move(token); }
    auto [t2, rx2] = completion_channel();
    { auto gone = std::move(t2); }
    (void)rx2.try_recv();
    auto closed = wait_for_action_completion_with_timeout(rx2, "X", 1);
    EXPECT_NE(closed.error_message->find("completion channel closed before acknowledgement"), std::string::npos);
}

}  // namespace
}  // namespace korrin
