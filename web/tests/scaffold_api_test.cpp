// The scaffold studio's JSON API and form writes over HTTP, on a fixture plan.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using nlohmann::json;

const std::string PLAN_QS = "org=acme&repo=app&day=2026-03-10&plan_id=p1";

fs::path plan_root(const Server& s) { return s.home() / "artifacts/acme/app/2026-03-10/plans/p1"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string hash_of(const std::string& text) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    static const char* hex = "0123456789abcdef";
    std::string out = "sha256:";
    for (unsigned char c : d) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string form_escape(const std::string& s) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + form_escape(v);
    return out;
}

Reply post(const Server& s, const std::string& path, const std::string& body,
           std::vector<std::pair<std::string, std::string>> headers = {}) {
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return s.request("POST", path, headers, body);
}

std::vector<std::pair<std::string, std::string>> context(const std::string& artifact) {
    return {{"org", "acme"}, {"repo", "app"}, {"day", "2026-03-10"}, {"plan_id", "p1"}, {"artifact_id", artifact}};
}

std::vector<json> change_lines(const Server& s) {
    std::vector<json> out;
    std::ifstream in(plan_root(s) / ".scaffold-changes.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

const std::string SAVED = "/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=p1#status-saved";
const std::string FAILED = "/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=p1#status-error";

TEST(ScaffoldReadApi, PlansArtifactsChangesAndSelection) {
    Server s("scaffold_home");
    auto catalog = s.get("/api/scaffold/plans?plan_id=zzz");
    ASSERT_EQ(catalog.status, 200) << catalog.body;
    auto c = json::parse(catalog.body);
    ASSERT_EQ(c["plans"].size(), 1u);
    EXPECT_EQ(c["plans"][0]["plan_id"], "p1");
    EXPECT_TRUE(c["skipped"].is_array());
    EXPECT_EQ(s.get("/api/scaffold/plans?org=acme&repo=app&day=2026-01-01").body, R"({"plans":[]})");
    auto bad_day = s.get("/api/scaffold/plans?org=acme&repo=app&day=..");
    EXPECT_EQ(bad_day.status, 400);
    EXPECT_EQ(bad_day.body, R"({"error":"invalid scaffold day path segment"})");
    EXPECT_EQ(s.get("/api/scaffold/plans?org=a&org=b").status, 400);

    auto ws = s.get("/api/scaffold/artifacts");  // the sole plan of the home
    ASSERT_EQ(ws.status, 200) << ws.body;
    auto w = nlohmann::ordered_json::parse(ws.body);
    EXPECT_EQ(w.begin().key(), "org");
    EXPECT_EQ(w["plan_id"], "p1");
    EXPECT_EQ(w["artifacts"][0]["content_hash"], hash_of(w["artifacts"][0]["content"].get<std::string>()));
    EXPECT_EQ(s.get("/api/scaffold/changes?" + PLAN_QS).body, "[]");
    auto missing = s.get("/api/scaffold/artifacts?org=acme&repo=app&day=2026-03-10&plan_id=nope");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, R"({"error":"manifest-backed scaffold plan not found: nope"})");

    // A second plan makes a bare query ambiguous.
    fs::create_directories(s.home() / "artifacts/acme/app/2026-03-11/plans");
    fs::copy(plan_root(s), s.home() / "artifacts/acme/app/2026-03-11/plans/p2", fs::copy_options::recursive);
    auto manifest = slurp(s.home() / "artifacts/acme/app/2026-03-11/plans/p2/manifest.json");
    manifest.replace(manifest.find("\"p1\""), 4, "\"p2\"");
    manifest.replace(manifest.find("2026-03-10"), 10, "2026-03-11");
    write_file(s.home() / "artifacts/acme/app/2026-03-11/plans/p2/manifest.json", manifest);
    auto choose = s.get("/api/scaffold/changes?plan_id=p1");
    EXPECT_EQ(choose.status, 300);
    EXPECT_EQ(json::parse(choose.body)["error"], "scaffold plan selection required; available plans: p2, p1");
}

TEST(ScaffoldReadApi, PortableExport) {
    Server s("scaffold_home");
    struct Missing {
        std::string query;
        std::string error;
    };
    const Missing missing[] = {
        {"repo=app&day=2026-03-10&plan_id=p1", "org, repo, day, and plan_id are required for portable export"},
        {"org=acme&repo=app&day=2026-03-10", "plan_id is required for portable export"},
        {"org=acme&repo=app&day=2026-03-10&plan_id=", "invalid scaffold plan_id path segment"},
    };
    for (const auto& m : missing) {
        auto r = s.get("/api/scaffold/export?" + m.query);
        EXPECT_EQ(r.status, 400) << m.query;
        EXPECT_EQ(json::parse(r.body)["error"], m.error) << m.query;
    }

    fs::path tracker = plan_root(s) / "tracker.md";
    std::string original = slurp(tracker);
    write_file(tracker, original + "root " + plan_root(s).string() + "/x\nhome " + s.home().string() +
                            "/other\n  baseline_branch: main  # note\n");
    // The fixture's driver names its checkout under /home: without the
    // repository root given, that host path refuses the export.
    const std::string EXPORT = "/api/scaffold/export?" + PLAN_QS + "&repo_root=/home/dev/app";
    auto unportable = s.get("/api/scaffold/export?" + PLAN_QS);
    EXPECT_EQ(unportable.status, 400);
    EXPECT_NE(unportable.body.find("\\\"/home/dev/app\\\" in artifact driver"), std::string::npos) << unportable.body;
    auto ok = s.get(EXPORT);
    ASSERT_EQ(ok.status, 200) << ok.body;
    auto bundle = nlohmann::ordered_json::parse(ok.body);
    EXPECT_EQ(bundle["schema_version"], "halcyra.scaffold-export.v1");
    EXPECT_EQ(bundle["manifest"]["plan_id"], "p1");
    std::string content, driver;
    for (const auto& a : bundle["artifacts"]) {
        if (a["id"] == "tracker") content = a["content"];
        if (a["id"] == "driver") driver = a["content"];
    }
    EXPECT_NE(driver.find("Work happens in ${REPO_ROOT} on the main line."), std::string::npos) << driver;
    EXPECT_NE(content.find("root ${SCAFFOLD_ROOT}/x\nhome ${HALCYRA_HOME}/other\n  baseline_branch: <living-tree>\n"),
              std::string::npos)
        << content;

    // Host paths of a Mac and of this machine are refused; the server's
    // environment sets HOME to the folder above the product home.
    struct Host {
        std::string text;
        std::string path;
    };
    const Host hosts[] = {
        {"see /Users/ann/repo/file.md, line 3", "/Users/ann/repo/file.md"},
        {"at /Volumes/x and /Users/y)", "/Users/y"},
        {"logs in /home/ann/work\tthere", "/home/ann/work"},
        {"key /root/.ssh/id", "/root/.ssh/id"},
        {"mine " + s.home().parent_path().string() + "/notes.md", s.home().parent_path().string() + "/notes.md"},
    };
    for (const auto& h : hosts) {
        write_file(tracker, original + h.text + "\n");
        auto r = s.get(EXPORT);
        EXPECT_EQ(r.status, 400) << h.text;
        EXPECT_EQ(json::parse(r.body)["error"], "portable export still contains host path \"" + h.path +
                                                    "\" in artifact tracker; pass repo_root when exporting or "
                                                    "replace the undeclared host path")
            << h.text;
    }
    // The repository root given with the export becomes a placeholder.

}

TEST(ScaffoldPages, LibraryEditorPickerAndRefusals) {
    Server empty;
    auto none = empty.get("/scaffold/library");
    EXPECT_EQ(none.status, 200);
    EXPECT_NE(none.body.find("No manifest-backed scaffold plans are available."), std::string::npos);

    Server s("scaffold_home");
    auto library = s.get("/artifacts");
    EXPECT_EQ(library.status, 200);
    EXPECT_EQ(library.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(library.body.find("<span class=\"plan-number\">01</span>"), std::string::npos);
    EXPECT_NE(library.body.find("<span class=\"plan-access\">open</span>"), std::string::npos);

    auto editor = s.get("/scaffold/");
    EXPECT_EQ(editor.status, 200);
    EXPECT_NE(editor.body.find("data-first-artifact=\"driver\""), std::string::npos);
    EXPECT_NE(editor.body.find("0 / 5 checkpointed"), std::string::npos);

    auto missing = s.get("/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=nope");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("Scaffold artifacts unavailable: manifest-backed scaffold plan not found: nope"),
              std::string::npos);

    // A catalogued plan that breaks its contract gets the blocked page.
    fs::remove(plan_root(s) / "DRIVER.md");
    auto blocked = s.get("/scaffold/editor?" + PLAN_QS);
    EXPECT_EQ(blocked.status, 200);
    EXPECT_NE(blocked.body.find("contract issues</span>"), std::string::npos);
    EXPECT_NE(s.get("/scaffold/library").body.find("<span class=\"plan-access\">blocked</span>"), std::string::npos);
}

TEST(ScaffoldWrites, ArtifactSaveWithConflictCheck) {
    Server s("scaffold_home");
    fs::path tracker = plan_root(s) / "tracker.md";
    std::string before = slurp(tracker);
    auto fields = context("tracker");
    fields.emplace_back("content", "# New\r\nline\r\n");
    fields.emplace_back("expected_hash", hash_of(before));
    auto saved = post(s, "/api/scaffold/artifact", form(fields));
    EXPECT_EQ(saved.status, 303);
    EXPECT_EQ(saved.header("location"), SAVED);
    EXPECT_EQ(slurp(tracker), "# New\r\nline\r\n");
    auto lines = change_lines(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["action"], "edit");
    EXPECT_EQ(lines[0]["note"], "");
    EXPECT_NE(slurp(s.cp() / "events.jsonl").find("\"kind\":\"scaffold.artifact.saved\""), std::string::npos);

    // The same page saved again is stale now.
    auto stale = post(s, "/api/scaffold/artifact", form(fields));
    EXPECT_EQ(stale.header("location"), FAILED);
    EXPECT_EQ(slurp(tracker), "# New\r\nline\r\n");
    EXPECT_EQ(change_lines(s).size(), 1u);

    // A form missing a field is refused before the handler acts.
    fields.pop_back();
    auto refused = post(s, "/api/scaffold/artifact", form(fields));
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("missing field `expected_hash`"), std::string::npos);
    auto twice = post(s, "/api/scaffold/artifact", form(fields) + "&org=x&expected_hash=y");
    EXPECT_EQ(twice.status, 422);

    // Not editable, and a link on the way to the file.
    auto dispatch = context("dispatch");
    dispatch.emplace_back("content", "x");
    dispatch.emplace_back("expected_hash", hash_of(slurp(plan_root(s) / "plan.dispatch.toml")));
    EXPECT_EQ(post(s, "/api/scaffold/artifact", form(dispatch)).header("location"), FAILED);
    fs::path outside = s.home() / "outside";
    fs::create_directories(outside);
    fs::copy(plan_root(s) / "briefs/w1-01_core.md", outside / "w1-01_core.md");
    fs::remove_all(plan_root(s) / "briefs");
    fs::create_directory_symlink(outside, plan_root(s) / "briefs");
    auto brief = context("brief-1");
    brief.emplace_back("content", "overwritten");
    brief.emplace_back("expected_hash", hash_of(slurp(outside / "w1-01_core.md")));
    EXPECT_EQ(post(s, "/api/scaffold/artifact", form(brief)).header("location"), FAILED);
    EXPECT_NE(slurp(outside / "w1-01_core.md"), "overwritten");
}

TEST(ScaffoldWrites, CheckpointsAndADamagedCheckpointFile) {
    Server s("scaffold_home");
    fs::path file = plan_root(s) / ".scaffold-checkpoints.json";
    auto ticked = context("tracker");
    ticked.emplace_back("approved", "false");  // presence alone approves
    ticked.emplace_back("note", "looks right");
    EXPECT_EQ(post(s, "/api/scaffold/checkpoint", form(ticked)).header("location"), SAVED);
    auto unticked = context("driver");
    EXPECT_EQ(post(s, "/api/scaffold/checkpoint", form(unticked)).header("location"), SAVED);
    auto stored = json::parse(slurp(file));
    EXPECT_EQ(stored["artifacts"]["tracker"]["approved"], true);
    EXPECT_EQ(stored["artifacts"]["tracker"]["note"], "looks right");
    EXPECT_EQ(stored["artifacts"]["driver"]["approved"], false);
    auto lines = change_lines(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["ts"], stored["artifacts"]["tracker"]["updated_at"]);
    EXPECT_EQ(lines[0]["checkpointed"], true);

    // A file that does not parse is reported, never replaced.
    write_file(file, "{\"artifacts\": {\"tracker\": ");
    EXPECT_EQ(post(s, "/api/scaffold/checkpoint", form(ticked)).header("location"), FAILED);
    EXPECT_EQ(slurp(file), "{\"artifacts\": {\"tracker\": ");

    auto with_newline = context("tracker");
    with_newline.emplace_back("note", "a\nb");
    EXPECT_EQ(post(s, "/api/scaffold/checkpoint", form(with_newline)).status, 400);
}

TEST(ScaffoldWrites, StatusUpdatesInBothModes) {
    Server s("scaffold_home");
    fs::path tracker = plan_root(s) / "tracker.md";
    json body = {{"org", "acme"},      {"repo", "app"},     {"day", "2026-03-10"}, {"plan_id", "p1"},
                 {"artifact_id", "tracker"}, {"item_id", "w1-02"}, {"status", "done"}};
    auto r = s.request("POST", "/api/scaffold/status", {{"Content-Type", "application/json; charset=utf-8"}}, body.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    auto answer = nlohmann::ordered_json::parse(r.body);
    EXPECT_EQ(answer["status"], "ok");
    EXPECT_EQ(answer["artifact"].begin().key(), "bytes");
    EXPECT_NE(slurp(tracker).find("- [x] w1-02 docs"), std::string::npos);
    EXPECT_EQ(answer["artifact"]["content_hash"], hash_of(slurp(tracker)));
    EXPECT_EQ(change_lines(s).back()["note"], "item: w1-02, status: done, note: ");

    // The array form, then a form post selecting by index.
    auto arr = s.request("POST", "/api/scaffold/status", {{"Content-Type", "application/json"}},
                         R"(["acme","app","2026-03-10","p1","tracker",null,0,"blocked"])");
    EXPECT_EQ(arr.status, 200) << arr.body;
    EXPECT_NE(slurp(tracker).find("- [!] w1-01 core"), std::string::npos);
    auto fields = context("tracker");
    fields.emplace_back("item_index", "1");
    fields.emplace_back("status", "todo");
    EXPECT_EQ(post(s, "/api/scaffold/status", form(fields)).header("location"), SAVED);
    EXPECT_NE(slurp(tracker).find("- [ ] w1-02 docs"), std::string::npos);

    // Control characters could inject lines into the plan or its log.
    std::string text_before = slurp(tracker);
    for (const char* key : {"status", "item_id", "note"}) {
        json evil = body;
        evil[key] = "done\n- [x] injected";
        auto refused = s.request("POST", "/api/scaffold/status", {{"Content-Type", "application/json"}}, evil.dump());
        EXPECT_EQ(refused.status, 400) << key;
    }
    EXPECT_EQ(slurp(tracker), text_before);

    auto bad = s.request("POST", "/api/scaffold/status", {{"Content-Type", "application/json"}}, "{nope");
    EXPECT_EQ(bad.status, 400);
    auto unknown = body;
    unknown["artifact_id"] = "nope";
    auto nf = s.request("POST", "/api/scaffold/status", {{"Content-Type", "application/json"}}, unknown.dump());
    EXPECT_EQ(nf.status, 404);
    EXPECT_EQ(nf.body, R"({"error":"artifact id not found: nope"})");
}

TEST(ScaffoldWrites, OnlyFromThisSite) {
    Server s("scaffold_home");
    fs::path tracker = plan_root(s) / "tracker.md";
    std::string before = slurp(tracker);
    auto fields = context("tracker");
    fields.emplace_back("content", "pwned");
    fields.emplace_back("expected_hash", hash_of(before));
    const std::vector<std::pair<std::string, std::string>> foreign[] = {
        {{"Origin", "http://evil.example"}},
        {{"Sec-Fetch-Site", "cross-site"}},
    };
    for (const auto& headers : foreign) {
        auto r = post(s, "/api/scaffold/artifact", form(fields), headers);
        EXPECT_EQ(r.status, 403) << headers[0].first;
    }
    auto wrong_host = s.request("POST", "/api/scaffold/artifact",
                                {{"Host", "evil.example"}, {"Content-Type", "application/x-www-form-urlencoded"}},
                                form(fields), false);
    EXPECT_EQ(wrong_host.status, 403);
    EXPECT_EQ(slurp(tracker), before);
    EXPECT_EQ(s.get("/api/scaffold/artifact").status, 405);
}

}  // namespace
}  // namespace hy::web::testing
