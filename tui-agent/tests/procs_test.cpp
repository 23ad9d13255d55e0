#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <gtest/gtest.h>

#include "hoc/procs.hpp"
#include "support.hpp"

namespace hoc::procs {
namespace {

TEST(ProcsFamilies, ClassifyInOrder) {
    std::tuple<const char*, const char*, FamilyTag> cases[] = {
        {"python3", "python3 -m mlx_lm.server", FamilyTag::Mlx},
        {"node", "node claude codex", FamilyTag::Codex},
        {"x", "plexwire codex", FamilyTag::Plexwire},
        {"mnemoth", "mlx", FamilyTag::Mnemoth},
        {"CLAUDE", "", FamilyTag::Claude},
        {"sh", "/home/u/magyar/run.sh", FamilyTag::Agy},
        {"bash", "bash", FamilyTag::Other},
        {"halcyra-mcp", "/opt/halcyra/bin/grok", FamilyTag::Grok},
    };
    for (auto [name, cmd, want] : cases) EXPECT_EQ(classify(name, cmd), want) << name << " " << cmd;
    EXPECT_STREQ(family_label(FamilyTag::Stt), "stt");
}

TEST(ProcsFormatting, BytesCommandsAndKeys) {
    std::pair<std::uint64_t, const char*> bytes[] = {{1023, "1023 B"}, {1024, "1 KB"},       {1536, "2 KB"}, {2560, "2 KB"},
                                                     {1048575, "1024 KB"}, {1048576, "1 MB"}, {1073741824, "1.0 GB"}};
    for (auto [n, want] : bytes) EXPECT_EQ(format_bytes(n), want) << n;
    ProcessRow r;
    r.cmd = "abcde";
    EXPECT_EQ(r.truncated_cmd(5), "abcde");
    r.cmd = "abcdefgh";
    EXPECT_EQ(r.truncated_cmd(5), "abcd\u2026");
    EXPECT_EQ(r.truncated_cmd(0), "\u2026");
    r.cmd = "";
    EXPECT_EQ(r.truncated_cmd(0), "");
    EXPECT_EQ(extract_u64(R"("Device Utilization %"=7,)", "Device Utilization %"), 7u);
    EXPECT_FALSE(extract_u64(R"("Device Utilization %" = 7)", "Device Utilization %"));
    EXPECT_FALSE(extract_u64(R"("Device Utilization %"=-7)", "Device Utilization %"));
    EXPECT_EQ(probe_gpu().status, "GPU Unavailable: telemetry keys not found");
    EXPECT_EQ(row_key(7, std::string(60, 'x')), "7:" + std::string(48, 'x'));
}

ProcessRow row(std::uint32_t pid, std::uint64_t rss, float cpu, std::string cmd, FamilyTag f = FamilyTag::Claude) {
    ProcessRow r;
    r.pid = pid;
    r.rss = rss;
    r.cpu = cpu;
    r.cmd = cmd;
    r.name = cmd;
    r.family = f;
    r.key = row_key(pid, cmd);
    return r;
}

TEST(ProcsApp, SortingFilteringAndKeys) {
    int samples = 0;
    std::vector<ProcessRow> rows{row(30, 100, 1, "claude a"), row(10, 100, 5, "codex b", FamilyTag::Codex),
                                 row(20, 500, 2, "Ollama serve", FamilyTag::Ollama)};
    ProcsApp app([&] {
        ++samples;
        MonitorSnapshot s;
        s.rows = rows;
        sort_by_rss(s.rows);
        return s;
    });
    EXPECT_EQ(app.snapshot.rows[0].pid, 20u);
    EXPECT_EQ(app.snapshot.rows[1].pid, 10u);
    auto press = [&](char32_t c, bool ctrl = false) { return app.handle_key(Key{Key::Code::Char, c, ctrl}); };
    auto code = [&](Key::Code c) { return app.handle_key(Key{c, 0, false}); };

    press('s');
    EXPECT_EQ(app.status, "sort: Cpu");
    EXPECT_EQ(app.snapshot.rows[0].pid, 10u);
    press('s');
    EXPECT_EQ(app.snapshot.rows[0].pid, 10u);
    EXPECT_EQ(app.snapshot.rows[2].pid, 30u);
    press('s');
    EXPECT_EQ(app.sort, SortMode::Rss);

    code(Key::Code::Down);
    code(Key::Code::Down);
    code(Key::Code::Down);
    EXPECT_EQ(app.selected, 2u);
    press('k');
    EXPECT_EQ(app.selected, 1u);

    press('/');
    EXPECT_TRUE(app.filter_mode);
    EXPECT_EQ(app.status, "filter: type + Enter");
    press('O');
    press('L');
    EXPECT_FALSE(press('q'));  // typed, not a quit
    EXPECT_EQ(app.filter, "OLq");
    code(Key::Code::Backspace);
    code(Key::Code::Enter);
    EXPECT_FALSE(app.filter_mode);
    ASSERT_EQ(app.filtered_indices().size(), 1u);
    app.filter = "cod";
    EXPECT_EQ(app.filtered_indices().size(), 1u);
    app.filter = "10";
    EXPECT_EQ(app.filtered_indices().size(), 1u);
    app.filter = "nothing";
    EXPECT_TRUE(app.filtered_indices().empty());
    app.filter.clear();
    app.selected = 0;

    press('K');
    ASSERT_TRUE(app.pending_kill);
    EXPECT_EQ(app.status, "Confirm kill pid 20 (ollama)? y=yes n=cancel \u2014 signals go through halcyra procs");
    EXPECT_FALSE(press('q'));  // quit keys wait for the answer
    press('y');
    EXPECT_FALSE(app.pending_kill);
    EXPECT_EQ(app.status, "kill delegated to `halcyra procs terminate` for pid 20 (identity required from snapshot CLI)");
    press('K');
    code(Key::Code::Esc);
    EXPECT_EQ(app.status, "kill cancelled");

    press('r');
    EXPECT_EQ(app.status, "refreshed");
    EXPECT_EQ(samples, 2);
    EXPECT_FALSE(press('c'));
    EXPECT_TRUE(press('c', true));
    EXPECT_TRUE(press('q'));
    EXPECT_TRUE(code(Key::Code::Esc));
}

TEST(ProcsApp, TickKeepsTheSelectedProcess) {
    std::vector<ProcessRow> rows{row(1, 300, 0, "claude one"), row(2, 200, 0, "claude two"), row(3, 100, 0, "claude three")};
    ProcsApp app([&] {
        MonitorSnapshot s;
        s.rows = rows;
        sort_by_rss(s.rows);
        return s;
    });
    app.selected = 1;  // pid 2
    rows[0].rss = 50;  // pid 1 falls below the others
    auto later = app.last_sample + std::chrono::milliseconds(750);
    app.tick_sample(later - std::chrono::milliseconds(1));
    EXPECT_EQ(app.snapshot.rows[0].pid, 1u);
    app.tick_sample(later);
    EXPECT_EQ(app.snapshot.rows[0].pid, 2u);
    EXPECT_EQ(app.selected, 0u);
    rows.erase(rows.begin() + 1);
    app.tick_sample(app.last_sample + std::chrono::seconds(1));
    EXPECT_EQ(app.selected, 0u);
}

TEST(ProcsSampler, ReadsAFakeProcTree) {
    auto tmp = testing::temp();
    testing::write_file(tmp / "stat", "cpu  100 0 100 800 0 0 0 0 0 0\n");
    testing::write_file(tmp / "meminfo", "MemTotal:       1000 kB\nMemFree:  10 kB\nMemAvailable:    400 kB\n");
    auto proc = [&](int pid, std::string comm, std::string cmdline, int ppid, int rss_pages) {
        auto dir = tmp / std::to_string(pid);
        testing::write_file(dir / "stat", std::to_string(pid) + " (" + comm + ") S " + std::to_string(ppid) +
                                              " 1 1 0 -1 0 0 0 0 0 10 5 0 0 20 0 1 0 100 1000 " + std::to_string(rss_pages) +
                                              " 0 0\n");
        testing::write_file(dir / "cmdline", cmdline);
    };
    proc(11, "node", std::string("node\0/usr/bin/claude\0--x\0", 25), 1, 10);
    proc(12, "bash", std::string("bash\0", 5), 1, 1);
    proc(13, "weird) name", "", 1, 2);
    proc(14, "ollama", std::string("ollama\0serve\0", 13), 1, 10);
    Sampler s(13, tmp.path().string());
    auto snap = s.sample();
    EXPECT_EQ(snap.mem_total, 1000u * 1024);
    EXPECT_EQ(snap.mem_used, 600u * 1024);
    ASSERT_EQ(snap.rows.size(), 3u);
    EXPECT_EQ(snap.rows[0].pid, 11u);
    EXPECT_EQ(snap.rows[0].cmd, "node /usr/bin/claude --x");
    EXPECT_EQ(snap.rows[1].pid, 14u);
    EXPECT_EQ(snap.rows[2].name, "weird) name");
    EXPECT_EQ(snap.rows[2].cmd, "weird) name");
    EXPECT_EQ(snap.rows[2].family, FamilyTag::Other);
    EXPECT_FALSE(snap.gpu_util);
}

#ifdef HY_BIN_DIR
// The terminal comes back from the alternate screen however the monitor ends.
TEST(ProcsProgram, RestoresTheTerminal) {
    for (int how : {0, SIGTERM}) {
        int master = -1;
        pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TERM", "xterm", 1);
            ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
            ::execl(HY_BIN_DIR "/hy-tasks", "hy-tasks", nullptr);
            ::_exit(127);
        }
        std::string out;
        auto drain = [&](int ms, const char* until = nullptr) {
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end && !(until && out.find(until) != std::string::npos)) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    char buf[4096];
                    ssize_t n = ::read(master, buf, sizeof buf);
                    if (n <= 0) break;
                    out.append(buf, static_cast<std::size_t>(n));
                }
            }
        };
        drain(20'000, "processes");  // the first screen is up, so the signal handlers are too
        if (how == 0) ASSERT_EQ(::write(master, "q", 1), 1);
        else ::kill(pid, how);
        drain(800);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << how;
        EXPECT_NE(out.find("processes"), std::string::npos);
        EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "alternate screen left after " << how;
    }
}
#endif

}  // namespace
}  // namespace hoc::procs
