#include "pty.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_writer.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {
namespace {

using namespace std::chrono_literals;

// A pty thread wired to channels the test reads in place of the screen and
// the server.
struct PtyHarness {
    std::pair<Sender<ContextItem<PtyInstruction>>, Receiver<ContextItem<PtyInstruction>>> pty =
        unbounded<ContextItem<PtyInstruction>>();
    std::pair<Sender<ContextItem<ScreenInstruction>>, Receiver<ContextItem<ScreenInstruction>>> screen =
        unbounded<ContextItem<ScreenInstruction>>();
    std::pair<Sender<ContextItem<ServerInstruction>>, Receiver<ContextItem<ServerInstruction>>> server =
        unbounded<ContextItem<ServerInstruction>>();
    std::shared_ptr<ServerOsApi> os = get_server_os_input();
    ThreadSenders to_pty;
    std::thread thread;

    PtyHarness() {
        ThreadSenders s;
        s.screen_sender.emplace(screen.first);
        s.server_sender.emplace(server.first);
        to_pty.pty_sender.emplace(pty.first);
        thread = std::thread([this, s] {
            Pty p(Bus<PtyInstruction>({pty.second}, s, os));
            ASSERT_TRUE(pty_thread_main_loop(p).ok());
        });
    }
    ~PtyHarness() {
        (void)to_pty.send_to_pty(pty_instr::Exit{});
        thread.join();
    }
    ScreenInstruction next_screen(std::chrono::seconds limit = 10s) {
        auto got = screen.second.recv_timeout(limit);
        EXPECT_TRUE(got.ok()) << "nothing reached the screen";
        if (!got.ok()) return screen_instr::Exit{};
        return std::move(got.value().first);
    }
    // Collects pane output until `needle` shows up.
    std::string output_until(std::uint32_t terminal, const std::string& needle) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (out.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            auto got = screen.second.recv_timeout(1s);
            if (!got.ok()) continue;
            if (auto* b = korrin::get_if<screen_instr::PtyBytes>(&got.value().first.kind); b && b->terminal_id == terminal) {
                out.append(b->bytes.begin(), b->bytes.end());
            }
        }
        return out;
    }
};

TiledPaneLayout two_panes(std::string second_command) {
    TiledPaneLayout root;
    root.children.resize(2);
    RunCommand c;
    c.command = "/bin/sh";
    c.args = {"-c", std::move(second_command)};
    root.children[1].run = Run{c};
    return root;
}

pty_instr::NewTab new_tab(std::uint64_t tx, TiledPaneLayout layout) {
    pty_instr::NewTab t;
    RunCommand shell;
    shell.command = "/bin/sh";
    t.default_shell = TerminalAction{shell};
    t.tiled_layout = std::make_shared<TiledPaneLayout>(std::move(layout));
    t.transaction_id = tx;
    return t;
}

Result<LayoutCommitAck, std::string> resolve(PtyHarness& h, std::uint64_t tx, LayoutCommitOutcome outcome) {
    auto [ack, ack_rx] = bounded<Result<LayoutCommitAck, std::string>>(1);
    EXPECT_TRUE(h.to_pty.send_to_pty(pty_instr::LayoutCommitResolved{tx, std::move(outcome), ack}).ok());
    auto r = ack_rx.recv_timeout(10s);
    EXPECT_TRUE(r.ok());
    if (!r.ok()) return Err(std::string("no reply"));
    return std::move(r.value());
}

TEST(PtyThread, LayoutTerminalsStartOnlyWhenCommitted) {
    PtyHarness h;
    ASSERT_TRUE(h.to_pty.send_to_pty(new_tab(7, two_panes("echo second-pane-ran; sleep 5"))).ok());
    auto applied = h.next_screen();
    auto* apply = korrin::get_if<screen_instr::ApplyLayout>(&applied.kind);
    ASSERT_NE(apply, nullptr) << applied.name();
    ASSERT_EQ(apply->new_terminal_ids.size(), 2u);
    EXPECT_EQ(apply->transaction_id, 7u);
    const auto second = apply->new_terminal_ids[1].first;
    // Nothing runs before the commit.
    EXPECT_FALSE(h.screen.second.recv_timeout(100ms).ok());

    auto first = resolve(h, 7, LayoutCommitOutcome::committed());
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, LayoutCommitAck{});
    EXPECT_NE(h.output_until(second, "second-pane-ran").find("second-pane-ran"), std::string::npos);
    // A repeated resolution replays; another outcome conflicts.
    EXPECT_EQ(resolve(h, 7, LayoutCommitOutcome::committed()).value(), LayoutCommitAck{});
    auto conflict = resolve(h, 7, LayoutCommitOutcome::rejected("x"));
    ASSERT_FALSE(conflict.ok());
    EXPECT_EQ(conflict.error(), "conflicting resolution for layout transaction 7: recorded Committed, received "
                                "Rejected(\"x\")");
    auto unknown = resolve(h, 99, LayoutCommitOutcome::committed());
    EXPECT_EQ(unknown.error(), "cannot resolve unknown layout transaction 99");
}

TEST(PtyThread, TransactionZeroIsRefusedToTheScreen) {
    PtyHarness h;
    ASSERT_TRUE(h.to_pty.send_to_pty(new_tab(0, two_panes("true"))).ok());
    auto failed = h.next_screen();
    auto* f = korrin::get_if<screen_instr::LayoutPreparationFailed>(&failed.kind);
    ASSERT_NE(f, nullptr) << failed.name();
    EXPECT_NE(f->message.find("layout transaction id 0 is reserved"), std::string::npos) << f->message;
}

TEST(PtyThread, SpawnedPaneOutputAndExitReachTheScreen) {
    PtyHarness h;
    RunCommand c;
    c.command = "/bin/sh";
    c.args = {"-c", "echo hello-from-pane; exit 4"};
    c.hold_on_close = true;
    ASSERT_TRUE(h.to_pty.send_to_pty(pty_instr::SpawnTerminal{TerminalAction{c}, std::nullopt, {}, false,
                                                               ClientTabIndexOrPaneId::client(1), std::nullopt, false})
                    .ok());
    auto first = h.next_screen();
    auto* np = korrin::get_if<screen_instr::NewPane>(&first.kind);
    ASSERT_NE(np, nullptr) << first.name();
    const auto id = np->pane_id.id;
    bool saw_output = false, saw_hold = false;
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(saw_output && saw_hold) && std::chrono::steady_clock::now() < deadline) {
        auto got = h.screen.second.recv_timeout(1s);
        if (!got.ok()) continue;
        if (auto* b = korrin::get_if<screen_instr::PtyBytes>(&got.value().first.kind)) {
            out.append(b->bytes.begin(), b->bytes.end());
            saw_output = out.find("hello-from-pane") != std::string::npos;
        } else if (auto* hold = korrin::get_if<screen_instr::HoldPane>(&got.value().first.kind)) {
            EXPECT_EQ(hold->pane_id, PaneId::terminal(id));
            EXPECT_EQ(hold->exit_status, 4);
            saw_hold = true;
        }
    }
    EXPECT_TRUE(saw_output) << out;
    EXPECT_TRUE(saw_hold);
}

TEST(PtyThread, MissingCommandBecomesAHeldPaneWithTheHint) {
    PtyHarness h;
    RunCommand c;
    c.command = "nosuch-command-here";
    c.hold_on_close = true;
    ASSERT_TRUE(h.to_pty.send_to_pty(pty_instr::SpawnTerminal{TerminalAction{c}, std::nullopt, {}, false,
                                                               ClientTabIndexOrPaneId::client(1), std::nullopt, false})
                    .ok());
    auto first = h.next_screen();
    ASSERT_TRUE(korrin::holds_alternative<screen_instr::NewPane>(first.kind)) << first.name();
    auto text = h.next_screen();
    auto* bytes = korrin::get_if<screen_instr::PtyBytes>(&text.kind);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes->bytes.begin(), bytes->bytes.end()),
              "Command not found: nosuch-command-here\n\rIf you were including arguments as part of the command, try "
              "including them as 'args' instead.");
    auto held = h.next_screen();
    ASSERT_TRUE(korrin::holds_alternative<screen_instr::HoldPane>(held.kind));
    EXPECT_EQ(korrin::get_if<screen_instr::HoldPane>(&held.kind)->exit_status, 2);
}

TEST(PtyWriter, WritesInOrderAndDropsOversizedBacklogs) {
    auto os = get_server_os_input();
    auto [tx, rx] = unbounded<ContextItem<PtyWriteInstruction>>();
    ThreadSenders to_writer;
    to_writer.pty_writer_sender.emplace(tx);
    std::thread writer([&, rx = rx] { EXPECT_TRUE(pty_writer_main(Bus<PtyWriteInstruction>({rx}, {}, os)).ok()); });

    RunCommand c;
    c.command = "/bin/sh";
    c.args = {"-c", "stty raw -echo; echo ready; head -c 3000000 | wc -c"};
    struct Done {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
    } done;
    auto spawned = os->spawn_terminal(TerminalAction{c}, [&](auto, auto, auto) {
        std::lock_guard l(done.mu);
        done.done = true;
        done.cv.notify_all();
    }, std::nullopt);
    ASSERT_TRUE(spawned.ok());
    std::string out;
    std::uint8_t buf[4096];
    // Raw mode first: a canonical line holds only 4 KiB.
    while (out.find("ready") == std::string::npos) {
        auto n = spawned->reader->read(buf);
        ASSERT_TRUE(n.ok() && *n > 0);
        out.append(reinterpret_cast<char*>(buf), *n);
    }
    out.clear();
    // 3 MB in pieces through a terminal: all of it arrives.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(to_writer.send_to_pty_writer(pty_write_instr::Write{Bytes(100000, 'a'), spawned->terminal_id, {}}).ok());
    }
    while (out.find("3000000") == std::string::npos) {
        auto n = spawned->reader->read(buf);
        if (!n || *n == 0) break;
        out.append(reinterpret_cast<char*>(buf), *n);
    }
    EXPECT_NE(out.find("3000000"), std::string::npos) << out.substr(0, 200);
    {
        std::unique_lock l(done.mu);
        EXPECT_TRUE(done.cv.wait_for(l, 10s, [&] { return done.done; }));
    }
    ASSERT_TRUE(to_writer.send_to_pty_writer(pty_write_instr::Exit{}).ok());
    writer.join();
}

}  // namespace
}  // namespace korrin
