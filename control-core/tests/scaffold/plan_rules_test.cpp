#include <gtest/gtest.h>

#include "plan_fixture.hpp"
#include "scaffold/plan_rules.hpp"
#include "scaffold/store.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> codes(const KitMedicReport& r) {
    std::vector<std::string> out;
    for (const auto& e : r.errors) out.push_back(e.code);
    return out;
}

KitMedicReport check(const fs::path& plan) { return validate_manifest_plan(plan, *read_manifest(plan)); }

// Replaces the manifest's artifact list of a plan folder.
void set_artifacts(const fs::path& plan, const std::string& artifacts) {
    write_text(plan / "manifest.json", manifest_json("p1", artifacts));
}

const std::string DRIVER_AND_ATLAS =
    R"({"id":"driver","role":"driver","path":"DRIVER.md","editable":true,"required":true},
       {"id":"atlas","role":"wave-atlas","path":"wave-atlas.md","editable":true,"required":true})";

}  // namespace

TEST(ScaffoldPlanRules, ValidFixturePlanHasNoViolations) {
    PlanHome home;
    auto report = check(home.add_valid_plan());
    EXPECT_TRUE(report.valid) << to_json(report).dump(2);
    EXPECT_EQ(report.artifact_ids, (std::vector<std::string>{"driver", "atlas", "tracker", "brief-1", "dispatch"}));
}

TEST(ScaffoldPlanRules, PlanWideCountsAndUndeclaredBriefs) {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    set_artifacts(plan, "[]");
    auto report = check(plan);
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(codes(report), (std::vector<std::string>{"driver_contract", "atlas_contract", "brief_absent_from_manifest"}));
    EXPECT_EQ(report.errors[2].path, "briefs/w1-01_core.md");
    EXPECT_EQ(report.errors[2].message, "brief on disk is not declared in manifest: briefs/w1-01_core.md");
    EXPECT_EQ(to_json(report.errors[0]).dump(),
              R"({"code":"driver_contract","rule":"R9","artifact_id":null,"message":"manifest must declare exactly one driver"})");
}

TEST(ScaffoldPlanRules, DeclarationViolations) {
    PlanHome home;
    fs::path plan = home.add_valid_plan();
    write_text(plan / "empty.md", "");
    fs::create_directories(plan / "real-briefs");
    write_text(home.home() / "outside" / "linked.md", frontmatter("report") + "x\n");
    fs::create_directory_symlink(home.home() / "outside", plan / "linked");
    set_artifacts(plan, "[" + DRIVER_AND_ATLAS + R"(,
        {"id":"atlas","role":"other","path":"wave-atlas.md","editable":false,"required":false,"dependencies":["ghost","driver","ghost2"]},
        {"id":"esc","role":"other","path":"../outside.md","editable":false,"required":false},
        {"id":"gone","role":"report","path":"gone.md","editable":false,"required":true},
        {"id":"gone2","role":"report","path":"gone2.md","editable":false,"required":false},
        {"id":"empty","role":"report","path":"empty.md","editable":false,"required":false},
        {"id":"link-ro","role":"report","path":"linked/linked.md","editable":false,"required":false},
        {"id":"link-rw","role":"report","path":"linked/linked.md","editable":true,"required":false},
        {"id":"brief-1","role":"brief","path":"briefs/w1-01_core.md","editable":true,"required":true}])");
    auto report = check(plan);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : report.errors) got.push_back({e.artifact_id.value_or("-"), e.code});
    const std::vector<std::pair<std::string, std::string>> want{
        {"atlas", "duplicate_artifact_id"},
        {"atlas", "duplicate_artifact_path"},
        {"atlas", "unknown_dependency"},
        {"atlas", "unknown_dependency"},
        {"atlas", "frontmatter_drift"},  // its frontmatter says wave-atlas, the role is other
        {"esc", "path_escape"},
        {"gone", "missing_required_artifact"},
        {"gone2", "missing_manifest_artifact"},
        {"empty", "empty_contract"},
        {"empty", "frontmatter_missing"},
        {"link-rw", "duplicate_artifact_path"},
        {"link-rw", "writable_symlink"},
    };
    EXPECT_EQ(got, want) << to_json(report).dump(2);
    EXPECT_EQ(report.errors[2].message, "unknown dependency: ghost");
    EXPECT_EQ(report.errors[5].message, "refusing unsafe or non-Markdown scaffold artifact path");
    EXPECT_EQ(report.errors[4].message, "frontmatter role `wave-atlas` does not match manifest role `other`");
}

TEST(ScaffoldPlanRules, FrontmatterRules) {
    struct Case {
        const char* name;
        std::string role;  // declaration role
        std::string text;
        std::vector<std::string> messages;
    };
    const std::string full = "plan_id: p1\nsession_id: s\nagent: a\ndate: d\nproject: x\n";
    const Case cases[] = {
        {"no frontmatter", "report", "# Report\n",
         {"markdown artifact lacks YAML frontmatter (mixed or bare packages refuse)"}},
        {"missing keys in order", "report", "---\nrole: report\nagent: \n---\n",
         {"frontmatter missing required keys: plan_id, session_id, agent, date, project"}},
        {"quoted role drifts", "report", "---\n" + full + "role: \"report\"\n---\n",
         {"frontmatter role `\"report\"` does not match manifest role `report`"}},
        {"mission accepted for other", "other", "---\n" + full + "role: mission\n---\n", {}},
        {"mission refused for report", "report", "---\n" + full + "role: mission\n---\n",
         {"frontmatter role `mission` does not match manifest role `report`"}},
        {"id keys", "report", "---\n" + full + "role: report\nid: x\nartifact_id:\n---\n",
         {"frontmatter id does not match manifest id", "frontmatter artifact_id does not match manifest id"}},
        {"matching id", "report", "---\n" + full + "role: report\nid: doc\n---\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanHome home;
        fs::path plan = home.add_valid_plan();
        write_text(plan / "doc.md", c.text);
        set_artifacts(plan, "[" + DRIVER_AND_ATLAS + R"(,{"id":"doc","role":")" + c.role +
                                R"(","path":"doc.md","editable":false,"required":false},
            {"id":"brief-1","role":"brief","path":"briefs/w1-01_core.md","editable":true,"required":true}])");
        auto report = check(plan);
        std::vector<std::string> got;
        for (const auto& e : report.errors) got.push_back(e.message);
        EXPECT_EQ(got, c.messages);
    }
}

TEST(ScaffoldFrontmatter, Parsing) {
    EXPECT_FALSE(parse_frontmatter("# no block\n"));
    auto open_ended = parse_frontmatter("---\nrole: brief\nplan_id: p");
    ASSERT_TRUE(open_ended);
    EXPECT_EQ(open_ended->at("plan_id"), "p");
    auto doubled = parse_frontmatter("---\n---\nrole: x\n---\nbody: no\n");
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->size(), 1u);
    EXPECT_EQ(doubled->at("role"), "x");
    auto crlf = parse_frontmatter("---\r\nk: \"v\"\r\n# comment\r\nk: later\r\nno colon\r\n---\r\n");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->at("k"), "later");
    EXPECT_TRUE(parse_frontmatter("---\n\n# only\n---\n")->empty());
}
