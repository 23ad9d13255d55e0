// The harness itself, proven against a plain shell: keystrokes in, screen
// out, bounded waits, resizes, exits and the sandbox's sweep.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "loom_sandbox.hpp"
#include "terminal.hpp"

namespace hy::e2e {
namespace {

// Alive and not a zombie waiting for a parent that never reaps it.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(Harness, ShellEchoesThroughThePtyAndTheGrid) {
    LoomSandbox sandbox("/bin/false");
    auto term = Terminal::start({"sh"}, sandbox.env(), sandbox.root(), 10, 40);
    ASSERT_TRUE(term);
    ASSERT_TRUE(term->wait_for_text(LoomSandbox::PROMPT, 5s)) << term->screen().text();
    term->type("echo hello-$((6*7))\r");
    ASSERT_TRUE(term->wait_for_text("hello-42", 5s)) << term->screen().text();
    // The typed line and its output are separate rows.
    EXPECT_EQ(term->screen().count("hello-"), 2u);

    // Colours and cursor movement are interpreted, not shown.
    term->type("printf '\\033[31mred\\033[0m \\033[5;10Hplaced'\r");
    ASSERT_TRUE(term->wait_for_text("placed", 5s));
    term->settle(100ms, 2s);
    // The output's line holds "red", then "placed" from column 10 on.
    EXPECT_TRUE(term->screen().row(4).starts_with("red      placed")) << term->screen().text();

    term->type("exit 3\r");
    EXPECT_EQ(term->wait_exit(5s), 3);
}

TEST(Harness, ResizeReachesTheProgram) {
    LoomSandbox sandbox("/bin/false");
    auto term = Terminal::start({"sh"}, sandbox.env(), sandbox.root(), 10, 40);
    ASSERT_TRUE(term);
    ASSERT_TRUE(term->wait_for_text(LoomSandbox::PROMPT, 5s));
    term->resize(12, 50);
    term->type("stty size\r");
    EXPECT_TRUE(term->wait_for_text("12 50", 5s)) << term->screen().text();
    EXPECT_EQ(term->screen().rows(), 12u);
}

TEST(Harness, TerminalQueriesAreAnswered) {
    LoomSandbox sandbox("/bin/false");
    auto term = Terminal::start({"sh"}, sandbox.env(), sandbox.root(), 10, 40);
    ASSERT_TRUE(term);
    ASSERT_TRUE(term->wait_for_text(LoomSandbox::PROMPT, 5s));
    // Ask for the cursor position and read the answer back as text.
    term->type("stty -echo -icanon; printf '\\033[3;7H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | od -c | head -1);"
               " stty sane; echo; echo \"got:$r\"\r");
    EXPECT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.contains("got:") && s.contains("3   ;   7"); },
                                 5s))
        << term->screen().text();
}

TEST(Harness, BoundedWaitsGiveUp) {
    LoomSandbox sandbox("/bin/false");
    auto term = Terminal::start({"sh"}, sandbox.env(), sandbox.root(), 10, 40);
    ASSERT_TRUE(term);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(term->wait_for_text("never shown", 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_FALSE(term->wait_exit(100ms).has_value());
}

TEST(Harness, CapturedRunsAndTimeouts) {
    LoomSandbox sandbox("/bin/false");
    auto ok = run_captured({"sh", "-c", "echo out; echo err >&2; exit 4"}, sandbox.env(), sandbox.root(), 5s);
    EXPECT_EQ(ok.status, 4);
    EXPECT_EQ(ok.out, "out\n");
    EXPECT_EQ(ok.err, "err\n");
    auto started = std::chrono::steady_clock::now();
    auto slow = run_captured({"sleep", "30"}, sandbox.env(), sandbox.root(), 200ms);
    EXPECT_FALSE(slow.status.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    auto missing = run_captured({"/nonexistent/program"}, sandbox.env(), sandbox.root(), 1s);
    EXPECT_FALSE(missing.status.has_value());
}

TEST(Harness, SweepEndsDetachedProcessesOfTheSandboxOnly) {
    LoomSandbox sandbox("/bin/false");
    // A daemon-like grandchild that outlives its parent.
    auto r = run_captured({"sh", "-c", "setsid sleep 60 >/dev/null 2>&1 & echo $!"}, sandbox.env(), sandbox.root(), 5s);
    ASSERT_EQ(r.status, 0);
    pid_t daemon = std::stoi(r.out);
    ASSERT_TRUE(running(daemon));
    // A process caught between fork and exec has no readable environment
    // yet; the sweep finds it a moment later.
    std::size_t killed = 0;
    for (int i = 0; i < 200 && killed == 0; ++i) {
        killed = sandbox.sweep();
        if (killed == 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(killed, 1u);
    for (int i = 0; i < 500 && running(daemon); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running(daemon));
    EXPECT_EQ(sandbox.sweep(), 0u);
}

}  // namespace
}  // namespace hy::e2e
