// The program's answers to command lines that need no running session: the
// texts, streams and exit statuses a user and a script see.
#include <gtest/gtest.h>

#include <fstream>

#include "run_program.hpp"

namespace {

using hy_loom_test::run_program;
using hy_loom_test::TempHome;

struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // exact, or "*" for any
    std::string err;  // exact, or a prefix when it ends with "*"
};

void expect_text(const std::string& actual, const std::string& expected, const char* stream) {
    if (expected == "*") return;
    if (!expected.empty() && expected.back() == '*') {
        EXPECT_EQ(actual.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << stream;
    } else {
        EXPECT_EQ(actual, expected) << stream;
    }
}

TEST(CommandLine, AnswersWithTheirTextsAndStatuses) {
    const std::vector<Case> cases = {
        {"version", {"--version"}, 0, "hy-loom 4.5.4+g3097b83e\n", ""},
        {"short version", {"-V"}, 0, "hy-loom 4.5.4+g3097b83e\n", ""},
        {"subscribe without pane", {"subscribe"}, 2, "",
         "error: The following required argument was not provided: pane_id"},
        {"web port overflow", {"web", "--port", "70000"}, 2, "",
         "error: Invalid value for --port: number too large to fit in target type"},
        {"web timeout without status", {"web", "--timeout", "5"}, 2, "", "error: --timeout requires --status"},
        {"web help is refused", {"web", "--help"}, 2, "", "error: Unexpected web argument: --help"},
        {"word before subscribe", {"action", "subscribe", "-p", "1"}, 2, "",
         "error: Unexpected argument before subscribe: action"},
        {"subscribe bad format", {"subscribe", "-p", "1", "--format", "JSON"}, 2, "",
         "error: Invalid value for format: JSON"},
        {"action without session", {"action", "list-tabs"}, 1, "", "There is no active session!\n"},
        {"route doctor without session", {"action", "doctor-routes", "--json"}, 1, "", "There is no active session!\n"},
        {"kill without name", {"kill-session"}, 1, "Please specify the session name to kill.\n", ""},
        {"bad direction", {"action", "move-focus", "LEFT"}, 2, "",
         "direction: Failed to parse Direction. Unknown Direction: LEFT*"},
        {"action without subcommand", {"action"}, 2, "", "Send actions to a specific session*"},
        {"layout string conflicts", {"--layout", "a.kdl", "--layout-string", "x"}, 2, "", "*"},
        {"client id out of range", {"--client-id", "65536", "action", "list-tabs"}, 2, "", "*"},
        {"max-panes is not global", {"attach", "--max-panes", "3"}, 2, "", "*"},
        {"prepare without runtime", {"prepare-project", "--root", "/tmp"}, 1, "",
         "Project could not be opened: a selected Halcyra Runtime Pack is required; ordinary native Loom sessions do "
         "not claim project ownership\n"},
    };
    TempHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = run_program(c.args, home.env());
        EXPECT_EQ(o.status, c.status);
        expect_text(o.out, c.out, "stdout");
        expect_text(o.err, c.err, "stderr");
    }
}

TEST(CommandLine, InteractiveStartRefusesAPipe) {
    TempHome home;
    auto o = run_program({}, home.env(), "\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "hy-loom: stdin is not a terminal (TTY); cannot start an interactive session. Run hy-loom from a real "
              "terminal.\n");
}

TEST(CommandLine, BuildInfoWinsOverAnyCommand) {
    TempHome home;
    auto o = run_program({"--build-info", "kill-session"}, home.env());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.substr(0, 1), "{");
    EXPECT_NE(o.out.find("\"product\":\"hy-loom\""), std::string::npos);
}

}  // namespace

namespace {

using hy_loom_test::run_program;
using hy_loom_test::TempHome;

TEST(Setup, PrintsBuiltInTextsWhateverTheConfiguration) {
    TempHome home;
    auto env = home.env();
    const auto config_dir = home.dir() / "conf";
    std::filesystem::create_directories(config_dir);
    {
        std::ofstream broken(config_dir / "config.kdl");
        broken << "keybinds { this is { not kdl";
    }
    auto dump = run_program({"--config-dir", config_dir.string(), "setup", "--dump-config"}, env);
    EXPECT_EQ(dump.status, 0);
    EXPECT_GT(dump.out.size(), 20000u);

    auto layout = run_program({"setup", "--dump-layout", "default"}, env);
    EXPECT_EQ(layout.status, 0);
    EXPECT_NE(layout.out.find("layout"), std::string::npos);

    auto unknown = run_program({"setup", "--dump-layout", "no-such-layout"}, env);
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.out, "");

    auto swap = run_program({"setup", "--dump-swap-layout", "compact"}, env);
    EXPECT_EQ(swap.status, 0);
    EXPECT_FALSE(swap.out.empty());
    auto no_swap = run_program({"setup", "--dump-swap-layout", "Compact"}, env);
    EXPECT_EQ(no_swap.status, 1);
    EXPECT_NE(no_swap.err.find("Swap Layout not found for: Compact"), std::string::npos);
}

TEST(Setup, CompletionsAndAutoStart) {
    TempHome home;
    auto env = home.env();
    auto tcsh = run_program({"setup", "--generate-completion", "tcsh"}, env);
    EXPECT_EQ(tcsh.status, 1);
    EXPECT_EQ(tcsh.err, "Unsupported shell: tcsh\n");

    for (const char* shell : {"bash", "zsh", "fish", "elvish", "PowerShell"}) {
        SCOPED_TRACE(shell);
        auto o = run_program({"setup", "--generate-completion", shell}, env);
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find("kill-session"), std::string::npos);
    }
    auto bash = run_program({"setup", "--generate-completion", "bash"}, env);
    EXPECT_NE(bash.out.find("function kpipe () { \n"), std::string::npos);
    const auto script = home.dir() / "completion.bash";
    {
        std::ofstream out(script);
        out << bash.out;
    }
    EXPECT_EQ(std::system(("bash -n " + script.string()).c_str()), 0) << "the bash script parses";

    auto start = run_program({"setup", "--generate-auto-start", "zsh"}, env);
    EXPECT_EQ(start.status, 0);
    EXPECT_EQ(start.out.rfind("if [[ -z \"${HY_LOOM:-$KORRIN}\" ]]; then\n", 0), 0u);
    auto elvish = run_program({"setup", "--generate-auto-start", "elvish"}, env);
    EXPECT_EQ(elvish.status, 0);
    EXPECT_EQ(elvish.out, "");
}

}  // namespace
