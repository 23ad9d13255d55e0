#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.hpp"
#include "marrowick_terminal/event_loop.hpp"
#include "marrowick_terminal/sigchld.hpp"

namespace marrowick_terminal {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;

struct SafeListener : event::EventListener {
  std::mutex mutex;
  std::vector<std::string> events;
  void send_event(event::Event e) override {
    std::lock_guard lock(mutex);
    events.push_back(event::event_text(e));
  }
  bool saw(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), text) != events.end();
  }
};

std::string screen_text(event_loop::TermLock& lock) {
  auto term = lock.lock();
  std::string out;
  for (Line l = 0; l < static_cast<Line>(term->screen_lines()); ++l) {
    out += term->line_to_string(l, 0, term->last_column(), false);
  }
  return out;
}

// Polls a condition; the bound only stops a broken build from hanging.
template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}


TEST(Pty, ShellRunsUnderTheLoop) {
  auto listener = std::make_shared<SafeListener>();
  SizeInfo size{10, 40, 8.0f, 16.0f};
  auto terminal = std::make_shared<event_loop::TermLock>(TermOptions{}, size, listener);
  tty::Options options;
  options.shell = tty::Shell{"/bin/sh", {}};
  TempDir dir;
  options.working_directory = dir.path.string();
  options.env["DESKTOP_STARTUP_ID"] = "x";
  auto pty = tty::new_pty(options, WindowSize{10, 40, 8, 16}, 42);
  ASSERT_TRUE(pty) << pty.error().text();
  const int master = (*pty)->file();
  struct winsize ws {};
  ASSERT_EQ(ioctl(master, TIOCGWINSZ, &ws), 0);
  EXPECT_EQ(ws.ws_row, 10);
  EXPECT_EQ(ws.ws_col, 40);
  EXPECT_EQ(ws.ws_xpixel, 320);

  auto loop = event_loop::EventLoop::create(terminal, listener, std::move(*pty), false, false);
  ASSERT_TRUE(loop);
  event_loop::Notifier notifier((*loop)->channel());
  std::thread thread = event_loop::EventLoop::spawn(std::move(*loop));

  notifier.on_resize(WindowSize{12, 50, 8, 16});
  notifier.notify("echo \"id=$MARROWICK_WINDOW_ID s=${DESKTOP_STARTUP_ID:-none}\"; pwd; stty size\n");
  const std::string expected = "id=42 s=none";
  EXPECT_TRUE(eventually([&] { return screen_text(*terminal).find(expected) != std::string::npos; }))
      << screen_text(*terminal);
  EXPECT_TRUE(eventually([&] { return screen_text(*terminal).find("12 50") != std::string::npos; }))
      << screen_text(*terminal);
  EXPECT_NE(screen_text(*terminal).find(dir.path.string()), std::string::npos);
  EXPECT_TRUE(listener->saw("Wakeup"));

  notifier.notify("exit 3\n");
  thread.join();
  EXPECT_TRUE(listener->saw("ChildExit(3)"));
  EXPECT_TRUE(listener->saw("Exit"));
  EXPECT_FALSE(notifier.shutdown()) << "the loop is gone";
}

TEST(Pty, ShutdownEndsLoopAndHangsUpShell) {
  auto listener = std::make_shared<SafeListener>();
  auto terminal = std::make_shared<event_loop::TermLock>(TermOptions{}, SizeInfo{5, 20, 8.0f, 16.0f}, listener);
  tty::Options options;
  options.shell = tty::Shell{"/bin/sh", {}};
  auto pty = tty::new_pty(options, WindowSize{5, 20, 8, 16}, 1);
  ASSERT_TRUE(pty) << pty.error().text();
  const pid_t pid = (*pty)->child()->pid;
  auto loop = event_loop::EventLoop::create(terminal, listener, std::move(*pty), false, false);
  ASSERT_TRUE(loop);
  event_loop::Notifier notifier((*loop)->channel());
  std::thread thread = event_loop::EventLoop::spawn(std::move(*loop));
  notifier.shutdown();
  thread.join();
  // Terminate mode waited for the shell: it is gone and reaped.
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_FALSE(listener->saw("Exit"));
}

TEST(Pty, TerminateModeNeverWaitsForeverOnAShellIgnoringTheHangUp) {
  tty::Options options;
  options.shell = tty::Shell{"/bin/sh", {"-c", "trap '' HUP; echo ready; while :; do sleep 1; done"}};
  auto pty = tty::new_pty(options, WindowSize{5, 20, 8, 16}, 1);
  ASSERT_TRUE(pty) << pty.error().text();
  const pid_t pid = (*pty)->child()->pid;
  // Wait until the trap is set.
  std::string seen;
  ASSERT_TRUE(eventually([&] {
    char buf[64];
    const ssize_t n = read((*pty)->file(), buf, sizeof buf);
    if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    return seen.find("ready") != std::string::npos;
  }));
  auto dropped = std::async(std::launch::async, [p = std::move(*pty)]() mutable { p.reset(); });
  const bool ended = dropped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) kill(pid, SIGKILL);  // unblock the hanging close so the test can end
  ASSERT_TRUE(ended) << "closing waited without a limit";
  // Killed after the grace, reaped by a reaper thread.
  EXPECT_TRUE(eventually([&] { return kill(pid, 0) != 0; }));
}

TEST(Pty, AShellThatEndsAtOnceStillEndsTheLoop) {
  // The child may end before its SIGCHLD socket is registered; the loop must
  // notice the exit all the same.
  for (int round = 0; round < 10; ++round) {
    auto listener = std::make_shared<SafeListener>();
    auto terminal = std::make_shared<event_loop::TermLock>(TermOptions{}, SizeInfo{5, 20, 8.0f, 16.0f}, listener);
    tty::Options options;
    options.shell = tty::Shell{"/bin/true", {}};
    auto pty = tty::new_pty(options, WindowSize{5, 20, 8, 16}, 1);
    ASSERT_TRUE(pty) << pty.error().text();
    // Let it end before the loop starts.
    const pid_t pid = (*pty)->child()->pid;
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    auto loop = event_loop::EventLoop::create(terminal, listener, std::move(*pty), false, false);
    ASSERT_TRUE(loop);
    event_loop::Notifier notifier((*loop)->channel());
    std::thread thread = event_loop::EventLoop::spawn(std::move(*loop));
    const bool ended = eventually([&] { return listener->saw("ChildExit(0)"); });
    if (!ended) notifier.shutdown();
    thread.join();
    ASSERT_TRUE(ended) << "round " << round;
  }
}

TEST(SigChld, RetiredSocketStaysOpenWhileAHandlerRuns) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int id = sigchld::register_socket(pair[0]);
  ASSERT_GE(id, 0);
  std::optional<sigchld::HandlerGuard> running(std::in_place);
  std::atomic<bool> done{false};
  std::thread retire([&] {
    sigchld::unregister(id);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  EXPECT_NE(fcntl(pair[0], F_GETFD), -1) << "closed under a running handler";
  running.reset();
  retire.join();
  EXPECT_EQ(fcntl(pair[0], F_GETFD), -1);
  close(pair[1]);
}

TEST(Pty, SpawnFailureNamesTheCommand) {
  tty::Options options;
  options.shell = tty::Shell{"/nonexistent/prog", {"-x"}};
  auto pty = tty::new_pty(options, WindowSize{5, 20, 8, 16}, 1);
  ASSERT_FALSE(pty);
  EXPECT_EQ(pty.error().code, ENOENT);
  EXPECT_EQ(pty.error().message.rfind("Failed to spawn command '/nonexistent/prog': ", 0), 0u);
}

TEST(Pty, CommandAndCloseMode) {
  tty::Options options;
  auto login = tty::build_command(options, "/bin/bash");
  EXPECT_EQ(login.program, "/bin/bash");
  EXPECT_EQ(login.argv, (std::vector<std::string>{"-bash"}));
  EXPECT_EQ(tty::build_command(options, "zsh").argv, (std::vector<std::string>{"-zsh"}));
  options.shell = tty::Shell{"/bin/echo", {"a", "b"}};
  EXPECT_EQ(tty::build_command(options, "/bin/bash").argv, (std::vector<std::string>{"/bin/echo", "a", "b"}));

  struct Case {
    const char* mode;
    bool runtime;
    bool detach;
  };
  const std::vector<Case> cases = {
      {"terminate", true, false}, {"detach", false, true}, {"Detach", true, true}, {"", false, false}, {nullptr, true, true},
  };
  for (const auto& c : cases) {
    if (c.mode) {
      setenv("HALCYRA_TERMINAL_CLOSE_MODE", c.mode, 1);
    } else {
      unsetenv("HALCYRA_TERMINAL_CLOSE_MODE");
    }
    if (c.runtime) {
      setenv("HALCYRA_RUNTIME_ROOT", "", 1);
      setenv("HALCYRA_HY_LOOM_BIN", "x", 1);
    } else {
      unsetenv("HALCYRA_RUNTIME_ROOT");
      unsetenv("HALCYRA_HY_LOOM_BIN");
    }
    EXPECT_EQ(tty::detach_on_close_from_env(), c.detach) << (c.mode ? c.mode : "unset");
  }
  unsetenv("HALCYRA_TERMINAL_CLOSE_MODE");
  unsetenv("HALCYRA_RUNTIME_ROOT");
  unsetenv("HALCYRA_HY_LOOM_BIN");
}

TEST(Pty, TerminfoLookup) {
  TempDir dir;
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old ? old : "";
  setenv("TERMINFO", dir.path.c_str(), 1);
  fs::create_directories(dir.path / "6d");
  std::ofstream(dir.path / "6d" / "marrowick") << "x";
  EXPECT_TRUE(tty::terminfo_exists());
  if (old) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
}

}  // namespace
}  // namespace marrowick_terminal
