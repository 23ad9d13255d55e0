#include <gtest/gtest.h>

#include "plan_fixture.hpp"
#include "scaffold/store.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

TEST(ScaffoldWorkspace, ChoosingThePlan) {
    PlanHome home;
    ScaffoldArtifactStore store(home.home());
    EXPECT_EQ(store.workspace("acme", "app", "2026-03-10", std::nullopt).error().display(),
              "no manifest-backed scaffold plan found");
    EXPECT_EQ(store.workspace("acme", "app", "2026-03-10", std::string_view("p9")).error().display(),
              "manifest-backed scaffold plan not found: p9");
    EXPECT_EQ(store.latest_workspace().error().display(), "scaffold plan selection required; available plans: ");

    home.add_valid_plan("p1");
    auto one = store.workspace("acme", "app", "2026-03-10", std::nullopt);
    ASSERT_TRUE(one.ok()) << one.error().display();
    EXPECT_EQ(one->plan_id, "p1");
    EXPECT_TRUE(store.latest_workspace().ok());

    fs::path p2 = home.add_valid_plan("p2");
    std::string m = read_text(p2 / "manifest.json");
    write_text(p2 / "manifest.json", m.replace(m.find("\"p1\""), 4, "\"p2\""));
    auto two = store.workspace("acme", "app", "2026-03-10", std::nullopt);
    ASSERT_FALSE(two.ok());
    EXPECT_EQ(two.error().kind, ScaffoldErrorKind::PlanSelectionRequired);
    EXPECT_EQ(two.error().display(), "scaffold plan selection required; available plans: p1, p2");
    EXPECT_EQ(store.latest_workspace().error().plan_ids, (std::vector<std::string>{"p1", "p2"}));
}

TEST(ScaffoldWorkspace, ManifestPlanLoadsArtifacts) {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    write_text(plan / "tracker.md", "abc");
    write_text(plan / ".scaffold-checkpoints.json",
               R"({"artifacts":{"atlas":{"artifact_id":"atlas","approved":true,"note":"ok","updated_at":"t"}}})");
    ScaffoldArtifactStore store(home.home());
    auto ws = store.workspace("acme", "app", "2026-03-10", std::string_view("p1"));
    ASSERT_TRUE(ws.ok()) << ws.error().display();
    EXPECT_FALSE(ws->legacy_read_only);
    EXPECT_EQ(ws->changes_path, (plan / ".scaffold-changes.jsonl").string());
    ASSERT_EQ(ws->artifacts.size(), 5u);
    const auto& atlas = ws->artifacts[1];
    EXPECT_EQ(atlas.title, "Wave atlas");
    EXPECT_TRUE(atlas.checkpoint.approved);
    const auto& tracker = ws->artifacts[2];
    EXPECT_EQ(tracker.bytes, 3u);
    EXPECT_EQ(tracker.content_hash, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(tracker.checkpoint.artifact_id, "tracker");
    EXPECT_FALSE(tracker.checkpoint.approved);
    EXPECT_EQ(ws->artifacts[3].title, "w1 01 core");

    auto json = to_json(*ws);
    EXPECT_EQ(json["artifacts"][2]["checkpoint"].dump(),
              R"({"artifact_id":"tracker","approved":false,"note":"","updated_at":""})");
    std::vector<std::string> keys;
    for (auto& [k, v] : json["artifacts"][0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "role", "path", "relative_path", "editable", "required",
                                              "content", "content_hash", "bytes", "modified_at", "checkpoint"}));
}

TEST(ScaffoldWorkspace, BlockingViolationsAndBadFiles) {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    ScaffoldArtifactStore store(home.home());
    std::string m = read_text(plan / "manifest.json");
    // Only non-blocking violations: the plan still loads.
    write_text(plan / "tracker.md", "no markers at all");
    EXPECT_TRUE(store.manifest_workspace("acme", "app", "2026-03-10", "p1").ok());

    std::string dup = m;
    dup.replace(dup.find("\"tracker\", \"role\""), 9, "\"atlas\"");
    write_text(plan / "manifest.json", dup);
    auto blocked = store.manifest_workspace("acme", "app", "2026-03-10", "p1");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind, ScaffoldErrorKind::InvalidPlan);
    EXPECT_EQ(blocked.error().display(),
              "duplicate artifact id; markdown artifact lacks YAML frontmatter (mixed or bare packages refuse); "
              "tracker lacks state markers ([ ] / state / stan column)");

    write_text(plan / "manifest.json", m);
    write_text(plan / "tracker.md", "bad \xFF byte");
    auto invalid_utf8 = store.manifest_workspace("acme", "app", "2026-03-10", "p1");
    ASSERT_FALSE(invalid_utf8.ok());
    EXPECT_EQ(invalid_utf8.error().kind, ScaffoldErrorKind::Io);
}

TEST(ScaffoldWorkspace, LegacyOperatorFolder) {
    PlanHome home;
    fs::path op = home.day_root() / "operator";
    write_text(op / "master-dispatch.md", "dispatch");
    write_text(op / "briefs" / "01-core plan.md", "brief");
    write_text(op / "designs" / "caf\xC3\xA9.md", "design");
    write_text(op / ".scaffold-checkpoints.json",
               R"({"artifacts":{"master-dispatch.md":{"artifact_id":"m","approved":true,"note":"","updated_at":"t"}}})");
    ScaffoldArtifactStore store(home.home());
    auto ws = store.workspace("acme", "app", "2026-03-10", std::nullopt);
    ASSERT_TRUE(ws.ok()) << ws.error().display();
    EXPECT_EQ(ws->plan_id, "legacy-operator");
    EXPECT_TRUE(ws->legacy_read_only);
    ASSERT_EQ(ws->artifacts.size(), 3u);
    EXPECT_EQ(ws->artifacts[0].id, "briefs_01-core_plan.md");
    EXPECT_EQ(ws->artifacts[0].role, ScaffoldArtifactRole::Brief);
    EXPECT_EQ(ws->artifacts[0].title, "01 core plan");
    EXPECT_EQ(ws->artifacts[0].checkpoint.artifact_id, "");
    EXPECT_EQ(ws->artifacts[1].id, "designs_caf_.md");
    EXPECT_EQ(ws->artifacts[1].role, ScaffoldArtifactRole::DesignDoc);
    EXPECT_EQ(ws->artifacts[2].id, "master-dispatch.md");
    EXPECT_EQ(ws->artifacts[2].role, ScaffoldArtifactRole::WaveAtlas);
    EXPECT_EQ(ws->artifacts[2].title, "Wave atlas");
    EXPECT_TRUE(ws->artifacts[2].checkpoint.approved);
    for (const auto& a : ws->artifacts) EXPECT_FALSE(a.editable || a.required);
}

TEST(ScaffoldWorkspace, Reviewability) {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    ScaffoldArtifactStore store(home.home());
    EXPECT_TRUE(store.is_plan_reviewable("acme", "app", "2026-03-10", "p1"));
    EXPECT_FALSE(store.is_plan_reviewable("acme", "app", "2026-03-10", "p2"));

    write_text(home.home() / "shared" / "x.md", "x");
    fs::create_directory_symlink(home.home() / "shared", plan / "shared");
    auto with = [&](const std::string& extra) {
        write_text(plan / "manifest.json", manifest_json("p1", "[" + extra + "]"));
        return store.is_plan_reviewable("acme", "app", "2026-03-10", "p1");
    };
    EXPECT_TRUE(with(""));
    EXPECT_TRUE(with(R"({"id":"s","role":"other","path":"shared/x.md","editable":false,"required":false})"));
    EXPECT_FALSE(with(R"({"id":"s","role":"other","path":"shared/x.md","editable":true,"required":false})"));
    EXPECT_FALSE(with(R"({"id":"m","role":"other","path":"missing.md","editable":false,"required":false})"));
    EXPECT_FALSE(with(R"({"id":"a","role":"other","path":"DRIVER.md","editable":false,"required":false},
                         {"id":"b","role":"other","path":"DRIVER.md","editable":false,"required":false})"));
}

TEST(ScaffoldCheckpoints, ReadingAndWriting) {
    EXPECT_TRUE(parse_checkpoints(R"({"artifacts":{}})")->artifacts.empty());
    EXPECT_TRUE(parse_checkpoints(R"({"extra":1})")->artifacts.empty());
    EXPECT_FALSE(parse_checkpoints(R"({"artifacts":{"a":{"artifact_id":"a","approved":true,"updated_at":"t"}}})"));
    EXPECT_FALSE(parse_checkpoints(R"({"artifacts":{},"artifacts":{}})"));
    auto arr = parse_checkpoints(R"({"artifacts":{"a":["a",true,"n","t"]}})");
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->artifacts.at("a").note, "n");

    PlanHome home;
    EXPECT_TRUE(read_checkpoints(home.home() / "missing.json").artifacts.empty());
    write_text(home.home() / "bad.json", R"({"artifacts":{"a":{"artifact_id":"a"}}})");
    EXPECT_TRUE(read_checkpoints(home.home() / "bad.json").artifacts.empty());

    CheckpointStore store;
    store.artifacts["b"] = {"b", false, "", "t2"};
    store.artifacts["a"] = {"a", true, "fine", "t1"};
    EXPECT_EQ(serialize_checkpoints(store),
              "{\n  \"artifacts\": {\n    \"a\": {\n      \"artifact_id\": \"a\",\n      \"approved\": true,\n"
              "      \"note\": \"fine\",\n      \"updated_at\": \"t1\"\n    },\n    \"b\": {\n      \"artifact_id\": "
              "\"b\",\n      \"approved\": false,\n      \"note\": \"\",\n      \"updated_at\": \"t2\"\n    }\n  }\n}");
}
