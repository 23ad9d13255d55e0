// Naming a new session after the folder it starts in.
#include <gtest/gtest.h>

#include "commands.hpp"

namespace {

TEST(SessionName, FromTheWorkingFolder) {
    struct Case {
        const char* folder;
        std::vector<std::string> taken;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {"My Project!", {}, "My-Project"},
        {"My Project!", {"My-Project"}, "My-Project-2"},
        {"My Project!", {"My-Project", "My-Project-2"}, "My-Project-3"},
        {"...", {}, std::nullopt},
        {"-.x.-", {}, "x"},
        {"caf\xC3\xA9", {}, "caf"},
        {"a_b.c-d", {}, "a_b.c-d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(hy_loom::name_from_folder(c.folder, c.taken), c.name);
    }
}

TEST(SessionName, TargetOfOneShotCommands) {
    using hy_loom::choose_target_session;
    const std::string prompt = "Please specify:\n";
    EXPECT_EQ(choose_target_session({}, std::nullopt, std::nullopt, prompt).err, "There is no active session!\n");
    auto one = choose_target_session({"a"}, std::string("b"), std::nullopt, prompt);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "Session 'b' not found. The following sessions are active:\na\n");
    EXPECT_EQ(choose_target_session({"a"}, std::nullopt, std::string("zzz"), prompt).target, std::optional<std::string>("a"));
    EXPECT_EQ(choose_target_session({"a", "b"}, std::nullopt, std::string("c"), prompt).target,
              std::optional<std::string>("c"));
    auto several = choose_target_session({"a", "b"}, std::nullopt, std::nullopt, prompt);
    EXPECT_EQ(several.err, "Please specify:\na\nb\n");
    EXPECT_EQ(choose_target_session({"a", "b"}, std::string("b"), std::nullopt, prompt).target,
              std::optional<std::string>("b"));
}

}  // namespace
