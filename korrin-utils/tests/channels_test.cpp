#include "channels.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korrin {
namespace {

struct Instr {
    int n = 0;
};
std::string debug_string(const Instr& i) { return "Instr {\n    n: " + std::to_string(i.n) + ",\n}"; }

TEST(ErrorContext, EmptyContextShowsHeaderOnly) {
    std::thread([] {
        EXPECT_TRUE(get_current_ctx().is_all_empty());
        EXPECT_EQ(get_current_ctx().display(false), "Originating Thread(s)\n");
    }).join();
}

TEST(ErrorContext, KeepsFirstSixEntriesAndUpdatesThreadSlot) {
    std::thread([] {
        ErrorContext ctx;
        for (int i = 0; i < 7; ++i) ctx.add_call(ContextType::pty(static_cast<PtyContext>(i)));
        EXPECT_EQ(ctx.calls()[5], ContextType::pty(PtyContext::GoToTab));
        EXPECT_EQ(get_current_ctx(), ctx);
        std::string text = ctx.display(false);
        EXPECT_NE(text.find("\t\x1b[0;0m6. pty_thread: GoToTab\n"), std::string::npos);
        EXPECT_EQ(text.find("7. "), std::string::npos);
    }).join();
}

TEST(ErrorContext, DisplayStopsAtFirstEmptySlot) {
    ErrorContext ctx;
    ctx.add_call(ContextType::ipc_server(ServerContext::NewClient));
    ctx.add_call(ContextType::stdin_handler());
    EXPECT_EQ(ctx.display(false),
              "Originating Thread(s)\n\t\x1b[0;0m1. ipc_server: NewClient\n\t\x1b[0;0m2. stdin_handler_thread: "
              "AcceptInput\n");
    EXPECT_EQ(ContextType::pty(PtyContext::SpawnTerminal).display(true),
              "\x1b[35mpty_thread:\x1b[0m \x1b[32mSpawnTerminal\x1b[0m");
    EXPECT_EQ(ContextType::stream_terminal_bytes().display(false), "stream_terminal_bytes: AsyncTask");
    EXPECT_EQ(ContextType::empty().display(false), "");
}

TEST(ErrorContext, LabelNamesFollowTheirSets) {
    EXPECT_EQ(SCREEN_CONTEXT_NAMES.size(), 252u);
    EXPECT_EQ(label_name(ScreenContext::BroadcastModeUpdate), "BroadcastModeUpdate");
    EXPECT_EQ(label_name(PluginContext::HighlightClicked), "HighlightClicked");
    EXPECT_EQ(label_name(BackgroundJobContext::Exit), "Exit");
}

TEST(SenderWithContext, ChainGrowsAcrossThreads) {
    auto [to_screen, screen_rx] = bounded<ContextItem<Instr>>(50);
    auto [to_pty, pty_rx] = unbounded<ContextItem<Instr>>();
    SenderWithContext<Instr> screen(to_screen);
    SenderWithContext<Instr> pty(to_pty);
    std::thread server([&] {
        ErrorContext ctx;
        ctx.add_call(ContextType::ipc_server(ServerContext::Render));
        ASSERT_TRUE(screen.send(Instr{1}).ok());
    });
    std::thread screen_thread([&, rx = screen_rx] {
        auto [instr, ctx] = *rx.recv();
        ctx.add_call(ContextType::screen(ScreenContext::Render));
        ASSERT_TRUE(pty.send(Instr{instr.n + 1}).ok());
    });
    server.join();
    screen_thread.join();
    auto [instr, ctx] = *pty_rx.recv();
    ctx.add_call(ContextType::pty(PtyContext::SpawnTerminal));
    EXPECT_EQ(instr.n, 2);
    EXPECT_EQ(ctx.calls()[0], ContextType::ipc_server(ServerContext::Render));
    EXPECT_EQ(ctx.calls()[1], ContextType::screen(ScreenContext::Render));
    EXPECT_EQ(ctx.calls()[2], ContextType::pty(PtyContext::SpawnTerminal));
}

TEST(SenderWithContext, FailedSendReturnsItemAndBuildsError) {
    auto [tx, rx] = unbounded<ContextItem<Instr>>();
    SenderWithContext<Instr> s(tx);
    { auto drop = std::move(rx); }
    auto sent = s.send(Instr{7});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().item.first.n, 7);
    set_debug_switch(true);
    auto err = to_error(std::move(sent));
    ASSERT_FALSE(err.ok());
    EXPECT_TRUE(err.error().display().starts_with("Originating Thread(s)"));
    EXPECT_EQ(err.error().chain()[1], "failed to send message to channel: Instr {\n    n: 7,\n}");
    set_debug_switch(false);
    auto quiet = to_error(s.send(Instr{8}));
    EXPECT_EQ(quiet.error().chain()[1], "failed to send message to channel");
    set_debug_switch(true);
    EXPECT_TRUE(to_error(Result<void, SendError<ContextItem<Instr>>>{}).ok());
}

TEST(Channel, BoundedBlocksWhenFullAndFailsWhenReceiverGoes) {
    auto [tx, rx] = bounded<int>(50);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(tx.send(i).ok());
    std::atomic<bool> done{false};
    std::optional<Receiver<int>> holder(std::move(rx));
    std::thread t([&, tx2 = tx] {
        auto r = tx2.send(99);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error().item, 99);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    holder.reset();
    t.join();
    EXPECT_TRUE(done.load());
}

TEST(Channel, BoundedSenderResumesWhenRoomAppears) {
    auto [tx, rx] = bounded<int>(1);
    ASSERT_TRUE(tx.send(1).ok());
    std::thread t([tx2 = tx] { EXPECT_TRUE(tx2.send(2).ok()); });
    EXPECT_EQ(*rx.recv(), 1);
    t.join();
    EXPECT_EQ(*rx.recv(), 2);
}

TEST(Channel, RendezvousHandsOverAndGivesBackOnClose) {
    auto [tx, rx] = bounded<std::string>(0);
    std::thread t([tx2 = tx] { EXPECT_TRUE(tx2.send("hello").ok()); });
    EXPECT_EQ(*rx.recv(), "hello");
    t.join();

    std::optional<Receiver<std::string>> holder(std::move(rx));
    std::thread t2([tx2 = tx] {
        auto r = tx2.send("kept");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().item, "kept");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    holder.reset();
    t2.join();
}

TEST(Channel, RecvEndsWhenSendersGone) {
    auto [tx, rx] = unbounded<int>();
    ASSERT_TRUE(tx.send(5).ok());
    { auto drop = std::move(tx); }
    EXPECT_EQ(rx.recv(), std::optional<int>(5));
    EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, ManyProducersManyConsumersDeliverEverythingOnce) {
    constexpr int PRODUCERS = 4, CONSUMERS = 3, PER = 5000;
    for (auto kind : {ChannelKind::Bounded, ChannelKind::Unbounded, ChannelKind::Rendezvous}) {
        auto [tx, rx] = make_channel<int>(kind, 8);
        std::atomic<long long> sum{0};
        std::atomic<int> count{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < CONSUMERS; ++c) {
            threads.emplace_back([&, r = rx] {
                while (auto v = r.recv()) {
                    sum += *v;
                    ++count;
                }
            });
        }
        {
            std::vector<std::thread> producers;
            for (int p = 0; p < PRODUCERS; ++p) {
                producers.emplace_back([&, s = tx, p] {
                    for (int i = 0; i < PER; ++i) ASSERT_TRUE(s.send(p * PER + i).ok());
                });
            }
            for (auto& p : producers) p.join();
            auto drop = std::move(tx);
        }
        { auto drop = std::move(rx); }
        for (auto& t : threads) t.join();
        const long long n = PRODUCERS * PER;
        EXPECT_EQ(count.load(), n);
        EXPECT_EQ(sum.load(), n * (n - 1) / 2);
    }
}

}  // namespace
}  // namespace korrin
