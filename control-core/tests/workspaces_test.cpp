#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "home_support.hpp"
#include "json/parse.hpp"
#include "reader/files.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;

namespace {

const std::string W1 = "11111111-1111-1111-1111-111111111111";
const std::string W2 = "22222222-2222-2222-2222-22222222222A";
const std::string W3 = "33333333-3333-3333-3333-333333333333";

std::string record(const std::string& id, const std::string& label, const std::string& status = "active") {
    return R"({"schema":"halcyra.workspace.v1","workspace_id":")" + id + R"(","display_label":")" + label +
           R"(","canonical_root":"/w","status":")" + status + R"(","updated_at":"x"})";
}

std::string catalog(const std::string& members, const std::string& extra = "") {
    return R"({"schema":"halcyra.workspace-catalog.v1","updated_at":"u","workspaces":{)" + members + "}" + extra + "}";
}

std::string session(const std::string& id, const std::string& updated, const std::string& attachments = "[]") {
    return R"({"schema":"halcyra.workspace-session.v1","session_id":")" + id + R"(","workspace_id":")" + W1 +
           R"(","workspace_instance_id":")" + W1 + R"(","updated_at":")" + updated + R"(","attachments":)" + attachments +
           "}";
}

std::string error_of(const TempHome& t) {
    auto r = t.plane().load_workspace_projection();
    return r.ok() ? std::string("ok") : r.error().to_string();
}

void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

}  // namespace

TEST(WorkspaceProjection, WithoutCatalog) {
    TempHome t;
    EXPECT_EQ(error_of(t), "ok");
    t.put("workspaces/sessions/notes.txt", "");
    t.put("workspaces/sessions/.json", "");
    auto empty = t.plane().load_workspace_projection();
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->catalog);
    fs::create_directories(t.cp() / "workspaces/sessions/x.json");
    EXPECT_EQ(error_of(t), "workspace sessions exist without the canonical catalog");
}

TEST(WorkspaceProjection, CatalogRules) {
    TempHome t;
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {catalog(""), "ok"},
        {catalog("", R"(,"selected_workspace_id":"")"), "selected_workspace_id is not in catalog"},
        {catalog("", R"(,"selected_workspace_id":null)"), "ok"},
        {R"({"schema":"halcyra.workspace-catalog.v2","workspaces":{}})", "unsupported workspace catalog schema: halcyra.workspace-catalog.v2"},
        {"\"" + W2 + "\":" + record(W2, "a"), ""},
        {catalog("\"" + W2 + "\":" + record(W2, "a")), "ok"},
        {catalog("\"" + W2.substr(0, 35) + "a\":" + record(W2, "a")), "workspace map key must equal workspace_id"},
        {catalog("\"" + W1 + "\":" + record(W1, "a", "Active")), "invalid workspace record: " + W1},
        {catalog("\"" + W1 + "\":" + record(W1, "   ")), "invalid workspace record: " + W1},
    };
    for (const auto& c : cases) {
        t.put("workspaces/catalog.json", c.text);
        std::string got = error_of(t);
        if (c.error.empty()) {
            EXPECT_EQ(got.rfind("invalid JSON in ", 0), 0u) << c.text;
        } else {
            EXPECT_EQ(got, c.error) << c.text;
        }
    }
    t.put("workspaces/catalog.json", R"({"schema":"halcyra.workspace-catalog.v1"})");
    EXPECT_EQ(error_of(t).rfind("invalid JSON in ", 0), 0u);
}

TEST(WorkspaceProjection, OrderOfRecordsAndSessions) {
    TempHome t;
    t.put("workspaces/catalog.json", catalog("\"" + W1 + "\":" + record(W1, "beta") + ",\"" + W2 + "\":" +
                                             record(W2, "alpha") + ",\"" + W3 + "\":" + record(W3, "Alpha")));
    t.put("workspaces/sessions/b.json", session(W2, "2024-01-01"));
    t.put("workspaces/sessions/a.json", session(W1, "2024-01-01"));
    t.put("workspaces/sessions/c.json", session(W3, "2024-02-01"));
    t.put("workspaces/sessions/d.JSON", "not read");
    auto p = t.plane().load_workspace_projection();
    ASSERT_TRUE(p.ok()) << p.error().to_string();
    std::vector<std::string> labels;
    for (const auto& r : p->catalog->workspaces) labels.push_back(r.display_label);
    EXPECT_EQ(labels, (std::vector<std::string>{"alpha", "Alpha", "beta"}));  // W2 < W3 on equal folded labels
    std::vector<std::string> ids;
    for (const auto& s : p->sessions) ids.push_back(s.session_id);
    EXPECT_EQ(ids, (std::vector<std::string>{W3, W1, W2}));
}

TEST(WorkspaceProjection, SessionRulesAndLimit) {
    TempHome t;
    t.put("workspaces/catalog.json", catalog(""));
    t.put("workspaces/sessions/a.json",
          session(W1, "u", R"([{"runtime":"hy-loom","runtime_session_id":"main","state":"alive"}])"));
    EXPECT_EQ(error_of(t), "invalid workspace session: " + W1);
    t.put("workspaces/sessions/a.json",
          session(W1, "u", R"([{"runtime":"hy-loom","runtime_session_id":"main","state":"live"}])"));
    EXPECT_EQ(error_of(t), "ok");
    fs::create_symlink(t.cp() / "workspaces/sessions/a.json", t.cp() / "workspaces/sessions/s.json");
    EXPECT_EQ(error_of(t), "workspace session is not a regular file: " + (t.cp() / "workspaces/sessions/s.json").native());
    fs::remove(t.cp() / "workspaces/sessions/s.json");
    for (int i = 0; i < 199; ++i) t.put("workspaces/sessions/n" + std::to_string(i) + ".json", session(W2, "u"));
    EXPECT_EQ(error_of(t), "ok");
    t.put("workspaces/sessions/last.json", session(W2, "u"));
    EXPECT_EQ(error_of(t), "workspace session count exceeds the bounded projection limit (200)");
}

TEST(WorkspaceProjection, LinksOutOfTheControlPlaneAreRefused) {
    // A valid registry elsewhere on the disk, reached through a link at
    // each level in turn.
    struct Case {
        std::string link;    // below the control-plane folder
        std::string target;  // below the home
        std::string what;
    };
    const Case cases[] = {
        {"workspaces", "elsewhere", "workspace registry folder"},
        {"workspaces/catalog.json", "elsewhere/catalog.json", "workspace catalog"},
        {"workspaces/sessions", "elsewhere/sessions", "workspace sessions folder"},
    };
    for (const auto& c : cases) {
        TempHome t;
        t.put_home("elsewhere/catalog.json", catalog(""));
        t.put_home("elsewhere/sessions/a.json", session(W1, "u"));
        if (c.link == "workspaces/sessions") t.put("workspaces/catalog.json", catalog(""));
        fs::create_directories((t.cp() / c.link).parent_path());
        fs::create_symlink(t.home() / c.target, t.cp() / c.link);
        EXPECT_EQ(error_of(t), c.what + " is a symbolic link: " + (t.cp() / c.link).native()) << c.link;
    }
    TempHome fifo;
    fs::create_directories(fifo.cp() / "workspaces");
    ASSERT_EQ(::mkfifo((fifo.cp() / "workspaces/catalog.json").c_str(), 0600), 0);
    EXPECT_EQ(error_of(fifo),
              "workspace catalog is not a regular file: " + (fifo.cp() / "workspaces/catalog.json").native());
}

TEST(LoomInventory, ScanAndClaims) {
    TempHome t;
    fs::path root = t.home() / "sock";
    fs::create_directories(root / "contract_version_5");
    fs::create_directories(root / "contract_version_");
    fs::create_directories(root / "other");
    fs::create_directory_symlink(root / "other", root / "contract_version_9");
    make_socket(root / "contract_version_5" / "main");
    make_socket(root / "contract_version_5" / "free");
    make_socket(root / "contract_version_" / "bare");
    make_socket(root / "other" / "hidden");
    t.put_home("sock/contract_version_5/file", "x");

    auto att = [&](const std::string& name, const std::string& state, const std::string& updated,
                   const std::string& dir) {
        return R"({"runtime":"hy-loom","runtime_session_id":")" + name + R"(","state":")" + state +
               R"(","socket_dir":")" + dir + R"(","updated_at":")" + updated + "\"}";
    };
    WorkspaceProjection p;
    auto add = [&](const std::string& id, const std::string& updated, const std::string& atts) {
        auto s = json::parse_document(session(id, updated, atts));
        ASSERT_TRUE(s.ok());
        WorkspaceSession ws;
        ws.session_id = id;
        ws.workspace_id = W1;
        ws.updated_at = updated;
        for (const auto& a : *s->find("attachments")->as_array()) {
            RuntimeSessionAttachment r;
            r.runtime = *a.find("runtime")->as_string();
            r.runtime_session_id = *a.find("runtime_session_id")->as_string();
            r.state = *a.find("state")->as_string();
            r.socket_dir = *a.find("socket_dir")->as_string();
            r.updated_at = *a.find("updated_at")->as_string();
            ws.attachments.push_back(r);
        }
        p.sessions.push_back(ws);
    };
    add(W1, "2024-02", "[" + att("main", "live", "t1", root.native()) + "," + att("bare", "dead", "t1", root.native()) + "]");
    add(W2, "2024-03", "[" + att("main", "live", "t1", root.native()) + "," + att("free", "live", "t1", " " + root.native() + " ") + "]");

    auto dirs = p.loom_socket_dirs();
    EXPECT_EQ(dirs.size(), 4u);
    EXPECT_EQ(dirs.back(), root.native());
    auto inv = LoomSessionInventory::scan(dirs);
    std::vector<std::string> names;
    for (const auto& [d, n] : inv.sessions) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"bare", "free", "main"}));
    auto live = inv.live_sessions(p);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_FALSE(live[0].owner);  // dead attachment
    EXPECT_FALSE(live[1].owner);  // socket_dir written with blanks
    ASSERT_TRUE(live[2].owner);
    EXPECT_EQ(live[2].owner->session_id, W2);  // the later session wins on equal attachment times
}

TEST(LoomInventory, EntryTypesWhenTheListingGivesNone) {
    // Some file systems list every entry as DT_UNKNOWN; the type then
    // comes from the entry itself, a link never taken for its target.
    TempHome t;
    fs::path root = t.home() / "types";
    fs::create_directories(root / "folder");
    make_socket(root / "sock");
    t.put_home("types/file", "x");
    fs::create_directory_symlink(root / "folder", root / "link");
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const std::pair<const char*, unsigned char> cases[] = {
        {"folder", DT_DIR}, {"sock", DT_SOCK}, {"file", DT_REG}, {"link", DT_LNK}, {"missing", DT_UNKNOWN}};
    for (const auto& [name, want] : cases) {
        EXPECT_EQ(listed_entry_type(dir, name, DT_UNKNOWN), want) << name;
        EXPECT_EQ(listed_entry_type(dir, name, DT_FIFO), DT_FIFO) << name;  // a given type is kept
    }
    ::close(dir);
}
