#include <gtest/gtest.h>

#include "hoc/mission_control.hpp"
#include "support.hpp"

namespace hoc {
namespace {

namespace mc = mission_control;
using testing::write_file;

TEST(MissionControlBuild, EmptyStateGivesEmptyPanelsAndStamp) {
    testing::QuietProbes quiet;
    mc::orphan_cache_clear();
    auto tmp = testing::temp();
    auto now = testing::at("2025-06-01T12:00:00.5Z");
    auto m = MissionControlState::build_at_with_scope(ControlPlaneState::empty(tmp / "cp"), tmp.path(), {}, now, std::nullopt);
    EXPECT_EQ(m.generated_at, "2025-06-01T12:00:00.500+00:00");
    EXPECT_TRUE(m.active_dispatches.empty() && m.wave_atlas.empty() && m.agent_stats.empty() && m.failures.empty() &&
                m.action_queue.empty());
    EXPECT_TRUE(m.data_quality.artifact_root_present);
    EXPECT_EQ(m.settlement.orphans, 0u);
    EXPECT_FALSE(m.fleet_health.empty());
    auto missing = MissionControlState::build_at_with_scope(ControlPlaneState::empty(tmp / "cp"), tmp / "none", {}, now, std::nullopt);
    EXPECT_FALSE(missing.data_quality.artifact_root_present);
    EXPECT_EQ(missing.data_quality.artifact_root, tmp / "none");
}

TEST(MissionControlBuild, DataQualityCountsMissingModels) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    auto now = testing::at("2025-06-01T12:00:00Z");
    ControlPlaneState st = ControlPlaneState::empty(tmp.path());
    for (auto [id, model] : {std::pair{"a", Json("gpt")}, {"b", Json(" ")}, {"c", Json("unknown")}, {"d", Json()}}) {
        RunSnapshot s;
        s.run_id = id;
        s.updated_at = "2025-06-01T11:00:00Z";
        if (!model.is_null()) s.extra["model"] = model;
        st.runs.push_back(s);
    }
    auto m = MissionControlState::build_at_with_scope(st, tmp.path(), {}, now, std::nullopt);
    EXPECT_EQ(m.data_quality.scanned_meta_files, 4u);
    EXPECT_EQ(m.data_quality.missing_model, 3u);
    EXPECT_EQ(m.data_quality.missing_duration, 4u);
}

TEST(OrphanMarkdown, CountsUntitledFilesWithoutFollowingLinks) {
    auto tmp = testing::temp();
    auto elsewhere = testing::temp("elsewhere");
    write_file(tmp / "Untitled 3.MD", "");
    write_file(tmp / "untitled.md", "");
    write_file(tmp / "sub/untitled-notes.md", "");
    write_file(tmp / "notes-untitled.md", "");
    write_file(tmp / "untitled.md.bak", "");
    write_file(elsewhere / "untitled.md", "");
    fs::create_directories(tmp / "links");
    fs::create_symlink(elsewhere / "untitled.md", tmp / "links/untitled.md");
    fs::create_directory_symlink(elsewhere.path(), tmp / "linked-dir");
    EXPECT_EQ(mc::count_orphan_markdown_files(tmp.path()), 3u);
    EXPECT_EQ(mc::count_orphan_markdown_files(tmp / "none"), 0u);
}

TEST(OrphanMarkdown, CacheReusesForAMinuteAndPrunesWhenLarge) {
    mc::orphan_cache_clear();
    auto tmp = testing::temp();
    write_file(tmp / "untitled.md", "");
    EXPECT_EQ(mc::cached_orphan_markdown_count(tmp.path()), 1u);
    write_file(tmp / "untitled2.md", "");
    mc::orphan_cache_advance(std::chrono::seconds(30));
    EXPECT_EQ(mc::cached_orphan_markdown_count(tmp.path() / ""), 1u);
    mc::orphan_cache_advance(std::chrono::seconds(30));
    EXPECT_EQ(mc::cached_orphan_markdown_count(tmp.path()), 2u);

    mc::orphan_cache_clear();
    for (int i = 0; i < 64; ++i) mc::cached_orphan_markdown_count(tmp / ("old" + std::to_string(i)));
    mc::orphan_cache_advance(std::chrono::seconds(10));
    mc::cached_orphan_markdown_count(tmp / "fresh");
    EXPECT_EQ(mc::orphan_cache_size(), 65u);
    mc::orphan_cache_advance(std::chrono::seconds(60));
    mc::cached_orphan_markdown_count(tmp / "newest");
    EXPECT_EQ(mc::orphan_cache_size(), 1u);
    mc::orphan_cache_clear();
}

}  // namespace
}  // namespace hoc
