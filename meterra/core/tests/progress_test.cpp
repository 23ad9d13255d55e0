#include <gtest/gtest.h>

#include <cstdlib>

#include "meterra/logger.hpp"
#include "meterra/progress.hpp"

namespace meterra {
namespace {

// Sets one environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProgressText, AgentsAndStatus) {
  ProgressState s;
  EXPECT_FALSE(progress_text(s));
  s.status = "Working";
  EXPECT_EQ(progress_text(s), "Working");
  s.status.reset();
  s.agents = {{"Claude", LoadProgressState::Loaded}, {"Kimi", LoadProgressState::Loading},
              {"Grok", LoadProgressState::Loading}};
  EXPECT_EQ(progress_text(s), "Loading usage logs (1/3) :: Kimi, Grok");
  s.agents[1].second = LoadProgressState::Failed;
  s.agents[2].second = LoadProgressState::Loaded;
  s.status = "Refreshing model pricing from LiteLLM...";
  EXPECT_EQ(progress_text(s), "Refreshing model pricing from LiteLLM... :: Loading usage logs (3/3)");
}

TEST(ProgressFit, CutsToTheRoom) {
  std::string forty(40, 'a');
  EXPECT_EQ(fit_to_width(forty, 17), std::string(16, 'a') + "\u2026");
  EXPECT_EQ(fit_to_width(forty, 40), forty);
  EXPECT_EQ(fit_to_width(forty, 0), "");
  EXPECT_EQ(fit_to_width(forty, 1), "\u2026");
  // A wide character that would pass the room is dropped whole.
  EXPECT_EQ(fit_to_width("ab\u4e2d\u4e2d", 4), "ab\u2026");
  // Colours are closed before the mark and escapes take no room.
  EXPECT_EQ(fit_to_width("\x1b[31mabcdef", 4), "\x1b[31mabc\x1b[0m\u2026");
  EXPECT_EQ(display_width("\x1b[31mab\x1b[0m\u4e2d"), 4u);
  EXPECT_EQ(display_width("\x1bxy"), 2u);
}

TEST(ProgressFit, ColumnsSetting) {
  {
    EnvVar columns("COLUMNS", "20");
    EXPECT_EQ(terminal_width(), 20u);
  }
  {
    EnvVar columns("COLUMNS", "+33");
    EXPECT_EQ(terminal_width(), 33u);
  }
  for (const char* bad : {"0", "abc", "-5", ""}) {
    EnvVar columns("COLUMNS", bad);
    EXPECT_NE(terminal_width(), 0u) << bad;
  }
}

TEST(LogLevel, ReadsASmallDecimal) {
  struct Case {
    const char* value;
    std::optional<std::uint8_t> expected;
  };
  const Case cases[] = {{"+7", 7},  {"0", 0},           {"255", 255},      {"256", std::nullopt},
                        {"-1", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"4x", std::nullopt},
                        {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    EnvVar level("LOG_LEVEL", c.value);
    EXPECT_EQ(log_level(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(UsageLoadProgressTest, DisabledHandleDoesNothing) {
  testing::internal::CaptureStderr();
  {
    UsageLoadProgress progress(false);
    progress.set_state("Claude", LoadProgressState::Loading);
    EXPECT_FALSE(progress.current_text());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UsageLoadProgressTest, NeverDrawnLineWritesNothingOnStop) {
  testing::internal::CaptureStderr();
  UsageLoadProgress progress(true);
  progress.stop();
  progress.stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UsageLoadProgressTest, NestedHandleDrawsIntoTheOuterLine) {
  EnvVar columns("COLUMNS", "200");
  testing::internal::CaptureStderr();
  {
    UsageLoadProgress outer(true);
    outer.set_state("Claude", LoadProgressState::Loaded);
    {
      UsageLoadProgress inner(true);
      EXPECT_TRUE(outer.owner());
      EXPECT_FALSE(inner.owner());
      inner.set_state("Kimi", LoadProgressState::Loading);
      inner.stop();
    }
    EXPECT_EQ(outer.current_text(), "Loading usage logs (1/2) :: Kimi");
    outer.set_state("Kimi", LoadProgressState::Loaded);
    outer.set_status("done");
    // Wait for a frame that shows the final state.
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (outer.current_text() == "done :: Loading usage logs (2/2)") break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::string out = testing::internal::GetCapturedStderr();
  // The first frame drawn carries the first spinner frame.
  EXPECT_EQ(out.rfind("\r\x1b[K\x1b[?25l\x1b[36m\u280B\x1b[39m ", 0), 0u) << out;
  EXPECT_NE(out.find("\x1b[39m done :: Loading usage logs (2/2)"), std::string::npos) << out;
  const std::string erase = "\r\x1b[K\x1b[?25h";
  EXPECT_TRUE(out.size() >= erase.size() && out.substr(out.size() - erase.size()) == erase) << out;
  // A fresh handle on the same thread owns its own line again.
  UsageLoadProgress again(true);
  EXPECT_TRUE(again.owner());
}

}  // namespace
}  // namespace meterra
