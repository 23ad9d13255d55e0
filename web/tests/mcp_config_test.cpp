// The operator configuration of the MCP endpoint: its line reader, quoted
// values, the bearer, the upstream tables and the bridge's launch settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>

#include "mcp/operator_config.hpp"

namespace hy::web::mcp {
namespace {

using namespace std::chrono_literals;

EnvLookup env_of(platform::Environment e) { return platform::lookup_in(std::move(e)); }

TEST(McpConfig, QuotedValues) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {R"("abc")", "abc"},
        {R"('lit\n')", "lit\\n"},
        {R"("a\"b\\c\td")", "a\"b\\c\td"},
        {R"("a\x")", std::nullopt},   // unknown escape
        {R"("open)", std::nullopt},
        {R"("x" y)", std::nullopt},   // text after the closing quote
        {R"("x"   )", "x"},
        {R"("""x""")", std::nullopt},
        {"bare", std::nullopt},
        {"42", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_quoted(c.in), c.out) << c.in;
}

TEST(McpConfig, LinesCutCommentsOutsideQuotes) {
    auto lines = config_lines("\xEF\xBB\xBF[mcp]\r\nbearer = \"a#b\" # note\n  # only a comment\nurl='x#y'#c\nnot a key\n[last]");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].header);
    EXPECT_EQ(lines[0].name, "mcp");
    EXPECT_EQ(lines[1].name, "bearer");
    EXPECT_EQ(lines[1].value, "\"a#b\"");
    EXPECT_EQ(lines[2].value, "'x#y'");
    EXPECT_EQ(lines[3].name, "last");
}

TEST(McpConfig, UnsignedNumbers) {
    EXPECT_EQ(parse_u64(" 42 "), 42u);
    EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "+1", "-1", "1_000", "18446744073709551616", "1.5"}) EXPECT_FALSE(parse_u64(bad)) << bad;
}

struct ConfigHome {
    platform::TempFolder tmp = platform::TempFolder::create("mcp-cfg").value();
    std::filesystem::path file() const { return tmp.path() / "halcyra" / "config.toml"; }
    void write(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
    }
    EnvLookup env(platform::Environment extra = {}) const {
        extra.emplace("XDG_CONFIG_HOME", tmp.path().string());
        return env_of(extra);
    }
};

TEST(McpConfig, BearerFromEnvironmentDecidesAlone) {
    ConfigHome home;
    home.write("[mcp]\nbearer = \"from-file\"\n");
    EXPECT_EQ(configured_bearer(home.env({{"HY_SERVER_MCP_BEARER", "  tok  "}})), "tok");
    EXPECT_EQ(configured_bearer(home.env({{"HY_SERVER_MCP_BEARER", "has space"}})), "");
    EXPECT_EQ(configured_bearer(home.env({{"HY_SERVER_MCP_BEARER", "   "}})), "from-file");
    EXPECT_EQ(configured_bearer(home.env()), "from-file");
}

TEST(McpConfig, LastBearerLineDecides) {
    ConfigHome home;
    struct Case {
        std::string file;
        std::string bearer;
    } cases[] = {
        {"[mcp]\nbearer = \"a\"\nbearer = \"b c\"\n", ""},
        {"[mcp]\nbearer = 'single'\n", "single"},
        {"[mcp]\nbearer = \"bad\\q\"\n", ""},
        {"[ mcp ]\nbearer = \"x\"\n", ""},
        {"[MCP]\nbearer = \"x\"\n", ""},
        {"[mcp]\n[other]\nbearer = \"x\"\n", ""},
    };
    for (const auto& c : cases) {
        home.write(c.file);
        EXPECT_EQ(configured_bearer(home.env()), c.bearer) << c.file;
    }
}

TEST(McpConfig, FileLimitsAndLinks) {
    ConfigHome home;
    std::string line = "[mcp]\nbearer = \"tok\"\n";
    std::string exact = line + "#" + std::string(OPERATOR_CONFIG_MAX - line.size() - 1, 'x');
    home.write(exact);
    EXPECT_EQ(configured_bearer(home.env()), "tok");
    home.write(exact + "y");
    EXPECT_EQ(configured_bearer(home.env()), "");
    auto real = home.tmp.path() / "real.toml";
    std::ofstream(real) << line;
    std::filesystem::remove(home.file());
    std::filesystem::create_symlink(real, home.file());
    EXPECT_EQ(configured_bearer(home.env()), "");
    EXPECT_FALSE(operator_config_path(env_of({})));
    EXPECT_EQ(*operator_config_path(env_of({{"HOME", "/h"}})), "/h/.config/halcyra/config.toml");
}

TEST(McpConfig, UpstreamTables) {
    auto defaults = upstream_config_from(std::nullopt);
    ASSERT_EQ(defaults.upstreams.size(), 2u);
    EXPECT_EQ(defaults.upstreams[0].name, "cartolin");
    EXPECT_EQ(defaults.upstreams[1].url, "http://127.0.0.1:8044/mcp");
    EXPECT_EQ(defaults.upstreams[1].timeout, 800ms);
    EXPECT_FALSE(defaults.tools_cache_ttl);

    auto declared_empty = upstream_config_from(std::string("[mcp.upstream.only]\n"));
    EXPECT_TRUE(declared_empty.declared);
    EXPECT_TRUE(declared_empty.upstreams.empty());

    auto cfg = upstream_config_from(std::string(
        "[mcp]\ntools_cache_ttl_ms = 0\n"
        "[mcp.upstream.zeta]\nurl = \"http://127.0.0.1:1/mcp\" # comment\ntimeout_ms = 10\n"
        "[mcp.upstream.alpha]\nurl = \"https://127.0.0.1:2/mcp\"\nurl = \"http://u@h/\"\ntimeout_ms = \"5\"\n"
        "[mcp.upstream.Docs_2]\nurl = http://127.0.0.1:3/mcp\n"
        "[mcp.upstream.a-b]\nurl = \"http://x\"\ntimeout_ms = 99999\n"
        "[mcp.upstream.2docs]\nurl = \"http://bad\"\n"
        "[mcp.upstream.a.b]\nurl = \"http://bad\"\n"
        "[mcp.upstream.abcdefghijabcdefghijabcdefghijabc]\nurl = \"http://bad\"\n"));
    EXPECT_EQ(cfg.tools_cache_ttl, 100ms);
    ASSERT_EQ(cfg.upstreams.size(), 3u);  // Docs_2 has no quoted url
    EXPECT_EQ(cfg.upstreams[0].name, "a-b");
    EXPECT_EQ(cfg.upstreams[0].timeout, 30000ms);
    EXPECT_EQ(cfg.upstreams[1].name, "alpha");
    EXPECT_EQ(cfg.upstreams[1].url, "https://127.0.0.1:2/mcp");  // the later url with an at sign is ignored
    EXPECT_EQ(cfg.upstreams[1].timeout, 800ms);
    EXPECT_EQ(cfg.upstreams[2].name, "zeta");
    EXPECT_EQ(cfg.upstreams[2].timeout, 50ms);
    EXPECT_EQ(upstream_config_from(std::string("[mcp]\ntools_cache_ttl_ms = 1000000\n")).tools_cache_ttl, 300000ms);
}

TEST(McpConfig, BridgeDurationsAndArgs) {
    auto launch = bridge_launch(env_of({{"HY_MCP_BRIDGE_COMMAND", " srv "},
                                        {"HY_MCP_BRIDGE_ARGS", "[\"a\", \"b\"]"},
                                        {"HY_MCP_BRIDGE_BACKOFF_MS", "+1000"},
                                        {"HY_MCP_BRIDGE_BACKOFF_MAX_MS", "500"},
                                        {"HY_MCP_BRIDGE_CALL_TIMEOUT_MS", "0"}}),
                                std::nullopt, std::nullopt);
    ASSERT_TRUE(launch.command);
    EXPECT_EQ(launch.command->program, "srv");
    EXPECT_EQ(launch.command->args, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(launch.backoff, 1000ms);
    EXPECT_EQ(launch.backoff_max, 1000ms);
    EXPECT_EQ(launch.call_timeout, 330000ms);

    auto numbers = bridge_launch(env_of({{"HY_MCP_BRIDGE_COMMAND", "srv"}, {"HY_MCP_BRIDGE_ARGS", "[1]"}}), std::nullopt, std::nullopt);
    EXPECT_EQ(numbers.config_error, "HY_MCP_BRIDGE_ARGS must be a JSON array of strings");
    auto brace = bridge_launch(env_of({{"HY_MCP_BRIDGE_COMMAND", "srv"}, {"HY_MCP_BRIDGE_ARGS", "{"}}), std::nullopt, std::nullopt);
    ASSERT_TRUE(brace.config_error);
    EXPECT_EQ(brace.config_error->rfind("HY_MCP_BRIDGE_ARGS is not a JSON array: ", 0), 0u);
}

TEST(McpConfig, BridgeFindsLauncherOrCheckout) {
    auto tmp = platform::TempFolder::create("mcp-launch").value();
    auto bin = tmp.path() / "bin";
    std::filesystem::create_directories(bin);
    auto make_exe = [&](const std::string& name) {
        std::ofstream(bin / name) << "#!/bin/sh\n";
        ::chmod((bin / name).c_str(), 0755);
    };
    auto checkout = tmp.path() / "co";
    std::filesystem::create_directories(checkout / "halcyra-mcp");
    std::filesystem::create_directories(checkout / "halcyra-core");
    std::ofstream(checkout / "halcyra-mcp" / "pyproject.toml") << "";
    std::filesystem::create_directories(checkout / "deep" / "er");

    auto none = bridge_launch(env_of({{"PATH", bin.string()}}), checkout / "deep" / "er", std::nullopt);
    EXPECT_EQ(none.config_error, "found " + checkout.string() + " but neither uv nor python3 is on PATH");

    make_exe("python3");
    auto py = bridge_launch(env_of({{"PATH", bin.string()}, {"PYTHONPATH", "/x"}}), checkout / "deep", std::nullopt);
    ASSERT_TRUE(py.command);
    EXPECT_EQ(py.command->program, (bin / "python3").string());
    ASSERT_EQ(py.command->env.size(), 1u);
    EXPECT_EQ(py.command->env[0].second,
              (checkout / "halcyra-mcp").string() + ":" + (checkout / "halcyra-core").string() + ":/x");
    EXPECT_EQ(py.command->cwd, checkout);

    make_exe("uv");
    auto uv = bridge_launch(env_of({{"PATH", bin.string()}}), checkout, std::nullopt);
    ASSERT_TRUE(uv.command);
    EXPECT_EQ(uv.command->args, (std::vector<std::string>{"run", "--project", (checkout / "halcyra-mcp").string(), "halcyra-mcp"}));

    make_exe("halcyra-mcp");
    auto direct = bridge_launch(env_of({{"PATH", ":" + bin.string()}}), checkout, std::nullopt);
    ASSERT_TRUE(direct.command);
    EXPECT_EQ(direct.command->program, (bin / "halcyra-mcp").string());

    auto nothing = bridge_launch(env_of({{"PATH", "/nonexistent"}}), tmp.path(), std::nullopt);
    EXPECT_EQ(nothing.config_error,
              "halcyra-mcp is not on PATH and no source checkout with halcyra-mcp/pyproject.toml was found");
}

}  // namespace
}  // namespace hy::web::mcp
