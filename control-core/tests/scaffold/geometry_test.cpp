#include <algorithm>
#include <gtest/gtest.h>

#include "plan_fixture.hpp"
#include "platform/child_process.hpp"
#include "scaffold/geometry.hpp"
#include "scaffold/store.hpp"
#include "scaffold/text.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {

std::string git(const fs::path& repo, std::vector<std::string> args) {
    hy::platform::ChildSpec cmd;
    cmd.program = "git";
    cmd.args = {"-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "init.defaultBranch=main"};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.working_dir = repo;
    auto r = hy::platform::run_bounded(cmd);
    if (!r || !r->succeeded()) throw std::runtime_error("git failed: " + (r ? r->stderr_bytes : r.error().message));
    return std::string(trim(r->stdout_bytes));
}

// A checkout with src/app/main.rs on main and one commit on a side branch.
struct Repo {
    fs::path root;
    std::string head, side;
    explicit Repo(const fs::path& where) : root(where) {
        fs::create_directories(root);
        git(root, {"init", "-q"});
        write_text(root / "src" / "app" / "main.rs", "fn main() {}\n");
        git(root, {"add", "."});
        git(root, {"commit", "-q", "-m", "first"});
        head = git(root, {"rev-parse", "HEAD"});
        git(root, {"checkout", "-q", "-b", "side"});
        write_text(root / "side.txt", "x");
        git(root, {"add", "."});
        git(root, {"commit", "-q", "-m", "side"});
        side = git(root, {"rev-parse", "HEAD"});
        git(root, {"checkout", "-q", "main"});
    }
};

std::vector<std::string> messages(const KitMedicReport& r) {
    std::vector<std::string> out;
    for (const auto& e : r.errors) out.push_back(e.code + ": " + e.message);
    return out;
}

const std::vector<ScaffoldArtifactDeclaration> DECLS{
    {"driver", ScaffoldArtifactRole::Driver, "DRIVER.md", true, true, {}},
    {"brief", ScaffoldArtifactRole::Brief, "briefs/w1-01_x.md", true, true, {}},
};

}  // namespace

TEST(ScaffoldGeometry, BaselineCandidates) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"1a2b3c4d (branch main)", {"1a2b3c4d"}},
        {"deadbeef 1a2b3c", {}},
        {"sha256: 1a2b3c4d5e6f7", {}},
        {"SHA256:1a2b3c4d5e6f7 and ABCDEF1234", {"abcdef1234"}},
        {"feature/ab12cd3", {"ab12cd3"}},
        {std::string(41, 'a') + "1", {}},
    };
    for (const auto& c : cases) {
        std::set<std::string> found;
        collect_git_shas(c.text, found);
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.want) << c.text;
    }
}

TEST(ScaffoldGeometry, NamedPathNormalisation) {
    struct Case {
        const char* candidate;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"/etc/hosts", std::nullopt},      {"~/x/y.md", std::nullopt},      {"$HOME/a.md", std::nullopt},
        {"https://x/y.md", std::nullopt},  {"a b/c.md", std::nullopt},      {"src/*.rs", std::nullopt},
        {"README.md", std::nullopt},       {"docs/readme", std::nullopt},   {"refs/heads/main.x", std::nullopt},
        {"src/../a.rs", std::nullopt},     {"./src/main.rs", "src/main.rs"}, {".github/workflows/ci.yml", ".github/workflows/ci.yml"},
        {"src/lib.rs.", "src/lib.rs"},     {"(src/x.rs),", "src/x.rs"},     {"src/x.r-s", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_named_path(c.candidate), c.want) << c.candidate;
}

TEST(ScaffoldGeometry, NamedPathsFromTexts) {
    std::map<std::string, bool> named;
    extract_repo_paths_from_text(
        "- [ ] `src/app/new_mod.rs` (new)\n"
        "Create `docs/guide.md`\n"
        "Edit or create `docs/edit.md`\n"
        "* [x] src/bullet.rs and more\n"
        "see /home/u/.halcyra/x `src/skipped.rs`\n"
        "/artifacts/a/plans/b `src/also_skipped.rs`\n",
        true, named);
    EXPECT_EQ(named, (std::map<std::string, bool>{
                         {"docs/edit.md", false}, {"src/app/new_mod.rs", true}, {"src/bullet.rs", false}}));
    // Named plainly in the mission as well: must exist.
    extract_repo_paths_from_text("uses `src/app/new_mod.rs`", false, named);
    EXPECT_FALSE(named["src/app/new_mod.rs"]);
    EXPECT_TRUE(path_marked_new("`a/b.rs`  (NOWY) file", "a/b.rs"));
    EXPECT_FALSE(path_marked_create_only("please touch and create `a/b.rs`", "a/b.rs"));
}

TEST(ScaffoldGeometry, ChecksAgainstARealCheckout) {
    PlanHome home;
    Repo repo(home.home() / "repo");
    fs::path plan = home.home() / "plan";
    write_text(plan / "DRIVER.md", "- Repository root: `" + repo.root.string() + "`\n" +
                                       "Authoring baseline: " + repo.head + "\n" +
                                       "Original baseline: " + repo.side + "\n" +
                                       "Baseline is 1234567abc\n");
    write_text(plan / "briefs" / "w1-01_x.md",
               "## Files\n- [ ] `src/app/new_mod.rs` (new)\n- `src/app/main.rs`\n- `src/missing.rs`\n"
               "- `nowhere/new.rs` (new)\nCreate `docs/guide.md`\n## Next\n");
    KitMedicReport report;
    apply_plan_geometry(report, plan, DECLS, std::nullopt);
    // Baselines are checked in the order of their names, and the side
    // commit's name is random, so the two baseline findings come in either order.
    std::vector<std::pair<std::string, std::string>> baseline_findings{
        {"1234567abc", "baseline_unknown: named baseline 1234567abc is not a commit in this repository"},
        {repo.side, "baseline_not_ancestor: named baseline " + repo.side +
                        " is not an ancestor of HEAD (`git merge-base --is-ancestor`)"},
    };
    std::sort(baseline_findings.begin(), baseline_findings.end());
    EXPECT_EQ(messages(report),
              (std::vector<std::string>{
                  baseline_findings[0].second,
                  baseline_findings[1].second,
                  "named_path_parent_missing: named path `nowhere/new.rs` is marked (new) but parent directory "
                  "`nowhere` is missing on HEAD",
                  "named_path_missing: named path `src/missing.rs` is missing on HEAD",
              }));
    EXPECT_FALSE(report.valid);
    for (const auto& e : report.errors) EXPECT_EQ(e.rule, "C4");

    // An explicit repository outside any checkout gives the unresolved
    // violations even though the mission names a good one.
    KitMedicReport unresolved;
    apply_plan_geometry(unresolved, plan, DECLS, home.home() / "plan");
    ASSERT_EQ(unresolved.errors.size(), 2u);
    EXPECT_EQ(unresolved.errors[0].code, "baseline_repo_unresolved");
    EXPECT_EQ(unresolved.errors[1].message,
              "plan/briefs name repo path(s) nowhere/new.rs, src/app/main.rs, src/app/new_mod.rs, src/missing.rs but "
              "no git checkout was found (pass --repo)");
}

TEST(ScaffoldGeometry, NothingNamedRunsNoGit) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    write_text(plan / "DRIVER.md", "no baselines and no paths\n");
    KitMedicReport report;
    // A git that would fail loudly is never asked.
    ::setenv("HALCYRA_GIT_PATH", "/nonexistent/git", 1);
    apply_plan_geometry(report, plan, DECLS, std::nullopt);
    ::unsetenv("HALCYRA_GIT_PATH");
    EXPECT_TRUE(report.errors.empty());
}

TEST(ScaffoldGeometry, OptionLikePathsNeverReachGit) {
    PlanHome home;
    Repo repo(home.home() / "repo");
    fs::path plan = home.home() / "plan";
    write_text(plan / "DRIVER.md", "Repository root: " + repo.root.string() + "\n");
    write_text(plan / "briefs" / "w1-01_x.md", "## Files\n- `-rf/x.rs`\n");
    KitMedicReport report;
    apply_plan_geometry(report, plan, DECLS, std::nullopt);
    EXPECT_EQ(messages(report), std::vector<std::string>{"named_path_missing: named path `-rf/x.rs` is missing on HEAD"});
}

TEST(ScaffoldGeometry, MissingGitIsNamed) {
    PlanHome home;
    fs::path plan = home.home() / "plan";
    write_text(plan / "DRIVER.md", "Authoring baseline: 1a2b3c4d\n");
    ::setenv("HALCYRA_GIT_PATH", "/nonexistent/git", 1);
    KitMedicReport report;
    apply_plan_geometry(report, plan, DECLS, std::nullopt);
    ::unsetenv("HALCYRA_GIT_PATH");
    ASSERT_EQ(report.errors.size(), 2u);
    EXPECT_EQ(report.errors[0].code, "git_unavailable");
    EXPECT_NE(report.errors[0].message.find("HALCYRA_GIT_PATH"), std::string::npos);
    EXPECT_EQ(report.errors[1].message,
              "mission/DRIVER names baseline SHA(s) 1a2b3c4d but no git checkout was found (pass --repo)");
}

TEST(ScaffoldDoctor, ReportsOrRefuses) {
    PlanHome home;
    home.add_valid_plan();
    ScaffoldArtifactStore store(home.home());
    auto report = store.doctor_with_repo("acme", "app", "2026-03-10", "p1", std::nullopt);
    ASSERT_TRUE(report.ok()) << report.error().display();
    EXPECT_TRUE(report->valid) << to_json(*report).dump(2);
    EXPECT_EQ(store.doctor_with_repo("other", "app", "2026-03-10", "p1", std::nullopt).error().kind,
              ScaffoldErrorKind::Io);
    fs::path moved = home.day_root("other", "app", "2026-03-10") / "plans" / "p1";
    fs::create_directories(moved.parent_path());
    fs::copy(home.day_root() / "plans" / "p1", moved, fs::copy_options::recursive);
    EXPECT_EQ(store.doctor_with_repo("other", "app", "2026-03-10", "p1", std::nullopt).error().display(),
              "manifest identity does not match its canonical plan path");
    EXPECT_EQ(store.doctor_with_repo("o", "r", "d", "..", std::nullopt).error().display(),
              "invalid scaffold plan_id path segment");
}
