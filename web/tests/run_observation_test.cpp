// The run observation record, the await verdict and their endpoints.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control/run_observation.hpp"
#include "server_support.hpp"

namespace hy::web::control {
namespace {

using hy::control::model::RunStatus;
using nlohmann::json;

RunStatus run_with(std::string state, std::string process_truth, std::optional<bool> worker_alive,
                   std::string liveness, std::optional<std::int64_t> exit_code = std::nullopt) {
    RunStatus r;
    r.run_id = "r1";
    r.state = std::move(state);
    r.process_truth = std::move(process_truth);
    r.worker_alive = worker_alive;
    r.liveness = std::move(liveness);
    r.exit_code = exit_code;
    return r;
}

TEST(RunObservation, TruthAndReasonsTable) {
    struct Case {
        std::string name;
        std::optional<RunStatus> run;
        std::string revalidation;
        bool terminal;
        std::optional<bool> worker_alive;
        std::string truth;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"no run, ok", std::nullopt, "ok", false, std::nullopt, "unknown", {}},
        {"no run, writer timeout", std::nullopt, "writer_timeout", false, std::nullopt, "unknown",
         {"canonical_writer_revalidation_unavailable"}},
        {"completed with live worker", run_with("completed", "", true, ""), "writer_timeout", true, false, "terminal", {}},
        {"exit code, active state", run_with("running", "", std::nullopt, "", 3), "ok", true, false, "terminal", {}},
        {"live truth", run_with("running", "live", false, ""), "ok", false, true, "live", {}},
        {"pid alive without proof", run_with("running", "", std::nullopt, "pid_alive"), "ok", false, std::nullopt,
         "unknown", {"persisted_pid_alive_without_current_proof"}},
        {"pid gone", run_with("running", "", std::nullopt, "pid_gone"), "ok", false, std::nullopt, "ghost", {}},
        {"unknown state", run_with("", "", std::nullopt, ""), "disabled_for_test", false, std::nullopt, "unknown",
         {"unknown_control_plane_state"}},
    };
    for (const auto& c : cases) {
        auto o = RunObservationV1::from_run("/cp", "r1", c.run, c.revalidation);
        EXPECT_EQ(o.found, c.run.has_value()) << c.name;
        EXPECT_EQ(o.terminal, c.terminal) << c.name;
        EXPECT_EQ(o.worker_alive, c.worker_alive) << c.name;
        EXPECT_EQ(o.process_truth, c.truth) << c.name;
        EXPECT_EQ(o.disagreement_reasons, c.reasons) << c.name;
    }
}

TEST(RunObservation, JsonFormsAndFingerprint) {
    auto a = RunObservationV1::from_run("/cp", "r1", std::nullopt, "ok");
    auto j = nlohmann::ordered_json::parse(observation_json(a));
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "run_id", "control_plane", "generated_at", "found", "terminal",
                                              "worker_alive", "process_truth", "evidence_disagreement",
                                              "disagreement_reasons", "run", "monitor_witness", "orvane_witness",
                                              "writer_revalidation", "source"}));
    EXPECT_TRUE(j["worker_alive"].is_null());
    EXPECT_TRUE(j["run"].is_null());
    auto b = a;
    b.generated_at = "later";
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    b.found = true;
    EXPECT_NE(a.fingerprint(), b.fingerprint());

    // The verdict never repeats a key.
    std::string v = verdict_json("idle_stall", a, 600.0, std::nullopt);
    EXPECT_EQ(v.find("\"schema\""), v.rfind("\"schema\""));
    EXPECT_EQ(v.find("\"run_id\""), v.rfind("\"run_id\""));
    EXPECT_EQ(v.find("\"found\""), v.rfind("\"found\""));
    auto verdict = json::parse(v);
    EXPECT_EQ(verdict["schema"], "halcyra.run-await-verdict.v1");
    EXPECT_EQ(verdict["timed_out"], true);
    EXPECT_EQ(verdict["completed"], false);
    EXPECT_EQ(verdict["idle_timeout_seconds"], 600.0);
    EXPECT_NE(v.find("\"idle_timeout_seconds\":600.0"), std::string::npos);
    EXPECT_TRUE(verdict["hard_cap_seconds"].is_null());
    EXPECT_EQ(verdict["subscription"]["monitor_key"], "/cp::r1");
    EXPECT_EQ(verdict["source"], "hy-server-compute_view");
}

TEST(RunObservation, SettingsFromTheEnvironment) {
    auto env = [](std::string v) { return platform::lookup_in({{"HY_RUN_AWAIT_POLL_SECONDS", v}}); };
    EXPECT_EQ(env_seconds(env("0.25"), "HY_RUN_AWAIT_POLL_SECONDS", 5), 0.25);
    for (const std::string bad : {"-1", "word", "inf", " 1", ""})
        EXPECT_EQ(env_seconds(env(bad), "HY_RUN_AWAIT_POLL_SECONDS", 5), 5) << bad;
    EXPECT_EQ(env_seconds(env("0"), "HY_RUN_AWAIT_POLL_SECONDS", 5), 0);
    // A zero poll never makes the wait spin.
    EXPECT_GE(await_settings(env("0")).poll.count(), 50);
}

TEST(ObserveAndAwait, Endpoints) {
    testing::Server s("home_basic", {"HY_RUN_AWAIT_POLL_SECONDS=0.05", "HY_RUN_OBSERVATION_WRITER=off"});
    auto found = s.get("/api/control/runs/r-alpha/observe");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(json::parse(found.body)["terminal"], true);
    auto missing = s.get("/api/control/runs/nobody/observe");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(json::parse(missing.body)["writer_revalidation"], "disabled_for_test");
    EXPECT_EQ(s.get("/api/control/runs/-bad/observe").status, 400);

    auto done = s.get("/api/control/runs/r-alpha/await");
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(json::parse(done.body)["outcome"], "terminal");
    auto cap = s.get("/api/control/runs/nobody/await?hard_cap=0");
    EXPECT_EQ(cap.status, 408);
    EXPECT_EQ(json::parse(cap.body)["outcome"], "hard_cap");
    // A new monitor starts from the placeholder observation.
    auto stall = s.get("/api/control/runs/nobody-else/await?idle_timeout=0");
    EXPECT_EQ(stall.status, 408);
    auto stalled = json::parse(stall.body);
    EXPECT_EQ(stalled["outcome"], "idle_stall");
    EXPECT_EQ(stalled["writer_revalidation"], "pending_shared_revalidation");
    auto later = s.get("/api/control/runs/nobody/await?idle_timeout=0.3&interval=7");
    EXPECT_EQ(json::parse(later.body)["outcome"], "idle_stall");
    EXPECT_EQ(json::parse(later.body)["writer_revalidation"], "disabled_for_test");
    EXPECT_EQ(s.get("/api/control/runs/nobody/await?interval=x").status, 400);
    EXPECT_EQ(s.get("/api/control/runs/nobody/await?hard_cap=1&hard_cap=2").status, 400);
}

}  // namespace
}  // namespace hy::web::control
