// The command-line reader: which record a command line becomes, and the
// usage errors it is refused with.
#include <gtest/gtest.h>

#include <deque>

#include "cli.hpp"

namespace {

using namespace korrin::cli;

std::variant<CliArgs, ParseExit> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "hy-loom");
    return try_parse(args);
}

// Kept alive for the whole test program, so that pointers into a parsed
// command line stay valid in the assertions.
const CliArgs& parsed(std::vector<std::string> args) {
    static std::deque<CliArgs> kept;
    auto r = parse(args);
    if (auto* e = std::get_if<ParseExit>(&r)) {
        ADD_FAILURE() << "refused: " << e->err << e->out;
        return kept.emplace_back();
    }
    return kept.emplace_back(std::get<CliArgs>(std::move(r)));
}

ParseExit refused(std::vector<std::string> args) {
    auto r = parse(args);
    if (auto* e = std::get_if<ParseExit>(&r)) return *e;
    ADD_FAILURE() << "accepted";
    return {};
}

TEST(CliArgs, GlobalOptions) {
    EXPECT_EQ(parsed({"-s", "one", "-s", "two"}).session, std::optional<std::string>("two"));
    EXPECT_EQ(parsed({"--max-panes", "+7"}).max_panes, std::optional<std::size_t>(7));
    EXPECT_TRUE(parsed({"--debug", "--debug"}).debug);
    EXPECT_EQ(parsed({"--client-id", "65535", "action", "detach"}).client_id, std::optional<std::uint16_t>(65535));
    EXPECT_EQ(parsed({"action", "--client-id", "3", "detach"}).client_id, std::optional<std::uint16_t>(3));
    auto both = parsed({"--layout", "a.kdl", "--new-session-with-layout", "b.kdl"});
    EXPECT_EQ(both.layout, std::optional<fs::path>("a.kdl"));
    EXPECT_EQ(both.new_session_with_layout, std::optional<fs::path>("b.kdl"));
    EXPECT_EQ(parsed({"--server", "/tmp/s"}).server, std::optional<fs::path>("/tmp/s"));
    auto none = parsed({});
    EXPECT_FALSE(none.command.has_value());
    EXPECT_FALSE(none.session.has_value());
}

TEST(CliArgs, RefusedCommandLinesExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--client-id", "65536", "action", "detach"},
        {"--client-id", "abc", "action", "detach"},
        {"--max-panes", "-1"},
        {"--config", ""},
        {"--layout", "a.kdl", "--layout-string", "x"},
        {"attach", "--max-panes", "3"},
        {"attach", "--index", "two"},
        {"visit"},
        {"triage-run", "--run", "r1", "--exit-code", "2147483648"},
        {"triage-run", "--run", "r1", "--exit-code", "1", "--bucket", "Failed"},
        {"action", "new-pane", "--pinned", "yes", "-f"},
        {"action", "new-pane", "-x", "10%"},
        {"action", "write", "256"},
        {"action", "go-to-tab", "4294967296"},
        {"action", "resize", "bigger"},
        {"action", "switch-mode", "LOCKED"},
        {"action", "send-keys"},
        {"run", "htop"},
        {"run"},
        {"action", "dump-layout", "--", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        auto e = refused(c);
        EXPECT_EQ(e.status, 2);
        EXPECT_FALSE(e.err.empty());
    }
}

TEST(CliArgs, HelpAndVersionExitZeroOnStdout) {
    for (auto args : {std::vector<std::string>{"--help"}, {"-V"}, {"attach", "--help"}}) {
        auto e = refused(args);
        EXPECT_EQ(e.status, 0);
        EXPECT_FALSE(e.out.empty());
        EXPECT_TRUE(e.err.empty());
    }
    EXPECT_EQ(refused({"--version"}).out, "hy-loom 4.5.4+g3097b83e\n");
    auto help = refused({"--help"}).out;
    EXPECT_EQ(help.find("--server"), std::string::npos) << "hidden options stay out of help";
    EXPECT_EQ(help.find("prepare-project"), std::string::npos);
    EXPECT_NE(help.find("action"), std::string::npos);
}

TEST(CliArgs, SessionCommands) {
    auto ls = parsed({"ls", "-n", "-s", "-r"}).session_command_as<sessions::ListSessions>();
    ASSERT_NE(ls, nullptr);
    EXPECT_TRUE(ls->no_formatting && ls->short_ && ls->reverse);
    auto attach = parsed({"a", "name", "-c"}).session_command_as<sessions::Attach>();
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->session_name, std::optional<std::string>("name"));
    EXPECT_TRUE(attach->create);
    auto indexed = parsed({"attach", "--index", "2"}).session_command_as<sessions::Attach>();
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->index, std::optional<std::size_t>(2));
    auto visit = parsed({"visit", "pe", "--tab", "3"}).session_command_as<sessions::Visit>();
    ASSERT_NE(visit, nullptr);
    EXPECT_EQ(visit->tab, std::optional<std::size_t>(3));
    auto triage =
        parsed({"triage-run", "--run", "r1", "--exit-code", "-1", "--", "less", "-R", "log.txt"})
            .session_command_as<sessions::TriageRun>();
    ASSERT_NE(triage, nullptr);
    EXPECT_EQ(triage->exit_code, -1);
    EXPECT_EQ(triage->settlement_revision, 0u);
    EXPECT_EQ(triage->command, (std::vector<std::string>{"less", "-R", "log.txt"}));
    auto run = parsed({"run", "--", "htop", "-d", "5"}).session_command_as<sessions::Run>();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->command, (std::vector<std::string>{"htop", "-d", "5"}));
}

TEST(CliArgs, ActionSubcommandsDecode) {
    auto action = [](std::vector<std::string> args) {
        args.insert(args.begin(), "action");
        auto a = parsed(args).command_as<ActionCommand>();
        return a ? a->action.value : korrin::CliActionVariant{};
    };
    auto write = std::get<korrin::cli::Write>(action({"write", "104", "+105", "-p", "terminal_2"}));
    EXPECT_EQ(write.bytes, (korrin::Bytes{104, 105}));
    EXPECT_EQ(write.pane_id, std::optional<std::string>("terminal_2"));
    EXPECT_TRUE(std::get<korrin::cli::Write>(action({"write"})).bytes.empty());
    EXPECT_EQ(std::get<korrin::cli::MoveFocus>(action({"move-focus", "left"})).direction, korrin::Direction::Left);
    EXPECT_EQ(std::get<korrin::cli::GoToTab>(action({"go-to-tab", "4294967295"})).index, 4294967295u);
    auto pane = std::get<korrin::cli::NewPane>(action({"new-pane", "--borderless", "false", "--", "htop", "-d", "5"}));
    EXPECT_EQ(pane.command, (std::vector<std::string>{"htop", "-d", "5"}));
    EXPECT_EQ(pane.borderless, std::optional<bool>(false));
    EXPECT_FALSE(pane.pinned.has_value());
    EXPECT_FALSE(pane.unblock_condition.has_value());
    EXPECT_EQ(std::get<korrin::cli::SendKeys>(action({"send-keys", "Ctrl a", "F1"})).keys,
              (std::vector<std::string>{"Ctrl a", "F1"}));
    EXPECT_TRUE(std::get<korrin::cli::ListTabs>(action({"list-tabs", "--json"})).json);
    EXPECT_TRUE(std::get<korrin::cli::DoctorRoutes>(action({"doctor-routes", "--json"})).json);
}

TEST(SubscribeReader, ReadsItsOwnRules) {
    auto sub = parsed({"-s", "abc", "subscribe", "-p", "1", "--pane-id=2", "-p", "3", "--scrollback", "--ansi"});
    EXPECT_EQ(sub.session, std::optional<std::string>("abc"));
    auto s = sub.command_as<SubscribeCli>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pane_id, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(s->scrollback, std::optional<std::size_t>(0));
    EXPECT_TRUE(s->ansi);
    EXPECT_EQ(parsed({"subscribe", "-p", "1", "--format=json"}).command_as<SubscribeCli>()->format,
              SubscribeFormat::Json);
    EXPECT_EQ(parsed({"subscribe", "-p", "1", "--scrollback=+3"}).command_as<SubscribeCli>()->scrollback,
              std::optional<std::size_t>(3));

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"subscribe"}, "error: The following required argument was not provided: pane_id"},
        {{"subscribe", "-p", "1", "--scrollback", "-5"}, "error: Unexpected subscribe argument: -5"},
        {{"subscribe", "-p", "1", "--scrollback="},
         "error: Invalid value for --scrollback: cannot parse integer from empty string"},
        {{"subscribe", "-p", "1", "-f", "JSON"}, "error: Invalid value for format: JSON"},
        {{"--session", "subscribe"}, "error: Expected subscribe subcommand"},
        {{"--config-dir", "subscribe", "-p", "1"}, "error: Unexpected argument before subscribe: -p"},
        {{"attach", "web"}, "error: Unexpected argument before web: attach"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto e = refused(c.args);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, c.err);
    }
}

TEST(WebReader, OptionsAndTheirRules) {
    auto web = [](std::vector<std::string> args) {
        args.insert(args.begin(), "web");
        return parsed(args).command_as<WebCli>();
    };
    EXPECT_TRUE(web({"-d", "--start"})->daemonize);
    EXPECT_EQ(web({"--port", "+80"})->port, std::optional<std::uint16_t>(80));
    EXPECT_EQ(web({"--port", "0065535"})->port, std::optional<std::uint16_t>(65535));
    EXPECT_EQ(web({"--ip=::1"})->ip, std::optional<std::string>("::1"));
    EXPECT_EQ(web({"--status", "--timeout=6"})->timeout, std::optional<std::uint64_t>(6));
    EXPECT_EQ(web({"--cert", "--start"})->cert, std::optional<fs::path>("--start"));
    EXPECT_TRUE(parsed({"-d", "web"}).debug);

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"web", "--stop", "--port", "1"}, "error: --stop conflicts with other web options"},
        {{"web", "--timeout", "5"}, "error: --timeout requires --status"},
        {{"web", "--port", "-1"}, "error: Invalid value for --port: invalid digit found in string"},
        {{"web", "--ip", "localhost"}, "error: Invalid value for --ip: invalid IP address syntax"},
        {{"web", "--ip", "127.0.0.1:80"}, "error: Invalid value for --ip: invalid IP address syntax"},
        {{"web", "--create-token", "--list-tokens"}, "error: --create-token conflicts with the selected web option"},
        {{"web", "--daemonize", "--list-tokens"}, "error: --list-tokens conflicts with other web options"},
        {{"web", "start"}, "error: Unexpected web argument: start"},
        {{"web", "web"}, "error: Unexpected web argument: web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto e = refused(c.args);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, c.err);
    }
}

TEST(ValidateSession, LimitsTheSocketPath) {
    const fs::path dir = "/tmp/hy-loom-501/contract_version_5";  // 35 bytes
    EXPECT_TRUE(validate_session_in(std::string(67, 'a'), dir).ok());
    EXPECT_FALSE(validate_session_in(std::string(68, 'a'), dir).ok());
    auto refused80 = validate_session_in(std::string(80, 'a'), dir);
    ASSERT_FALSE(refused80.ok());
    EXPECT_NE(refused80.error().find(" is 80 characters; Unix socket path would be 116 bytes (limit 104). Socket dir "
                                     "/tmp/hy-loom-501/contract_version_5 leaves 67 characters for the name."),
              std::string::npos)
        << refused80.error();
}

TEST(Numbers, ReadersAndReasons) {
    struct Case {
        const char* text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"+7", 255, 7, ""},
        {"007", 255, 7, ""},
        {"256", 255, std::nullopt, "number too large to fit in target type"},
        {"", 255, std::nullopt, "cannot parse integer from empty string"},
        {"+", 255, std::nullopt, "invalid digit found in string"},
        {"-1", 255, std::nullopt, "invalid digit found in string"},
        {"0x41", 255, std::nullopt, "invalid digit found in string"},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, ""},
        {"18446744073709551616", UINT64_MAX, std::nullopt, "number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_unsigned(c.text, c.max);
        if (c.value) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, *c.value);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.reason);
        }
    }
}

}  // namespace

namespace {

TEST(CliArgs, SetupOptions) {
    const auto& args = parsed({"setup", "--dump-config"});
    const auto* setup = args.command_as<SetupCli>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->dump_config);
    const auto& plugins = parsed({"setup", "--dump-plugins"});
    ASSERT_NE(plugins.command_as<SetupCli>(), nullptr);
    EXPECT_TRUE(plugins.command_as<SetupCli>()->dump_plugins.has_value());
    EXPECT_EQ(parsed({"setup", "--dump-layout", "compact"}).command_as<SetupCli>()->dump_layout,
              std::optional<std::string>("compact"));
}

}  // namespace
