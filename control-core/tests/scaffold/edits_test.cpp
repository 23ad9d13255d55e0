#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "plan_fixture.hpp"
#include "scaffold/store.hpp"
#include "scaffold/write_beneath.hpp"
#include "scaffold/text.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {

std::vector<nlohmann::json> event_lines(const fs::path& home) {
    std::vector<nlohmann::json> out;
    std::string text = read_text(home / "control_plane" / "events.jsonl");
    for (auto line : split_lines(text)) out.push_back(nlohmann::json::parse(line));
    return out;
}

struct EditFixture {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    ScaffoldArtifactStore store{home.home()};
    ScaffoldArtifact load(const std::string& id) {
        auto ws = store.workspace("acme", "app", "2026-03-10", std::string_view("p1"));
        for (auto& a : ws->artifacts)
            if (a.id == id) return a;
        throw std::runtime_error("no artifact " + id);
    }
};

}  // namespace

TEST(ScaffoldEdits, SaveWritesLogsAndEmits) {
    EditFixture f;
    auto before = f.load("tracker");
    const std::string text = "---\nrole: tracker\n---\n- [ ] new state\n";
    auto saved = f.store.write_artifact("acme", "app", "2026-03-10", "p1", "tracker", text, before.content_hash);
    ASSERT_TRUE(saved.ok()) << saved.error().display();
    EXPECT_EQ(saved->content, text);
    EXPECT_EQ(read_text(f.plan / "tracker.md"), text);

    auto changes = f.store.changes("acme", "app", "2026-03-10", "p1");
    ASSERT_TRUE(changes.ok());
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_EQ((*changes)[0].action, "edit");
    EXPECT_EQ((*changes)[0].bytes, text.size());
    EXPECT_EQ((*changes)[0].role, ScaffoldArtifactRole::Tracker);

    auto events = event_lines(f.home.home());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["kind"], "scaffold.artifact.saved");
    EXPECT_EQ(events[0]["message"], "Scaffold artifact tracker saved");
    EXPECT_EQ(events[0]["run_id"], "p1");
    EXPECT_EQ(events[0]["payload"]["bytes"], text.size());
    std::string raw = read_text(f.home.home() / "control_plane" / "events.jsonl");
    EXPECT_EQ(raw.rfind("{\"kind\":\"scaffold.artifact.saved\",\"message\":", 0), 0u);
    EXPECT_LT(raw.find("\"payload\":{\"artifact_id\""), raw.find("\"run_id\""));
}

TEST(ScaffoldEdits, SaveRefusals) {
    EditFixture f;
    auto tracker = f.load("tracker");
    struct Case {
        const char* name;
        std::string artifact;
        std::string hash;
        std::string message;
    };
    const Case cases[] = {
        {"empty hash", "tracker", "",
         "artifact changed since load (expected , actual " + tracker.content_hash + ")"},
        {"stale hash", "tracker", "sha256:00", "artifact changed since load (expected sha256:00, actual " + tracker.content_hash + ")"},
        {"unknown artifact", "nope", tracker.content_hash, "artifact id not found: nope"},
        {"not editable", "dispatch", tracker.content_hash, "artifact is not editable: dispatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = f.store.write_artifact("acme", "app", "2026-03-10", "p1", c.artifact, "new", c.hash);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().display(), c.message);
    }
    EXPECT_EQ(read_text(f.plan / "tracker.md"), tracker.content);
    EXPECT_FALSE(fs::exists(f.plan / ".scaffold-changes.jsonl"));
    EXPECT_FALSE(fs::exists(f.home.home() / "control_plane"));
}

TEST(ScaffoldEdits, CheckpointAndStatus) {
    EditFixture f;
    // A checkpoint does not need an editable artifact.
    ASSERT_TRUE(f.store.write_checkpoint("acme", "app", "2026-03-10", "p1", "dispatch", true, "looks right").ok());
    auto checkpoints = read_checkpoints(f.plan / ".scaffold-checkpoints.json");
    ASSERT_EQ(checkpoints.artifacts.count("dispatch"), 1u);
    EXPECT_TRUE(checkpoints.artifacts["dispatch"].approved);
    EXPECT_EQ(f.load("dispatch").checkpoint.note, "looks right");
    EXPECT_EQ(f.store.write_status("acme", "app", "2026-03-10", "p1", "dispatch", std::nullopt, std::nullopt, "done",
                                   std::nullopt)
                  .error()
                  .display(),
              "artifact is not editable: dispatch");

    auto r = f.store.write_status("acme", "app", "2026-03-10", "p1", "tracker", std::string_view("w1-02"), std::nullopt,
                                  "done", std::string_view("shipped"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_NE(r->content.find("- [x] w1-02 docs"), std::string::npos);
    EXPECT_NE(r->content.find("- [ ] w1-01 core"), std::string::npos);

    auto changes = *f.store.changes("acme", "app", "2026-03-10", "p1");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].action, "checkpoint");
    EXPECT_TRUE(changes[0].checkpointed);
    EXPECT_EQ(changes[0].note, "looks right");
    EXPECT_EQ(changes[1].note, "item: w1-02, status: done, note: shipped");
    auto events = event_lines(f.home.home());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["message"], "Scaffold artifact dispatch checkpointed (approved: true)");
    EXPECT_EQ(events[1]["message"], "Scaffold artifact tracker status updated to done");
    EXPECT_TRUE(events[1]["payload"]["item_index"].is_null());
    EXPECT_EQ(events[1]["payload"]["item_id"], "w1-02");
}

TEST(ScaffoldEdits, LegacyAndSymlinkRefusals) {
    PlanHome home;
    write_text(home.day_root() / "operator" / "master-dispatch.md", "x");
    ScaffoldArtifactStore store(home.home());
    EXPECT_EQ(store.write_checkpoint("acme", "app", "2026-03-10", "legacy-operator", "master-dispatch.md", true, "")
                  .error()
                  .display(),
              "manifest-backed scaffold plan not found: legacy-operator");

    EditFixture f;
    fs::path outside = f.home.home() / "outside";
    write_text(outside / "t.md", "---\nrole: tracker\n---\n[ ]\n");
    fs::create_directory_symlink(outside, f.plan / "linked");
    ASSERT_TRUE(f.store.write_checkpoint("acme", "app", "2026-03-10", "p1", "tracker", false, "").ok());
    std::string m = read_text(f.plan / "manifest.json");
    write_text(f.plan / "manifest.json", m.replace(m.find("\"tracker.md\""), 12, "\"linked/t.md\""));
    // The editable link makes the whole plan refuse to load.
    auto r = f.store.write_artifact("acme", "app", "2026-03-10", "p1", "tracker", "x", sha256_tagged(read_text(outside / "t.md")));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().display().find("editable artifact path contains a symlink"), std::string::npos);
    EXPECT_EQ(read_text(outside / "t.md"), "---\nrole: tracker\n---\n[ ]\n");
}

TEST(ScaffoldEdits, EventsAreBestEffort) {
    PlanHome home;
    write_text(home.home() / "control_plane", "a file where the folder should be");
    emit_scaffold_control_event(home.home(), "k", "r", "m", nlohmann::json::object());
    EXPECT_EQ(read_text(home.home() / "control_plane"), "a file where the folder should be");
}

TEST(ScaffoldEdits, ChangeLogReading) {
    PlanHome home;
    ScaffoldChange c{"t", "p1", "a", "a.md", ScaffoldArtifactRole::Brief, "edit", 3, false, ""};
    ASSERT_TRUE(append_change(home.home(), c).ok());
    std::string good = read_text(home.home() / ".scaffold-changes.jsonl");
    EXPECT_EQ(good, R"({"ts":"t","plan_id":"p1","artifact_id":"a","relative_path":"a.md","role":"brief","action":"edit","bytes":3,"checkpointed":false,"note":""})"
                    "\n");
    std::string line = good.substr(0, good.size() - 1);
    write_text(home.home() / ".scaffold-changes.jsonl",
               line + "\n\n" + R"(["t","p1","b","b.md","other","status",1,true,"n"])" + "\r\n" +
                   R"({"ts":"t","plan_id":"p1","artifact_id":"a","relative_path":"a.md","role":"mission","action":"edit","bytes":3,"checkpointed":false,"note":""})" +
                   "\n" + line.substr(0, 20));
    auto changes = read_changes(home.home() / ".scaffold-changes.jsonl");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].artifact_id, "b");
    EXPECT_TRUE(changes[1].checkpointed);
}

TEST(ScaffoldEdits, MarkdownStatusRewrite) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> item;
        std::optional<size_t> index;
        std::string status;
        std::string want;
    };
    const Case cases[] = {
        {"trimmed done", "- [ ] a\n", std::nullopt, std::nullopt, "  done ", "- [x] a\n"},
        {"unknown word is the marker", "- [ ] a\n", std::nullopt, std::nullopt, "In-Progress", "- [In-Progress] a\n"},
        {"bracketed byte", "- [ ] a\n", std::nullopt, std::nullopt, "[w]", "- [w] a\n"},
        {"blank status empties", "- [ ] a\n", std::nullopt, std::nullopt, "  ", "- [] a\n"},
        {"first checklist line only", "x\n- [ ] a\n- [ ] b\n", std::nullopt, std::nullopt, "blocked", "x\n- [!] a\n- [ ] b\n"},
        {"every line with the item", "- [ ] lint the code\n- [ ] relint\n- [ ] other\n", std::string("lint"), std::nullopt,
         "running", "- [~] lint the code\n- [~] relint\n- [ ] other\n"},
        {"missing item appended", "- [ ] a", std::string("deploy"), std::nullopt, "done", "- [ ] a\n- [x] deploy"},
        {"index beyond the list", "- [ ] a\n", std::nullopt, size_t{5}, "done", "- [ ] a\n"},
        {"index selects", "- [ ] a\n- [x] b\n", std::nullopt, size_t{1}, "todo", "- [ ] a\n- [ ] b\n"},
        {"first bracket not a marker", "see [docs] then [ ] run\n", std::nullopt, std::nullopt, "x",
         "see [docs] then [ ] run\n"},
        {"crlf becomes lf", "- [ ] a\r\n- [ ] b\r\n", std::nullopt, std::nullopt, "?", "- [?] a\n- [ ] b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string_view> item;
        if (c.item) item = *c.item;
        EXPECT_EQ(update_markdown_status(c.content, item, c.index, c.status), c.want);
    }
}

TEST(ScaffoldEdits, PortableContent) {
    const std::string text =
        "/h/.halcyra/artifacts/plan/x.md\n/repo/src\n  baseline_branch: feature/x\nbaseline_branches: y\n/h/.halcyra/other";
    EXPECT_EQ(portable_scaffold_content(text, "/h/.halcyra/artifacts/plan", std::string_view("/repo"), "/h/.halcyra"),
              "${SCAFFOLD_ROOT}/x.md\n${REPO_ROOT}/src\n  baseline_branch: <living-tree>\nbaseline_branches: y\n"
              "${HALCYRA_HOME}/other");
    EXPECT_EQ(portable_scaffold_content("/repo\n", "/p", std::string_view("  "), "/h"), "/repo\n");
}

TEST(ScaffoldEdits, WritesBeneathThePlanRootNeverFollowLinks) {
    PlanHome home;
    fs::path root = home.home() / "plan";
    fs::create_directories(root / "briefs");
    fs::path outside = home.home() / "outside";
    fs::create_directories(outside);
    write_text(outside / "target.md", "keep");
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_symlink(outside / "target.md", root / "briefs/link.md");
    struct Case {
        const char* relative;
        bool ok;
    };
    const Case cases[] = {
        {"briefs/new.md", true}, {"top.md", true}, {"linked/target.md", false}, {"briefs/link.md", false},
        {"../outside/target.md", false}, {"missing/x.md", false},
    };
    for (const auto& c : cases) {
        auto st = write_atomic_beneath(root, c.relative, "written");
        EXPECT_EQ(st.ok(), c.ok) << c.relative;
        if (c.ok) {
            EXPECT_EQ(read_text(root / c.relative), "written") << c.relative;
        }
    }
    EXPECT_EQ(read_text(outside / "target.md"), "keep");
    EXPECT_TRUE(fs::is_symlink(root / "briefs/link.md"));
    // No temporaries are left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "briefs")) ++entries;
    EXPECT_EQ(entries, 2u);
}
