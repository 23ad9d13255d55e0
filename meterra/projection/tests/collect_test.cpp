#include <gtest/gtest.h>

#include "meterra/projection/projection.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::projection {
namespace {

using meterra::testing::TempTree;

class CollectTree : public TempTree {};

std::string day_text(const std::optional<IsoDate>& d) {
  if (!d) return "open";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", d->year, unsigned(d->month), unsigned(d->day));
  return buf;
}

TEST_F(CollectTree, SealsDaysAndWritesBothFiles) {
  std::vector<std::string> calls;
  bool fail = false;
  WindowLoader loader = [&](const std::optional<IsoDate>& since, const std::optional<IsoDate>& until)
      -> std::optional<std::vector<WindowSession>> {
    calls.push_back(day_text(since) + ".." + day_text(until));
    if (fail) return std::nullopt;
    WindowSession s;
    s.id = "s1";
    s.input = s.total = 10;
    s.cost_amount = 0.25;
    s.cost_source = "estimated:meterra";
    s.recorded_at = "2025-03-09T10:00:00Z";
    s.model_tokens["m"] = 10;
    s.model = "m";
    return std::vector<WindowSession>{s};
  };
  IsoDate today = *IsoDate::from_ymd(2025, 3, 10);
  EXPECT_EQ(collect_provider(root, "claude", today, loader), (AgentCollect{"claude", "ok", ""}));
  EXPECT_EQ(calls, (std::vector<std::string>{"open..20250308", "20250309..open"}));
  auto read = read_projection(root / "telemetry/claude/meterra-sessions.json");
  auto* list = std::get_if<std::vector<ProjectedSession>>(&read);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].input, 20u);  // the sealed and the live part of s1 joined
  // The same day again: the seal stands and only the live days load.
  calls.clear();
  collect_provider(root, "claude", today, loader);
  EXPECT_EQ(calls, (std::vector<std::string>{"20250309..open"}));
  // Two days later: only the days after the seal are loaded for sealing.
  calls.clear();
  collect_provider(root, "claude", *IsoDate::from_ymd(2025, 3, 12), loader);
  EXPECT_EQ(calls, (std::vector<std::string>{"20250309..20250310", "20250311..open"}));
  // A broken seal loads the whole history again.
  write("telemetry/claude/meterra-sealed.json", R"({"schema":"halcyra.meterra-sealed.v1","sealed_through":"20250230","sessions":[]})");
  calls.clear();
  collect_provider(root, "claude", today, loader);
  EXPECT_EQ(calls.front(), "open..20250308");
  // A failing loader touches no file.
  fail = true;
  auto before = read_projection(root / "telemetry/claude/meterra-sessions.json");
  EXPECT_EQ(collect_provider(root, "claude", today, loader),
            (AgentCollect{"claude", "error", "meterra adapter failed"}));
  EXPECT_EQ(std::get<std::vector<ProjectedSession>>(read_projection(root / "telemetry/claude/meterra-sessions.json")),
            std::get<std::vector<ProjectedSession>>(before));
}

}  // namespace
}  // namespace meterra::projection
