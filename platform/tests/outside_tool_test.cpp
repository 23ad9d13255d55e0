#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/outside_tool.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
using namespace std::chrono_literals;

namespace {
const ToolSpec GIT{"git", "HY_TEST_GIT_PATH", "HY_TEST_GIT_TIMEOUT", 30s};
}

TEST(OutsideTool, PathAndTimeOutFromEnvironment) {
    TempDir dir;
    write_plain(dir / "git", "#!/bin/sh\necho fake-git \"$@\"\n");
    ::chmod((dir / "git").c_str(), 0755);
    const std::string fake = (dir / "git").string();

    struct Case {
        const char* name;
        Environment env;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {"from PATH with the default time-out", {{"PATH", dir.path().string()}}, 30s},
        {"configured path", {{"HY_TEST_GIT_PATH", fake}}, 30s},
        {"fractional seconds", {{"HY_TEST_GIT_PATH", fake}, {"HY_TEST_GIT_TIMEOUT", "1.5"}}, 1500ms},
        {"empty time-out means default", {{"HY_TEST_GIT_PATH", fake}, {"HY_TEST_GIT_TIMEOUT", ""}}, 30s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = resolve_tool(GIT, lookup_in(c.env));
        ASSERT_TRUE(tool.ok()) << tool.error().describe();
        EXPECT_EQ(tool->path, dir / "git");
        EXPECT_EQ(tool->timeout, c.timeout);
    }

    auto tool = resolve_tool(GIT, lookup_in({{"HY_TEST_GIT_PATH", fake}}));
    ASSERT_TRUE(tool.ok());
    auto r = run_bounded(tool_command(*tool, {"status"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stdout_bytes, "fake-git status\n");
}

TEST(OutsideTool, RefusedWithASentenceNamingTheVariable) {
    TempDir dir;
    write_plain(dir / "plain", "not a program");
    struct Case {
        const char* name;
        Environment env;
        ErrorKind kind;
        std::string mention;
    };
    const Case cases[] = {
        {"not on PATH", {{"PATH", dir.path().string()}}, ErrorKind::ToolMissing, "HY_TEST_GIT_PATH"},
        {"configured path missing", {{"HY_TEST_GIT_PATH", (dir / "absent").string()}}, ErrorKind::ToolMissing,
         "HY_TEST_GIT_PATH"},
        {"configured path not executable", {{"HY_TEST_GIT_PATH", (dir / "plain").string()}},
         ErrorKind::ToolMissing, "HY_TEST_GIT_PATH"},
        {"configured relative name", {{"HY_TEST_GIT_PATH", "git"}}, ErrorKind::ToolMissing, "full path"},
        {"time-out not a number", {{"HY_TEST_GIT_TIMEOUT", "soon"}}, ErrorKind::InvalidArgument,
         "HY_TEST_GIT_TIMEOUT"},
        {"time-out zero", {{"HY_TEST_GIT_TIMEOUT", "0"}}, ErrorKind::InvalidArgument, "HY_TEST_GIT_TIMEOUT"},
        {"time-out negative", {{"HY_TEST_GIT_TIMEOUT", "-5"}}, ErrorKind::InvalidArgument, "HY_TEST_GIT_TIMEOUT"},
        {"time-out with junk", {{"HY_TEST_GIT_TIMEOUT", "5s"}}, ErrorKind::InvalidArgument, "HY_TEST_GIT_TIMEOUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = resolve_tool(GIT, lookup_in(c.env));
        ASSERT_FALSE(tool.ok());
        EXPECT_EQ(tool.error().kind, c.kind);
        EXPECT_NE(tool.error().message.find(c.mention), std::string::npos) << tool.error().message;
    }
}
