#include <gtest/gtest.h>

#include "plan_fixture.hpp"
#include "scaffold/manifest.hpp"

using namespace hy::control::scaffold;
using namespace scaffold_test;
namespace fs = std::filesystem;

namespace {
const std::string ONE_BRIEF =
    R"([{"id":"b","role":"brief","path":"briefs/w1-01_x.md","editable":true,"required":false}])";
}

TEST(ScaffoldManifest, ReadsObjectAndArrayForms) {
    auto object = parse_manifest(
        R"({"extra":1,"schema_version":"1","plan_id":"p","org":"o","repo":"r","day":"d","artifacts":[
            {"id":"a","role":"design-doc","path":"d.md","editable":false,"required":true,"unknown":true},
            {"id":"b","role":"brief","path":"briefs/x.md","editable":true,"required":false,"dependencies":["a"]}]})");
    ASSERT_TRUE(object.ok()) << object.error().display();
    ASSERT_EQ(object->artifacts.size(), 2u);
    EXPECT_EQ(object->artifacts[0].role, ScaffoldArtifactRole::DesignDoc);
    EXPECT_TRUE(object->artifacts[0].dependencies.empty());
    EXPECT_EQ(object->artifacts[1].dependencies, std::vector<std::string>{"a"});

    auto array = parse_manifest(R"(["1","p","o","r","d",[["a","other","m.md",true,false]]])");
    ASSERT_TRUE(array.ok()) << array.error().display();
    EXPECT_EQ(array->artifacts[0].path, "m.md");
    EXPECT_TRUE(array->artifacts[0].editable);
}

TEST(ScaffoldManifest, ShapeErrors) {
    struct Case {
        const char* name;
        std::string text;
        std::string contains;
    };
    const Case cases[] = {
        {"number version", manifest_json("p", "[]").replace(18, 3, "1"), "invalid type"},
        {"missing org", R"({"schema_version":"1","plan_id":"p","repo":"r","day":"d","artifacts":[]})", "missing field `org`"},
        {"missing fields in declaration order",
         R"({"schema_version":"1","plan_id":"p","org":"o","repo":"r","day":"d","artifacts":[{"path":"x.md"}]})",
         "missing field `id`"},
        {"repeated key", R"({"schema_version":"1","plan_id":"p","plan_id":"q","org":"o","repo":"r","day":"d","artifacts":[]})",
         "duplicate field `plan_id`"},
        {"unknown role",
         manifest_json("p", R"([{"id":"m","role":"mission","path":"m.md","editable":false,"required":false}])"),
         "unknown variant `mission`, expected one of `driver`, `wave-atlas`, `dispatch`, `brief`, `design-doc`, "
         "`traceability`, `tracker`, `falsification`, `report`, `other`"},
        {"role case", manifest_json("p", R"([{"id":"m","role":"Driver","path":"m.md","editable":false,"required":false}])"),
         "unknown variant `Driver`"},
        {"string boolean", manifest_json("p", R"([{"id":"m","role":"other","path":"m.md","editable":"yes","required":false}])"),
         "invalid type"},
        {"trailing characters", manifest_json("p", "[]") + " x", ""},
        {"not JSON", "{", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = parse_manifest(c.text);
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error().kind, ScaffoldErrorKind::Json);
        EXPECT_NE(m.error().display().find(c.contains), std::string::npos) << m.error().display();
    }
}

TEST(ScaffoldManifest, ReadingFromDiskReportsIoErrors) {
    PlanHome home;
    auto missing = read_manifest(home.home() / "nowhere");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ScaffoldErrorKind::Io);
    fs::create_directories(home.home() / "p" / "manifest.json");
    auto folder = read_manifest(home.home() / "p");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().kind, ScaffoldErrorKind::Io);
}

TEST(ScaffoldManifest, IdentityChecks) {
    auto m = *parse_manifest(manifest_json("plan-A", ONE_BRIEF));
    EXPECT_TRUE(validate_identity(m, "acme", "app", "2026-03-10", "plan-A").ok());
    auto wrong_case = validate_identity(m, "acme", "app", "2026-03-10", "plan-a");
    ASSERT_FALSE(wrong_case.ok());
    EXPECT_EQ(wrong_case.error().display(), "manifest identity does not match its canonical plan path");
    auto v2 = *parse_manifest(manifest_json("plan-A", "[]", "acme", "app", "2026-03-10", "2"));
    EXPECT_FALSE(validate_identity(v2, "acme", "app", "2026-03-10", "plan-A").ok());

    PlanHome home;
    fs::path real = home.day_root() / "plans" / "plan-A";
    fs::create_directories(real);
    EXPECT_EQ(validate_plan_root_identity(real, m), std::nullopt);
    EXPECT_EQ(validate_plan_root_identity(real, v2), "unsupported schema_version \"2\" (expected 1)");

    // Through a link the resolved folder decides; a copy elsewhere fails and
    // names the path as given.
    fs::create_directory_symlink(real, home.home() / "link");
    EXPECT_EQ(validate_plan_root_identity(home.home() / "link", m), std::nullopt);
    fs::path archived = home.home() / "archive" / "plan-A";
    fs::create_directories(archived);
    EXPECT_EQ(validate_plan_root_identity(archived, v2),
              "plan root identity mismatch: path " + archived.string() +
                  " must end with artifacts/acme/app/2026-03-10/plans/plan-A");
}

TEST(ScaffoldManifest, DeclaredPathRules) {
    struct Case {
        std::string path;
        ScaffoldArtifactRole role;
        const char* refusal;  // null: accepted
    };
    const char* UNSAFE = "refusing unsafe scaffold artifact path";
    const char* NON_MD = "refusing unsafe or non-Markdown scaffold artifact path";
    const Case cases[] = {
        {"briefs/w1-01_fix.md", ScaffoldArtifactRole::Brief, nullptr},
        {"briefs/./x.md", ScaffoldArtifactRole::Brief, nullptr},
        {"briefs//x.md", ScaffoldArtifactRole::Brief, nullptr},
        {"briefs/x.MD", ScaffoldArtifactRole::Brief, NON_MD},
        {"briefs/.md", ScaffoldArtifactRole::Brief, NON_MD},
        {"./briefs/x.md", ScaffoldArtifactRole::Brief, NON_MD},
        {"briefs/../x.md", ScaffoldArtifactRole::Brief, NON_MD},
        {"briefs/x", ScaffoldArtifactRole::Brief, NON_MD},
        {"../outside.md", ScaffoldArtifactRole::Other, NON_MD},
        {"/tmp/x.md", ScaffoldArtifactRole::Brief, UNSAFE},
        {"briefs\\x.md", ScaffoldArtifactRole::Brief, UNSAFE},
        {"", ScaffoldArtifactRole::Report, UNSAFE},
        {"master.dispatch.toml", ScaffoldArtifactRole::Dispatch, nullptr},
        {"dispatch/.dispatch.toml", ScaffoldArtifactRole::Dispatch, nullptr},
        {".dispatch.toml", ScaffoldArtifactRole::Dispatch, nullptr},
        {"master-dispatch.md", ScaffoldArtifactRole::Dispatch, "refusing unsafe or non-dispatch scaffold artifact path"},
        {"../x.dispatch.toml", ScaffoldArtifactRole::Dispatch, "refusing unsafe or non-dispatch scaffold artifact path"},
        {"/x.dispatch.toml", ScaffoldArtifactRole::Dispatch, "refusing unsafe scaffold dispatch path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScaffoldArtifactDeclaration d{"id", c.role, c.path, false, false, {}};
        auto p = declared_path("/plans/p", d);
        if (!c.refusal) {
            ASSERT_TRUE(p.ok()) << p.error().display();
            EXPECT_EQ(*p, fs::path("/plans/p") / c.path);
        } else {
            ASSERT_FALSE(p.ok());
            EXPECT_EQ(p.error().kind, ScaffoldErrorKind::UnsafePath);
            EXPECT_EQ(p.error().display(), c.refusal);
        }
    }
}
