#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "plan_fixture.hpp"
#include "scaffold/store.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

TEST(ScaffoldPlanTree, PathSegments) {
    for (const char* ok : {".hidden", "my repo", "2026-01-05", "zażółć"}) EXPECT_TRUE(validate_path_segment(ok, "org").ok()) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
        auto st = validate_path_segment(bad, "repo");
        ASSERT_FALSE(st.ok()) << bad;
        EXPECT_EQ(st.error().display(), "invalid scaffold repo path segment");
        EXPECT_EQ(st.error().kind, ScaffoldErrorKind::UnsafePath);
    }
    ScaffoldArtifactStore store("/home/u/.halcyra");
    EXPECT_EQ(store.plan_root("", "", "", "").error().display(), "invalid scaffold plan_id path segment");
    EXPECT_EQ(store.plan_root(".", "r", "d", "p").error().display(), "invalid scaffold org path segment");
    EXPECT_EQ(*store.plan_root("o", "r", "d", "p"), fs::path("/home/u/.halcyra/artifacts/o/r/d/plans/p"));
}

TEST(ScaffoldPlanTree, PlansOfOneDay) {
    PlanHome home;
    ScaffoldArtifactStore store(home.home());
    auto none = store.plans("acme", "app", "2026-03-10");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    home.add_valid_plan("p1");
    // A manifest naming another plan id than its folder is still listed here.
    fs::path other = home.add_valid_plan("folder-z");
    write_text(other / "manifest.json",
               read_text(other / "manifest.json").replace(read_text(other / "manifest.json").find("\"p1\""), 4, "\"p0\""));
    fs::create_directories(home.day_root() / "plans" / "no-manifest");
    fs::create_directories(home.day_root() / "plans" / "manifest-folder" / "manifest.json");
    write_text(home.day_root() / "plans" / "broken" / "manifest.json", "{");
    fs::create_directory_symlink(home.day_root() / "plans" / "p1", home.day_root() / "plans" / "linked");

    auto listed = store.plans("acme", "app", "2026-03-10");
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].plan_id, "p0");
    EXPECT_EQ((*listed)[1].plan_id, "p1");
    EXPECT_EQ((*listed)[1].artifact_count, 5u);
    EXPECT_EQ((*listed)[1].plan_root, (home.day_root() / "plans" / "p1").string());
    EXPECT_FALSE((*listed)[1].legacy_read_only);
}

TEST(ScaffoldPlanTree, CatalogueOrderAndSkips) {
    PlanHome home;
    ScaffoldArtifactStore store(home.home());
    EXPECT_TRUE(store.catalog_detailed().plans.empty());

    auto add = [&](const std::string& org, const std::string& day, const std::string& id) {
        fs::path plan = home.day_root(org, "app", day) / "plans" / id;
        write_text(plan / "manifest.json", manifest_json(id, "[]", org, "app", day));
    };
    add("alpha", "2026-03-02", "p1");
    add("alpha", "2026-03-10", "p2");
    add("Beta", "2026-03-10", "p3");
    // Wrong folder name for its manifest, invalid JSON, manifest that is a link.
    write_text(home.day_root("alpha", "app", "2026-03-10") / "plans" / "misnamed" / "manifest.json",
               manifest_json("other", "[]", "alpha", "app", "2026-03-10"));
    write_text(home.day_root("alpha", "app", "2026-03-10") / "plans" / "broken" / "manifest.json", "not json");
    fs::path linked_manifest = home.day_root("alpha", "app", "2026-03-10") / "plans" / "p4";
    fs::create_directories(linked_manifest);
    write_text(home.home() / "elsewhere.json", manifest_json("p4", "[]", "alpha", "app", "2026-03-10"));
    fs::create_symlink(home.home() / "elsewhere.json", linked_manifest / "manifest.json");
    // A day folder reached through a link is passed over by the walk.
    fs::create_directory_symlink(home.day_root("alpha", "app", "2026-03-10"), home.day_root("alpha", "app", "2026-04-01"));

    auto catalog = store.catalog_detailed();
    std::vector<std::string> order;
    for (const auto& p : catalog.plans) order.push_back(p.org + "/" + p.day + "/" + p.plan_id);
    EXPECT_EQ(order, (std::vector<std::string>{"Beta/2026-03-10/p3", "alpha/2026-03-10/p2", "alpha/2026-03-10/p4",
                                               "alpha/2026-03-02/p1"}));
    ASSERT_EQ(catalog.skipped.size(), 2u);
    EXPECT_EQ(catalog.skipped[0].guessed_plan_id, "broken");
    EXPECT_EQ(catalog.skipped[0].reason.rfind("manifest unreadable: ", 0), 0u);
    EXPECT_NE(catalog.skipped[0].reason.find("use role \"other\" for MISSION.md"), std::string::npos);
    EXPECT_EQ(catalog.skipped[1].guessed_plan_id, "other");
    EXPECT_EQ(catalog.skipped[1].reason.rfind("plan root identity mismatch: path ", 0), 0u);

    // The one-day listing opens the linked day folder directly.
    auto linked_day = store.plans("alpha", "app", "2026-04-01");
    ASSERT_TRUE(linked_day.ok());
    EXPECT_TRUE(linked_day->empty());  // its manifests name 2026-03-10
    EXPECT_EQ(to_json(catalog.skipped[0]).size(), 3u);
    EXPECT_EQ(to_json(ScaffoldCatalogSkip{"/x", "r", std::nullopt}).dump(), R"({"plan_root":"/x","reason":"r"})");
}

TEST(ScaffoldPlanTree, MarkdownCollectionAndRelativePaths) {
    PlanHome home;
    fs::path root = home.home() / "plan";
    for (const char* f : {"a/b/c/x.md", "README.MD", ".md", "notes.md.bak", "top.md"}) write_text(root / f, "x");
    write_text(home.home() / "outside" / "hidden.md", "x");
    fs::create_directory_symlink(home.home() / "outside", root / "linked");
    fs::create_symlink(root / "top.md", root / "link.md");

    std::vector<fs::path> found;
    collect_markdown(root, found);
    std::vector<std::string> rel;
    for (auto& f : found) rel.push_back(*relative_string(root, f));
    std::sort(rel.begin(), rel.end());
    EXPECT_EQ(rel, (std::vector<std::string>{"a/b/c/x.md", "top.md"}));

    EXPECT_EQ(*relative_string(root, root), "");
    EXPECT_EQ(*relative_string(root, root / "briefs" / "x.md"), "briefs/x.md");
    EXPECT_EQ(relative_string(root, home.home() / "beside" / "x.md").error().display(), "artifact outside scaffold root");
}

TEST(ScaffoldPlanTree, TitlesAndTimes) {
    EXPECT_EQ(artifact_title("briefs/01-core_api.md", ScaffoldArtifactRole::Brief), "01 core api");
    EXPECT_EQ(artifact_title("notes.MD", ScaffoldArtifactRole::Other), "notes.MD");
    EXPECT_EQ(artifact_title(".md", ScaffoldArtifactRole::Other), "");
    EXPECT_EQ(artifact_title("anything.md", ScaffoldArtifactRole::WaveAtlas), "Wave atlas");

    PlanHome home;
    EXPECT_EQ(modified_at(home.home() / "missing"), "");
    fs::path f = home.home() / "f.md";
    write_text(f, "x");
    struct timespec times[2] = {{1767225600, 0}, {1767225600, 0}};  // 2026-01-01T00:00:00Z
    ::utimensat(AT_FDCWD, f.c_str(), times, 0);
    EXPECT_EQ(modified_at(f), "2026-01-01T00:00:00+00:00");
    times[1].tv_nsec = 250'000'000;
    ::utimensat(AT_FDCWD, f.c_str(), times, 0);
    EXPECT_EQ(modified_at(f), "2026-01-01T00:00:00.250+00:00");
}

TEST(ScaffoldPlanTree, SymlinkTests) {
    PlanHome home;
    fs::path real = home.home() / "real-plan";
    write_text(real / "briefs" / "a.md", "x");
    write_text(home.home() / "other-briefs" / "b.md", "x");
    fs::create_directory_symlink(real, home.home() / "plan-link");
    fs::create_directory_symlink(home.home() / "other-briefs", real / "linked-briefs");

    // The root itself is never tested.
    EXPECT_FALSE(path_has_symlink(home.home() / "plan-link", home.home() / "plan-link" / "briefs" / "a.md"));
    EXPECT_TRUE(path_has_symlink(real, real / "linked-briefs" / "b.md"));
    EXPECT_TRUE(path_has_symlink(real, home.home() / "elsewhere.md"));
    EXPECT_FALSE(path_has_symlink(real, real / "briefs" / "not-there.md"));
    EXPECT_EQ(reject_symlink_path(real, real / "linked-briefs" / "b.md").error().display(),
              "refusing symlinked scaffold artifact path");
}
