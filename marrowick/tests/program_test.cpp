#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "xvfb.hpp"

namespace marrowick {
namespace {

namespace fs = std::filesystem;

// The real program under a private X server, talked to through its socket.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing::Xvfb::start(xvfb_pid_);
    if (!display) GTEST_SKIP() << "Xvfb is not available";
    char tmpl[] = "/tmp/hy-glass-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    socket_ = (dir_ / "glass.sock").string();
    config_ = dir_ / "glass.toml";
    write_config(1234);
    setenv("DISPLAY", (":" + std::to_string(*display)).c_str(), 1);
    setenv("TMPDIR", dir_.c_str(), 1);
    unsetenv("MARROWICK_SOCKET");
    unsetenv("MARROWICK_WINDOW_ID");
    // In sanitizer builds the started program keeps its leak check off: the
    // GL driver is loaded at run time and keeps allocations of its own that
    // no stack can name. The in-process window tests still check ours.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    stop_program();
    testing::Xvfb::stop(xvfb_pid_);
    if (!dir_.empty()) fs::remove_all(dir_);
    unsetenv("TMPDIR");
  }

  void write_config(int history) {
    // Written beside and renamed, as editors do.
    auto tmp = dir_ / "glass.toml.new";
    std::ofstream(tmp) << "[scrolling]\nhistory = " << history << "\n[font]\nnormal = { family = \"DejaVu Sans Mono\" }\n";
    fs::rename(tmp, config_);
  }

  void start_program() {
    std::vector<std::string> args{HY_GLASS_BIN, "--socket", socket_, "--config-file", config_.string(), "-e",
                                  "sh", "-c", "sleep 60"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&program_pid_, HY_GLASS_BIN, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 1000 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(socket_));
  }

  int stop_program() {
    if (program_pid_ <= 0) return -1;
    kill(program_pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(program_pid_, &status, WNOHANG) == program_pid_) {
        program_pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(program_pid_, SIGKILL);
    waitpid(program_pid_, &status, 0);
    program_pid_ = -1;
    return -1;
  }

  testing::Captured msg(std::vector<std::string> args) {
    std::vector<std::string> all{HY_GLASS_BIN, "msg", "--socket", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return testing::run_capture(all);
  }

  nlohmann::json get_config(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"get-config"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = msg(args);
    EXPECT_EQ(r.status, 0);
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  pid_t xvfb_pid_ = -1;
  pid_t program_pid_ = -1;
  fs::path dir_;
  fs::path config_;
  std::string socket_;
};

TEST_F(ProgramTest, AnswersMessagesReloadsAndCleansUp) {
  start_program();
  struct stat st {};
  ASSERT_EQ(lstat(socket_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for its owner only";

  auto config = get_config();
  ASSERT_FALSE(config.is_discarded());
  EXPECT_EQ(config["scrolling"]["history"], 1234);

  // A refused option fails the client; an accepted one changes the window.
  EXPECT_NE(msg({"config", "scrolling.history=\"many\""}).status, 0);
  EXPECT_EQ(msg({"config", "-w", "1", "scrolling.multiplier=7"}).status, 0);
  EXPECT_EQ(get_config({"-w", "1"})["scrolling"]["multiplier"], 7);

  // The file changes: the running instance follows.
  write_config(4321);
  bool reloaded = false;
  for (int i = 0; i < 100 && !reloaded; ++i) {
    reloaded = get_config()["scrolling"]["history"] == 4321;
    if (!reloaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(reloaded);

  EXPECT_EQ(stop_program(), 0);
  EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(ProgramTest, RefTestLeavesTheScreenInTheDump) {
  fs::path home = dir_ / "home";
  fs::create_directory(home);
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  auto r = testing::run_capture({HY_GLASS_BIN, "--ref-test", "--config-file", config_.string(), "-e", "sh", "-c",
                                 "printf 'dump me'"},
                                20000);
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(r.status, 0);
  std::stringstream grid;
  grid << std::ifstream(home / "grid.json").rdbuf();
  auto j = nlohmann::json::parse(grid.str(), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_NE(grid.str().find("\"c\":\"d\""), std::string::npos);
  EXPECT_TRUE(fs::exists(home / "size.json"));
  EXPECT_TRUE(fs::exists(home / "config.json"));
  EXPECT_TRUE(fs::exists(home / "marrowick.recording"));
}

TEST_F(ProgramTest, DaemonExportsAQuotedSocketAndOpensWindowsOnRequest) {
  const fs::path odd = dir_ / "it's here";
  fs::create_directory(odd);
  socket_ = (odd / "g.sock").string();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::vector<std::string> args{HY_GLASS_BIN, "--daemon", "--socket", socket_, "--config-file", config_.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(posix_spawn(&program_pid_, HY_GLASS_BIN, &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  // The shell reads back the very path.
  auto echoed = testing::run_capture({"sh", "-c", line + " printf %s \"$MARROWICK_SOCKET\""});
  EXPECT_EQ(echoed.out, socket_);
  EXPECT_EQ(msg({"create-window", "-e", "sh", "-c", "sleep 30"}).status, 0);
  EXPECT_EQ(msg({"create-window", "-o", "scrolling.history=77", "-e", "sh", "-c", "sleep 30"}).status, 0);
  bool second = false;
  for (int i = 0; i < 100 && !second; ++i) {
    second = get_config({"-w", "2"})["scrolling"]["history"] == 77;
    if (!second) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(second);
  EXPECT_EQ(stop_program(), 0);
}

TEST(MsgClient, FindsNoSocketOrRefusesOneNotOurs) {
  char tmpl[] = "/tmp/hy-glass-msg-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  setenv("TMPDIR", dir.c_str(), 1);
  unsetenv("MARROWICK_SOCKET");
  // A regular file posing as a socket is neither used nor removed.
  std::ofstream(dir / "Marrowick-1.sock") << "x";
  auto r = testing::run_capture({HY_GLASS_BIN, "msg", "get-config"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(dir / "Marrowick-1.sock"));
  auto bad = testing::run_capture({HY_GLASS_BIN, "msg", "--socket", (dir / "none.sock").string(), "get-config"});
  EXPECT_EQ(bad.status, 1);
  unsetenv("TMPDIR");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marrowick
