// The interactive and one-shot clients against a stand-in session: what the
// client writes to its terminal, what it sends, and how it leaves.
#include <gtest/gtest.h>

#include "fake_session.hpp"
#include "run_program.hpp"

namespace {

using namespace hy_loom_test;
using korrin::ClientToServerMsg;
using korrin::ServerToClientMsg;

constexpr std::string_view SETUP =
    "\x1b[?1049h"
    "\x1b[?1l\x1b=\x1b[r\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?12l"
    "\x1b[>1u\x1b[?2031h\x1b[?996n";

struct Session {
    TempHome home;
    std::map<std::string, std::string> env = with_term(home.env());
    FakeSession server{home.socket_dir() / "s1"};

    static std::map<std::string, std::string> with_term(std::map<std::string, std::string> env) {
        env["TERM"] = "xterm-256color";
        return env;
    }

    std::vector<korrin::KeyWithModifier> keys() {
        std::vector<korrin::KeyWithModifier> out;
        for (auto& k : server.received_of<ClientToServerMsg::Key>()) out.push_back(k.key);
        return out;
    }

    void exit_client(korrin::ExitReason::Kind reason) {
        server.send(ServerToClientMsg{ServerToClientMsg::Exit{korrin::ExitReason{reason}}});
    }
};

korrin::KeyWithModifier key(char32_t c, korrin::KeyModifiers mods = {}) {
    return korrin::KeyWithModifier(korrin::BareKey::character(c), mods);
}

TEST(TerminalClient, AttachesDrawsFramedRendersSendsKeysAndRestoresTheTerminal) {
    Session s;
    PtyProgram client({"attach", "s1"}, s.env, 40, 100);
    ASSERT_TRUE(eventually([&] { return !s.server.received_of<ClientToServerMsg::AttachClient>().empty(); }));
    auto attach = s.server.received_of<ClientToServerMsg::AttachClient>().front();
    EXPECT_EQ(attach.cli_assets.terminal_window_size, (korrin::Size{40, 100}));
    EXPECT_FALSE(attach.is_web_client);
    ASSERT_TRUE(attach.cli_assets.client_identity.has_value());
    EXPECT_EQ(attach.cli_assets.client_identity->size(), 36u);

    s.server.send(ServerToClientMsg{ServerToClientMsg::Render{"hello"}});
    ASSERT_TRUE(eventually([&] { return client.output_contains("\x1b[?2026hhello\x1b[?2026l"); }));
    const std::string out = client.output();
    EXPECT_EQ(out.find(SETUP), 0u) << "set-up sequences come first, in order";
    EXPECT_NE(out.find("\x1b[?2004h"), std::string::npos);
    EXPECT_FALSE(client.cooked());

    client.type("a");
    ASSERT_TRUE(eventually([&] { return !s.keys().empty(); }));
    auto first = s.server.received_of<ClientToServerMsg::Key>().front();
    EXPECT_EQ(first.key, key('a'));
    EXPECT_EQ(std::string(first.raw_bytes.begin(), first.raw_bytes.end()), "a");
    EXPECT_FALSE(first.is_kitty_keyboard_protocol);

    s.exit_client(korrin::ExitReason::NormalDetached{});
    EXPECT_EQ(client.wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(client.output_contains("\x1b[<1u\x1b[?2031l\x1b[?1049l\x1b[m\x1b[?25h\x1b[40;1HSession detached\r\n"))
        << ::testing::PrintToString(client.output());
    EXPECT_TRUE(client.cooked());
    EXPECT_FALSE(s.server.received_of<ClientToServerMsg::ClientLeft>().empty());
}

TEST(TerminalClient, ReadsEscapesAndKeepsGoingPastUndecodableBytes) {
    Session s;
    PtyProgram client({"attach", "s1"}, s.env);
    ASSERT_TRUE(eventually([&] { return !s.server.received_of<ClientToServerMsg::AttachClient>().empty(); }));

    // A lone Escape is held for a moment, then delivered on its own.
    client.type("\x1b");
    ASSERT_TRUE(eventually([&] { return s.keys().size() == 1; }));
    EXPECT_EQ(s.keys()[0], korrin::KeyWithModifier(korrin::BareKey::of(korrin::BareKey::Kind::Esc)));

    // Escape followed at once by a letter is that letter with Alt.
    client.type("\x1b" "a");
    ASSERT_TRUE(eventually([&] { return s.keys().size() == 2; }));
    EXPECT_EQ(s.keys()[1], key('a', korrin::KeyModifiers{korrin::KeyModifier::Alt}));

    // A byte that starts no character is skipped; what follows still arrives.
    client.type("\xff" "b");
    ASSERT_TRUE(eventually([&] { return s.keys().size() == 3; }));
    EXPECT_EQ(s.keys()[2], key('b'));

    // An arrow key and a bracketed paste.
    client.type("\x1b[A");
    ASSERT_TRUE(eventually([&] { return s.keys().size() == 4; }));
    EXPECT_EQ(s.keys()[3], korrin::KeyWithModifier(korrin::BareKey::of(korrin::BareKey::Kind::Up)));
    client.type("\x1b[200~pasted\x1b[201~");
    ASSERT_TRUE(eventually([&] { return s.server.received_of<ClientToServerMsg::Action>().size() == 3; }));
    auto writes = s.server.received_of<ClientToServerMsg::Action>();
    const auto* body = writes[1].action.get_if<korrin::act::Write>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body->bytes.begin(), body->bytes.end()), "pasted");

    s.exit_client(korrin::ExitReason::Normal{});
    EXPECT_EQ(client.wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(client.cooked());
}

TEST(TerminalClient, HostSayingNoToSynchronizedOutputDropsTheFraming) {
    Session s;
    PtyProgram client({"attach", "s1"}, s.env);
    ASSERT_TRUE(eventually([&] { return !s.server.received_of<ClientToServerMsg::AttachClient>().empty(); }));
    // The host's answer to the mode-2026 query: not recognised.
    client.type("\x1b[?2026;0$y");
    client.type("z");
    ASSERT_TRUE(eventually([&] { return !s.keys().empty(); }));
    EXPECT_EQ(s.keys().front(), key('z')) << "the reply never reaches the session as keys";
    // The host's other answers become their messages.
    client.type("\x1b]11;rgb:1111/2222/3333\x1b\\\x1b[4;600;800t");
    ASSERT_TRUE(eventually([&] {
        return !s.server.received_of<ClientToServerMsg::BackgroundColor>().empty() &&
               !s.server.received_of<ClientToServerMsg::TerminalPixelDimensions>().empty();
    }));
    EXPECT_EQ(s.server.received_of<ClientToServerMsg::BackgroundColor>().front().color, "rgb:1111/2222/3333");
    auto dims = s.server.received_of<ClientToServerMsg::TerminalPixelDimensions>().front().pixel_dimensions;
    ASSERT_TRUE(dims.text_area_size.has_value());
    EXPECT_EQ(dims.text_area_size->width, 800u);
    EXPECT_EQ(dims.text_area_size->height, 600u);
    EXPECT_EQ(s.keys().size(), 1u);
    s.server.send(ServerToClientMsg{ServerToClientMsg::Render{"plain"}});
    ASSERT_TRUE(eventually([&] { return client.output_contains("plain"); }));
    EXPECT_FALSE(client.output_contains("\x1b[?2026hplain"));
    s.exit_client(korrin::ExitReason::Normal{});
    EXPECT_EQ(client.wait_exit(), std::optional<int>(0));
}

TEST(TerminalClient, SignalsBecomeResizeAndDetach) {
    Session s;
    PtyProgram client({"attach", "s1"}, s.env, 24, 80);
    ASSERT_TRUE(eventually([&] { return !s.server.received_of<ClientToServerMsg::AttachClient>().empty(); }));
    client.resize(30, 120);
    client.signal(SIGWINCH);
    ASSERT_TRUE(eventually([&] {
        auto r = s.server.received_of<ClientToServerMsg::TerminalResize>();
        return !r.empty() && r.back().new_size == korrin::Size{30, 120};
    }));

    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::size_t before = s.server.received_of<ClientToServerMsg::Action>().size();
        client.signal(sig);
        ASSERT_TRUE(eventually([&] { return s.server.received_of<ClientToServerMsg::Action>().size() > before; }));
        EXPECT_TRUE(s.server.received_of<ClientToServerMsg::Action>().back().action.is<korrin::act::Detach>());
        if (sig == SIGTERM) {
            // The signal thread ended with the first one; the session decides.
            break;
        }
    }
    s.exit_client(korrin::ExitReason::NormalDetached{});
    EXPECT_EQ(client.wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(client.cooked());
}

TEST(TerminalClient, LosingTheSessionEndsTheClientWithTheTerminalRestored) {
    Session s;
    PtyProgram client({"attach", "s1"}, s.env);
    ASSERT_TRUE(eventually([&] { return !s.server.received_of<ClientToServerMsg::AttachClient>().empty(); }));
    s.server.hang_up();
    auto status = client.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(client.cooked());
    EXPECT_TRUE(client.output_contains("\x1b[?1049l"));
}

TEST(OneShotClient, DeliversActionsAndReportsTheSessionsAnswer) {
    Session s;
    s.server.on_message = [](FakeSession& server, const ClientToServerMsg& m) {
        if (std::holds_alternative<ClientToServerMsg::Action>(m.kind)) {
            server.send(ServerToClientMsg{ServerToClientMsg::Log{{"tab one", "tab two"}}});
        }
    };
    auto o = run_program({"action", "write", "104", "105"}, s.env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "tab one\ntab two\n");
    auto actions = s.server.received_of<ClientToServerMsg::Action>();
    ASSERT_EQ(actions.size(), 1u);
    const auto* write = actions[0].action.get_if<korrin::act::Write>();
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(std::string(write->bytes.begin(), write->bytes.end()), "hi");
    EXPECT_TRUE(actions[0].is_cli_client);
    auto callers = s.server.received_of<ClientToServerMsg::DeclareCaller>();
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_EQ(callers[0].caller, "anonymous");
}

TEST(OneShotClient, RefusalsAndLostSessions) {
    Session s;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(FakeSession&, const ClientToServerMsg&)> answer;
        int status;
        std::string err;
    };
    auto on_action = [](std::function<void(FakeSession&)> f) {
        return [f](FakeSession& server, const ClientToServerMsg& m) {
            if (std::holds_alternative<ClientToServerMsg::Action>(m.kind)) f(server);
        };
    };
    const std::vector<Case> cases = {
        {"server gone before the answer", {"action", "detach"}, on_action([](FakeSession& f) { f.hang_up(); }), 2,
         "server disconnected before acknowledging the CLI action\n"},
        // The server's farewell on a closed mailbox is no acknowledgement.
        {"disconnected before the answer", {"action", "detach"},
         on_action([](FakeSession& f) {
             f.send(ServerToClientMsg{ServerToClientMsg::Exit{korrin::ExitReason{korrin::ExitReason::Disconnect{}}}});
         }),
         2, "server disconnected before acknowledging the CLI action\n"},
        {"session error", {"action", "detach"},
         on_action([](FakeSession& f) {
             f.send(ServerToClientMsg{ServerToClientMsg::Exit{korrin::ExitReason{korrin::ExitReason::Error{"no"}}}});
         }),
         2, "no\n"},
        {"custom status", {"action", "detach"},
         on_action([](FakeSession& f) {
             f.send(ServerToClientMsg{
                 ServerToClientMsg::Exit{korrin::ExitReason{korrin::ExitReason::CustomExitStatus{4}}}});
         }),
         4, ""},
        {"malformed pane id", {"action", "focus-pane-id", "pane_2"}, nullptr, 2,
         "Malformed pane id: pane_2, expecting either a bare integer (eg. 1), a terminal pane id (eg. terminal_1) or "
         "a plugin pane id (eg. plugin_1)\n"},
        {"other session named", {"-s", "b", "action", "detach"}, nullptr, 1,
         "Session 'b' not found. The following sessions are active:\ns1\n"},
        {"detached creation of an existing session", {"attach", "-b", "s1"}, nullptr, 1, "Session already exists\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.server.on_message = c.answer;
        auto o = run_program(c.args, s.env);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(OneShotClient, GivesUpAfterTheInactivityLimit) {
    Session s;
    auto env = s.env;
    env["HY_LOOM_ACTION_TTL_SECONDS"] = "1";
    env["HY_LOOM_CALLER"] = "ops";
    auto o = run_program({"action", "detach"}, env);
    EXPECT_EQ(o.status, 124);
    EXPECT_EQ(o.err, "warden.expired_client caller=ops ttl_seconds=1 result=client_self_retired\n");
}

}  // namespace
