// Detached starts and the foreground working directory of a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "marrowick_terminal/tty.hpp"
#include "program_shell/daemon.hpp"

namespace marrowick {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/marrowick-daemon-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_when_ready(const fs::path& p) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(Daemon, StartsDetachedInTheForegroundDirectory) {
  TempDir dir;
  const fs::path outer = dir.path / "outer", inner = outer / "inner";
  fs::create_directories(inner);
  // A shell on a terminal of its own runs a foreground job in another folder.
  marrowick_terminal::tty::Options options;
  options.shell = marrowick_terminal::tty::Shell{
      "/bin/sh", {"-c", "set -m; cd '" + outer.string() + "'; (cd inner && exec sleep 30); exit 0"}};
  auto pty = marrowick_terminal::tty::new_pty(options, marrowick_terminal::WindowSize{5, 20, 8, 16}, 1);
  ASSERT_TRUE(pty) << pty.error().text();
  const pid_t shell = (*pty)->child()->pid;
  bool found = false;
  for (int i = 0; i < 500 && !found; ++i) {
    auto where = daemon::foreground_process_path((*pty)->file(), shell);
    found = std::holds_alternative<fs::path>(where) && std::get<fs::path>(where) == inner;
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(found) << "the foreground job's folder, not the shell's";
  // Without the master the terminal's own record gives the same answer.
  auto via_shell = daemon::foreground_process_path(-1, shell);
  ASSERT_TRUE(std::holds_alternative<fs::path>(via_shell));
  EXPECT_EQ(std::get<fs::path>(via_shell), inner);

  const fs::path report = dir.path / "report";
  auto started = daemon::spawn_daemon(
      "sh", {"-c", "{ pwd; awk '{print $7}' /proc/self/stat; echo $PPID; } > '" + report.string() + ".tmp'; mv '" +
                       report.string() + ".tmp' '" + report.string() + "'"},
      (*pty)->file(), shell);
  ASSERT_TRUE(std::holds_alternative<std::monostate>(started)) << std::get<std::string>(started);
  std::string text;
  for (int i = 0; i < 500 && text.empty(); ++i) {
    text = read_when_ready(report);
  }
  std::istringstream lines(text);
  std::string cwd, tty, parent;
  std::getline(lines, cwd);
  std::getline(lines, tty);
  std::getline(lines, parent);
  EXPECT_EQ(cwd, inner.string());
  EXPECT_EQ(tty, "0") << "no controlling terminal";
  EXPECT_NE(parent, std::to_string(getpid())) << "not our child";
  const pid_t job = tcgetpgrp((*pty)->file());
  if (job > 0 && job != shell) kill(-job, SIGKILL);
  pty->reset();
}

TEST(Daemon, NewInstanceDropsTheCommandAndWorkingDirectory) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/hy-glass"}, {}},
      {{"/usr/bin/hy-glass", "--config-file", "c.toml", "-e", "sh", "-c", "x"}, {"--config-file", "c.toml"}},
      {{"/usr/bin/hy-glass", "--working-directory", "/tmp", "-o", "font.size=9"}, {"-o", "font.size=9"}},
      {{"/usr/bin/hy-glass", "--command", "vim", "--working-directory", "/tmp"}, {}},
  };
  for (const auto& c : cases) {
    auto command = daemon::new_instance_command(c.argv);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->first, "/usr/bin/hy-glass");
    EXPECT_EQ(command->second, c.args);
  }
  EXPECT_FALSE(daemon::new_instance_command({}));
  const auto own = daemon::own_command_line();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own[0].find("marrowick_tests"), std::string::npos);
}

TEST(Daemon, FailuresAreReportedAndLeaveNothingBehind) {
  auto missing = daemon::spawn_daemon("/nonexistent/program", {}, -1, getpid());
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), std::strerror(ENOENT));
  auto bare = daemon::spawn_daemon("no-such-program-here", {}, -1, getpid());
  EXPECT_TRUE(std::holds_alternative<std::string>(bare));

  // A vanished process has no directory; the start still works without one.
  auto gone = daemon::proc_cwd(999999999);
  ASSERT_TRUE(std::holds_alternative<daemon::ProcError>(gone));
  EXPECT_EQ(std::get<daemon::ProcError>(gone).text().rfind("Error getting current working directory: ", 0), 0u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(daemon::spawn_daemon("true", {}, -1, 999999999)));
  EXPECT_EQ((daemon::ProcError{daemon::ProcError::Kind::InvalidSize, ""}.text()), "Invalid proc_pidinfo return size");
}

}  // namespace
}  // namespace marrowick
