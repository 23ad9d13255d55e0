#include "os_input_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "errors.hpp"
#include "terminal_command.hpp"

namespace korrin {
namespace {

using namespace std::chrono_literals;

RunCommand sh(std::string script) {
    RunCommand c;
    c.command = "/bin/sh";
    c.args = {"-c", std::move(script)};
    return c;
}

struct ExitSeen {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<std::optional<std::int32_t>> code;
    ChildExitCallback callback() {
        return [this](PaneId, std::optional<std::int32_t> c, RunCommand) {
            std::lock_guard lock(mu);
            code = c;
            cv.notify_all();
        };
    }
    std::optional<std::int32_t> wait() {
        std::unique_lock lock(mu);
        EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return code.has_value(); }));
        return code.value_or(std::nullopt);
    }
};

std::string read_all(AsyncReader& reader) {
    std::string out;
    std::uint8_t buf[4096];
    for (;;) {
        auto n = reader.read(buf);
        if (!n || *n == 0) break;
        out.append(reinterpret_cast<char*>(buf), *n);
    }
    return out;
}

TEST(ServerOsInput, ChildGetsItsEnvironmentOnlyStdFdsAndSaneModes) {
    auto os = get_server_os_input();
    ExitSeen exit;
    auto spawned = os->spawn_terminal(
        TerminalAction{sh("echo T=$TERM H=$HY_LOOM_PANE_ID K=$KORRIN_PANE_ID; ls /proc/self/fd | sort -n | tr '\\n' ' ';"
                          " echo; stty -a; exit 3")},
        exit.callback(), std::nullopt);
    ASSERT_TRUE(spawned.ok()) << spawned.error().debug();
    const std::string id = std::to_string(spawned->terminal_id);
    auto out = read_all(*spawned->reader);
    EXPECT_NE(out.find("T=xterm-256color H=" + id + " K=" + id), std::string::npos) << out;
    // ls itself opens one descriptor for the folder it lists.
    EXPECT_NE(out.find("0 1 2 3 \r\n"), std::string::npos) << out;
    std::set<std::string> words;
    std::istringstream in(out);
    for (std::string w; in >> w;) words.insert(w);
    for (auto flag : {"icrnl", "opost", "onlcr", "echo", "isig", "icanon", "iexten"}) {
        EXPECT_TRUE(words.count(flag)) << flag << "\n" << out;
    }
    EXPECT_EQ(exit.wait(), 3);
}

TEST(ServerOsInput, IdsIncreaseAndMissingCommandsKeepTheirReservation) {
    auto os = get_server_os_input();
    auto first = os->reserve_terminal_id();
    auto second = os->reserve_terminal_id();
    EXPECT_EQ(*second, *first + 1);
    RunCommand missing;
    missing.command = "definitely-not-a-command-xyz";
    auto failed = os->spawn_terminal(TerminalAction{missing}, nullptr, std::nullopt);
    ASSERT_FALSE(failed.ok());
    auto* k = failed.error().root_as<KorrinError>();
    ASSERT_NE(k, nullptr);
    auto& nf = std::get<KorrinError::CommandNotFound>(k->kind);
    EXPECT_EQ(nf.terminal_id, *second + 1);
    EXPECT_EQ(failed.error().display(), "failed to spawn terminal");
    // Still reserved, so a spawn with that id is possible, and a write fails.
    EXPECT_FALSE(os->write_to_tty_stdin(nf.terminal_id, std::vector<std::uint8_t>{'x'}).ok());
    auto again = os->spawn_terminal_with_reserved_id(TerminalAction{sh("exit 0")}, [](auto, auto, auto) {},
                                                     std::nullopt, nf.terminal_id);
    EXPECT_TRUE(again.ok());
    auto unreserved = os->spawn_terminal_with_reserved_id(TerminalAction{sh("exit 0")}, nullptr, std::nullopt, 999999);
    ASSERT_FALSE(unreserved.ok());
    EXPECT_EQ(unreserved.error().chain().back(), "terminal 999999 was not reserved before spawn");
    EXPECT_EQ(unreserved.error().display(), "failed to activate previously reserved terminal 999999");
}

TEST(ServerOsInput, InputReachesTheProgramAndResizesAreSeen) {
    auto os = get_server_os_input();
    ExitSeen exit;
    auto spawned = os->spawn_terminal(TerminalAction{sh("read line; echo got:$line; stty size")}, exit.callback(),
                                      std::nullopt);
    ASSERT_TRUE(spawned.ok());
    ASSERT_TRUE(os->set_terminal_size_using_terminal_id(spawned->terminal_id, 100, 30, std::nullopt, std::nullopt).ok());
    std::string input = "hello\n";
    auto n = os->write_to_tty_stdin(spawned->terminal_id,
                                    std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, input.size());
    auto out = read_all(*spawned->reader);
    EXPECT_NE(out.find("got:hello"), std::string::npos) << out;
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;
    EXPECT_EQ(exit.wait(), 0);
}

TEST(ServerOsInput, CachedResizesApplyOnlyTheLastSize) {
    auto os = get_server_os_input();
    ExitSeen exit;
    auto spawned = os->spawn_terminal(TerminalAction{sh("read x; stty size")}, exit.callback(), std::nullopt);
    ASSERT_TRUE(spawned.ok());
    os->cache_resizes();
    for (std::uint16_t cols : {50, 60, 70}) {
        ASSERT_TRUE(os->set_terminal_size_using_terminal_id(spawned->terminal_id, cols, 20, {}, {}).ok());
    }
    os->apply_cached_resizes();
    std::string nl = "\n";
    (void)os->write_to_tty_stdin(spawned->terminal_id, std::span(reinterpret_cast<const std::uint8_t*>(nl.data()), 1));
    auto out = read_all(*spawned->reader);
    EXPECT_NE(out.find("20 70"), std::string::npos) << out;
    exit.wait();
}

TEST(ServerOsInput, ReaderCloseInvalidatesTheRegistryEntry) {
    auto os = get_server_os_input();
    ExitSeen exit;
    auto spawned = os->spawn_terminal(TerminalAction{sh("exec sleep 5")}, exit.callback(), std::nullopt);
    ASSERT_TRUE(spawned.ok());
    spawned->reader.reset();
    auto w = os->write_to_tty_stdin(spawned->terminal_id, std::vector<std::uint8_t>{'x'});
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().chain().back(), "could not find raw file descriptor");
    // Closing the terminal may end the child before it even starts its
    // program; either way it is ended and reaped.
    ASSERT_TRUE(os->terminate(*spawned->child_pid).ok());
    exit.wait();
}

TEST(TerminalCommand, EditorsGetTheLineNumberTheirWay) {
    struct Case {
        const char* editor;
        std::vector<std::string> args;
        bool failover;
        std::string command;
    };
    const Case cases[] = {
        {"/usr/bin/nvim -u NONE", {"-u", "NONE", "+12", "/tmp/f.txt"}, true, "/usr/bin/nvim"},
        {"hx", {"/tmp/f.txt:12"}, false, "hx"},
        {"my\\ editor", {"/tmp/f.txt"}, false, "my editor"},
    };
    for (const auto& c : cases) {
        OpenFilePayload open;
        open.path = "/tmp/f.txt";
        open.line_number = 12;
        auto p = build_terminal_command(TerminalAction{open}, std::filesystem::path(c.editor));
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p->command.command.string(), c.command) << c.editor;
        EXPECT_EQ(p->command.args, c.args) << c.editor;
        EXPECT_EQ(p->failover.has_value(), c.failover) << c.editor;
        if (p->failover) {
            EXPECT_EQ(p->failover->args, std::vector<std::string>{"/tmp/f.txt"});
        }
    }
    OpenFilePayload bad;
    bad.path = std::string("/tmp/\xff.txt");
    auto refused = build_terminal_command(TerminalAction{bad}, std::filesystem::path("vi"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "Not valid Utf8 Encoding");
}

TEST(TerminalCommand, CommandExistsLooksForRegularFiles) {
    RunCommand dir;
    dir.command = "/tmp";
    EXPECT_FALSE(command_exists(dir));
    RunCommand shell;
    shell.command = "sh";
    EXPECT_TRUE(command_exists(shell));
}

}  // namespace
}  // namespace korrin
