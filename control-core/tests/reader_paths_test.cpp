#include <gtest/gtest.h>

#include <cstdlib>

#include "home_support.hpp"
#include "reader/absorb.hpp"
#include "reader/files.hpp"
#include "reader/control_plane.hpp"
#include "test_support.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;
using hy::control::testing::value_of;

namespace {

class EnvGuard {
public:
    EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvGuard() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const char* v) {
        if (v) ::setenv(name_, v, 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

TEST(ControlPlaneHome, HomeRule) {
    EnvGuard hh("HALCYRA_HOME"), h("HOME");
    struct Case {
        const char* halcyra_home;
        const char* home;
        const char* want;
    };
    const Case cases[] = {
        {"~/x", "/u", "/u/x"},  {"~", "/u", "/u/"},         {"~x/y", "/u", "~x/y"},
        {"/~/x", "/u", "/~/x"}, {"~/x", nullptr, "~/x"},    {"", "/u", "/u/.halcyra"},
        {nullptr, nullptr, "./.halcyra"}, {nullptr, "", ".halcyra"}, {"rel/home", "/u", "rel/home"},
    };
    for (const auto& c : cases) {
        hh.set(c.halcyra_home);
        h.set(c.home);
        EXPECT_EQ(halcyra_home().native(), c.want) << (c.halcyra_home ? c.halcyra_home : "(unset)");
    }
}

TEST(ControlPlaneHome, ConstructorsAndPaths) {
    auto a = ControlPlane::from_control_plane_home("/a/b/control_plane");
    EXPECT_EQ(a.home(), "/a/b");
    EXPECT_EQ(ControlPlane::from_control_plane_home("/").home(), "/");
    EXPECT_EQ(ControlPlane::from_control_plane_home("state").home(), "");
    auto h = ControlPlane::from_home("/h");
    EXPECT_EQ(h.control_plane(), "/h/control_plane");
    EXPECT_EQ(h.run_snapshot_dir(), "/h/control_plane/runs");
    EXPECT_EQ(h.runtime_run_dir("r1"), "/h/control_plane/runtime_runs/r1");
    EXPECT_EQ(h.event_stream_path(), "/h/control_plane/events.jsonl");
}

TEST(ControlPlaneHome, SafeRunIds) {
    EXPECT_FALSE(is_safe_run_id(""));
    EXPECT_TRUE(is_safe_run_id(std::string(255, 'a')));
    EXPECT_FALSE(is_safe_run_id(std::string(256, 'a')));
    for (const char* ok : {"9", "a_b-c.d", "a..b"}) EXPECT_TRUE(is_safe_run_id(ok)) << ok;
    for (const char* bad : {"_a", "..", ".x", "-x", "a/b", "a b", "caf\xC3\xA9"}) EXPECT_FALSE(is_safe_run_id(bad)) << bad;
}

TEST(ControlPlaneHome, ExistingOrCanonicalAndTranscriptOpen) {
    TempHome t;
    auto file = t.put("t/real.log", "x");
    fs::create_symlink(file, t.cp() / "t/link.log");
    fs::create_directories(t.cp() / "t/dir");
    EXPECT_EQ(existing_or_canonical("", "/c"), "/c");
    EXPECT_EQ(existing_or_canonical((t.cp() / "t/missing").native(), "/c"), "/c");
    EXPECT_EQ(existing_or_canonical((t.cp() / "t/dir").native(), "/c"), "/c");
    EXPECT_EQ(existing_or_canonical((t.cp() / "t/link.log").native(), "/c"), t.cp() / "t/link.log");

    EXPECT_TRUE(open_provider_transcript(file).ok());
    auto link = open_provider_transcript(t.cp() / "t/link.log");
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message, "provider transcript is a symlink; refused");
    auto dir = open_provider_transcript(t.cp() / "t/dir");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().message, "provider transcript is not a regular file");
    auto missing = open_provider_transcript(t.cp() / "t/missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, stream::IoErrorKind::NotFound);
}

TEST(Absorb, MergesIntoTheListAndMovesTheRunLast) {
    std::vector<RunStatus> runs;
    RunStatus a;
    a.run_id = "a";
    a.state = "running";
    a.updated_at = "2024-05-01T10:00:00Z";
    RunStatus b = a;
    b.run_id = "b";
    absorb_status(runs, a);
    absorb_status(runs, b);
    RunStatus a2 = a;
    a2.state = "later";
    absorb_status(runs, a2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].run_id, "b");
    EXPECT_EQ(runs[1].run_id, "a");
    EXPECT_EQ(runs[1].state, "running");  // equal times keep the existing record

    a2.updated_at = "not a time";
    absorb_status(runs, a2);
    EXPECT_EQ(runs.back().state, "running");
    RunStatus empty_time = a;
    empty_time.run_id = "c";
    empty_time.updated_at = "";
    absorb_status(runs, empty_time);
    RunStatus c2 = a;
    c2.run_id = "c";
    c2.state = "newer";
    absorb_status(runs, c2);
    EXPECT_EQ(runs.back().state, "newer");
}

TEST(Enrich, ProbesWorkerAndOwner) {
    hy::control::testing::FakeProbe probe;
    probe.alive = {100};
    auto run = [] {
        RunStatus r;
        r.run_id = "r";
        r.state = "running";
        r.health = "active";
        return r;
    };
    json::Node empty{json::Object{}};

    RunStatus failed = run();
    failed.state = "failed";
    failed.worker_pid = 100;
    enrich_run_status(failed, empty, &probe);
    EXPECT_EQ(failed.worker_alive, false);

    RunStatus zero = run();
    zero.worker_pid = 0;
    enrich_run_status(zero, empty, &probe);
    EXPECT_EQ(zero.worker_alive, false);
    EXPECT_EQ(zero.health, "active");

    RunStatus owner_gone = run();
    owner_gone.worker_pid = 100;
    owner_gone.owner_pid = 555;
    enrich_run_status(owner_gone, empty, &probe);
    EXPECT_EQ(owner_gone.worker_alive, false);
    EXPECT_EQ(owner_gone.health, "stalled");
    EXPECT_EQ(owner_gone.liveness, "pid_gone");
    EXPECT_TRUE(owner_gone.recovery_required);

    RunStatus by_group = run();
    by_group.worker_pid = 7;
    by_group.worker_pgid = 100;
    enrich_run_status(by_group, empty, &probe);
    EXPECT_EQ(by_group.worker_alive, true);

    RunStatus no_probe = run();
    no_probe.worker_pid = 7;
    enrich_run_status(no_probe, empty, nullptr);
    EXPECT_FALSE(no_probe.worker_alive);
    ASSERT_TRUE(no_probe.controls);
    EXPECT_TRUE(no_probe.controls->await);
}

TEST(Enrich, SettlementAndControlsFromPayload) {
    RunStatus r;
    r.state = "running";
    auto payload = value_of(R"({"settlement":{"verdict":" FINALIZED ","tui":"X","reason":" why ","revision":"+3",
        "waived":true},"lifecycle":{"recovery_required":true,"await":false},"controls":{"await":"true","stop":true}})");
    enrich_run_status(r, payload, nullptr);
    EXPECT_EQ(r.settlement_verdict, model::SettlementVerdict::Finalized);
    EXPECT_EQ(r.settlement_tui, model::SettlementTui::X);
    EXPECT_EQ(r.settlement_reason, " why ");
    EXPECT_EQ(r.settlement_revision, 3u);
    EXPECT_EQ(r.settlement_waived, true);
    EXPECT_TRUE(r.recovery_required);
    EXPECT_FALSE(r.controls->await);  // falls through to the lifecycle object
    EXPECT_TRUE(r.controls->stop);

    RunStatus kept;
    kept.settlement_verdict = model::SettlementVerdict::Failed;
    kept.settlement_reason = "mine";
    enrich_run_status(kept, value_of(R"({"settlement":{"verdict":"finalized","reason":"x","tui":"xx"}})"), nullptr);
    EXPECT_EQ(kept.settlement_verdict, model::SettlementVerdict::Failed);
    EXPECT_EQ(kept.settlement_reason, "mine");
    EXPECT_FALSE(kept.settlement_tui);

    struct Case {
        const char* skill;
        const char* payload;
        const char* state;
        bool retry;
    };
    const Case retry_cases[] = {
        {"marbles", "{}", "completed", true},
        {"Marbles", "{}", "completed", false},
        {"x", R"({"prompt":" go "})", "completed", true},
        {"x", R"({"prompt":"  "})", "completed", false},
        {"marbles", "{}", "running", false},
    };
    for (const auto& c : retry_cases) {
        RunStatus s;
        s.state = c.state;
        s.skill = c.skill;
        enrich_run_status(s, value_of(c.payload), nullptr);
        EXPECT_EQ(s.controls->retry, c.retry) << c.skill << " " << c.payload;
    }
}

TEST(LenientReaders, JsonU64AndNonNegative) {
    EXPECT_EQ(json_u64(value_of(R"("+0")")), 0u);
    for (const char* none : {R"("+")", R"("-1")", R"("1.5")", "1.0", R"("")"}) {
        EXPECT_FALSE(json_u64(value_of(none))) << none;
    }
    EXPECT_EQ(json_u64(value_of(R"("18446744073709551615")")), UINT64_MAX);
    EXPECT_FALSE(json_u64(value_of(R"("18446744073709551616")")));
    EXPECT_EQ(parse_nonnegative_i64("\"12\""), 12);
    EXPECT_FALSE(parse_nonnegative_i64("'-3'"));
    EXPECT_FALSE(parse_nonnegative_i64("+7"));
    EXPECT_EQ(parse_nonnegative_i64(" '3' "), 3);
}

TEST(LenientReaders, ReadJson) {
    TempHome t;
    EXPECT_FALSE(read_json(t.put("a.json", "")));
    EXPECT_FALSE(read_json(t.put("b.json", "{} {}")));
    EXPECT_FALSE(read_json(t.cp() / "missing.json"));
    auto null = read_json(t.put("c.json", "null"));
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->is_null());
}
