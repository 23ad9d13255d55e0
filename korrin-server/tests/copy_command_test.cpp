// The copy command and the OSC 52 clipboard sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tab/copy_command.hpp"

using namespace korrin;
using namespace korrin::tab;

TEST(CopyCommand, CommandLineSplitsAtEveryBlank) {
  auto c = CopyCommand::from_command_line("xclip  -sel c");
  EXPECT_EQ(c.command, "xclip");
  EXPECT_EQ(c.args, (std::vector<std::string>{"", "-sel", "c"}));
  EXPECT_EQ(CopyCommand::from_command_line("").command, "");
  EXPECT_TRUE(CopyCommand::from_command_line("").args.empty());
}

TEST(CopyCommand, WritesTheTextToTheCommand) {
  auto dir = std::filesystem::temp_directory_path() / ("copy-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "out";
  CopyCommand c{"sh", {"-c", "cat > '" + file.string() + "'"}};
  ASSERT_TRUE(c.run("copied text", std::chrono::seconds(10)));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "copied text");
  std::filesystem::remove_all(dir);
}

TEST(CopyCommand, ACommandThatNeverEndsIsKilled) {
  CopyCommand c{"sleep", {"30"}};
  const auto start = std::chrono::steady_clock::now();
  auto r = c.run("x", std::chrono::milliseconds(200));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("timed out"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(CopyCommand, ACommandThatCannotStartFails) {
  CopyCommand c{"/nonexistent/copy-tool", {}};
  auto r = c.run("x", std::chrono::seconds(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display().rfind("couldn't spawn /nonexistent/copy-tool", 0), 0u);
}

TEST(CopyCommand, Osc52) {
  EXPECT_EQ(osc52_sequence(""), "\x1b]52;c;\x1b\\");
  EXPECT_EQ(osc52_sequence("hello"), "\x1b]52;c;aGVsbG8=\x1b\\");
  EXPECT_EQ(encode_base64("ab"), "YWI=");
  EXPECT_EQ(encode_base64("abc"), "YWJj");
  EXPECT_EQ(ClipboardProvider{Clipboard::Primary}.destination(), "Primary");
  EXPECT_EQ(ClipboardProvider{CopyCommand{}}.destination(), "Command");
}
