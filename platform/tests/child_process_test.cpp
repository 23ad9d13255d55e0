#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/child_process.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

ChildSpec shell(const std::string& script) {
    ChildSpec cmd;
    cmd.program = "/bin/sh";
    cmd.args = {"-c", script};
    cmd.timeout = 20s;
    return cmd;
}

// Whatever a test's child left running in its group goes with the test.
struct GroupReaper {
    pid_t pgid = 0;
    ~GroupReaper() {
        if (pgid > 0) ::kill(-pgid, SIGKILL);
    }
};

}  // namespace

TEST(BoundedOutputSink, KeepsNewestBytesAndFlagsDrops) {
    struct Case {
        const char* name;
        size_t limit;
        std::vector<std::string> chunks;
        std::string kept;
        bool truncated;
        OutputKeep keep = OutputKeep::Newest;
    };
    const Case cases[] = {
        {"nothing", 4, {}, "", false},
        {"empty chunk changes nothing", 0, {""}, "", false},
        {"fits", 4, {"ab", "c"}, "abc", false},
        {"exactly the limit in one chunk", 4, {"abcd"}, "abcd", false},
        {"exactly the limit in pieces", 4, {"ab", "cd"}, "abcd", false},
        {"one over across chunks", 4, {"abc", "de"}, "bcde", true},
        {"big chunk keeps its tail", 4, {"abcdefgh"}, "efgh", true},
        {"limit-sized chunk onto kept bytes", 4, {"x", "abcd"}, "abcd", true},
        {"zero limit drops everything", 0, {"a"}, "", true},
        {"truncation is never cleared", 2, {"abc", "d"}, "cd", true},
        {"oldest: fits exactly", 4, {"ab", "cd"}, "abcd", false, OutputKeep::Oldest},
        {"oldest: first bytes kept", 4, {"abc", "def", "g"}, "abcd", true, OutputKeep::Oldest},
        {"oldest: zero limit", 0, {"a"}, "", true, OutputKeep::Oldest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedOutputSink sink(c.limit, c.keep);
        for (const auto& chunk : c.chunks) sink.absorb(chunk);
        EXPECT_EQ(sink.storage(), c.kept);
        EXPECT_EQ(sink.truncated(), c.truncated);
    }
}

TEST(RunBounded, SilentSuccessfulChild) {
    auto r = run_bounded(shell("exit 0"));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->stdout_bytes, "");
    EXPECT_EQ(r->stderr_bytes, "");
    EXPECT_EQ(r->termination_status, 0);
    EXPECT_TRUE(r->clean);
    EXPECT_FALSE(r->timed_out);
    EXPECT_FALSE(r->output_truncated);
    EXPECT_FALSE(r->pipe_drain_timed_out);
    EXPECT_TRUE(r->succeeded());
}

TEST(RunBounded, CapturesBothStreamsAndExitStatus) {
    auto r = run_bounded(shell("echo out; echo err >&2; exit 3"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stdout_bytes, "out\n");
    EXPECT_EQ(r->stderr_bytes, "err\n");
    EXPECT_EQ(r->termination_status, 3);
    EXPECT_TRUE(r->clean);
    EXPECT_FALSE(r->succeeded());
    EXPECT_EQ(r->describe_end(), "exit status 3");
}

TEST(RunBounded, SignalledChildIsNotClean) {
    auto r = run_bounded(shell("kill -9 $$"));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->clean);
    EXPECT_EQ(r->termination_status, SIGKILL);
    EXPECT_FALSE(r->timed_out);
}

TEST(RunBounded, OutputBoundsKeepTheTail) {
    struct Case {
        const char* name;
        size_t bytes_written;
        size_t limit;
        bool truncated;
    };
    const Case cases[] = {
        {"exactly the bound", 1'048'576, 1'048'576, false},
        {"one byte over the bound", 1'048'577, 1'048'576, true},
        {"zero bound", 10, 0, true},
        {"nothing written with zero bound", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A final marker shows the newest bytes are the ones kept.
        auto cmd = shell("head -c " + std::to_string(c.bytes_written == 0 ? 0 : c.bytes_written - 1) +
                          " /dev/zero; " + (c.bytes_written ? "printf Z" : "true"));
        cmd.stdout_limit = c.limit;
        auto r = run_bounded(cmd);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->stdout_bytes.size(), std::min(c.bytes_written, c.limit));
        if (c.limit && c.bytes_written) {
            EXPECT_EQ(r->stdout_bytes.back(), 'Z');
        }
        EXPECT_EQ(r->output_truncated, c.truncated);
    }
    auto cmd = shell("printf 0123456789 >&2");
    cmd.stderr_limit = 4;
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stderr_bytes, "6789");
    EXPECT_TRUE(r->output_truncated);
}

TEST(RunBounded, TimeOutTerminatesAndReportsOnce) {
    auto cmd = shell("sleep 30");
    cmd.timeout = 200ms;
    cmd.label = "server caretaker";
    std::vector<std::string> notices;
    auto r = run_bounded(cmd, [&](const std::string& m) { notices.push_back(m); });
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->clean);
    EXPECT_EQ(r->termination_status, SIGTERM);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "server caretaker exceeded 0s; terminating pid=" + std::to_string(r->pid));
    EXPECT_EQ(r->describe_end(), "timed out (killed by signal 15)");
}

TEST(RunBounded, ChildIgnoringTerminationIsKilledAfterGrace) {
    auto cmd = shell("trap '' TERM; echo ready; sleep 30");
    cmd.timeout = 200ms;
    cmd.kill_grace = 300ms;
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->clean);
    EXPECT_EQ(r->termination_status, SIGKILL);
    EXPECT_EQ(r->stdout_bytes, "ready\n");
}

TEST(RunBounded, TimeOutEndsTheWholeProcessGroup) {
    // The background sleep holds the output pipe; only killing the group
    // lets the drain see end of file instead of running out of grace.
    auto cmd = shell("sleep 30 & sleep 30");
    cmd.timeout = 200ms;
    cmd.drain_grace = 5s;
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    GroupReaper reaper{r->pid};
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->pipe_drain_timed_out);
}

TEST(RunBounded, PipeHeldByGrandchildGivesUpAfterGrace) {
    auto cmd = shell("echo before; sleep 30 & exit 0");
    cmd.drain_grace = 100ms;
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    GroupReaper reaper{r->pid};
    EXPECT_TRUE(r->clean);
    EXPECT_EQ(r->termination_status, 0);
    EXPECT_FALSE(r->timed_out);
    EXPECT_TRUE(r->pipe_drain_timed_out);
    EXPECT_EQ(r->stdout_bytes, "before\n");
}

TEST(RunBounded, StartFailuresAreErrorsNotResults) {
    TempDir dir;
    write_plain(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    struct Case {
        const char* name;
        ChildSpec cmd;
    };
    ChildSpec missing_path;
    missing_path.program = (dir / "absent").string();
    ChildSpec missing_name;
    missing_name.program = "hy-no-such-program-anywhere";
    ChildSpec not_exec;
    not_exec.program = (dir / "not-executable").string();
    ChildSpec bad_folder = shell("true");
    bad_folder.working_dir = dir / "absent-folder";
    const Case cases[] = {
        {"missing path", missing_path},
        {"name not on PATH", missing_name},
        {"not executable", not_exec},
        {"missing working folder", bad_folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool notified = false;
        auto r = run_bounded(c.cmd, [&](const std::string&) { notified = true; });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::SpawnFailed);
        EXPECT_NE(r.error().message.find("cannot start"), std::string::npos);
        EXPECT_FALSE(notified);
    }
}

TEST(RunBounded, ExplicitAndScrubbedEnvironments) {
    auto cmd = shell("env");
    cmd.environment = Environment{{"ONLY", "this"}, {"PATH", "/usr/bin:/bin"}};
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    // The shell may add PWD and the like; nothing of ours beyond the block.
    EXPECT_NE(r->stdout_bytes.find("ONLY=this\n"), std::string::npos);
    EXPECT_EQ(r->stdout_bytes.find("HOME="), std::string::npos);

    ::setenv("HY_TEST_SECRET_TOKEN", "hunter2", 1);
    ::setenv("HY_TEST_WANTED", "yes", 1);
    auto scrubbed = shell("env");
    scrubbed.environment = scrubbed_environment({"HY_TEST_WANTED"});
    auto s = run_bounded(scrubbed);
    ::unsetenv("HY_TEST_SECRET_TOKEN");
    ::unsetenv("HY_TEST_WANTED");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->stdout_bytes.find("hunter2"), std::string::npos);
    EXPECT_NE(s->stdout_bytes.find("HY_TEST_WANTED=yes\n"), std::string::npos);

    auto inherited = shell("printf %s \"$HY_TEST_INHERITED\"");
    ::setenv("HY_TEST_INHERITED", "kept", 1);
    auto i = run_bounded(inherited);
    ::unsetenv("HY_TEST_INHERITED");
    ASSERT_TRUE(i.ok());
    EXPECT_EQ(i->stdout_bytes, "kept");
}

TEST(RunBounded, BareNameSearchesTheChildsPath) {
    ChildSpec cmd;
    cmd.program = "sh";
    cmd.args = {"-c", "echo found"};
    cmd.environment = Environment{{"PATH", "/nonexistent:/bin"}};
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->stdout_bytes, "found\n");
}

TEST(RunBounded, WorkingFolderAndStandardInput) {
    TempDir dir;
    auto cmd = shell("pwd; cat");
    cmd.working_dir = dir.path();
    cmd.stdin_data = "fed through stdin";
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stdout_bytes, fs::canonical(dir.path()).string() + "\nfed through stdin");

    // Without data the child reads an empty input, never our terminal.
    auto empty = run_bounded(shell("cat; echo done"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->stdout_bytes, "done\n");
}

TEST(RunBounded, ChildClosingInputEarlyDoesNotHurtTheRunner) {
    auto cmd = shell("head -c 3");
    cmd.stdin_data = std::string(4 << 20, 'x');
    auto r = run_bounded(cmd);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stdout_bytes, "xxx");
    EXPECT_TRUE(r->clean);
}

TEST(FindProgram, SearchesOnlyAbsolutePathEntries) {
    TempDir dir;
    write_plain(dir / "tool", "#!/bin/sh\n");
    ::chmod((dir / "tool").c_str(), 0755);
    fs::create_directory(dir / "folder-named-tool");
    struct Case {
        const char* name;
        std::string program;
        std::string path_var;
        bool found;
    };
    const Case cases[] = {
        {"in an absolute entry", "tool", "/nonexistent:" + dir.path().string(), true},
        {"empty entries are skipped", "tool", "::", false},
        {"relative entries are skipped", "tool", ".", false},
        {"a path is taken as it is", (dir / "tool").string(), "", true},
        {"folders do not count", "folder-named-tool", dir.path().string(), false},
        {"empty name", "", dir.path().string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_program(c.program, c.path_var).has_value(), c.found);
    }
}

namespace {

// Waits (bounded) for the pid a script wrote into `file`.
pid_t pid_written_to(const fs::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        long pid = 0;
        if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

bool process_gone(pid_t pid) {
    // A zombie still answers kill(pid, 0); its state letter tells.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto paren = text.rfind(')');
    return text.empty() || (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z');
}

}  // namespace

TEST(RunBounded, ContainedRunLeavesNothingBehindEvenAfterSetsid) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string script;
        std::chrono::milliseconds timeout;
    };
    const std::string escape = "setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' \"$F\" & "
                               "while [ ! -s \"$F\" ]; do sleep 0.01; done; ";
    const Case cases[] = {
        {"ends-on-its-own", escape + "echo today", 20s},
        {"times-out-ignoring-term", "trap '' TERM; " + escape + "echo today; while :; do sleep 0.05; done", 500ms},
    };
    for (const auto& c : cases) {
        fs::path file = dir / (std::string(c.name) + ".pid");
        auto cmd = shell(c.script);
        cmd.environment = current_environment();
        (*cmd.environment)["F"] = file.string();
        cmd.timeout = c.timeout;
        cmd.kill_grace = 2s;
        cmd.drain_grace = 5s;
        cmd.contain_descendants = true;
        auto r = run_bounded(cmd);
        ASSERT_TRUE(r.ok()) << c.name;
        pid_t escaped = pid_written_to(file);
        ASSERT_GT(escaped, 0) << c.name;
        bool gone = process_gone(escaped);
        if (!gone) ::kill(escaped, SIGKILL);
        EXPECT_TRUE(gone) << c.name;
        EXPECT_EQ(r->stdout_bytes, "today\n") << c.name;
        EXPECT_FALSE(r->pipe_drain_timed_out) << c.name;
    }
}

TEST(RunBounded, ContainedRunKeepsTheExitStatusAndSignal) {
    struct Case {
        const char* script;
        bool clean;
        int status;
    };
    const Case cases[] = {{"exit 3", true, 3}, {"kill -USR1 $$", false, SIGUSR1}, {"cat", true, 0}};
    for (const auto& c : cases) {
        auto cmd = shell(c.script);
        cmd.contain_descendants = true;
        cmd.stdin_data = "";
        auto r = run_bounded(cmd);
        ASSERT_TRUE(r.ok()) << c.script;
        EXPECT_EQ(r->clean, c.clean) << c.script;
        EXPECT_EQ(r->termination_status, c.status) << c.script;
    }
}
