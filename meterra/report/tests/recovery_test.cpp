// Transcript recovery against a fake runtime interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include <platform/temp_folder.hpp>

#include "meterra/report/recovery.hpp"

namespace usage::recovery {
namespace {

namespace fs = std::filesystem;

// Prints the file "out" (its lines are the child's answer) after saving
// its input; "hang" in "mode" makes it outlive any deadline.
const char* FAKE = R"SH(#!/bin/sh
cat > "$FAKE_STATE/input"
cat "$FAKE_STATE/out"
case "$(cat "$FAKE_STATE/mode" 2>/dev/null)" in
  hang) sleep 30 ;;
  fail) exit 3 ;;
esac
exit 0
)SH";

struct Home {
    hy::platform::TempFolder tmp = hy::platform::TempFolder::create("usage-recovery").value();
    fs::path runs = tmp.path() / "runtime_runs";
    Home() {
        std::ofstream(tmp.path() / "python3") << FAKE;
        fs::permissions(tmp.path() / "python3", fs::perms::owner_all);
        ::setenv("HALCYRA_PYTHON", (tmp.path() / "python3").c_str(), 1);
        ::setenv("FAKE_STATE", tmp.path().c_str(), 1);
        ::unsetenv("HALCYRA_RUNTIME_ROOT");
        write("out", "");
    }
    ~Home() {
        ::unsetenv("HALCYRA_PYTHON");
        ::unsetenv("FAKE_STATE");
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(tmp.path() / name) << text; }
    void run(const std::string& id, const std::string& meta, const std::string& transcript) const {
        fs::create_directories(runs / id);
        std::ofstream(runs / id / "meta.json") << meta;
        if (!transcript.empty()) std::ofstream(runs / id / "transcript.log") << transcript;
    }
};

UsageRun unknown_row(const std::string& id) {
    UsageRun r;
    r.run_id = id;
    r.tokens.tokens_total = unknown("provider emitted no usage events");
    r.cost.amount = unknown("cost not recorded");
    r.model = unknown("model not reported by provider stream");
    return r;
}

Job job(const std::string& id) { return Job{id, "m", "t", {}, 0}; }

TEST(TranscriptRecovery, ChildOutputLines) {
    Batch b;
    read_batch_output("{\"run_id\":\"a\",\"event\":\"started\"}\n"
                      "  {\"run_id\":\"a\",\"telemetry\":{\"model\":\"m\"}}\r\n"
                      "{\"run_id\":\"b\",\"error_code\":\"parser_failed\"}\n"
                      "{\"run_id\":\"c\",\"error_code\":\"parser_failed\"}\n"
                      "{\"run_id\":\"b\",\"error_code\":\"other\"}\n"
                      "not json\n{\"run_id\":\"a\"} {}",
                      {job("a"), job("b")}, b);
    EXPECT_EQ(b.started, (std::set<std::string>{"a"}));
    ASSERT_EQ(b.telemetry.count("a"), 1u);
    EXPECT_EQ(b.errors, (std::map<std::string, std::string>{{"b", "parser_failed"}}));
}

TEST(TranscriptRecovery, ChildEnds) {
    Home h;
    h.write("out", "{\"run_id\":\"a\",\"error_code\":\"metadata_invalid\"}\n");
    auto b = recover({job("a")});
    EXPECT_EQ(b.error, "Transcript recovery failed for 1 source(s); see failure_reasons");
    std::ifstream in(h.tmp.path() / "input");
    std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(input, R"([{"meta":"m","run_id":"a","transcript":"t"}])");
    h.write("mode", "fail");
    EXPECT_EQ(recover({job("a")}).error, "Transcript recovery process failed (exit 3)");
    h.write("mode", "hang");
    h.write("out", "{\"run_id\":\"a\",\"event\":\"started\"}\n");
    auto hung = recover({job("a"), job("b")}, std::chrono::milliseconds(300));
    EXPECT_TRUE(hung.timed_out);
    EXPECT_EQ(hung.error, "Transcript recovery timed out; recorded measurements are preserved");
    EXPECT_EQ(hung.started, (std::set<std::string>{"a"}));
}

TEST(TranscriptRecovery, ResultsAreAppliedOnceRecovered) {
    Home h;
    h.run("r1", R"({"run_id":"r1"})", "transcript one");
    h.run("measured", R"({"measured_usage":{}})", "transcript");
    h.run("empty", R"({})", "");
    h.write("out", R"({"run_id":"r1","telemetry":{"model":"gpt-x","usage":{"tokens_total":42},)"
                   R"("cost":{"amount":0.25,"unit":"USD"},"telemetry_source":"transcript"}})" "\n");
    std::vector<UsageRun> rows{unknown_row("r1"), unknown_row("measured"), unknown_row("empty")};
    auto first = project(h.runs, rows);
    EXPECT_EQ(first.pending_runs, 1u);
    EXPECT_EQ(first.cached_runs, 0u);
    UsageRecovery later;
    for (int i = 0; i < 500; ++i) {
        rows = {unknown_row("r1"), unknown_row("measured"), unknown_row("empty")};
        later = project(h.runs, rows);
        if (!later.refreshing && later.cached_runs == 1u) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(later.cached_runs, 1u);
    EXPECT_EQ(later.pending_runs, 0u);  // complete and current: not retried
    EXPECT_TRUE(later.refreshed_at.has_value());
    EXPECT_EQ(rows[0].tokens.tokens_total, 42u);
    EXPECT_EQ(rows[0].cost.amount, 0.25);
    EXPECT_EQ(rows[0].model, "gpt-x");
    EXPECT_EQ(rows[0].telemetry_source, "transcript");
    EXPECT_EQ(rows[1].tokens.tokens_total, unknown("provider emitted no usage events"));

    // The transcript grew: the result still applies, marked stale, and the
    // run is due again.
    std::ofstream(h.runs / "r1" / "transcript.log", std::ios::app) << " more";
    rows = {unknown_row("r1")};
    auto grown = project(h.runs, rows);
    EXPECT_EQ(grown.cached_runs, 1u);
    EXPECT_EQ(grown.stale_fields["r1"], (std::vector<std::string>{"usage", "cost"}));
    EXPECT_EQ(grown.pending_runs, 1u);
    for (int i = 0; i < 500 && project(h.runs, rows).refreshing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(TranscriptRecovery, NothingToRecoverIsTheEmptySummary) {
    Home h;
    std::vector<UsageRun> rows{unknown_row("nowhere")};
    rows[0].tokens.tokens_total = 5u;
    rows[0].cost.amount = 1.0;
    auto s = project(h.runs, rows);
    EXPECT_FALSE(s.refreshing);
    EXPECT_EQ(s.pending_runs + s.cached_runs + s.unavailable_runs, 0u);
    EXPECT_FALSE(s.last_error.has_value());
}

}  // namespace
}  // namespace usage::recovery
