// A collection run against a fake runtime interpreter.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "meterra/projection/run_collect.hpp"
#include "platform/temp_folder.hpp"

namespace meterra::projection {
namespace {

namespace fs = std::filesystem;

// Answers as the file "answer" says, after saving what it was asked.
const char* FAKE = R"SH(#!/bin/sh
cat > "$FAKE_STATE/request"
echo "$HALCYRA_HOME" > "$FAKE_STATE/home"
case "$(cat "$FAKE_STATE/answer")" in
  rows) printf '[{"agent":"kimi","status":"ok","detail":""},["omp","unavailable","unknown provider"]]' ;;
  garbage) echo nope ;;
  fail) exit 3 ;;
  hang) setsid sh -c 'echo $$ > "$0/child.pid"; exec sleep 30' "$FAKE_STATE" & sleep 30 ;;
esac
)SH";

struct Fake {
    hy::platform::TempFolder tmp = hy::platform::TempFolder::create("collect-run").value();
    fs::path state = tmp.path();
    fs::path home = tmp.path() / "home";
    Fake() {
        std::ofstream(state / "python3") << FAKE;
        fs::permissions(state / "python3", fs::perms::owner_all);
        ::setenv("HALCYRA_PYTHON", (state / "python3").c_str(), 1);
        ::setenv("FAKE_STATE", state.c_str(), 1);
        ::unsetenv("HALCYRA_RUNTIME_ROOT");
    }
    ~Fake() {
        ::unsetenv("HALCYRA_PYTHON");
        ::unsetenv("FAKE_STATE");
    }
    void answer(const std::string& a) const { std::ofstream(state / "answer") << a; }
    std::string read(const std::string& name) const {
        std::ifstream in(state / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

AgentCollect fake_provider(const fs::path&, std::string_view key) { return {std::string(key), "ok", "provider " + std::string(key)}; }

TEST(CollectionRun, QuotaAndLocalOutcomes) {
    Fake f;
    f.answer("rows");
    auto quota = refresh_quota(f.home, {"kimi", "nobody", "omp"});
    EXPECT_EQ(f.read("request"), R"({"agents":["kimi","omp"],"mode":"quota"})");
    EXPECT_EQ(f.read("home"), f.home.string() + "\n");
    EXPECT_EQ(quota, (CollectOutcome{"quota", true, "", {{"kimi", "ok", ""}, {"omp", "unavailable", "unknown provider"}}}));
    EXPECT_EQ(refresh_quota(f.home, {"nobody"}), (CollectOutcome{"quota", false, "no supported provider requested", {}}));

    // Local mode: the providers answer for their own names, the child for
    // the rest, and "collector did not finish" for names nobody answered.
    std::vector<std::string> names{"kimi", "omp", "junie", "agy"};
    auto local = run_collect(f.home, CollectMode::Local, names, 10, fake_provider);
    EXPECT_EQ(local, (CollectOutcome{"local", true, "", {{"kimi", "ok", "provider kimi"}, {"omp", "unavailable", "unknown provider"},
                                                         {"junie", "error", "collector did not finish"},
                                                         {"agy", "ok", "provider agy"}}}));
    f.answer("fail");
    auto failed = run_collect(f.home, CollectMode::Local, {"junie"}, 10, fake_provider);
    EXPECT_EQ(failed.agents, (std::vector<AgentCollect>{{"junie", "timeout", "collector did not finish"}}));
    EXPECT_TRUE(failed.started);
}

TEST(CollectionRun, TimeOutKillsEverythingTheChildStarted) {
    Fake f;
    f.answer("hang");
    auto out = run_collect(f.home, CollectMode::Quota, {"codex"}, 1, fake_provider);
    EXPECT_EQ(out, (CollectOutcome{"quota", true, "collector failed or timed out", {{"codex", "timeout", "collector did not finish"}}}));
    std::ifstream pid_file(f.state / "child.pid");
    long pid = 0;
    ASSERT_TRUE(pid_file >> pid);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        gone = !stat;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
    if (!gone) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(CollectionRun, RowsParseStrictly) {
    const std::pair<const char*, bool> cases[] = {
        {R"([])", true},
        {R"([{"agent":"a","status":"ok","detail":"","extra":1}])", true},
        {R"([["a","ok"]])", false},
        {R"([{"agent":"a","status":"ok"}])", false},
        {R"([{"agent":"a","status":1,"detail":""}])", false},
        {R"({"agent":"a"})", false},
        {R"([] x)", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(parse_collect_rows(text).has_value(), ok) << text;
}

}  // namespace
}  // namespace meterra::projection
