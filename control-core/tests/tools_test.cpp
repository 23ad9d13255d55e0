// The run-lookout and kit-medic programs, run as a user would run them.
#include <cstdlib>

#include <gtest/gtest.h>
#include <platform/child_process.hpp>

#include <nlohmann/json.hpp>

#include "scaffold/plan_fixture.hpp"

#ifdef HY_BIN_DIR
namespace {

namespace fs = std::filesystem;

hy::platform::ChildResult run(const char* program, std::vector<std::string> args) {
    // Programs started by a sanitizer build judge their own leaks elsewhere.
    ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    hy::platform::ChildSpec invocation;
    invocation.program = std::string(HY_BIN_DIR) + "/" + program;
    invocation.args = std::move(args);
    invocation.timeout = std::chrono::seconds(60);
    return hy::platform::run_bounded(invocation).value();
}

TEST(RunLookoutProgram, RecordsAndUsage) {
    scaffold_test::PlanHome home;
    scaffold_test::write_text(home.home() / "control_plane/runs/r1.json",
                              R"({"run_id":"r1","state":"completed","agent":"a","skill":"s","mode":"solo","root":"/w",)"
                              R"("operator_session":"w-r1","latest_report":"","latest_transcript":"","last_error":"",)"
                              R"("updated_at":"2024-05-01T10:00:00Z","started_at":"2024-05-01T09:00:00Z","health":"final",)"
                              R"("source":"snapshot","lock_present":false})");
    auto unknown = run("run-lookout", {"--home", home.home().string(), "--run-id", " nope "});
    EXPECT_EQ(unknown.termination_status, 0);
    auto j = nlohmann::json::parse(unknown.stdout_bytes);
    EXPECT_EQ(j["found"], false);
    EXPECT_EQ(j["process_truth"], "unknown");
    EXPECT_TRUE(j["run"].is_null());
    EXPECT_TRUE(j["worker_alive"].is_null());
    EXPECT_EQ(j["run_id"], " nope ");
    EXPECT_EQ(unknown.stdout_bytes.rfind("{\n  \"found\": false,\n  \"process_truth\": \"unknown\",\n  \"run\": null,", 0), 0u);

    auto found = run("run-lookout", {"--home", home.home().string(), "--run-id", " r1 ", "--json"});
    auto f = nlohmann::json::parse(found.stdout_bytes);
    EXPECT_EQ(f["found"], true);
    EXPECT_EQ(f["terminal"], true);
    EXPECT_EQ(f["process_truth"], "terminal");
    EXPECT_EQ(f["run"]["run_id"], "r1");
    EXPECT_EQ(found.stdout_bytes, run("run-lookout", {"--home", home.home().string(), "--run-id", " r1 "}).stdout_bytes);

    struct Case {
        std::vector<std::string> args;
        std::string stderr_text;
    } cases[] = {
        {{"-h"}, ""},
        {{"--run-id"}, "run-lookout: --run-id requires an id\n"},
        {{"--home"}, "run-lookout: --home requires a path\n"},
        {{"--bogus"}, "run-lookout: unknown flag --bogus\n"},
        {{""}, "run-lookout: unexpected argument \n"},
        {{"--run-id", "  "}, ""},
    };
    for (const auto& c : cases) {
        auto r = run("run-lookout", c.args);
        EXPECT_EQ(r.termination_status, 2);
        EXPECT_EQ(r.stderr_bytes, c.stderr_text + "run-lookout --home <halcyra-home> --run-id <id> [--json]\n");
        EXPECT_TRUE(r.stdout_bytes.empty());
    }
    auto dash = run("run-lookout", {"--home", home.home().string(), "--run-id", "-x"});
    EXPECT_EQ(nlohmann::json::parse(dash.stdout_bytes)["run_id"], "-x");
}

TEST(KitMedicProgram, VerdictsAndUsage) {
    scaffold_test::PlanHome home;
    fs::path plan = home.add_valid_plan();
    auto pass = run("kit-medic", {"--plan", plan.string()});
    EXPECT_EQ(pass.termination_status, 0) << pass.stdout_bytes << pass.stderr_bytes;
    EXPECT_EQ(pass.stdout_bytes.rfind("kit-medic: PASS plan_id=p1 root=", 0), 0u) << pass.stdout_bytes;
    auto json = run("kit-medic", {"--json", "--plan", plan.string(), "extra"});
    auto j = nlohmann::ordered_json::parse(json.stdout_bytes);
    EXPECT_EQ(j.begin().key(), "valid");
    EXPECT_EQ(j["errors"], nlohmann::ordered_json::array());
    auto store = run("kit-medic", {home.home().string(), "acme", "app", "2026-03-10", "p1"});
    EXPECT_EQ(store.termination_status, 0) << store.stdout_bytes << store.stderr_bytes;

    scaffold_test::write_text(plan / "manifest.json", scaffold_test::manifest_json("p1", "[]", "acme", "other"));
    auto refuse = run("kit-medic", {"--plan", plan.string()});
    EXPECT_EQ(refuse.termination_status, 1) << refuse.stdout_bytes << refuse.stderr_bytes;
    EXPECT_NE(refuse.stdout_bytes.find("[R1 identity_mismatch] (package): "), std::string::npos) << refuse.stdout_bytes;

    auto file = run("kit-medic", {"--plan", (plan / "manifest.json").string()});
    EXPECT_EQ(file.termination_status, 2);
    EXPECT_EQ(file.stderr_bytes.rfind("kit-medic: REFUSE \u2014 refusing: not a plan directory", 0), 0u);
    auto file_json = run("kit-medic", {"--json", "--plan", (plan / "manifest.json").string()});
    EXPECT_EQ(file_json.termination_status, 2);
    EXPECT_TRUE(file_json.stderr_bytes.empty());
    EXPECT_EQ(nlohmann::ordered_json::parse(file_json.stdout_bytes).begin().key(), "error");

    const std::string usage =
        "usage:\n  kit-medic --plan <plan_root> [--repo <git-root>] [--json]\n"
        "  kit-medic <halcyra-home> <org> <repo> <day> <plan-id> [--repo <git-root>] [--json]\n";
    for (auto args : std::vector<std::vector<std::string>>{{"a", "b", "c", "d"}, {"a", "b", "c", "d", "e", "f"}, {"-h"}}) {
        auto r = run("kit-medic", args);
        EXPECT_EQ(r.termination_status, 2);
        EXPECT_EQ(r.stderr_bytes, usage);
    }
    EXPECT_EQ(run("kit-medic", {"--plan"}).stderr_bytes, "kit-medic: --plan requires a path\n" + usage);
    EXPECT_EQ(run("kit-medic", {"--x"}).stderr_bytes, "kit-medic: unknown flag --x\n" + usage);
}

}  // namespace
#endif
