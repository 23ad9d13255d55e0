#include <gtest/gtest.h>

#include "envs.hpp"
#include "shared.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

TEST(AnsiLen, CountsColumnsWithoutEscapes) {
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"\x1b[31mabc\x1b[0m", 3}, {"漢", 2}, {"e\xcc\x81", 1}, {"\t\n", 0}, {"", 0},
        {"\x1b]0;title\x07x", 1},  {"\x1b(Bz", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ansi_len(c.text), c.width) << c.text;
}

TEST(CleanString, DropsControlsAndSeparators) {
    EXPECT_EQ(clean_string_from_control_and_linebreak("a\nb\rc\x7f" "d\xc2\x85" "e\xe2\x80\xa8" "f"), "abcdef");
    EXPECT_EQ(clean_string_from_control_and_linebreak("plain é"), "plain é");
}

TEST(VersionNumber, FieldsCountFromTheRight) {
    EXPECT_EQ(version_number(), 40504u);
    EXPECT_EQ(version_number_of("1.2.3-rc1"), 10203u);
    EXPECT_EQ(version_number_of("1.x.3"), 10003u);
}

TEST(TerminalTitle, PrefixesSessionName) {
    testing::ScopedEnv env;
    env.set("HY_LOOM_SESSION_NAME", "work");
    EXPECT_EQ(make_terminal_title("vim"), "\x1b]0;work | vim\x07");
    EXPECT_EQ(make_terminal_title(""), "\x1b]0;work\x07");
    EXPECT_EQ(make_terminal_title("\n\r"), "\x1b]0;work\x07");
    env.set("HY_LOOM_SESSION_NAME", std::nullopt);
    env.set("KORRIN_SESSION_NAME", std::nullopt);
    EXPECT_EQ(make_terminal_title("vim"), "\x1b]0;vim\x07");
}

TEST(Envs, MirroringKeepsPrimary) {
    testing::ScopedEnv env;
    env.set("HY_LOOM_SOCKET_DIR", "/a");
    env.set("KORRIN_SOCKET_DIR", "/b");
    mirror_env_pairs();
    EXPECT_STREQ(std::getenv("KORRIN_SOCKET_DIR"), "/a");
    env.set("HY_LOOM_SOCKET_DIR", std::nullopt);
    env.set("KORRIN_SOCKET_DIR", "/b");
    mirror_env_pairs();
    EXPECT_STREQ(std::getenv("HY_LOOM_SOCKET_DIR"), "/b");
    env.set("HY_LOOM_SOCKET_DIR", std::nullopt);
    env.set("KORRIN_SOCKET_DIR", std::nullopt);
    mirror_env_pairs();
    EXPECT_EQ(std::getenv("HY_LOOM_SOCKET_DIR"), nullptr);
    EXPECT_EQ(aliased_var("HY_LOOM_SOCKET_DIR", "KORRIN_SOCKET_DIR").error(), "environment variable not found");
}

TEST(Envs, SetVarsExportsPairsUnderBothNames) {
    testing::ScopedEnv env;
    for (const auto& [p, a] : ENV_PAIRS) {
        env.set(p, std::nullopt);
        env.set(a, std::nullopt);
    }
    env.set("KORRIN_TEST_PLAIN", std::nullopt);
    set_korrin("0");
    EnvironmentVariables block{{{"KORRIN", "1"}, {"KORRIN_PANE_ID", "7"}, {"HY_LOOM_AUTO_EXIT", "true"},
                                {"KORRIN_AUTO_EXIT", "false"}, {"KORRIN_TEST_PLAIN", "x"}, {"BAD=NAME", "y"}}};
    block.set_vars();
    EXPECT_STREQ(std::getenv("HY_LOOM"), "1");
    EXPECT_STREQ(std::getenv("HY_LOOM_PANE_ID"), "7");
    EXPECT_STREQ(std::getenv("KORRIN_AUTO_EXIT"), "true");
    EXPECT_STREQ(std::getenv("KORRIN_TEST_PLAIN"), "x");
    auto merged = EnvironmentVariables{{{"A", "1"}, {"B", "2"}}}.merge(EnvironmentVariables{{{"B", "3"}}});
    EXPECT_EQ(merged.ordered(), (std::map<std::string, std::string>{{"A", "1"}, {"B", "3"}}));
}

}  // namespace
}  // namespace korrin
