#include <gtest/gtest.h>

#include "hoc/run_detail.hpp"
#include "support.hpp"

namespace hoc::run_detail {
namespace {

using testing::write_file;
namespace fs = std::filesystem;

TEST(RunDetail, RefusedIdsTouchNothing) {
    for (std::string id : {std::string(""), std::string("."), std::string("a/b"), std::string("a\\b"), std::string("a..b"),
                           std::string("a\0b", 3)}) {
        RunDetail want;
        want.run_id = id;
        EXPECT_EQ(load_run_detail("/nonexistent", id), want) << id;
    }
    EXPECT_EQ(load_run_detail("/nonexistent", ".hidden").run_id, ".hidden");
}

TEST(RunDetail, MetadataReportAndTranscript) {
    auto tmp = testing::temp();
    testing::ScopedEnv home("HALCYRA_HOME", tmp.path().string());
    fs::path cp = tmp / "control_plane";
    fs::path run = cp / "runtime_runs/r1";
    struct Case {
        std::string meta;
        std::optional<std::string> agent, state;
    } cases[] = {
        {R"({"agent":"a","state":"running","status":"done","extra":[1]})", "a", "running"},
        {R"({"status":"done"})", std::nullopt, "done"},
        {R"({"state":null,"status":"done"})", std::nullopt, "done"},
        {R"({"agent":3,"state":"x"})", std::nullopt, std::nullopt},
        {R"({"agent":"a","agent":"b"})", std::nullopt, std::nullopt},
    };
    write_file(run / "report.md", std::string(300'000, 'r'));
    for (const auto& c : cases) {
        write_file(run / "meta.json", c.meta);
        auto d = load_run_detail(cp, "r1");
        EXPECT_EQ(d.agent, c.agent) << c.meta;
        EXPECT_EQ(d.state, c.state) << c.meta;
        ASSERT_TRUE(d.report_md);
        EXPECT_EQ(d.report_md->size(), REPORT_LIMIT);
        EXPECT_EQ(d.transcript_tail, "");
        EXPECT_FALSE(d.transcript_path);
    }
    // A named report inside the home is read; one outside it is not.
    write_file(tmp / "artifacts/own.md", "own report");
    write_file(run / "meta.json", R"({"report":")" + (tmp / "artifacts/own.md").string() + R"("})");
    EXPECT_EQ(load_run_detail(cp, "r1").report_md, "own report");
    auto outside = testing::temp("outside");
    write_file(outside / "secret.md", "secret");
    write_file(run / "meta.json", R"({"report":")" + (outside / "secret.md").string() + R"(","transcript":"../../etc/passwd"})");
    auto d = load_run_detail(cp, "r1");
    EXPECT_EQ(d.report_path, (run / "report.md").string());

    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + "\r\n";
    write_file(run / "transcript.log", lines);
    d = load_run_detail(cp, "r1");
    EXPECT_EQ(d.transcript_path, (run / "transcript.log").string());
    EXPECT_EQ(d.transcript_tail.substr(0, 9), "line 100\n");
    write_file(run / "transcript.human.log", "");
    d = load_run_detail(cp, "r1");
    EXPECT_EQ(d.transcript_path, (run / "transcript.human.log").string());
    EXPECT_EQ(d.transcript_tail, "");
}

TEST(RunDetail, TailWindowDropsThePartialFirstLine) {
    auto tmp = testing::temp();
    std::string exact(TRANSCRIPT_WINDOW - 6, 'a');
    exact += "\nlast\n";
    write_file(tmp / "t1", exact);
    EXPECT_EQ(read_tail_lines(tmp / "t1").substr(0, 3), "aaa");
    write_file(tmp / "t2", "head\n" + exact);
    EXPECT_EQ(read_tail_lines(tmp / "t2"), "last");
}

TEST(Humanize, StripAnsi) {
    EXPECT_EQ(strip_ansi("\x1b[31mred\x1b[0m"), "red");
    EXPECT_EQ(strip_ansi("a\x1b]0;title\x07" "b"), "ab");
    EXPECT_EQ(strip_ansi("\x1b(B"), "(B");
    EXPECT_EQ(strip_ansi("x\x1b]2;t\x1b\\y"), "xy");
    EXPECT_EQ(strip_ansi("x\x1b"), "x");
}

TEST(Humanize, RendersEventShapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"({"timestamp":"2025-01-01T09:15:30Z","message":{"role":"assistant","content":"Hi"}})", "[09:15] assistant: Hi"},
        {R"({"type":"user","message":{"role":"user","content":"<system-reminder> x"}})", ""},
        {R"({"type":"assistant","message":{"role":"assistant","content":"<system-reminder> x"}})", "assistant: <system-reminder> x"},
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash","input":{"command":")" +
             std::string(200, 'c') + R"("}}]}})",
         "[tool] Bash:\n" + std::string(88, 'c') + "\n" + std::string(22, 'c') + "\u2026"},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","content":[{"type":"text","text":"a"},{"type":"text","text":" b "}]}]}})",
         "[result] a \u00B7 b"},
        {R"({"type":"system","subtype":"init"})", ""},
        {R"({"type":"result","result":"all good"})", "done"},
        {R"({"event":"init","session_id":"s1","model":"m"})", "session: s1 model: m"},
        {R"({"event":"init"})", "session: ?"},
        {R"({"type":"tool","tools":["read","read","write"]})", "[tool] read, write"},
        {R"({"type":"heartbeat"})", ""},
        {"2024", ""},
        {R"({"kind":"progress"})", "progress"},
        {"{\"message\":\n\"split\",\n\"x\":1}", "split"},
        {std::string(200, 'z'), std::string(88, 'z') + "\n" + std::string(88, 'z') + "\n" + std::string(24, 'z')},
        {R"(plain\nline)", "plain\nline"},
    };
    for (const auto& c : cases) EXPECT_EQ(humanize_transcript(c.in), c.out) << c.in;
}

TEST(Humanize, UnfinishedEventIsGivenUp) {
    std::string out = humanize_transcript("[INFO] starting\nmore text");
    EXPECT_EQ(out.rfind("[truncated event] [INFO] starting", 0), 0u);
    std::string huge = "{\"a\":\"" + std::string(70'000, 'x') + "\n" + "tail";
    out = humanize_transcript(huge);
    EXPECT_EQ(out.rfind("[truncated event] {\"a\":", 0), 0u);
    EXPECT_LT(out.size(), 2000u);
}

}  // namespace
}  // namespace hoc::run_detail
