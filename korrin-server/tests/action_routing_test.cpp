// Routing actions to the session threads: which instructions each action
// sends, in which order, what the waiting caller learns, and who the
// command line acts for.
#include <gtest/gtest.h>

#include <future>

#include "action_routing.hpp"
#include "bus_recorder.hpp"

using namespace korrin;
using namespace korrin::testing;

namespace {

// What one routed action sent, thread by thread, in order ("screen:Render").
struct Routed {
    Result<RouteActionOutcome> outcome = Err(Error::msg("not routed"));
    std::vector<std::string> sent;
};

template <class R>
void drain_names(R& receiver, const char* thread, std::vector<std::string>& out) {
    while (auto item = receiver->try_recv()) out.push_back(std::string(thread) + ":" + std::string(item->first.name()));
}

// Routes on a worker while this thread takes (and so releases) every
// instruction, as the receiving threads would.
Routed route(Action action, std::optional<ClientId> cli = std::nullopt) {
    BusRecorder bus;
    RouteActionRequest request;
    request.senders = bus.senders;
    request.action = std::move(action);
    request.client_id = 1;
    request.cli_client_id = cli;
    auto done = std::async(std::launch::async, [&] { return route_action(std::move(request)); });
    Routed r;
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        drain_names(bus.server, "server", r.sent);
        drain_names(bus.screen, "screen", r.sent);
        drain_names(bus.pty, "pty", r.sent);
    }
    drain_names(bus.server, "server", r.sent);
    drain_names(bus.screen, "screen", r.sent);
    drain_names(bus.pty, "pty", r.sent);
    r.outcome = done.get();
    bus.plugin_sent<plugin_instr::Update>();
    return r;
}

}  // namespace

TEST(ActionRouting, EachActionReachesItsThreadInOrder) {
    struct Case {
        Action action;
        std::vector<std::string> sent;
        bool should_break;
    };
    const std::vector<Case> cases = {
        {act::WriteChars{"ls\r"}, {"screen:ClearScroll", "screen:WriteCharacter"}, false},
        {act::SwitchToMode{InputMode::Pane}, {"server:ChangeMode", "screen:ChangeMode", "screen:Render"}, false},
        {act::MoveFocus{Direction::Left}, {"screen:MoveFocusLeft"}, false},
        {act::MoveFocusOrTab{Direction::Up}, {"screen:SwitchTabNext"}, false},
        {act::MoveFocusOrTab{Direction::Down}, {"screen:SwitchTabPrev"}, false},
        {act::MoveTab{Direction::Up}, {"screen:MoveTabLeft"}, false},
        {act::Resize{Resize::Increase, Direction::Right}, {"screen:Resize"}, false},
        {act::NewPane{Direction::Right, std::nullopt, false}, {"pty:SpawnTerminal"}, false},
        {act::NewFloatingPane{}, {"pty:SpawnTerminal"}, false},
        {act::NewTab{}, {"screen:NewTab"}, false},
        {act::GoToTab{2}, {"screen:GoToTab"}, false},
        {act::QueryTabNames{}, {"screen:QueryTabNames"}, false},
        {act::DumpLayout{}, {"screen:DumpLayout"}, false},
        {act::ToggleFloatingPanes{}, {"screen:ToggleFloatingPanes"}, false},
        {act::Detach{}, {"server:DetachSession"}, true},
        {act::Quit{}, {"server:ClientExit"}, true},
        {act::SkipConfirm{Action{act::Quit{}}}, {"server:ClientExit"}, true},
        {act::SkipConfirm{Action{act::CloseTab{}}}, {}, false},
        {act::NoOp{}, {}, false},
    };
    for (const auto& c : cases) {
        auto r = route(c.action);
        ASSERT_TRUE(r.outcome) << c.action.debug();
        EXPECT_EQ(r.sent, c.sent) << c.action.debug();
        EXPECT_EQ(r.outcome->should_break, c.should_break) << c.action.debug();
        ASSERT_TRUE(r.outcome->completion);
        // Every instruction above was taken and let go: no time-out. A new
        // tab must be resolved explicitly; let go unresolved it is a failure.
        if (c.action.is<act::NewTab>()) {
            EXPECT_EQ(r.outcome->completion->error_message, COMPLETION_DROPPED_PENDING);
        } else {
            EXPECT_FALSE(r.outcome->completion->error_message) << c.action.debug();
        }
    }
}

TEST(ActionRouting, AnActionNotCarriedOutFailsOpenlyAndAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    auto r = route(act::SwitchSession{}, ClientId{7});
    ASSERT_TRUE(r.outcome);
    EXPECT_TRUE(r.sent.empty());
    ASSERT_TRUE(r.outcome->completion);
    EXPECT_EQ(r.outcome->completion->error_message, "action SwitchSession is not supported by this session server yet");
    EXPECT_EQ(r.outcome->completion->exit_status, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    auto message = cli_action_completion_message(r.outcome->completion);
    ASSERT_TRUE(std::holds_alternative<ServerToClientMsg::LogError>(message.kind));
}

TEST(ActionRouting, TypedDumpNeedsTheWholeSelector) {
    act::DumpScreen partial;
    partial.expected_tab_id = 3;
    partial.expected_tab_name = "t";
    auto r = route(partial);
    ASSERT_FALSE(r.outcome);
    EXPECT_NE(r.outcome.error().debug().find("typed dump requires a complete tab identity selector"),
              std::string::npos);
    EXPECT_TRUE(r.sent.empty());
    EXPECT_TRUE(route(act::DumpScreen{}).outcome);
}

TEST(ActionRouting, ClosedScreenChannelIsAnErrorNamingTheClient) {
    BusRecorder bus;
    bus.screen.reset();
    RouteActionRequest request;
    request.senders = bus.senders;
    request.action = act::GoToNextTab{};
    request.client_id = 4;
    auto r = route_action(std::move(request));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("failed to route action for client 4"), std::string::npos);
}

TEST(ActionRouting, CompletionMessageForTheCommandLine) {
    using M = ServerToClientMsg;
    auto lines = [](const M& m) -> std::pair<int, std::vector<std::string>> {
        if (auto* l = std::get_if<M::Log>(&m.kind)) return {0, l->lines};
        if (auto* l = std::get_if<M::LogError>(&m.kind)) return {1, l->lines};
        if (auto* e = std::get_if<M::Exit>(&m.kind)) {
            if (auto* c = std::get_if<ExitReason::CustomExitStatus>(&e->exit_reason.kind)) {
                return {2, {std::to_string(c->status)}};
            }
        }
        return {-1, {}};
    };
    ActionCompletionResult both;
    both.error_message = "bad";
    both.stdout_message = "out";
    ActionCompletionResult out;
    out.stdout_message = "out";
    ActionCompletionResult status;
    status.exit_status = 0;
    ActionCompletionResult tab;
    tab.affected_tab_id = 5;
    ActionCompletionResult pane;
    pane.affected_pane_id = PaneId::terminal(3);
    EXPECT_EQ(lines(cli_action_completion_message(std::nullopt)),
              std::make_pair(1, std::vector<std::string>{"CLI action ended without a completion result"}));
    EXPECT_EQ(lines(cli_action_completion_message(both)), std::make_pair(1, std::vector<std::string>{"bad"}));
    EXPECT_EQ(lines(cli_action_completion_message(out)), std::make_pair(0, std::vector<std::string>{"out"}));
    EXPECT_EQ(lines(cli_action_completion_message(status)), std::make_pair(2, std::vector<std::string>{"0"}));
    EXPECT_EQ(lines(cli_action_completion_message(tab)), std::make_pair(0, std::vector<std::string>{"5"}));
    EXPECT_EQ(lines(cli_action_completion_message(pane)), std::make_pair(0, std::vector<std::string>{"terminal_3"}));
    EXPECT_EQ(lines(cli_action_completion_message(ActionCompletionResult{})), std::make_pair(0, std::vector<std::string>{}));
}

TEST(ActionRouting, CommandLineOriginPicksTheInteractiveClient) {
    SessionState state;
    state.clients[1] = std::make_pair(Size{10, 10}, false);
    state.clients[2] = std::nullopt;  // a command-line connection
    auto origin = [&](std::optional<ClientId> named, const Action& a) {
        return validated_cli_action_origin(state, named, 2, a);
    };
    using V = std::variant<ClientId, std::string>;
    EXPECT_EQ(origin(1, act::WriteChars{}), V(ClientId{1}));
    EXPECT_EQ(origin(2, act::WriteChars{}),
              V(std::string("client 2 is not attached to this session; refresh action list-clients")));
    EXPECT_EQ(origin(std::nullopt, act::GoToTab{1}), V(ClientId{1}));
    // No client typed yet: the command line's own id (the screen then acts
    // on the first client's tab).
    EXPECT_EQ(origin(std::nullopt, act::WriteChars{}), V(ClientId{2}));
    state.host_query_client = 1;
    EXPECT_EQ(origin(std::nullopt, act::WriteChars{}), V(ClientId{1}));

    state.clients[3] = std::make_pair(Size{10, 10}, false);
    EXPECT_EQ(origin(std::nullopt, act::GoToTab{1}),
              V(std::string("multiple attached clients; select --client-id from action list-clients before navigating")));
    state.clients.clear();
    EXPECT_EQ(origin(std::nullopt, act::GoToTab{1}),
              V(std::string("no attached interactive client to navigate; attach a frontend first")));
}

TEST(ActionRouting, PipesTieTheirIdToTheCallerOnceAndLaunchNewPluginsUniquely) {
    BusRecorder bus;
    std::set<std::string> seen;
    auto pipe = [&](Action action, std::optional<ClientId> cli) {
        RouteActionRequest request;
        request.senders = bus.senders;
        request.action = std::move(action);
        request.client_id = 1;
        request.cli_client_id = cli;
        request.seen_pipe_ids = &seen;
        return route_action(std::move(request));
    };
    act::CliPipe cli;
    cli.pipe_id = "p1";
    cli.name = "msg";
    ASSERT_TRUE(pipe(cli, ClientId{5}));
    ASSERT_TRUE(pipe(cli, ClientId{5}));
    auto tied = bus.server_sent<server_instr::AssociatePipeWithClient>();
    ASSERT_EQ(tied.size(), 1u);
    EXPECT_EQ(tied[0].client_id, 5) << "the command-line connection, not the client it acts for";
    auto sent = bus.plugin_sent<plugin_instr::CliPipe>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].fields.cli_client_id, 5);

    act::KeybindPipe launch;
    launch.name = "go";
    launch.launch_new = true;
    auto routed = std::async(std::launch::async, [&] { return pipe(launch, std::nullopt); });
    std::optional<plugin_instr::KeybindPipe> got;
    for (int i = 0; i < 500 && !got; ++i) {
        auto pipes = bus.plugin_sent<plugin_instr::KeybindPipe>();
        if (!pipes.empty()) got = std::move(pipes.front());
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->fields.configuration);
    ASSERT_EQ(got->fields.configuration->size(), 1u);
    EXPECT_EQ(got->fields.configuration->at("_korrin_id").size(), 36u);
    EXPECT_FALSE(got->diagnostic_request) << "only the quick-command pipe is numbered";
    got.reset();  // lets the token go: the route returns at once
    ASSERT_TRUE(routed.get());
}
