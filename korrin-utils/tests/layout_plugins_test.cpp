#include <gtest/gtest.h>

#include <cstdlib>

#include "input/layout.hpp"
#include "input/plugin_url.hpp"
#include "input/shell_expand.hpp"
#include "log.hpp"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using Loc = RunPluginLocation;

std::vector<std::string> g_logged;

class PluginLocations : public ::testing::Test {
protected:
    void SetUp() override {
        g_logged.clear();
        set_log_sink([](const LogRecord& record) { g_logged.push_back(record.message); });
        setenv("HOME", "/home/tester", 1);
        unsetenv("HY_TEST_UNSET");
    }
    void TearDown() override { set_log_sink(nullptr); }
};

TEST_F(PluginLocations, ParseTable) {
    struct Case {
        const char* text;
        std::optional<fs::path> cwd;
        Loc expected;
    };
    const Case cases[] = {
        {"hy-loom:ruvazur", {}, Loc{Loc::Korrin{"ruvazur"}}},
        {"korrin:ruvazur", {}, Loc{Loc::Korrin{"ruvazur"}}},
        {"hy-loom://tab-bar", {}, Loc{Loc::Korrin{""}}},
        {"HTTPS://Example.COM:443/a/../p.wasm", {}, Loc{Loc::Remote{"https://example.com/p.wasm"}}},
        {"http://example.com", {}, Loc{Loc::Remote{"http://example.com/"}}},
        {"http://example.com:8080/x y", {}, Loc{Loc::Remote{"http://example.com:8080/x%20y"}}},
        {"file:/tmp/a%20b.wasm", {}, Loc{Loc::File{"/tmp/a b.wasm"}}},
        {"file:///a%20b", {}, Loc{Loc::File{"/a b"}}},
        {"file://host/a", {}, Loc{Loc::File{"/a"}}},
        {"file:~/p.wasm", {}, Loc{Loc::File{"/home/tester/p.wasm"}}},
        {"file:p.wasm", fs::path("/w"), Loc{Loc::File{"/w/p.wasm"}}},
        {"file:p.wasm", {}, Loc{Loc::File{"p.wasm"}}},
        {"file:$HOME/p.wasm", fs::path("/w"), Loc{Loc::File{"/w//home/tester/p.wasm"}}},
        {"file:/x/${HY_TEST_UNSET:-y}/p.wasm", {}, Loc{Loc::File{"/x/y/p.wasm"}}},
        {"FILE:/upper/p.wasm", {}, Loc{Loc::File{"/upper/p.wasm"}}},
    };
    for (const auto& c : cases) {
        const auto r = Loc::parse(c.text, c.cwd);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().display();
        EXPECT_EQ(r.value(), c.expected) << c.text << " gave " << r.value().display();
    }
    EXPECT_EQ(Loc::parse("korrin:ruvazur", {}).value().display(), "hy-loom:ruvazur");
    EXPECT_EQ(Loc::parse("file:/a/b", {}).value().display(), "file:/a/b");
    EXPECT_EQ(Loc::parse("file:/a/b", {}).value().display_form(), "/a/b");
}

TEST_F(PluginLocations, RefusalsAndUnexpandablePaths) {
    auto bare = Loc::parse("tab-bar", {});
    ASSERT_FALSE(bare.ok());
    EXPECT_EQ(bare.error().kind, PluginsConfigError::Kind::InvalidUrl);
    auto scheme = Loc::parse("my:plugin", {});
    ASSERT_FALSE(scheme.ok());
    EXPECT_EQ(scheme.error().kind, PluginsConfigError::Kind::InvalidUrlScheme);
    EXPECT_EQ(scheme.error().display(),
              "Only 'file:', 'http(s):', 'hy-loom:' and legacy 'korrin:' url schemes are supported for plugin lookup. "
              "'my:plugin' does not match either.");
    EXPECT_FALSE(Loc::parse("https://", {}).ok());

    auto unset = Loc::parse("file:/x/${HY_TEST_UNSET}/p.wasm", {});
    ASSERT_TRUE(unset.ok());
    EXPECT_EQ(unset.value(), (Loc{Loc::File{"/x/${HY_TEST_UNSET}/p.wasm"}}));
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].rfind("Failed to shell expand plugin path: ", 0), 0u);
}

TEST_F(PluginLocations, ShellExpansionRules) {
    const EnvLookup env = [](const std::string& n) -> std::optional<std::string> {
        if (n == "A") return "alpha";
        if (n == "EMPTY") return "";
        if (n == "T") return "~/t";
        return std::nullopt;
    };
    const std::optional<std::string> home = "/h";
    struct Case {
        const char* in;
        const char* out;  // nullptr: fails
    };
    const Case cases[] = {
        {"$A/x", "alpha/x"}, {"${A}x", "alphax"}, {"${NOPE:-d}", "d"}, {"${EMPTY:-d}", ""},
        {"$$A", "$A"},       {"a$", "a$"},        {"$-x", "$-x"},      {"${A", "${A"},
        {"~", "/h"},         {"~/x", "/h/x"},     {"~user/x", "~user/x"}, {"$T", "~/t"},
        {"$NOPE", nullptr},  {"${:-w}", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = shell_expand(c.in, env, home);
        if (c.out) {
            ASSERT_TRUE(r.ok()) << c.in;
            EXPECT_EQ(r.value(), c.out) << c.in;
        } else {
            EXPECT_FALSE(r.ok()) << c.in;
        }
    }
}

TEST_F(PluginLocations, AliasesAndConfiguration) {
    std::map<std::string, RunPlugin> aliases;
    RunPlugin tab_bar;
    tab_bar.location = Loc{Loc::Korrin{"tab-bar"}};
    tab_bar.configuration.inner = {{"a", "1"}};
    tab_bar.initial_cwd = "/entry";
    aliases["tab-bar"] = tab_bar;

    auto resolved = RunPluginOrAlias::from_url("tab-bar", std::nullopt, aliases, std::nullopt);
    ASSERT_TRUE(resolved.ok());
    ASSERT_TRUE(resolved->is_alias());
    EXPECT_EQ(std::get<PluginAlias>(resolved->value).run_plugin, tab_bar);
    auto unresolved = RunPluginOrAlias::from_url("tab-bar", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(std::get<PluginAlias>(unresolved->value).run_plugin.has_value());
    EXPECT_EQ(unresolved->location_string(), "tab-bar");

    auto about = RunPluginOrAlias::from_url("hy-loom:about", std::map<std::string, std::string>{{"cwd", "/a"}, {"k", "v"}},
                                            std::nullopt, std::nullopt);
    EXPECT_EQ(about->get_configuration(), (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(about->location_string(), "hy-loom:about");

    auto with_cwd = RunPluginOrAlias::from_url("tab-bar", std::map<std::string, std::string>{{"cwd", "/a"}}, aliases,
                                               std::nullopt);
    const auto& alias = std::get<PluginAlias>(with_cwd->value);
    ASSERT_TRUE(alias.configuration.has_value());
    EXPECT_TRUE(alias.configuration->inner.empty());
    EXPECT_EQ(alias.run_plugin->configuration.inner, (std::map<std::string, std::string>{{"a", "1"}, {"cwd", "/a"}}));
    EXPECT_EQ(alias.run_plugin->initial_cwd, fs::path("/entry"));

    // Resolving again logs; resolving after the entry is gone unresolves.
    RunPluginOrAlias again = resolved.value();
    again.populate_run_plugin_if_needed(aliases);
    EXPECT_EQ(g_logged, std::vector<std::string>{"Overriding plugin alias"});
    again.populate_run_plugin_if_needed({});
    EXPECT_FALSE(std::get<PluginAlias>(again.value).run_plugin.has_value());

    PluginAlias caller = PluginAlias::make("a", std::map<std::string, std::string>{{"caller_cwd", "/old"}}, std::nullopt);
    caller.set_caller_cwd_if_not_set(fs::path("/new"));
    EXPECT_EQ(caller.configuration->inner.at("caller_cwd"), "/old");
    PluginAlias fresh = PluginAlias::make("a", std::nullopt, std::nullopt);
    fresh.set_caller_cwd_if_not_set(fs::path("/new"));
    EXPECT_EQ(fresh.configuration->inner.at("caller_cwd"), "/new");
}

TEST_F(PluginLocations, EquivalenceWithAPanesRun) {
    const auto alias_run = [](std::map<std::string, std::string> config) {
        PluginAlias a;
        a.name = "a";
        a.configuration = PluginUserConfiguration{std::move(config)};
        return std::optional<korrin::Run>(korrin::Run{RunPluginOrAlias{a}});
    };
    PluginAlias mine;
    mine.name = "a";
    mine.configuration = PluginUserConfiguration{{{"x", "1"}}};
    EXPECT_FALSE(RunPluginOrAlias{mine}.is_equivalent_to_run(alias_run({{"x", "1"}, {"caller_cwd", "/w"}})));
    EXPECT_TRUE(RunPluginOrAlias{mine}.is_equivalent_to_run(alias_run({{"x", "1"}})));
    PluginAlias bare;
    bare.name = "a";
    EXPECT_TRUE(RunPluginOrAlias{bare}.is_equivalent_to_run(alias_run({{"caller_cwd", "/w"}})));
    EXPECT_FALSE(RunPluginOrAlias{bare}.is_equivalent_to_run(std::nullopt));

    RunPlugin p;
    p.location = Loc{Loc::Korrin{"t"}};
    EXPECT_TRUE(RunPluginOrAlias{p}.is_equivalent_to_run(korrin::Run{RunPluginOrAlias{p}}));
    EXPECT_FALSE(RunPluginOrAlias{p}.is_equivalent_to_run(alias_run({})));
    mine.run_plugin = p;
    EXPECT_TRUE(RunPluginOrAlias{mine}.is_equivalent_to_run(korrin::Run{RunPluginOrAlias{p}}));
}

TEST_F(PluginLocations, ConfigurationFromCommandLineText) {
    using M = std::map<std::string, std::string>;
    EXPECT_EQ(PluginUserConfiguration::from_str("a=1,b=x=y,c").value().inner, (M{{"a", "1"}, {"b", "x=y"}, {"c", ""}}));
    EXPECT_EQ(PluginUserConfiguration::from_str("a=1,a=2").value().inner, (M{{"a", "2"}}));
    EXPECT_EQ(PluginUserConfiguration::from_str("").value().inner, (M{{"", ""}}));
    EXPECT_EQ(PluginUserConfiguration::from_str("cwd=/x").value().inner, (M{{"cwd", "/x"}}));
    EXPECT_EQ(PluginUserConfiguration::make({{"cwd", "/x"}, {"title", "t"}, {"k", "v"}}).inner, (M{{"k", "v"}}));
}

}  // namespace
}  // namespace korrin
