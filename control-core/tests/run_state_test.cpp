#include <gtest/gtest.h>

#include "model/run_state.hpp"
#include "text/rfc3339.hpp"

using namespace hy::control::model;
using hy::control::text::parse_rfc3339;
using namespace std::chrono;

TEST(RunState, FinalAndActiveListsCompareExactly) {
    EXPECT_TRUE(is_final_state("settled"));
    EXPECT_TRUE(is_final_state("gc"));
    EXPECT_TRUE(is_final_state("recovery_required"));
    EXPECT_FALSE(is_final_state("Failed"));
    EXPECT_FALSE(is_final_state(" failed"));
    EXPECT_FALSE(is_final_state("stalled"));
    EXPECT_FALSE(is_final_state("abandoned"));
    EXPECT_TRUE(is_active_state("stalled"));
    EXPECT_TRUE(is_active_state("first_output_seen"));
    for (const char* s : {"", "unknown", "Running"}) {
        EXPECT_FALSE(is_final_state(s)) << s;
        EXPECT_FALSE(is_active_state(s)) << s;
    }
}

TEST(RunState, TerminalByStateLivenessOrExitCode) {
    EXPECT_TRUE(is_terminal("running", "", 0));
    EXPECT_TRUE(is_terminal("", "terminal", std::nullopt));
    EXPECT_TRUE(is_terminal("failed", "", std::nullopt));
    EXPECT_FALSE(is_terminal("running", "", std::nullopt));
    EXPECT_FALSE(is_terminal("running", "Terminal", std::nullopt));
}

TEST(RunState, AgeLabels) {
    auto now = *parse_rfc3339("2024-05-01T12:00:00Z");
    struct Case {
        std::int64_t seconds_ago;
        const char* label;
    };
    const Case cases[] = {{0, "1m"},    {59, "1m"},     {119, "1m"},    {120, "2m"},   {3599, "59m"},
                          {3600, "1h"}, {86399, "23h"}, {86400, "1d"},  {90000, "1d"}, {172799, "1d"},
                          {-3600, "1m"}};
    for (const auto& c : cases) {
        EXPECT_EQ(age_label(now - seconds{c.seconds_ago}, now), c.label) << c.seconds_ago;
    }
}

TEST(RunState, SkillCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"vdou", "dou"}, {"wflw", "workflow"}, {"marb", "marbles"}, {"VDOU", "VDOU"},
        {"zzzz", "zzzz"}, {"abc", "abc"},      {"", "unknown"},     {"implx", "implx"}};
    for (const auto& [code, skill] : cases) EXPECT_EQ(skill_from_code(code), skill) << code;
}

TEST(RunState, OperatorSessionNames) {
    struct Case {
        const char* root;
        const char* suffix;
        const char* name;
    };
    const Case cases[] = {
        {"/Users/a/Projects/My_Repo.beta", "", "my-repo-beta"},
        {"/Users/a/Projects/My_Repo.beta", "Dou", "my-repo-beta-Dou"},
        {"", "", "halcyra"},
        {"/tmp/---", "x", "halcyra-x"},
        {"/Users/a/My Repo/", "", "my-repo"},
        {"/", "", "halcyra"},
        {"a/..", "", "halcyra"},
        {"/x/my  repo", "", "my--repo"},
        {"/x/\xC5\xBB\xC3\x93\xC5\x81W", "", "\xC5\xBC\xC3\xB3\xC5\x82w"},
        {"/x/bad\xFF", "", "halcyra"},
    };
    for (const auto& c : cases) EXPECT_EQ(operator_session_name(c.root, c.suffix), c.name) << c.root;
}

TEST(RunState, HealthByStateAndAge) {
    auto now = *parse_rfc3339("2024-05-01T12:00:00Z");
    auto ago = [&](nanoseconds d) { return hy::control::text::format_rfc3339_utc(now - d); };
    EXPECT_EQ(state_health("failed", "", now), RunHealth::Final);
    EXPECT_EQ(state_health("running", "", now), RunHealth::Unknown);
    EXPECT_EQ(state_health("running", "yesterday", now), RunHealth::Unknown);
    EXPECT_EQ(state_health("running", ago(seconds{1200}), now), RunHealth::Active);
    EXPECT_EQ(state_health("running", ago(milliseconds{1200900}), now), RunHealth::Active);
    EXPECT_EQ(state_health("running", ago(seconds{1201}), now), RunHealth::Stalled);
    EXPECT_EQ(state_health("running", ago(-hours{1}), now), RunHealth::Active);
}
