// The multiplexer as a user meets it: a real hy-loom in a pseudo-terminal,
// its own socket folder and home, the screen read through our grid.
#include <signal.h>
#include <sys/stat.h>

#include "loom_fixture.hpp"

namespace hy::e2e {
namespace {

namespace fs = std::filesystem;

bool has_prompts(const VirtualScreen& s, std::size_t n) { return s.count(LoomSandbox::PROMPT) >= n; }

TEST_F(LoomTest, StartsASessionThatEchoesTypingAndHoldsItsLease) {
    START_SESSION_OR_SKIP(term, "first");
    term->type("echo typed-$((40+2))\r");
    EXPECT_TRUE(term->wait_for_text("typed-42")) << diag();

    // The server owns its socket through a lease beside the socket folder.
    const fs::path socket = sandbox().socket_dir() / "first";
    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 01700u);
    const fs::path lease =
        sandbox().socket_dir().parent_path() / ".hy-loom-socket-leases" / socket.parent_path().filename() / "first.lock";
    ASSERT_EQ(::lstat(lease.c_str(), &st), 0) << lease;
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoomTest, SplitMoveFocusAndResize) {
    START_SESSION_OR_SKIP(term, "split");
    auto split = action("split", {"new-pane", "--direction", "right"});
    ASSERT_TRUE(split.status == 0 && term->wait_until([](const VirtualScreen& s) { return has_prompts(s, 2); }, 10s))
        << "new-pane --direction right: " + split.err << "\n"
        << diag();

    // The new pane has focus and sits on the right half.
    term->type("echo right-side\r");
    ASSERT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.count("right-side") >= 2; }, 10s)) << diag();
    auto right = rightmost_column(term->screen(), "right-side");
    ASSERT_TRUE(right);
    EXPECT_GT(*right, COLS / 2u) << diag();

    auto focus = action("split", {"move-focus", "left"});
    ASSERT_TRUE(focus.status == 0)
        << "move-focus: " + focus.err << "\n"
        << diag();
    term->type("echo left-side\r");
    ASSERT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.count("left-side") >= 2; }, 10s)) << diag();
    auto left = rightmost_column(term->screen(), "left-side");
    ASSERT_TRUE(left);
    EXPECT_LT(*left, COLS / 2u) << diag();

    // Growing the focused left pane pushes the right pane's prompt along.
    term->settle();
    auto before = rightmost_column(term->screen(), LoomSandbox::PROMPT);
    ASSERT_TRUE(before);
    auto grow = action("split", {"resize", "increase", "right"});
    ASSERT_TRUE(grow.status == 0 && term->wait_until(
                                            [&](const VirtualScreen& s) {
                                                auto now = rightmost_column(s, LoomSandbox::PROMPT);
                                                return now && *now > *before;
                                            },
                                            10s))
        << "resize increase right: " + grow.err << "\n"
        << diag();
}

TEST_F(LoomTest, FloatingPaneShowsAndHides) {
    START_SESSION_OR_SKIP(term, "float");
    auto opened = action("float", {"new-pane", "--floating"});
    ASSERT_TRUE(opened.status == 0 && term->wait_until([](const VirtualScreen& s) { return has_prompts(s, 2); }, 10s))
        << "new-pane --floating: " + opened.err << "\n"
        << diag();
    // A floating pane does not start at the screen's left edge.
    auto floating = rightmost_column(term->screen(), LoomSandbox::PROMPT);
    ASSERT_TRUE(floating);
    EXPECT_GT(*floating, 2u) << diag();

    auto hidden = action("float", {"toggle-floating-panes"});
    ASSERT_TRUE(hidden.status == 0 &&
                        term->wait_until([](const VirtualScreen& s) { return !has_prompts(s, 2); }, 10s))
        << "toggle-floating-panes: " + hidden.err << "\n"
        << diag();
    auto shown = action("float", {"toggle-floating-panes"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(term->wait_until([](const VirtualScreen& s) { return has_prompts(s, 2); }, 10s)) << diag();
}

TEST_F(LoomTest, NewTabAndRename) {
    START_SESSION_OR_SKIP(term, "tabs");
    term->type("echo first-tab-text\r");
    ASSERT_TRUE(term->wait_until([](const VirtualScreen& s) { return s.count("first-tab-text") >= 2; }, 10s));

    auto created = action("tabs", {"new-tab", "--name", "second"});
    ASSERT_TRUE(created.status == 0 &&
                        term->wait_until([](const VirtualScreen& s) { return !s.contains("first-tab-text"); }, 10s))
        << "new-tab: " + created.err << "\n"
        << diag();
    EXPECT_TRUE(term->wait_for_text(LoomSandbox::PROMPT)) << diag();

    auto names = action("tabs", {"query-tab-names"});
    ASSERT_TRUE(names.status == 0)
        << "query-tab-names: " + names.err << "\n"
        << diag();
    ASSERT_TRUE(names.out.find("second") != std::string::npos)
        << "query-tab-names lists the new tab: " + names.out + "/" + names.err + "/" + std::to_string(names.status.value_or(-1)) << "\n"
        << diag();

    auto renamed = action("tabs", {"rename-tab", "renamed"});
    ASSERT_TRUE(renamed.status == 0)
        << "rename-tab: " + renamed.err << "\n"
        << diag();
    auto after = action("tabs", {"query-tab-names"});
    ASSERT_TRUE(after.out.find("renamed") != std::string::npos)
        << "rename-tab renames: " + after.out + "/" + after.err + "/" + std::to_string(after.status.value_or(-1)) << "\n"
        << diag();
    EXPECT_EQ(after.out.find("second"), std::string::npos) << after.out;

    // Back on the first tab its output is still there.
    auto back = action("tabs", {"go-to-tab", "1"});
    ASSERT_TRUE(back.status == 0 && term->wait_for_text("first-tab-text"))
        << "go-to-tab: " + back.err << "\n"
        << diag();
}

TEST_F(LoomTest, ActionsFromASecondShell) {
    START_SESSION_OR_SKIP(term, "remote");
    auto wrote = action("remote", {"write-chars", "echo from-$((1+1))-outside\r"});
    ASSERT_TRUE(wrote.status == 0)
        << "write-chars: " + wrote.err << "\n"
        << diag();
    ASSERT_TRUE(term->wait_for_text("from-2-outside"))
        << "write-chars reaches the focused pane" << "\n"
        << diag();

    auto layout = action("remote", {"dump-layout"});
    ASSERT_TRUE(layout.status == 0)
        << "dump-layout: " + layout.err << "\n"
        << diag();
    ASSERT_TRUE(layout.out.find("layout") != std::string::npos)
        << "dump-layout prints the layout: " + layout.out << "\n"
        << diag();

    // Each one-shot command probes the session first; the ids of probes and
    // commands are reused, and no command may lose its answer to that.
    for (int i = 0; i < 20; ++i) {
        auto names = action("remote", {"query-tab-names"});
        ASSERT_EQ(names.status, 0) << "round " << i << ": " << names.err;
        EXPECT_EQ(names.out, "Tab #1\n");
    }

    auto panes = action("remote", {"list-panes"});
    EXPECT_EQ(panes.status, 0) << panes.err;
    EXPECT_EQ(panes.out.rfind("PANE_ID  TYPE  TITLE\nterminal_", 0), 0u) << panes.out;

    // An action for a session that does not exist fails and says so.
    auto missing = action("no-such-session", {"write-chars", "x"});
    EXPECT_NE(missing.status, 0);
}

TEST_F(LoomTest, DetachAndReattach) {
    START_SESSION_OR_SKIP(term, "keep");
    term->type("echo kept-$((3*3))\r");
    ASSERT_TRUE(term->wait_for_text("kept-9")) << diag();
    term->type("\x0f");  // Ctrl+o: session mode
    term->settle(100ms, 1s);
    term->type("d");
    auto exited = term->wait_exit(10s);
    REQUIRE_FEATURE(exited.has_value(), "detach with Ctrl+o d");
    EXPECT_EQ(*exited, 0);

    auto listed = sandbox().run({"list-sessions", "--no-formatting"});
    REQUIRE_FEATURE(listed.status == 0, "list-sessions: " + listed.err);
    EXPECT_NE(listed.out.find("keep [Created"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("EXITED"), std::string::npos) << listed.out;

    Terminal* again = attach_terminal({"attach", "keep"});
    REQUIRE_FEATURE(again != nullptr, "attach to a detached session");
    EXPECT_TRUE(again->wait_for_text("kept-9")) << diag();
}

TEST_F(LoomTest, ListKillAndDeleteSessions) {
    START_SESSION_OR_SKIP(term, "alpha");
    auto listed = sandbox().run({"list-sessions", "--short"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "alpha\n");

    auto killed = sandbox().run({"kill-session", "alpha"});
    REQUIRE_FEATURE(killed.status == 0, "kill-session: " + killed.err);
    EXPECT_TRUE(term->wait_exit(10s).has_value()) << "the client ends with its session";
    auto after = sandbox().run({"list-sessions", "--no-formatting"});
    // Gone, or kept only as a resurrectable snapshot.
    if (after.status == 0) {
        EXPECT_NE(after.out.find("alpha [Created"), std::string::npos) << after.out;
        EXPECT_NE(after.out.find("(EXITED - attach to resurrect)"), std::string::npos) << after.out;
        auto deleted = sandbox().run({"delete-session", "alpha"});
        EXPECT_EQ(deleted.status, 0) << deleted.err;
        EXPECT_EQ(deleted.out, "Session: \"alpha\" successfully deleted.\n");
        after = sandbox().run({"list-sessions"});
    }
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.err, "No active hy-loom sessions found.\n");
    auto missing = sandbox().run({"delete-session", "nope"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "Session: \"nope\" not found.\n");
    auto unsafe = sandbox().run({"delete-session", ".."});
    EXPECT_NE(unsafe.status, 0);
    EXPECT_TRUE(fs::exists(sandbox().home())) << "a session name never reaches outside the cache";
}

TEST_F(LoomTest, KilledSessionResurrectsWithItsTabs) {
    START_SESSION_OR_SKIP(term, "phoenix");
    auto tab = action("phoenix", {"new-tab", "--name", "second"});
    REQUIRE_FEATURE(tab.status == 0, "new-tab: " + tab.err);
    auto saved = action("phoenix", {"save-session"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(fs::exists(sandbox().session_info_dir() / "phoenix" / "session-layout.kdl"))
        << "save-session writes session-layout.kdl";
    EXPECT_TRUE(fs::exists(sandbox().session_info_dir() / "phoenix" / "session-metadata.kdl"));

    auto killed = sandbox().run({"kill-session", "phoenix"});
    ASSERT_EQ(killed.status, 0) << killed.err;
    term->wait_exit(10s);
    auto listed = sandbox().run({"list-sessions", "--no-formatting"});
    EXPECT_NE(listed.out.find("phoenix [Created"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("(EXITED - attach to resurrect)"), std::string::npos) << listed.out;

    auto revived = sandbox().start({"attach", "phoenix"}, ROWS, COLS);
    ASSERT_TRUE(revived);
    clients_.push_back(std::make_unique<Terminal>(std::move(*revived)));
    Terminal* client = clients_.back().get();
    // The session is live again under its name, no longer listed as exited.
    bool live = false;
    for (int i = 0; i < 50 && !live; ++i) {
        client->pump(100ms);
        auto again = sandbox().run({"list-sessions", "--no-formatting"});
        live = again.out.find("phoenix [Created") != std::string::npos &&
               again.out.find("EXITED") == std::string::npos;
    }
    ASSERT_TRUE(live) << "attach starts the saved session again";
    bool has_tabs = false;
    for (int i = 0; i < 40 && !has_tabs; ++i) {
        client->pump(200ms);
        auto names = action("phoenix", {"query-tab-names"});
        has_tabs = names.status == 0 && names.out.find("second") != std::string::npos;
    }
    REQUIRE_FEATURE(has_tabs, "attach resurrects the saved tabs");
}

TEST_F(LoomTest, CorruptSnapshotIsListedButRefusedAtAttach) {
    START_SESSION_OR_SKIP(term, "healthy");
    // A saved session whose layout cannot be read back.
    fs::create_directories(sandbox().session_info_dir() / "broken");
    std::ofstream(sandbox().session_info_dir() / "broken" / "session-layout.kdl") << "layout { pane size=\n";
    auto listed = sandbox().run({"list-sessions", "--no-formatting"});
    REQUIRE_FEATURE(listed.status == 0, "list-sessions: " + listed.err);
    EXPECT_NE(listed.out.find("broken [Created"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("(EXITED - attach to resurrect)"), std::string::npos) << listed.out;

    auto attach = sandbox().run({"attach", "broken"}, 15s);
    EXPECT_EQ(attach.status, 2) << attach.out << attach.err;
    EXPECT_NE(attach.err.find("Failed to parse resurrection layout file"), std::string::npos) << attach.err;
    EXPECT_EQ(sandbox().server_pids().size(), 1u) << "a refused attach starts no server";
}

TEST_F(LoomCliTest, SessionCommandsWithoutAServer) {
    auto none = sandbox().run({"list-sessions"});
    REQUIRE_FEATURE(none.status == 1 && none.err == "No active hy-loom sessions found.\n",
                    "list-sessions with nothing to list: " + none.out + none.err);

    const fs::path saved = sandbox().session_info_dir();
    fs::create_directories(saved / "old");
    std::ofstream(saved / "old" / "session-layout.kdl") << "layout {\n    tab name=\"one\" {\n        pane\n    }\n}\n";
    fs::create_directories(saved / "broken");
    std::ofstream(saved / "broken" / "session-layout.kdl") << "layout { pane size=\n";
    auto listed = sandbox().run({"list-sessions", "--no-formatting"});
    REQUIRE_FEATURE(listed.status == 0 && listed.out.find("[Created") != std::string::npos,
                    "list-sessions of saved sessions: " + listed.out + listed.err);
    EXPECT_NE(listed.out.find("old [Created 0s ago] (EXITED - attach to resurrect)\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("broken [Created"), std::string::npos) << listed.out;

    auto missing = sandbox().run({"delete-session", "nope"});
    REQUIRE_FEATURE(missing.status == 2, "delete-session: " + missing.err);
    EXPECT_EQ(missing.err, "Session: \"nope\" not found.\n");
    auto deleted = sandbox().run({"delete-session", "old"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Session: \"old\" successfully deleted.\n");
    EXPECT_FALSE(fs::exists(saved / "old"));
    // A name that would climb out of the cache is refused before anything goes.
    auto climbing = sandbox().run({"delete-session", ".."});
    EXPECT_EQ(climbing.status, 1);
    EXPECT_NE(climbing.err.find("Invalid session name: \"..\"."), std::string::npos) << climbing.err;
    EXPECT_TRUE(fs::exists(saved / "broken" / "session-layout.kdl"));

    auto kill_missing = sandbox().run({"kill-session", "nope"});
    EXPECT_EQ(kill_missing.status, 1);
    EXPECT_TRUE(kill_missing.err.starts_with("Failed to kill session nope: ")) << kill_missing.err;

    auto attach = sandbox().run({"attach", "broken"});
    EXPECT_EQ(attach.status, 2) << attach.out << attach.err;
    EXPECT_NE(attach.err.find("Failed to parse resurrection layout file"), std::string::npos) << attach.err;
}

TEST_F(LoomTest, CrashedServerIsSweptAndAnUnlinkedSocketComesBack) {
    START_SESSION_OR_SKIP(term, "sturdy");
    const fs::path socket = sandbox().socket_dir() / "sturdy";
    // A removed socket path is bound again by its server.
    fs::remove(socket);
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        term->pump(20ms);
        back = fs::exists(socket);
    }
    REQUIRE_FEATURE(back, "the server rebinds its unlinked socket");
    auto listed = sandbox().run({"list-sessions", "--short"});
    EXPECT_EQ(listed.out, "sturdy\n") << listed.err;

    // A crashed server: the next listing leaves it out and removes its
    // socket; the empty lease file stays.
    auto servers = sandbox().server_pids();
    ASSERT_EQ(servers.size(), 1u);
    ::kill(servers[0], SIGKILL);
    term->wait_exit(10s);
    auto after = sandbox().run({"list-sessions", "--short"});
    EXPECT_EQ(after.out.find("sturdy"), std::string::npos) << after.out;
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_TRUE(fs::exists(socket.parent_path().parent_path() / ".hy-loom-socket-leases" /
                           socket.parent_path().filename() / "sturdy.lock"));
}

TEST_F(LoomTest, KillingAStoppedServerGivesUpAfterTheDeadline) {
    START_SESSION_OR_SKIP(term, "frozen");
    auto servers = sandbox().server_pids();
    ASSERT_EQ(servers.size(), 1u);
    ::kill(servers[0], SIGSTOP);
    auto killed = sandbox().run({"kill-session", "frozen"}, 30s);
    ::kill(servers[0], SIGCONT);
    EXPECT_EQ(killed.status, 1);
    EXPECT_EQ(killed.err, "Session frozen did not acknowledge shutdown within 6.0s\n");
    EXPECT_TRUE(fs::exists(sandbox().socket_dir() / "frozen")) << "nothing is removed";
}

}  // namespace
}  // namespace hy::e2e
