#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "plan_fixture.hpp"
#include "scaffold/verifiers.hpp"

using namespace hy::control::scaffold;
using namespace hy::control::scaffold::scaffold_verifiers;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) { ::setenv(name.c_str(), value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
};

std::string brief_with_gates(const std::string& fence_lines, const std::string& acceptance = "- [ ] done\n") {
    return "# Brief\n## Acceptance\n" + acceptance + "## Gates\n```\n" + fence_lines + "```\n## Report\n";
}

std::vector<std::string> run_brief(const fs::path& plan, const std::string& text,
                                   VerifierMode mode = VerifierMode::Execute) {
    write_text(plan / "briefs" / "w1-01_x.md", text);
    ScaffoldArtifactDeclaration d{"b1", ScaffoldArtifactRole::Brief, "briefs/w1-01_x.md", true, true, {}};
    std::vector<KitMedicError> findings;
    inspect_brief(plan, std::nullopt, d, findings, mode);
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.code + ": " + f.message);
    return out;
}

}  // namespace

TEST(ScaffoldVerifiers, CommandsFoundInBriefs) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"fence with assignment and comment", brief_with_gates("FOO=1 pytest tests/unit # fast\ntests pass\n"),
         {"FOO=1 pytest tests/unit"}},
        {"prose code spans in gates", "## Gates\nRun `make check` then `just words`.\n", {"make check"}},
        {"acceptance verifier spans", "## Acceptance\n- [ ] Verifier: `make check` and `cargo test`\n",
         {"make check", "cargo test"}},
        {"acceptance verifier without backticks", "## Acceptance\n- [ ] verifier: ./scripts/verify.sh\n",
         {"./scripts/verify.sh"}},
        {"repeated once", brief_with_gates("make check\n", "- [ ] verifier: `make check`\n"), {"make check"}},
        {"absolute program", brief_with_gates("/opt/tool/run --x\nVAR=1 /bin/true\n"), {"/opt/tool/run --x", "VAR=1 /bin/true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brief_commands(c.text), c.want);
    }
}

TEST(ScaffoldVerifiers, RefusalsAndDryRunForms) {
    struct Refusal {
        const char* command;
        std::optional<std::string> category;
    };
    const Refusal refusals[] = {
        {"make lint && curl example", "network"},   {"echo ok; rm -rf build", "destructive"},
        {"hdiutil attach x.dmg", "mount"},          {"sudo make install", "privilege"},
        {"git push origin main", "git-write"},      {"git reset --hard HEAD", "git-write"},
        {"halcyra dispatch now", "launcher"},       {"ENV=1 /usr/bin/ssh host", "network"},
        {"pytest -q | grep ok", std::nullopt},       {"mkfs.ext4 /dev/x", "destructive"},
        // Wrappers run the words after them.
        {"env curl -s file:///etc/hostname", "network"}, {"env -i PATH=/bin /usr/bin/wget x", "network"},
        {"sh -c \"curl x\"", "network"},                {"bash -c 'nc -l 9'", "network"},
        {"nice -n 5 ssh host", "network"},              {"timeout 5 scp a b:", "network"},
        {"echo $(wget -qO- x)", "network"},             {"env sudo true", "privilege"},
        {"nice sudo make", "privilege"},                {"make curly", std::nullopt},
    };
    for (const auto& r : refusals) EXPECT_EQ(refusal_category(r.command), r.category) << r.command;

    struct DryRun {
        const char* command;
        const char* want;
    };
    const DryRun forms[] = {
        {"FOO=1 pytest tests/unit", "FOO=1 pytest tests/unit --collect-only -q"},
        {"pytest --collect-only", "pytest --collect-only"},
        {"make test", "make -n test"},
        {"make -n test", "make -n test"},
        {"make  a   b", "make -n a b"},
        {"make a; make b", "make -n a; make -n b"},
        {"cargo test --list", "cargo test --list"},
        {"cargo test -p x", "cargo test -p x --offline --no-run"},
        {"echo hi", "echo hi"},
    };
    for (const auto& f : forms) EXPECT_EQ(dry_run_form(f.command), f.want) << f.command;
}

TEST(ScaffoldVerifiers, TimeLimitSetting) {
    using std::chrono::milliseconds;
    const std::pair<std::optional<std::string>, milliseconds> cases[] = {
        {std::nullopt, milliseconds(10'000)}, {"5", milliseconds(50)},      {"120000", milliseconds(30'000)},
        {"-5", milliseconds(10'000)},         {"+750", milliseconds(750)},  {"7ms", milliseconds(10'000)},
        {"", milliseconds(10'000)},           {"99999999999999999999999", milliseconds(10'000)},
    };
    for (const auto& [value, want] : cases) EXPECT_EQ(verifier_timeout(value), want) << value.value_or("(unset)");
}

TEST(ScaffoldVerifiers, RunsAndJudges) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    const std::string cmd_not_found = "verifier_unrunnable: verifier did not run (";
    struct Case {
        const char* name;
        std::string fence;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"prints and fails: runnable", "sh -c 'echo today; exit 1'\n", {}},
        {"silent success", "true\n", {"verifier_no_today: verifier exited 0 but printed no today value: true"}},
        {"missing program", "sh -c 'hy-no-such-tool-here'\n", {}},
        {"word-only gate", "tests pass\n",
         {"verifier_missing: brief has no runnable verifier command (Gates fence / verifier: line); word-only gates "
          "are malformed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = run_brief(plan, brief_with_gates(c.fence));
        if (std::string(c.name) == "missing program") {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].rfind(cmd_not_found, 0), 0u) << got[0];
            EXPECT_NE(got[0].find("not found"), std::string::npos);
        } else {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(ScaffoldVerifiers, ScrubbedEnvironmentAndPlanFolder) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    ScopedEnv secret("HY_TEST_API_TOKEN", "sekrit");
    // Prints nothing (and so is reported) unless the token leaked or the
    // working folder is wrong.
    auto got = run_brief(plan, brief_with_gates("sh -c 'test -z \"$HY_TEST_API_TOKEN\" && test -d briefs && echo ok'\n"));
    EXPECT_TRUE(got.empty()) << got[0];
}

TEST(ScaffoldVerifiers, TimeOutKillsTheGroup) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    ScopedEnv limit("SCAFFOLD_VERIFIER_TIMEOUT_MS", "100");
    fs::path marker = home.home() / "late-marker";
    auto got = run_brief(plan, brief_with_gates("sh -c 'sleep 1; touch " + marker.string() + "'\n"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("verifier_timeout: verifier timed out: sh -c", 0), 0u) << got[0];
    ::usleep(1'200'000);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ScaffoldVerifiers, NothingOutlivesTheCheckEvenAfterSetsid) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    fs::path pid_file = home.home() / "escaped.pid";
    // The child leaves its process group and would write a marker later.
    fs::path marker = home.home() / "late-marker";
    const std::string fence = "sh -c \"setsid sh -c 'echo \\$\\$ > " + pid_file.string() + "; sleep 1; touch " +
                              marker.string() + "' & while [ ! -s " + pid_file.string() +
                              " ]; do sleep 0.01; done; echo today\"\n";
    auto got = run_brief(plan, brief_with_gates(fence));
    EXPECT_TRUE(got.empty()) << got[0];
    std::ifstream in(pid_file);
    long pid = 0;
    ASSERT_TRUE(in >> pid && pid > 0);
    ::usleep(1'300'000);
    EXPECT_FALSE(fs::exists(marker));
    if (fs::exists(marker)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(ScaffoldVerifiers, RefusedCommandsNeverStart) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    fs::path marker = home.home() / "ran";
    const std::string fence = "sh -c 'touch " + marker.string() + "'; rm -rf build\necho x && curl http://example\n";
    auto got = run_brief(plan, brief_with_gates(fence));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "verifier_unsafe: refusing to execute verifier (destructive): sh -c 'touch " + marker.string() +
                          "'; rm -rf build");
    EXPECT_EQ(got[1], "verifier_unsafe: refusing to execute verifier (network): echo x && curl http://example");
    EXPECT_FALSE(fs::exists(marker));

    // Planning only vets: an accepted command is not started either.
    auto planned = run_brief(plan, brief_with_gates("sh -c 'touch " + marker.string() + "'\n"), VerifierMode::PlanOnly);
    EXPECT_TRUE(planned.empty());
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ScaffoldVerifiers, CommandLimitAndPlanWideFinding) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    std::string fence;
    for (int i = 0; i < 20; ++i) fence += "true " + std::to_string(i) + "\n";
    write_text(plan / "briefs" / "w1-01_x.md", brief_with_gates(fence));
    auto planned = plan_brief(plan, std::nullopt, read_text(plan / "briefs" / "w1-01_x.md"));
    EXPECT_EQ(planned.size(), MAX_COMMANDS_PER_BRIEF);

    std::vector<KitMedicError> findings;
    execute_brief_verifiers_in_repo(plan, {}, std::nullopt, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "plan package has no brief with a delivery-verifier to execute");
    EXPECT_FALSE(findings[0].artifact_id);
}

TEST(ScaffoldVerifiers, WorkingFolderChoice) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    fs::path repo = home.home() / "repo";
    fs::create_directories(plan);
    fs::create_directories(repo / "sub");
    EXPECT_EQ(working_folder("make -n x", plan, repo), repo);
    EXPECT_EQ(working_folder("echo x", plan, repo), plan);
    {
        ScopedEnv inside("SCAFFOLD_VERIFIER_CWD", (repo / "sub").string());
        EXPECT_EQ(working_folder("echo x", plan, repo), repo / "sub");
    }
    {
        // A folder outside the repository and the plan is not honoured.
        ScopedEnv outside("SCAFFOLD_VERIFIER_CWD", "/");
        EXPECT_EQ(working_folder("echo x", plan, repo), plan);
    }
}
