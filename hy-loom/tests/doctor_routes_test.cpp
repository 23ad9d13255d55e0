#include "doctor_routes.hpp"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;
using Opt = std::optional<std::string>;

TEST(DoctorRoutes, ChoosesTheSessionToAsk) {
    struct Case {
        Names live;
        Opt requested;
        Opt env;
        Opt target;
        std::string err;
    };
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, std::nullopt, "There is no active session!\n"},
        {{}, "a", "a", std::nullopt, "There is no active session!\n"},
        // One live session answers even when the environment names another.
        {{"a"}, std::nullopt, "zzz", "a", ""},
        {{"a"}, "a", std::nullopt, "a", ""},
        {{"a"}, "b", std::nullopt, std::nullopt, "Session 'b' not found; active session is 'a'\n"},
        {{"a", "b"}, "b", "a", "b", ""},
        {{"a", "b"}, std::nullopt, "a", "a", ""},
        {{"a", "b"}, std::nullopt, "c", std::nullopt, "Session 'c' not found\n"},
        {{"a", "b"}, "c", "a", std::nullopt, "Session 'c' not found\n"},
        {{"a", "b"}, std::nullopt, std::nullopt, std::nullopt,
         "Please specify --session; multiple sessions are active\n"},
    };
    for (const auto& c : cases) {
        auto got = hy_loom::choose_doctor_session(c.live, c.requested, c.env);
        EXPECT_EQ(got.target, c.target) << c.err;
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(got.status, c.target ? 0 : 1) << c.err;
    }
}

}  // namespace
