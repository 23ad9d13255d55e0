// The skill library: roots, discovery and ownership; the skill bridge to a
// stand-in runtime interpreter; saves and the page snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/child_process.hpp>
#include <platform/temp_folder.hpp>

#include "server_support.hpp"

#include "skills/bridge.hpp"
#include "skills/library.hpp"
#include "skills/save.hpp"
#include "skills/snapshot.hpp"

namespace hy::web::skills {
namespace {

using skills_bridge::BridgeError;
using Json = nlohmann::json;

void write(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    ::chmod(p.c_str(), mode);
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SkillRoots, FromTheEnvironment) {
    auto roots = product_skill_roots(platform::lookup_in({{"HOME", "/Users/a"}}));
    ASSERT_EQ(roots.size(), 8u);
    EXPECT_EQ(roots[0], "/Users/a/.agents/skills");
    EXPECT_EQ(roots[7], "/Users/a/.halcyra/skills");
    EXPECT_EQ(current_local_skills_home(platform::lookup_in({{"HOME", "/Users/a"}})), fs::path("/Users/a/.halcyra/local-skills"));
    EXPECT_EQ(product_skill_roots(platform::lookup_in({{"HALCYRA_HOME", "/opt/h"}})), std::vector<fs::path>{"/opt/h/skills"});
    auto tilde = platform::lookup_in({{"HOME", "/Users/a"}, {"HALCYRA_HOME", "~/work/h"}});
    EXPECT_EQ(current_local_skills_home(tilde), fs::path("/Users/a/work/h/local-skills"));
    EXPECT_EQ(product_skill_roots(tilde).back(), "/Users/a/work/h/skills");
    EXPECT_EQ(current_local_skills_home(platform::lookup_in({{"HOME", "/Users/a"}, {"HALCYRA_HOME", "~other/h"}})),
              fs::path("~other/h/local-skills"));
    EXPECT_FALSE(current_skill_profile(platform::lookup_in({{"HOME", ""}})));
    for (auto [name, ok] : {std::pair{"hy-", true}, {"brasswick-x_1", true}, {"HY-review", false}, {"hy-rev.iew", false}, {"tools", false}})
        EXPECT_EQ(valid_skill_name(name), ok) << name;
}

struct Home {
    platform::TempFolder tmp = platform::TempFolder::create("skills").value();
    fs::path home() const { return tmp.path() / "home"; }
    platform::Environment env_block() const { return {{"HOME", home().string()}}; }
    platform::EnvLookup env(platform::Environment extra = {}) const {
        auto e = env_block();
        for (auto& [k, v] : extra) e[k] = v;
        return platform::lookup_in(e);
    }
    fs::path skill(const std::string& tool, const std::string& name) const { return home() / tool / "skills" / name / "SKILL.md"; }
};

TEST(SkillDiscovery, OrderDuplicatesAndLinks) {
    Home h;
    write(h.skill(".claude", "hy-review"), "claude");
    write(h.skill(".codex", "hy-review"), "codex");
    write(h.skill(".claude", "hy-y"), "y");
    fs::create_directories(h.skill(".codex", "hy-x").parent_path());
    fs::create_symlink(h.skill(".claude", "hy-y"), h.skill(".codex", "hy-x"));
    write(h.skill(".claude", "hy-Zeta"), "z");
    write(h.skill(".claude", "hy-alpha"), "a");
    write(h.skill(".claude", "tools"), "not a skill name");
    fs::create_directories(h.skill(".claude", "hy-folder"));  // SKILL.md is a folder
    auto files = discover_skill_files(product_skill_roots(h.env()));
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"hy-Zeta", "hy-alpha", "hy-review", "hy-y"}));
    EXPECT_EQ(files[2].path, h.skill(".claude", "hy-review"));
}

TEST(SkillDiscovery, OwnershipAndWritability) {
    Home h;
    auto roots = product_skill_roots(h.env());
    write(h.skill(".claude", "hy-user"), "u");
    write(h.skill(".claude", "hy-ro"), "r", 0444);
    write(h.home() / "elsewhere" / "OTHER.md", "o");
    fs::create_directories(h.skill(".claude", "hy-link").parent_path());
    fs::create_symlink(h.home() / "elsewhere" / "OTHER.md", h.skill(".claude", "hy-link"));
    EXPECT_TRUE(writable_skill_path(roots, h.skill(".claude", "hy-user")));
    EXPECT_FALSE(writable_skill_path(roots, h.skill(".claude", "hy-ro")));
    EXPECT_FALSE(writable_skill_path(roots, h.skill(".claude", "hy-link")));
    auto release = h.home() / ".local" / "share" / "halcyra" / "releases" / "g1" / "skills" / "hy-m" / "SKILL.md";
    write(release, "m");
    EXPECT_TRUE(is_managed_skill_path(release, h.env()));
    auto local = h.home() / ".halcyra" / "local-skills" / "hy-l" / "SKILL.md";
    write(local, "l");
    EXPECT_TRUE(is_managed_skill_path(local, h.env()));
    EXPECT_FALSE(is_managed_skill_path(h.skill(".claude", "hy-user"), h.env()));
}

// A stand-in for a runtime generation whose interpreter answers from a file.
struct Runtime {
    Home& h;
    fs::path root;
    explicit Runtime(Home& home) : h(home), root(home.tmp.path() / "gen") {
        write(root / "bin" / "python3",
              "#!/bin/sh\ncat > \"$HALCYRA_RUNTIME_ROOT/request.json\"\n"
              "env > \"$HALCYRA_RUNTIME_ROOT/env.txt\"\n. \"$HALCYRA_RUNTIME_ROOT/reply.sh\"\n",
              0755);
        answer("echo '{\"ok\":true}'");
    }
    void answer(const std::string& sh) const { write(root / "reply.sh", sh + "\n"); }
    platform::EnvLookup env() const { return h.env({{"HALCYRA_RUNTIME_ROOT", root.string()}}); }
};

TEST(SkillBridge, RepliesAndFailures) {
    Home h;
    Runtime rt(h);
    skills_bridge::Request read_req{"read", "hy-x", std::nullopt, std::nullopt};
    skills_bridge::Request save_req{"save", "hy-x", std::string("t"), std::string(64, 'a')};
    ::setenv("PYTHONPATH", "/should/go", 1);
    auto ok = skills_bridge::invoke(read_req, rt.env());
    ::unsetenv("PYTHONPATH");
    ASSERT_TRUE(std::holds_alternative<Json>(ok));
    EXPECT_EQ(read(rt.root / "request.json"), "{\"op\":\"read\",\"name\":\"hy-x\"}");
    std::string env = read(rt.root / "env.txt");
    EXPECT_EQ(env.find("PYTHONPATH="), std::string::npos);
    EXPECT_NE(env.find("HALCYRA_RUNTIME_ROOT=" + fs::canonical(rt.root).string()), std::string::npos);

    struct Case {
        std::string reply;
        std::optional<BridgeError> for_read, for_save;  // none: the object
    } cases[] = {
        {"echo '{\"ok\":true}'; exit 3", BridgeError::Unavailable, BridgeError::Unconfirmed},
        {"echo '{\"ok\":false,\"code\":\"not_found\"}'", BridgeError::Invalid, BridgeError::Invalid},
        {"echo '{\"ok\":false,\"code\":\"conflict\"}'", BridgeError::Conflict, BridgeError::Conflict},
        {"echo '{\"ok\":false,\"code\":\"unsafe\"}'", BridgeError::Unavailable, BridgeError::Unconfirmed},
        {"echo 'not json'", BridgeError::Unavailable, BridgeError::Unconfirmed},
        {"printf '{\"ok\":true}%2097141s' ''", std::nullopt, std::nullopt},
        {"printf '{\"ok\":true}%2097142s' ''", BridgeError::Unavailable, BridgeError::Unconfirmed},
    };
    for (const auto& c : cases) {
        rt.answer(c.reply);
        for (auto [req, want] : {std::pair{&read_req, c.for_read}, std::pair{&save_req, c.for_save}}) {
            auto r = skills_bridge::invoke(*req, rt.env());
            if (want) {
                ASSERT_TRUE(std::holds_alternative<BridgeError>(r)) << c.reply;
                EXPECT_EQ(std::get<BridgeError>(r), *want) << c.reply << " " << req->op;
            } else {
                EXPECT_TRUE(std::holds_alternative<Json>(r)) << c.reply;
            }
        }
    }
    skills_bridge::Request huge{"save", "hy-x", std::string(skills_bridge::REQUEST_MAX, 'x'), std::string(64, 'a')};
    EXPECT_EQ(std::get<BridgeError>(skills_bridge::invoke(huge, rt.env())), BridgeError::Invalid);
    EXPECT_EQ(std::get<BridgeError>(skills_bridge::invoke(read_req, h.env({{"HALCYRA_RUNTIME_ROOT", "gen"}}))), BridgeError::Unavailable);
    ::chmod((rt.root / "bin" / "python3").c_str(), 0644);
    EXPECT_EQ(std::get<BridgeError>(skills_bridge::invoke(read_req, rt.env())), BridgeError::Unavailable);
    fs::remove(rt.root / "bin" / "python3");
    fs::create_symlink("/bin/sh", rt.root / "bin" / "python3");
    EXPECT_EQ(std::get<BridgeError>(skills_bridge::invoke(read_req, rt.env())), BridgeError::Unavailable);
}

TEST(SkillSave, UserSkills) {
    Home h;
    auto file = h.skill(".claude", "hy-user");
    write(file, "old\r\n", 0640);
    std::string old_sha = skills_bridge::sha256("old\r\n");
    EXPECT_EQ(std::get<BridgeError>(save_named_skill("hy-user", "new", "", h.env())), BridgeError::Invalid);
    EXPECT_EQ(std::get<BridgeError>(save_named_skill("hy-user", "new", std::string(64, 'A'), h.env())), BridgeError::Invalid);
    EXPECT_EQ(std::get<BridgeError>(save_named_skill("hy-none", "new", old_sha, h.env())), BridgeError::Invalid);
    EXPECT_EQ(std::get<BridgeError>(save_named_skill("hy-user", "new", std::string(64, 'a'), h.env())), BridgeError::Conflict);
    EXPECT_EQ(read(file), "old\r\n");
    auto saved = std::get<Json>(save_named_skill("hy-user", "new", old_sha, h.env()));
    EXPECT_EQ(saved, (Json{{"expected_sha256", skills_bridge::sha256("new")}, {"origin", "user"}}));
    EXPECT_EQ(read(file), "new");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    write(h.skill(".claude", "hy-ro"), "r", 0444);
    EXPECT_EQ(std::get<BridgeError>(save_named_skill("hy-ro", "x", skills_bridge::sha256("r"), h.env())), BridgeError::Invalid);
}

TEST(SkillSave, ManagedRepliesAreChecked) {
    Home h;
    Runtime rt(h);
    fs::create_directories(h.home() / ".claude" / "skills");
    auto managed = h.home() / ".halcyra" / "local-skills" / "hy-m" / "SKILL.md";
    write(managed, "m");
    fs::create_directory_symlink(managed.parent_path(), h.home() / ".claude" / "skills" / "hy-m");
    std::string sha = skills_bridge::sha256("text");
    auto reply = [&](Json r) { rt.answer("cat <<'EOF'\n" + r.dump() + "\nEOF"); };
    Json good = {{"ok", true}, {"name", "hy-m"}, {"revision", sha}, {"origin", "local"}, {"activation", "published"},
                 {"views", {{"agents", "published"}, {"claude", "not_configured"}, {"codex", "published"}}}};
    reply(good);
    auto r = save_named_skill("hy-m", "text", std::string(64, 'b'), rt.env());
    ASSERT_TRUE(std::holds_alternative<Json>(r));
    EXPECT_EQ(std::get<Json>(r)["expected_sha256"], sha);
    EXPECT_EQ(Json::parse(read(rt.root / "request.json"))["revision"], std::string(64, 'b'));
    struct Case {
        std::function<void(Json&)> change;
        bool accepted;
    } cases[] = {
        {[](Json& j) { j["origin"] = "bundled"; }, false},
        {[](Json& j) { j["revision"] = std::string(64, 'c'); }, false},
        {[](Json& j) { j["views"].erase("codex"); }, false},
        {[](Json& j) { j["views"]["claude"] = "conflict"; }, false},
        {[](Json& j) { j["views"]["claude"] = "conflict"; j["activation"] = "partial"; }, true},
        {[](Json& j) { j["views"]["Bad"] = "published"; }, false},
    };
    for (const auto& c : cases) {
        Json j = good;
        c.change(j);
        reply(j);
        auto out = save_named_skill("hy-m", "text", std::string(64, 'b'), rt.env());
        EXPECT_EQ(std::holds_alternative<Json>(out), c.accepted) << j.dump();
        if (!c.accepted) {
            EXPECT_EQ(std::get<BridgeError>(out), BridgeError::Unconfirmed);
        }
    }
}

TEST(SkillSnapshot, OpenSkillAndIsland) {
    Home h;
    EXPECT_TRUE(skills_snapshot(std::nullopt, h.env()).names.empty());
    write(h.skill(".claude", "hy-b"), "</script>\xE2\x80\xA8");
    write(h.skill(".claude", "hy-a"), "\xFF");
    auto first = skills_snapshot(std::nullopt, h.env());
    EXPECT_EQ(first.open, "hy-a");
    EXPECT_FALSE(first.read_ok);
    EXPECT_TRUE(first.read_error.empty());
    auto unknown = skills_snapshot(std::string("hy-nobody"), h.env());
    EXPECT_EQ(unknown.names.size(), 2u);
    EXPECT_FALSE(unknown.open);
    auto b = skills_snapshot(std::string("hy-b"), h.env());
    EXPECT_TRUE(b.read_ok);
    EXPECT_TRUE(b.writable);
    EXPECT_EQ(b.expected_sha256, skills_bridge::sha256(b.text));
    std::string island = snapshot_island(b);
    EXPECT_EQ(island.find('<'), std::string::npos);
    EXPECT_EQ(island.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(Json::parse(island)["text"], "</script>\xE2\x80\xA8");
    EXPECT_EQ(island.rfind("{\"names\":", 0), 0u);
}

}  // namespace
}  // namespace hy::web::skills

namespace hy::web::skills {
namespace {

TEST(SkillsPage, EditsAndSavesInChromium) {
    if (!testing::have_browser()) GTEST_SKIP() << "chromium or chromedriver is not installed";
    testing::Server s("home_basic");
    // The server's HOME is its temporary folder: a user skill under ~/.claude.
    write(s.temp() / ".claude" / "skills" / "hy-b" / "SKILL.md", "\r\nline one\r\nline two");
    write(s.temp() / ".claude" / "skills" / "hy-alpha" / "SKILL.md", "a");
    testing::expect_browser_check("skills_page_check.py", "http://" + s.host());
    EXPECT_EQ(read(s.temp() / ".claude" / "skills" / "hy-b" / "SKILL.md"), "\r\nline one\r\nline two more");
}

}  // namespace
}  // namespace hy::web::skills
