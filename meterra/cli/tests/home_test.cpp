#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "meterra/home.hpp"

namespace meterra::cli {
namespace {

// Sets the four variables for one case and puts the old values back.
class HomeEnv {
 public:
  explicit HomeEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"}) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      auto it = values.find(name);
      if (it != values.end() && it->second) {
        setenv(name, it->second->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~HomeEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(HomeDir, FallsThroughEmptyAndUnsetVariables) {
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}, {"USERPROFILE", "/p"}}, "/home/u"},
      {{{"HOME", ""}, {"USERPROFILE", "/p"}}, "/p"},
      {{{"HOME", ""}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\u"}}, "C:\\Users\\u"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    HomeEnv env(c.env);
    auto home = home_dir();
    if (c.expected) {
      ASSERT_TRUE(home);
      EXPECT_EQ(home->string(), *c.expected);
    } else {
      EXPECT_FALSE(home);
    }
  }
}

}  // namespace
}  // namespace meterra::cli
