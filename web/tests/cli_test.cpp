// The command line, the bind-address choice and the start-up environment.
#include <gtest/gtest.h>

#include <platform/environment.hpp>

#include "main/cli.hpp"
#include "server_support.hpp"

namespace hy::web::hub {
namespace {

const std::string NONCE(64, 'a');

TEST(HubArgs, DecidingArgumentsTable) {
    struct Case {
        std::vector<std::string> args;
        bool exit;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{}, false, 0, ""},
        {{"--help", "--bogus"}, true, 0, ""},
        {{"--bogus", "--help"}, true, 2, "hy-server: unknown option `--bogus`\nTry `hy-server --help` for usage.\n"},
        {{"help"}, true, 0, ""},
        {{"version"}, true, 0, ""},
        {{"HELP"}, true, 2, "hy-server: unexpected argument `HELP`\nTry `hy-server --help` for usage.\n"},
        {{""}, true, 2, "hy-server: unexpected argument ``\nTry `hy-server --help` for usage.\n"},
        {{"-"}, true, 2, "hy-server: unknown option `-`\nTry `hy-server --help` for usage.\n"},
        {{"--"}, true, 2, "hy-server: unknown option `--`\nTry `hy-server --help` for usage.\n"},
        {{"--addr", "--help"}, false, 0, ""},
        {{"--addr"}, false, 0, ""},
        {{"--addr="}, false, 0, ""},
        {{"--lifecycle-nonce", NONCE}, false, 0, ""},
        {{"--lifecycle-nonce=" + NONCE}, false, 0, ""},
        {{"--lifecycle-nonce", NONCE.substr(1)}, true, 2, "hy-server: invalid lifecycle nonce\n"},
        {{"--lifecycle-nonce", NONCE + "a"}, true, 2, "hy-server: invalid lifecycle nonce\n"},
        {{"--lifecycle-nonce", "A" + NONCE.substr(1)}, true, 2, "hy-server: invalid lifecycle nonce\n"},
        {{"--lifecycle-nonce="}, true, 2, "hy-server: invalid lifecycle nonce\n"},
        {{"--lifecycle-nonce"}, true, 2, "hy-server: --lifecycle-nonce requires a value\n"},
    };
    for (const auto& c : cases) {
        auto r = check_args(c.args);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.exit, c.exit) << label;
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.err, c.err) << label;
        if (r.status != 0) {
            EXPECT_EQ(r.out, "") << label;
        }
    }
}

TEST(HubArgs, HelpTextLayout) {
    std::string help = help_text();
    EXPECT_EQ(help.rfind("hy-server \xE2\x80\x94 Halcyra control-plane viewer (SSR)\n\nUsage:\n", 0), 0u);
    EXPECT_NE(help.find("\n  --addr <host:port>    Bind address (default: 127.0.0.1:3024)\n"), std::string::npos);
    EXPECT_NE(help.find("\n  HY_SERVER_SITE_ROOT   Static site root override\n"), std::string::npos);
    EXPECT_NE(help.find("\n  HALCYRA_HOME          Control-plane root (~/.halcyra)\n"), std::string::npos);
    // Example comments start in one column.
    auto first = help.find("# foreground");
    EXPECT_EQ(first - help.rfind('\n', first) - 1, 32u);
    EXPECT_EQ(help.substr(help.size() - 2), "\n\n");
    EXPECT_EQ(version_line(), "hy-server 4.5.4+g9af7de19 (halcyra-hub)\n");
}

TEST(HubArgs, BindAddressPrecedenceAndFallback) {
    struct Case {
        std::vector<std::string> args;
        platform::Environment env;
        std::string bound;
        bool warned;
    };
    const Case cases[] = {
        {{}, {}, "127.0.0.1:3024", false},
        {{"--addr", "127.0.0.1:4000", "--addr=127.0.0.1:5000"}, {}, "127.0.0.1:5000", false},
        {{"--addr", "127.0.0.1:4000"}, {{"HY_SERVER_ADDR", "127.0.0.1:6000"}}, "127.0.0.1:4000", false},
        {{"--addr"}, {{"HY_SERVER_ADDR", "127.0.0.1:6000"}}, "127.0.0.1:6000", false},
        {{}, {{"HY_SERVER_ADDR", ""}, {std::string(LEGACY_ADDR_VAR), "127.0.0.1:7000"}}, "127.0.0.1:3024", true},
        {{}, {{std::string(LEGACY_ADDR_VAR), "127.0.0.1:7000"}}, "127.0.0.1:7000", false},
        {{"--addr=localhost:9000"}, {{"HY_SERVER_ADDR", "127.0.0.1:6000"}}, "127.0.0.1:3024", true},
        {{"--addr=[::1]:8080"}, {}, "[::1]:8080", false},
        {{"--addr=127.0.0.1"}, {}, "127.0.0.1:3024", true},
        {{"--addr=127.0.0.1:65536"}, {}, "127.0.0.1:3024", true},
        {{"--addr=1.2.3:80"}, {}, "127.0.0.1:3024", true},
        {{"--addr=256.0.0.1:80"}, {}, "127.0.0.1:3024", true},
    };
    for (const auto& c : cases) {
        auto choice = choose_bind(c.args, platform::lookup_in(c.env));
        EXPECT_EQ(endpoint_text(choice.endpoint), c.bound) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(choice.warning.has_value(), c.warned) << (c.args.empty() ? "" : c.args[0]);
    }
    auto warned = choose_bind({"--addr=localhost:9000"}, platform::lookup_in({}));
    EXPECT_EQ(*warned.warning,
              "hy-server: invalid address `localhost:9000` (invalid socket address syntax); falling back to 127.0.0.1:3024\n");
}

TEST(HubEnv, NumbersFromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        std::uint64_t poll_ms;
        std::uint64_t interval_s;
    };
    const Case cases[] = {
        {std::nullopt, 500, 300}, {"", 500, 300},      {"0", 500, 0},       {"-5", 500, 300},
        {"abc", 500, 300},        {" 250", 500, 250},  {"250", 250, 250},   {"+250", 250, 250},
        {"99999999999999999999999", 500, 300},          {" 60 ", 500, 60},
    };
    for (const auto& c : cases) {
        platform::Environment env;
        if (c.value) {
            env["HY_CONTROL_SSE_POLL_MS"] = *c.value;
            env["HALCYRA_USAGE_COLLECT_INTERVAL_S"] = *c.value;
        }
        auto lookup = platform::lookup_in(env);
        EXPECT_EQ(env_ms(lookup, "HY_CONTROL_SSE_POLL_MS", 500), c.poll_ms) << c.value.value_or("(unset)");
        EXPECT_EQ(collect_interval_seconds(lookup), c.interval_s) << c.value.value_or("(unset)");
    }
}

TEST(HubEnv, EventStreamPacingIsClamped) {
    using P = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(sse_pace_ms(platform::lookup_in({})), P(500, 15000));
    EXPECT_EQ(sse_pace_ms(platform::lookup_in({{"HY_CONTROL_SSE_POLL_MS", "1"}, {"HY_CONTROL_SSE_KEEPALIVE_MS", "1500"}})),
              P(10, 1500));
    EXPECT_EQ(sse_pace_ms(platform::lookup_in({{"HY_CONTROL_SSE_POLL_MS", "18446744073709551615"},
                                               {"HY_CONTROL_SSE_KEEPALIVE_MS", "99999999999"}})),
              P(60000, 3600000));
}

TEST(HubEnv, SiteRootSearch) {
    auto tmp = platform::TempFolder::create("hy-site").value();
    auto exe = tmp.path() / "bin";
    std::filesystem::create_directories(exe / "site");
    auto env = platform::lookup_in({{"HOME", (tmp.path() / "nohome").string()}});
    EXPECT_EQ(choose_site_root(env, exe), (exe / "site").string());
    std::filesystem::create_directories(exe / "hy-server-site");
    EXPECT_EQ(choose_site_root(env, exe), (exe / "hy-server-site").string());
    EXPECT_EQ(choose_site_root(env, tmp.path() / "elsewhere"), "target/site");
    EXPECT_EQ(choose_site_root(platform::lookup_in({{"HY_SERVER_SITE_ROOT", "/no/such"}}), exe), "/no/such");
    EXPECT_EQ(choose_site_root(platform::lookup_in({{"HY_SERVER_SITE_ROOT", ""}}), exe), (exe / "hy-server-site").string());
}

TEST(HubProgram, HelpVersionAndErrorsEndTheProcess) {
    using testing::run_program;
    auto help = run_program({"--help"}, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, help_text());
    auto version = run_program({"-V"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "hy-server 4.5.4+g9af7de19 (halcyra-hub)\n");
    auto bogus = run_program({"--bogus"}, {});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_EQ(bogus.err, "hy-server: unknown option `--bogus`\nTry `hy-server --help` for usage.\n");
}

TEST(HubProgram, ListeningLineShowsTheBoundPortAndABusyPortFails) {
    testing::Server first;
    EXPECT_EQ(first.listening_line(), "listening on http://127.0.0.1:" + std::to_string(first.port()) + "\n");
    EXPECT_NE(first.port(), 0);
    auto second = testing::run_program({"--addr=127.0.0.1:" + std::to_string(first.port())},
                                       {"HALCYRA_USAGE_COLLECT_INTERVAL_S=0", "HOME=/nonexistent"});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("bind site_addr"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
}

}  // namespace
}  // namespace hy::web::hub
