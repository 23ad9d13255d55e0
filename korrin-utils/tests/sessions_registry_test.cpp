#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "session_fake_server.hpp"
#include "sessions.hpp"
#include "test_env.hpp"

namespace korrin::sessions {
namespace {

using std::chrono::seconds;

struct RegistryTest : ::testing::Test {
    testing::TempDir dir;
    SessionFolders folders{dir.path() / "contract_version_5", dir.path(), dir.path() / "cache" / "session_info"};
    fs::path socket(const std::string& name) { return folders.sock_dir / name; }
    void save_layout(const std::string& name, const std::string& text) {
        fs::create_directories(folders.session_info_cache_dir / name);
        std::ofstream(folders.session_info_cache_dir / name / "session-layout.kdl") << text;
    }
    void leave_dead_socket(const std::string& name) {
        fs::create_directories(folders.sock_dir);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socket(name).c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    std::vector<std::string> live_names() {
        auto live = get_sessions(folders);
        EXPECT_TRUE(live.ok());
        std::vector<std::string> names;
        for (const auto& e : *live) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(SessionAge, WrittenLargestPartFirst) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0s"},
        {59, "59s"},
        {3600, "1h"},
        {3661, "1h 1m 1s"},
        {86400, "1day"},
        {2 * 86400 + 5, "2days 5s"},
        {2630016, "1month"},
        {31557600 * 2LL + 2630016 * 3LL + 60, "2years 3months 1m"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(format_age(seconds(secs)), text) << secs;
}

TEST(SessionListing, RowFormsAndOrder) {
    std::vector<SessionRow> rows = {{"young", seconds(5), false}, {"old", seconds(7200), true}, {"me", seconds(60), false}};
    EXPECT_EQ(format_sessions(rows, {false, true, false}, std::nullopt), "old\nme\nyoung\n");
    EXPECT_EQ(format_sessions(rows, {false, true, true}, std::nullopt), "young\nme\nold\n");
    EXPECT_EQ(format_sessions(rows, {true, false, false}, std::string("me")),
              "old [Created 2h ago] (EXITED - attach to resurrect)\n"
              "me [Created 1m ago] (current)\n"
              "young [Created 5s ago] \n");
    EXPECT_EQ(format_sessions({rows[1]}, {}, std::nullopt),
              "\x1b[32;1mold\x1b[m [Created \x1b[35;1m2h\x1b[m ago] (\x1b[31;1mEXITED\x1b[m - attach to resurrect)\n");
    EXPECT_EQ(format_sessions({}, {}, std::nullopt), "");
    EXPECT_EQ(format_sessions_with_index({"a", "b"}, std::string("b")), "0: a\n1: b (current)\n");
}

TEST(SessionNames, MatchingPrefixesAndExactNames) {
    auto live = [](std::vector<std::string> names) {
        std::vector<SessionEntry> out;
        for (auto& n : names) out.push_back({n, seconds(0)});
        return out;
    };
    auto exact = match_names("ab", live({"ab", "abc"}));
    ASSERT_TRUE(std::holds_alternative<NameMatch::Exact>(exact.kind));
    EXPECT_EQ(std::get<NameMatch::Exact>(exact.kind).name, "ab");
    auto ambiguous = match_names("ab", live({"abc", "abd", "x"}));
    ASSERT_TRUE(std::holds_alternative<NameMatch::Ambiguous>(ambiguous.kind));
    EXPECT_EQ(std::get<NameMatch::Ambiguous>(ambiguous.kind).names, (std::vector<std::string>{"abc", "abd"}));
    auto unique = match_names("x", live({"abc", "xyz"}));
    ASSERT_TRUE(std::holds_alternative<NameMatch::UniquePrefix>(unique.kind));
    EXPECT_EQ(std::get<NameMatch::UniquePrefix>(unique.kind).name, "xyz");
    EXPECT_TRUE(std::holds_alternative<NameMatch::NoMatch>(match_names("q", live({"abc"})).kind));
    EXPECT_TRUE(std::holds_alternative<NameMatch::Ambiguous>(match_names("", live({"a", "b"})).kind));
}

TEST(SessionNames, ValidationChecksInOrder) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "Session name cannot be empty. Please provide a specific session name."},
        {"  ", "Session name cannot be empty. Please provide a specific session name."},
        {"..", "Invalid session name: \"..\"."},
        {".", "Invalid session name: \".\"."},
        {"a/b", "Session name cannot contain path separators."},
        {"/abs", "Session name cannot contain path separators."},
        {"a\\b", "Session name cannot contain path separators."},
        {"C:x", "Session name cannot contain a Windows drive prefix."},
        {"c:", "Session name cannot contain a Windows drive prefix."},
        {std::string("a\0b", 3), "Session name cannot contain a NUL byte."},
        {"1:x", nullptr},
        {":", nullptr},
        {"work..day", nullptr},
        {"my session", nullptr},
    };
    for (const auto& [name, message] : cases) {
        auto r = validate_session_name(name);
        if (message == nullptr) {
            EXPECT_TRUE(r.ok()) << name;
        } else {
            ASSERT_FALSE(r.ok()) << name;
            EXPECT_EQ(r.error(), message) << name;
        }
    }
}

TEST_F(RegistryTest, LiveResurrectableStaleAndStrayEntries) {
    testing::FakeServer a(socket("alpha"), testing::Script::AnswerConnected);
    testing::FakeServer b(socket("beta"), testing::Script::AnswerConnected);
    testing::FakeServer busy(socket("busy"), testing::Script::Silent);
    testing::FakeServer garbled(socket("garbled"), testing::Script::AnswerGarbage);
    testing::FakeServer greedy(socket("greedy"), testing::Script::AnswerHugeLength);
    testing::FakeServer leaving(socket("leaving"), testing::Script::UnblockThenExit);
    ASSERT_TRUE(a.running() && b.running() && busy.running() && garbled.running() && greedy.running());
    leave_dead_socket("crashed");
    std::ofstream(socket("regular")) << "";
    fs::create_directories(socket("folder"));
    save_layout("beta", "layout {\n}\n");
    save_layout("gone", "layout {\n}\n");
    fs::create_directories(folders.session_info_cache_dir / "no-layout");

    EXPECT_EQ(live_names(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_FALSE(fs::exists(socket("crashed")));  // swept: no server held its lease
    EXPECT_TRUE(fs::exists(socket("busy")));      // slow, not dead: kept
    EXPECT_EQ(a.received().size(), 1u);
    ASSERT_FALSE(a.received().empty());
    EXPECT_TRUE(std::holds_alternative<ClientToServerMsg::ConnectionProbe>(a.received()[0].kind));

    auto dead = get_resurrectable_session_names(folders);
    std::sort(dead.begin(), dead.end());
    EXPECT_EQ(dead, (std::vector<std::string>{"beta", "gone"}));

    auto listed = list_sessions_outcome({false, true, false}, folders);
    EXPECT_EQ(listed.exit_status, 0);
    std::vector<std::string> lines;
    std::istringstream in(listed.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "gone"}));
    auto plain = list_sessions_outcome({true, false, false}, folders);
    EXPECT_NE(plain.out.find("gone [Created"), std::string::npos);
    EXPECT_NE(plain.out.find("(EXITED - attach to resurrect)"), std::string::npos);
    EXPECT_EQ(plain.out.find("beta [Created 0s ago] (EXITED"), std::string::npos);

    auto exists = session_exists("beta", folders);
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(*exists);
    EXPECT_FALSE(*session_exists("gone", folders));
    EXPECT_FALSE(*session_exists("alp", folders));
    auto by_time = get_sessions_sorted_by_mtime(folders);
    ASSERT_TRUE(by_time.ok());
    EXPECT_EQ(by_time->size(), 2u);

    auto taken = assert_session_ne_outcome("alpha", folders);
    EXPECT_EQ(taken.exit_status, 1);
    EXPECT_EQ(taken.out,
              "Session with name \"alpha\" already exists. Use attach command to connect to it or specify a "
              "different name.\n");
    auto dead_name = assert_session_ne_outcome("gone", folders);
    EXPECT_EQ(dead_name.exit_status, 1);
    EXPECT_NE(dead_name.out.find("already exists, but is dead."), std::string::npos);
    EXPECT_EQ(assert_session_ne_outcome("..", folders).err, "Invalid session name: \"..\".\n");
    EXPECT_FALSE(assert_session_ne_outcome("fresh", folders).exit_status.has_value());
}

TEST_F(RegistryTest, NothingToList) {
    auto none = list_sessions_outcome({}, folders);
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_EQ(none.err, "No active hy-loom sessions found.\n");
    EXPECT_TRUE(none.out.empty());
    EXPECT_TRUE(get_resurrectable_sessions(folders).empty());
}

TEST_F(RegistryTest, GeneratedNamesAreFreeAndFitTheSocketLimit) {
    for (int i = 0; i < 20; ++i) {
        auto name = generate_unique_session_name(folders);
        ASSERT_TRUE(name.has_value());
        auto dash = name->find('-');
        ASSERT_NE(dash, std::string::npos);
        EXPECT_TRUE(validate_session_name(*name).ok());
    }
    SessionFolders deep = folders;
    deep.sock_dir = dir.path() / std::string(100, 'd');
    EXPECT_FALSE(generate_unique_session_name(deep).has_value());
}

TEST_F(RegistryTest, ResurrectionLayouts) {
    auto missing = resurrection_layout("nothing", folders);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    save_layout("good", "layout {\n    tab name=\"one\" {\n        pane\n    }\n}\n");
    auto good = resurrection_layout("good", folders);
    ASSERT_TRUE(good.ok()) << good.error();
    ASSERT_TRUE(good->has_value());
    ASSERT_EQ((*good)->tabs.size(), 1u);

    save_layout("bad", "layout { pane size=\n");
    auto bad = resurrection_layout("bad", folders);
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().starts_with("Failed to parse resurrection layout file " +
                                        (folders.session_info_cache_dir / "bad" / "session-layout.kdl").string() +
                                        ": "))
        << bad.error();
    EXPECT_TRUE(bad.error().ends_with("."));
    // A corrupt snapshot still lists as resurrectable.
    auto dead = get_resurrectable_session_names(folders);
    EXPECT_NE(std::find(dead.begin(), dead.end(), "bad"), dead.end());
}

TEST_F(RegistryTest, ResurrectionReadsOnlyRegularFilesOfSensibleSize) {
    // A FIFO in place of the snapshot must not hang the caller.
    fs::create_directories(folders.session_info_cache_dir / "fifo");
    ASSERT_EQ(::mkfifo((folders.session_info_cache_dir / "fifo" / "session-layout.kdl").c_str(), 0600), 0);
    auto fifo = resurrection_layout("fifo", folders);
    ASSERT_TRUE(fifo.ok());
    EXPECT_FALSE(fifo->has_value());

    save_layout("huge", std::string(MAX_RESURRECTION_LAYOUT_BYTES + 1, ' '));
    auto huge = resurrection_layout("huge", folders);
    ASSERT_FALSE(huge.ok());
    EXPECT_TRUE(huge.error().starts_with("Failed to parse resurrection layout file ")) << huge.error();
}

TEST_F(RegistryTest, KillAcknowledgementsAndFailures) {
    {
        testing::FakeServer server(socket("work"), testing::Script::UnblockThenExit);
        auto killed = kill_session_outcome("work", false, folders);
        EXPECT_FALSE(killed.exit_status.has_value()) << killed.err;
        EXPECT_TRUE(killed.err.empty());
        ASSERT_FALSE(server.received().empty());
        EXPECT_TRUE(std::holds_alternative<ClientToServerMsg::EndSession>(server.received()[0].kind));
    }
    {
        testing::FakeServer server(socket("mute"), testing::Script::CloseWithoutAnswer);
        auto killed = kill_session_outcome("mute", false, folders);
        EXPECT_EQ(killed.exit_status, 1);
        EXPECT_EQ(killed.err, "Failed to kill session mute: early eof\n");
    }
    {
        testing::FakeServer server(socket("stuck"), testing::Script::Silent);
        auto killed = kill_session_outcome("stuck", true, folders, std::chrono::milliseconds(300));
        EXPECT_EQ(killed.exit_status, 1);
        EXPECT_EQ(killed.err,
                  "Session stuck did not acknowledge shutdown within 0.3s\n"
                  "--force cannot reach an unresponsive server; find it with: ps aux | grep 'hy-loom --server' | "
                  "grep 'stuck'\n");
        EXPECT_TRUE(fs::exists(socket("stuck")));
    }
    // Answers that are not the normal goodbye, including hostile ones.
    const std::pair<testing::Script, const char*> refusals[] = {
        {testing::Script::ExitDetached, "Failed to kill session odd: unexpected kill-session acknowledgement: Exit"},
        {testing::Script::AnswerHugeLength,
         "Failed to kill session odd: kill-session acknowledgement is too large: 4294967295 bytes"},
        {testing::Script::AnswerGarbage, "Failed to kill session odd: "},
    };
    for (const auto& [script, prefix] : refusals) {
        testing::FakeServer server(socket("odd"), script);
        auto started = std::chrono::steady_clock::now();
        auto killed = kill_session_outcome("odd", false, folders);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        EXPECT_EQ(killed.exit_status, 1);
        EXPECT_TRUE(killed.err.starts_with(prefix)) << killed.err;
    }
    leave_dead_socket("dead");
    auto refused = kill_session_outcome("dead", false, folders);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_TRUE(refused.err.starts_with("Failed to kill session dead: ")) << refused.err;
    auto swept = kill_session_outcome("dead", true, folders);
    EXPECT_FALSE(swept.exit_status.has_value());
    EXPECT_EQ(swept.err, "Session dead was already dead \u2014 cleaned up its stale socket.\n");
    auto absent = kill_session_outcome("dead", true, folders);
    EXPECT_EQ(absent.err, "Session dead was already dead \u2014 socket cleanup deferred to its owner.\n");
    EXPECT_EQ(kill_session_outcome("", false, folders).exit_status, 1);
}

TEST_F(RegistryTest, DeletingSavedSessions) {
    auto missing = delete_session_outcome("x", false, folders);
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.err, "Session: \"x\" not found.\n");

    save_layout("old", "layout {\n}\n");
    testing::TempDir outside;
    std::ofstream(outside.path() / "keep") << "precious";
    fs::create_directory_symlink(outside.path(), folders.session_info_cache_dir / "old" / "link");
    auto deleted = delete_session_outcome("old", false, folders);
    EXPECT_FALSE(deleted.exit_status.has_value());
    EXPECT_EQ(deleted.out, "Session: \"old\" successfully deleted.\n");
    EXPECT_FALSE(fs::exists(folders.session_info_cache_dir / "old"));
    EXPECT_TRUE(fs::exists(outside.path() / "keep"));

    // Names that would reach outside the cache are refused before anything goes.
    save_layout("kept", "layout {\n}\n");
    for (const std::string& bad : std::vector<std::string>{"", "..", "../cache", "/", std::string("kept\0", 5)}) {
        auto refused = delete_session_outcome(bad, true, folders);
        EXPECT_EQ(refused.exit_status, 1) << bad;
    }
    EXPECT_TRUE(fs::exists(folders.session_info_cache_dir / "kept" / "session-layout.kdl"));

    testing::FakeServer live(socket("live"), testing::Script::AnswerConnected);
    auto guarded = assert_dead_session_outcome("live", false, folders);
    EXPECT_EQ(guarded.exit_status, 1);
    EXPECT_EQ(guarded.out, "A session by the name \"live\" exists and is active, use --force to delete it.\n");
    auto forced = assert_dead_session_outcome("live", true, folders);
    EXPECT_FALSE(forced.exit_status.has_value());
    EXPECT_NE(forced.out.find("but will be force killed and deleted."), std::string::npos);
}

}  // namespace
}  // namespace korrin::sessions
