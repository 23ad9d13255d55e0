// config.toml as the settings page reads it and its save rewrites it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>

#include "app/settings_config.hpp"

namespace hy::web::app::settings_config {
namespace {

TEST(SettingsReader, LinesHeadersKeysValues) {
    EXPECT_EQ(split_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(strip_unquoted_comment(R"(url = "a#b" # c)"), R"(url = "a#b" )");
    EXPECT_EQ(strip_unquoted_comment(R"(x = 'a\'#b)"), R"(x = 'a\')");
    EXPECT_EQ(strip_unquoted_comment(R"(x = "open # c)"), R"(x = "open # c)");
    EXPECT_EQ(header_of("[ tools.hy-loom ] # c"), "tools.hy-loom");
    EXPECT_EQ(header_of("[tools.\"hy-loom\"]"), "tools.\"hy-loom\"");
    EXPECT_FALSE(header_of("[[tools]]"));
    EXPECT_FALSE(header_of("[]"));
    EXPECT_EQ(assignment_key(" url = 1"), "url");
    EXPECT_FALSE(assignment_key("\"url\" = 1"));
    EXPECT_FALSE(assignment_key("hy-loom.url = 1"));
    struct Case {
        const char* raw;
        const char* value;
    } values[] = {
        {R"( "http://x" # note)", "http://x"},
        {R"( 'C:\path')", R"(C:\path)"},
        {R"( ["a", 'b', 3, ["c"]])", "a, b, c"},
        {" []", ""},
        {" [", "["},
        {" 42", "42"},
        {"", ""},
        {R"( "\u00e9\u41")", "\xC3\xA9" "A"},
        {R"( "\uzzzz")", "uzzzz"},
        {R"( "\U0001F600")", "U0001F600"},
        {R"( "\q")", "q"},
    };
    for (const auto& c : values) EXPECT_EQ(decode_toml_value(c.raw), c.value) << c.raw;
    std::string text = "[tools.hy-loom]\nurl = \"first\"\nurl = \"second\"\n[[tools.x]]\nother = 1\n[tools.hy-loom]\nurl = \"later\"\n";
    EXPECT_EQ(table_value(text, "tools.hy-loom", "url"), "first");
    EXPECT_EQ(table_value(text, "tools.hy-loom", "other"), "1");  // a [[...]] header ends no block
    EXPECT_FALSE(table_value(text, "tools.slack-console", "url"));
    EXPECT_EQ(product_config_path(platform::lookup_in({})), "./.config/halcyra/config.toml");
    EXPECT_EQ(product_config_path(platform::lookup_in({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})), "/h/.config/halcyra/config.toml");
}

TEST(SettingsWriter, FieldChecks) {
    using Check = std::optional<std::string> (*)(std::string_view);
    struct Case {
        Check check;
        const char* input;
        std::optional<std::string> rejection;
    } cases[] = {
        {tool_url_rejected, "", std::nullopt},
        {tool_url_rejected, "http://localhost:8080", std::nullopt},
        {tool_url_rejected, "https://host/path", std::nullopt},
        {tool_url_rejected, "http://h?q", "tool url must not contain credentials, a query, or a fragment"},
        {tool_url_rejected, "http://u@h", "tool url must not contain credentials, a query, or a fragment"},
        {tool_url_rejected, "ftp://h", "tool url must be http or https"},
        {tool_url_rejected, "host:80", "tool url must be http or https"},
        {tool_url_rejected, "http://", "tool url must include a host"},
        {tool_url_rejected, "http:///p", "tool url must include a host"},
        {tool_url_rejected, "http://h\xC2\xA0x", "tool url contains whitespace or control characters"},
        {remote_rejected, "git@github.com:org/name.git", std::nullopt},
        {remote_rejected, "ssh://git@host/org/name", std::nullopt},
        {remote_rejected, "https://user@host/x", "git remote must not contain credentials"},
        {remote_rejected, "ssh://u:p@host/x", "git remote must not contain credentials"},
        {remote_rejected, "ftp://host/x", "unsupported Git remote transport"},
        {remote_rejected, "-oProxyCommand=x", "git remote contains whitespace, control characters, or starts with -"},
        {remote_rejected, "https://host/x?y", "git remote must not contain a query or fragment"},
        {remote_rejected, "", "git remote is empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(c.input), c.rejection) << c.input;
    EXPECT_FALSE(identity_rejected("org/name"));
    for (const char* bad : {"a/b/c", "/b", "a/", ".a/b", "ab"}) EXPECT_EQ(identity_rejected(bad), "repository identity must be org/name") << bad;
    EXPECT_EQ(optional_token("Default runtime", std::string(64, 'a')).value, std::string(64, 'a'));
    EXPECT_EQ(optional_token("Default runtime", std::string(65, 'a')).error, "Default runtime must be a short token");
    EXPECT_EQ(toml_basic_string("a\"b\\c\td\x1B\xC2\x85\xC3\xA9"), "\"a\\\"b\\\\c\\td\\u001b\\u0085\xC3\xA9\"");
    EXPECT_EQ(toml_string_array({}), "[]");
}

TEST(SettingsWriter, UpsertKeepsOtherLines) {
    std::string text = "# top\r\n[tools.hy-loom]\r\nurl = \"old\"  # note\r\nurl = 'dup'\r\n\r\n[other]\r\nk = 1";
    EXPECT_EQ(upsert(text, "tools.hy-loom", "url", "\"new\""),
              "# top\n[tools.hy-loom]\nurl = \"new\"\nurl = \"new\"\n\n[other]\nk = 1\n");
    EXPECT_EQ(upsert("[a]\nx = 1\n", "a", "y", "2"), "[a]\ny = 2\nx = 1\n");
    EXPECT_EQ(upsert("", "a", "y", "2"), "[a]\ny = 2\n");
    EXPECT_EQ(upsert("k = 1\n", "a", "y", "2"), "k = 1\n\n[a]\ny = 2\n");
    EXPECT_EQ(upsert_tool("k = 1\n", "tools.hy-loom", ""), "k = 1\n");
    EXPECT_EQ(upsert_tool("[tools.hy-loom]\nurl = \"x\"\n", "tools.hy-loom", ""), "[tools.hy-loom]\nurl = \"\"\n");
}

struct ConfigFolder {
    platform::TempFolder tmp = platform::TempFolder::create("settings").value();
    std::filesystem::path path() const { return tmp.path() / "halcyra" / "config.toml"; }
    void write(const std::string& text, mode_t mode = 0644) const {
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << text;
        ::chmod(path().c_str(), mode);
    }
    std::string read() const {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

SettingsWrite form() { return {"", "", "", "", "", "Worktrees", "", ""}; }

TEST(SettingsSave, NewFileLayoutAndMode) {
    ConfigFolder cfg;
    auto f = form();
    f.agents = "Codex, claude codex";
    EXPECT_FALSE(save_settings(cfg.path(), f));
    EXPECT_EQ(cfg.read(),
              "[runtime.picking.research]\ndefault_agents = [\"codex\", \"claude\"]\n\n"
              "[runtime.picking]\nisolation = \"Worktrees\"\nruntime = \"\"\npermissions = \"\"\n");
    struct stat st {};
    ::stat(cfg.path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsSave, RefusalsChangeNothing) {
    ConfigFolder cfg;
    cfg.write("[other]\nk = 1\n", 0640);
    struct Case {
        std::function<void(SettingsWrite&)> change;
        std::string message;
    } cases[] = {
        {[](SettingsWrite& f) { f.agents = "ok a/b"; }, "agent name is not a token: a/b"},
        {[](SettingsWrite& f) { f.permissions = std::string(65, 'p'); }, "Default permissions must be a short token"},
        {[](SettingsWrite& f) { f.isolation = "worktrees"; }, "isolation must be Worktrees, vm, or cloud"},
        {[](SettingsWrite& f) { f.git_identity = "org/name"; }, "connect git needs both org/name and a remote"},
        {[](SettingsWrite& f) { f.hy_loom_url = "ftp://x"; }, "tool url must be http or https"},
    };
    for (const auto& c : cases) {
        auto f = form();
        c.change(f);
        EXPECT_EQ(save_settings(cfg.path(), f), c.message);
        EXPECT_EQ(cfg.read(), "[other]\nk = 1\n");
    }
    EXPECT_FALSE(save_settings(cfg.path(), form()));
    struct stat st {};
    ::stat(cfg.path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SettingsSave, LinesOutsideTheLineModelAreRefused) {
    ConfigFolder cfg;
    const std::string unsafe[] = {
        "[runtime.picking.research]\ndefault_agents = [\n  \"a\",\n]\n",     // multi-line array
        "[runtime.picking]\n\"isolation\" = \"vm\"\n",                        // quoted key
        "[runtime]\npicking.isolation = \"vm\"\n",                            // dotted key
        "[[tools.hy-loom]]\nurl = \"http://x\"\n[tools.hy-loom]\n",           // array of tables
        "not toml at all = = =\n",                                           // invalid already
    };
    for (const auto& text : unsafe) {
        cfg.write(text);
        auto f = form();
        f.hy_loom_url = "http://localhost:1";
        f.agents = "a";
        auto refused = save_settings(cfg.path(), f);
        EXPECT_TRUE(refused) << text;
        EXPECT_EQ(cfg.read(), text);
    }
}

TEST(SettingsSave, ThroughALinkAndEscaped) {
    ConfigFolder cfg;
    auto real = cfg.tmp.path() / "dotfiles" / "config.toml";
    std::filesystem::create_directories(real.parent_path());
    std::ofstream(real) << "# mine\n";
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_directories(cfg.path().parent_path());
    std::filesystem::create_symlink(real, cfg.path());
    auto f = form();
    f.git_identity = "org/name";
    f.git_remote = "file:///srv/a\"b\\c";
    EXPECT_FALSE(save_settings(cfg.path(), f));
    EXPECT_TRUE(std::filesystem::is_symlink(cfg.path()));
    std::ifstream in(real);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.rfind("# mine\n", 0), 0u);
    EXPECT_NE(text.find("[repositories.\"org/name\"]\nremote = \"file:///srv/a\\\"b\\\\c\"\n"), std::string::npos);
    struct stat st {};
    ::stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(table_value(text, "repositories.\"org/name\"", "remote"), "file:///srv/a\"b\\c");
}

}  // namespace
}  // namespace hy::web::app::settings_config
