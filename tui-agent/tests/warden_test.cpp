#include <cstdlib>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <gtest/gtest.h>
#include <platform/child_process.hpp>

#include "hoc/warden_text.hpp"
#include "support.hpp"

namespace hoc::warden {
namespace {

TEST(WardenText, CellsAndLabels) {
    EXPECT_EQ(clip(std::string(20, 'a'), 14), std::string(11, 'a') + "...");
    EXPECT_EQ(clip(std::string(14, 'a'), 14), std::string(14, 'a'));
    std::pair<std::optional<double>, const char*> durations[] = {
        {59.4, "59s"}, {60, "1.0m"}, {3599, "60.0m"}, {3600, "1.0h"}, {5400, "1.5h"}, {std::nullopt, "-"}};
    for (auto [d, want] : durations) EXPECT_EQ(duration_cell(d), want);
    EXPECT_EQ(percent_cell(0.995f), "100");
    EXPECT_EQ(percent_cell(0.5f), "50");
    EXPECT_EQ(section_title("DataQuality", 3), "== DataQuality ==\n");
}

TEST(WardenText, WideCharactersAlignByCharacter) {
    std::vector<WaveSegment> waves{{"wave-\u00e9\u00e9", 1, 1, 0, 0, WaveState::Completed}};
    std::string text = render_wave_atlas(waves);
    EXPECT_NE(text.find("completed      wave-\u00e9\u00e9" + std::string(27, ' ') + "     1"), std::string::npos) << text;
}

TEST(WardenText, FullViewOfEmptyStateAndSourceLines) {
    MissionSnapshot s{"/cp", "/art", {}};
    std::string text = render_status(s);
    for (const char* part :
         {"Mission Control\ncontrol plane: /cp\nartifact root: /art\n\n", "== Settlement board (0) ==\n",
          "note: f/x/n reads settlement_verdict on retained snapshots only.\n\n", "== Active dispatches (0) ==\nno live dispatches\n\n",
          "== Wave atlas (0) ==\nno waves in the last 30d\n\n", "== Per-agent stats (0) ==\nno agent activity in window\n\n",
          "== Fleet health (0) ==\nfleet not probed\n\n", "== Failure board 24h (0) ==\nno failures in window\n\n",
          "== Operator action queue (0) ==\nnothing to press\n\n", "artifact root: unset\n", "parse failures: 0\n\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    FailureEntry f{"r", "a", "s", "why", std::nullopt, "1m ago", fs::path("/x/report.md")};
    std::string board = render_failure_board("Failure board 24h", {f});
    EXPECT_NE(board.find("\n" + std::string(28, ' ') + " source: /x/report.md\n"), std::string::npos);
    f.source_path = fs::path();
    EXPECT_EQ(render_failure_board("t", {f}).find("source:"), std::string::npos);
    ActionQueueItem a{ActionQueueKind::Failure, "investigate r", fs::path("/p"), ActionPriority::Critical};
    EXPECT_NE(render_action_queue({a}).find("!!       failure    investigate r\n" + std::string(19, ' ') + " source: /p\n"),
              std::string::npos);
}

TEST(WardenText, NameFilterIgnoresAsciiCase) {
    std::vector<AgentStatsRow> rows(3);
    rows[0].agent = "claude";
    rows[1].agent = "claude-code";
    rows[2].agent = "codex";
    auto kept = filter_by(rows, std::string("CLAUDE"), [](const AgentStatsRow& r) { return r.agent; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(filter_by(rows, std::nullopt, [](const AgentStatsRow& r) { return r.agent; }).size(), 3u);
}

#ifdef HY_BIN_DIR
hy::platform::ChildResult warden(std::vector<std::string> args) {
    // Programs started by a sanitizer build judge their own leaks elsewhere.
    ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    hy::platform::ChildSpec invocation;
    invocation.program = std::string(HY_BIN_DIR) + "/hy-warden";
    invocation.args = std::move(args);
    invocation.timeout = std::chrono::seconds(60);
    return hy::platform::run_bounded(invocation).value();
}

TEST(WardenProgram, CommandLine) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    testing::ScopedEnv home("HALCYRA_HOME", tmp.path().string());
    auto v = warden({"-V"});
    EXPECT_EQ(v.stdout_bytes, "hy-warden 0.1.1\n");
    EXPECT_EQ(v.termination_status, 0);
    auto bad = warden({"bogus"});
    EXPECT_EQ(bad.termination_status, 2);
    EXPECT_NE(bad.stderr_bytes.find("Usage"), std::string::npos);
    EXPECT_TRUE(bad.stdout_bytes.empty());

    std::string root = (tmp / "missing").string();
    auto strip_stamp = [](std::string s) { return s.substr(0, s.find("generated at:")); };
    auto plain = warden({"--state-root", root});
    auto status = warden({"status", "--state-root", root});
    EXPECT_EQ(plain.termination_status, 0);
    EXPECT_EQ(strip_stamp(plain.stdout_bytes), strip_stamp(status.stdout_bytes));
    EXPECT_EQ(strip_stamp(warden({"wave", "--state-root", root}).stdout_bytes),
              strip_stamp(warden({"--state-root", root, "wave"}).stdout_bytes));

    auto week = warden({"--state-root", root, "failures", "--since", "7d"});
    EXPECT_NE(week.stdout_bytes.find("== Failure board (7d) (0) ==\nno failures in window\n\nnote: MissionControlState currently "
                                     "exposes the canonical 24h failure window.\n\n== DataQuality =="),
              std::string::npos);
    EXPECT_EQ(warden({"--state-root", root, "failures"}).stdout_bytes.find("note: Mission"), std::string::npos);

    auto watch = warden({"--state-root", root, "watch", "--interval-secs", "0"});
    EXPECT_EQ(watch.termination_status, 0);
    EXPECT_TRUE(watch.stdout_bytes.ends_with("watch requested in non-TTY mode; printed one snapshot and stopped.\n"));

    testing::write_file(tmp / "cp/runs/.archived", "not a folder");
    auto failed = warden({"--state-root", (tmp / "cp").string()});
    EXPECT_EQ(failed.termination_status, 1);
    EXPECT_EQ(failed.stderr_bytes.rfind("Error: failed to load control-plane state from " + (tmp / "cp").string() + "\n\nCaused by:\n    ", 0), 0u);
}

TEST(WardenProgram, WatchOnATerminalRedrawsEverySecondAtLeast) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        std::string root = (tmp / "missing").string();
        ::execl(HY_BIN_DIR "/hy-warden", "hy-warden", "--state-root", root.c_str(), "watch", "--interval-secs", "0", nullptr);
        ::_exit(127);
    }
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (auto at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++n;
        return n;
    };
    while (std::chrono::steady_clock::now() < end && count("watching every 1s; press Ctrl-C to stop") < 2) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[65536];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_EQ(count("watching every 1s; press Ctrl-C to stop"), 2u);
    EXPECT_GE(count("\x1b[2J\x1b[H"), 2u);
    EXPECT_NE(out.find("== Settlement board (0) =="), std::string::npos);
}
#endif

}  // namespace
}  // namespace hoc::warden
