#include "plugin_requests.hpp"

#include <gtest/gtest.h>

#include "http_stub.hpp"

namespace korrin::plugin_requests {
namespace {

using background_jobs::job::RunCommand;
using background_jobs::job::WebRequest;

const std::map<std::string, std::string> CONTEXT{{"a", "1"}, {"b", "2"}};

RunCommand command(std::string program, std::vector<std::string> args, std::filesystem::path cwd = "/") {
    return RunCommand{7, 1, std::move(program), std::move(args), {{"PLUGIN_VAR", "set"}}, std::move(cwd), CONTEXT};
}

ev::RunCommandResult ran(const RunCommand& c) { return std::get<ev::RunCommandResult>(run_command(c).value); }
ev::WebRequestResult fetched(const WebRequest& w) { return std::get<ev::WebRequestResult>(web_request(w).value); }

TEST(PluginCommands, OutputStatusAndContextComeBack) {
    auto ok = ran(command("/bin/sh", {"-c", "printf \"$PLUGIN_VAR\"; cat; echo err >&2; exit 3"}));
    EXPECT_EQ(ok.exit_code, std::optional<std::int32_t>(3));
    EXPECT_EQ(ok.stdout_bytes, "set") << "the given variables are set and standard input ends at once";
    EXPECT_EQ(ok.stderr_bytes, "err\n");
    EXPECT_EQ(ok.context, CONTEXT);

    auto killed = ran(command("/bin/sh", {"-c", "echo partial; kill -9 $$"}));
    EXPECT_EQ(killed.exit_code, std::nullopt);
    EXPECT_EQ(killed.stdout_bytes, "partial\n");

    auto big = ran(command("/bin/sh", {"-c", "head -c 3000000 /dev/zero"}));
    EXPECT_EQ(big.stdout_bytes.size(), 3000000u);
}

TEST(PluginCommands, StartFailuresAnswerWithStatusTwo) {
    for (const auto& c : {command("/nonexistent/program", {}), command("/bin/true", {}, "/nonexistent/folder")}) {
        auto r = ran(c);
        EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(2));
        EXPECT_TRUE(r.stdout_bytes.empty());
        EXPECT_FALSE(r.stderr_bytes.empty());
        EXPECT_EQ(r.context, CONTEXT);
    }
}

TEST(PluginWebRequests, AnyStatusIsAnAnswerAndFailuresAre400) {
    testing::StubServer server("404 Not Found", "missing", "X-Same: one\r\nX-Same: two\r\nX-Bad: caf\xc3\xa9\r\n");
    WebRequest get{3, 1, server.origin() + "x", HttpVerb::Get, {{"Accept", "text/plain"}}, {}, CONTEXT};
    auto r = fetched(get);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "missing");
    EXPECT_EQ(r.headers["X-Same"], "two") << "the last of a repeated header wins";
    EXPECT_FALSE(r.headers.contains("X-Bad")) << "a value that is not visible ASCII is left out";
    EXPECT_EQ(r.context, CONTEXT);

    WebRequest unreachable{3, 1, "http://127.0.0.1:1/", HttpVerb::Post, {}, {}, {}};
    auto down = fetched(unreachable);
    EXPECT_EQ(down.status, 400);
    EXPECT_TRUE(down.headers.empty());
    EXPECT_FALSE(down.body.empty());

    WebRequest other_scheme{3, 1, "file:///etc/passwd", HttpVerb::Get, {}, {}, {}};
    EXPECT_EQ(fetched(other_scheme).status, 400) << "only http and https are fetched";
}

}  // namespace
}  // namespace korrin::plugin_requests
