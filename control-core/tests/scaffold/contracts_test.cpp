#include <gtest/gtest.h>

#include "plan_fixture.hpp"
#include "scaffold/contracts.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> run_contract(ScaffoldArtifactRole role, const std::string& path, const std::string& text,
                                      const fs::path& root = "/nonexistent-plan",
                                      std::vector<std::string>* flagged_out = nullptr) {
    ScaffoldArtifactDeclaration d{"a", role, path, true, true, {}};
    std::vector<KitMedicError> errors;
    std::vector<std::string> flagged;
    validate_role_contract(root, d, text, errors, flagged);
    if (flagged_out) *flagged_out = flagged;
    std::vector<std::string> out;
    for (const auto& e : errors) out.push_back(e.message);
    return out;
}

const std::string GOOD_BRIEF_SECTIONS =
    "# Mission\n# Context\n# Files\n# Verification\n# Out of scope\n# Living tree\n# Cartolin\n# Recovery\n"
    "# Branch\n# Report\n";

}  // namespace

TEST(ScaffoldContracts, DriverParts) {
    const std::string reception = "\nOdbiór\nWorker [ ] Operator [ ] Founder [ ]\n";
    const std::string complete = "/home/me/app\nwhy\nhalcyra run\n[ ]\xE2\x86\x92[x]\ndou-index\n" + reception;
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", complete).empty());
    EXPECT_EQ(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", "lower /users/me/repo\n[ ]->[x]\n" + reception),
              (std::vector<std::string>{
                  "DRIVER.md missing required parts: full absolute paths, dependency graph with why, ready halcyra "
                  "commands, `[ ]\xE2\x86\x92[x]` rule verbatim, status snapshot (dou-index)"}));
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md",
                             "Full absolute paths\nwhy\nhalcyra x\n[ ]->[x] delivery-verifier\ndou-index\n" + reception)
                    .empty());
    EXPECT_EQ(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", "/home/x\nwhy\nhalcyra x\n[~]\xE2\x86\x92[x]\ndou-index\n"),
              (std::vector<std::string>{"DRIVER.md missing reception matrix parts: an `Odbi\xC3\xB3r (matryca wynik\xC3\xB3w)` "
                                        "section, the `Worker [ ] Operator [ ] Founder [ ]` signature line"}));
}

TEST(ScaffoldContracts, FounderSignatureNeedsItsFile) {
    PlanHome home;
    const std::string base = "/home/me\nwhy\nhalcyra x\n[ ]\xE2\x86\x92[x]\ndou-index\nreception\nworker [ operator [ founder [\n";
    const std::string signed_table = base + "| Worker | Operator | Founder |\n|---|---|---|\n| [ ] | [ ] | [X] |\n";
    const std::string worker_only = base + "| Worker | Operator | Founder |\n| [x] | [ ] | [ ] |\n";
    const std::string message = "Founder [x] without acceptance/founder.json \xE2\x80\x94 an agent never signs for the Founder";
    EXPECT_EQ(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", signed_table, home.home()),
              std::vector<std::string>{message});
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", worker_only, home.home()).empty());
    write_text(home.home() / "acceptance" / "founder.json", "{}");
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Driver, "DRIVER.md", signed_table, home.home()).empty());
}

TEST(ScaffoldContracts, AtlasAndTracker) {
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::WaveAtlas, "a.md", "Fala 1\nA -> B\n").empty());
    EXPECT_EQ(run_contract(ScaffoldArtifactRole::WaveAtlas, "a.md", "nothing\n"),
              std::vector<std::string>{"wave-atlas missing: wave atlas table, dependency graph"});
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Tracker, "t.md", "mentions a standard\n").empty());
    EXPECT_EQ(run_contract(ScaffoldArtifactRole::Tracker, "t.md", "- [X] done\n"),
              std::vector<std::string>{"tracker lacks state markers ([ ] / state / stan column)"});
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Report, "r.md", "").empty());
}

TEST(ScaffoldContracts, BriefNaming) {
    const std::string body = GOOD_BRIEF_SECTIONS + "## Acceptance\n- [x] ok\n## Gates\npytest\n";
    const std::string naming = "brief path must match briefs/<wave>-<slot>_<slug>.md";
    EXPECT_TRUE(run_contract(ScaffoldArtifactRole::Brief, "briefs/W1-02_add-login.md", body).empty());
    for (const char* bad : {"briefs/w1_x.md", "briefs/w1-a_x.md", "briefs/-1_x.md", "briefs/w1-01_.md",
                            "briefs/w1-01_a.b.md", "briefs/sub/w1-01_x.md", "w1-01_x.md"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run_contract(ScaffoldArtifactRole::Brief, bad, body), std::vector<std::string>{naming});
    }
}

TEST(ScaffoldContracts, BriefSectionsAndAcceptance) {
    const std::string path = "briefs/w1-01_x.md";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"only mission",
         "# Mission\n",
         {"brief missing required section headings: context, files, acceptance, gates, verification, out of scope, "
          "living tree, cartolin, recovery, branch, report",
          "brief has no Acceptance section"}},
        {"combined heading covers both", GOOD_BRIEF_SECTIONS + "## Acceptance / gates\n- [x] pytest passes\n", {}},
        {"asterisk bullets are no bullets", GOOD_BRIEF_SECTIONS + "## Acceptance\n* [x] ok\n## Gates\n",
         {"Acceptance section has no bullets"}},
        {"markers and verifiers counted", GOOD_BRIEF_SECTIONS + "## Acceptance\n- [x] login works\n- plain\n## Gates\nnone\n",
         {"1 acceptance bullet(s) lack state markers ([ ]/[~]/[?]/[!]/[x])",
          "2 acceptance bullet(s) lack a delivery-verifier (inline or in Gates)"}},
        {"gates verifier covers every bullet",
         GOOD_BRIEF_SECTIONS + "## Acceptance\n- [x] login works\n### detail\n- [ ] more\n## Gates\npytest -q\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_contract(ScaffoldArtifactRole::Brief, path, c.text), c.messages);
    }
}

TEST(ScaffoldContracts, NeedsDesignFlag) {
    const std::string body = GOOD_BRIEF_SECTIONS + "## Acceptance\n- [x] pytest\n## Gates\n";
    struct Case {
        std::string text;
        bool flagged;
    };
    const Case cases[] = {
        {"---\nneeds_design: yes\n---\n" + body, true},
        {"---\nneeds_design: True\n---\n" + body, true},  // by the line test, after lowering
        {"---\nneeds_design: no\n---\n" + body, false},
        {body + "This cut is **needs_design**.\n", true},
        {body, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> flagged;
        run_contract(ScaffoldArtifactRole::Brief, "briefs/w1-01_x.md", c.text, "/nonexistent", &flagged);
        EXPECT_EQ(!flagged.empty(), c.flagged) << c.text;
    }
}

TEST(ScaffoldContracts, SectionBodies) {
    const std::string text = "# Title\n## Gates\n```\nmake\n```\n### Sub\nkept\n# Top\nkept too\n## Next\nafter\n";
    EXPECT_EQ(section_body(text, "GATES"), "```\nmake\n```\n### Sub\nkept\n# Top\nkept too");
    EXPECT_EQ(section_body("## Files\n## Next\n", "files"), "");
    EXPECT_EQ(section_body("## Files", "files"), "");
    EXPECT_EQ(section_body("no heading files\n", "files"), std::nullopt);
    EXPECT_TRUE(has_verifier_command("run ./check.sh"));
    EXPECT_FALSE(has_verifier_command("cargo-less words"));
}
