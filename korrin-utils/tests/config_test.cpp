#include "input/config.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "kdl/config_printer.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

KeyWithModifier key(const char* t) { return *KeyWithModifier::from_str(t); }

const Config& builtin() {
    static const Config c = [] {
        auto r = Config::from_default_assets();
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : render_config_error(r.error()));
        return r.ok() ? *r : Config{};
    }();
    return c;
}

TEST(BuiltinConfig, IsTheCompiledInResourceUnchanged) {
    EXPECT_EQ(default_config_text(), slurp(fs::path(HY_TEST_FIXTURES).parent_path().parent_path() / "assets" / "default-config.kdl"));
}

TEST(BuiltinConfig, ReadsTheProductDefaults) {
    const Config& c = builtin();
    EXPECT_EQ(c.options.auto_lock_after_seconds, 30u);
    Options only_lock;
    only_lock.auto_lock_after_seconds = 30;
    EXPECT_EQ(c.options, only_lock);
    EXPECT_EQ(c.web_client, WebClientConfig{});
    EXPECT_TRUE(c.themes.themes.empty());
    EXPECT_EQ(c.ui, UiConfig{});
    EXPECT_TRUE(c.env.env.empty());
    EXPECT_EQ(c.plugins.list(), (std::vector<std::string>{"about", "compact-bar", "configuration", "filepicker",
                                                          "hy-tab-title", "loom-host", "plugin-manager", "ruvazur",
                                                          "session-manager", "session-rail", "status-bar", "tab-bar",
                                                          "welcome-screen"}));
    EXPECT_EQ(c.plugins.aliases.at("filepicker").initial_cwd, fs::path("/"));
    EXPECT_TRUE(c.plugins.aliases.at("filepicker").configuration.inner.empty());
    ASSERT_EQ(c.background_plugins.size(), 2u);
    EXPECT_EQ(c.background_plugins[0].location_string(), "hy-loom:link");
    EXPECT_EQ(c.background_plugins[1].location_string(), "hy-loom:hy-tab-title");

    auto modes = c.keybinds.normalised();
    EXPECT_EQ(modes.size(), 14u);  // the thirteen blocks plus prompt, reached by the shared blocks
    const auto& locked = modes.at(InputMode::Locked);
    EXPECT_EQ(locked.size(), 8u);  // "Ctrl g" and the seven shared keys
    EXPECT_TRUE(locked.contains(key("Ctrl g")));
    EXPECT_FALSE(locked.contains(key("Ctrl q")));
    for (int i = 1; i <= 9; ++i) {
        const auto* actions = c.keybinds.get_actions_for_key_in_mode(InputMode::Tab, key(std::to_string(i).c_str()));
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->size(), 2u);
        EXPECT_EQ(debug(*actions), "[GoToTab { index: " + std::to_string(i) + " }, SwitchToMode { input_mode: Normal }]");
    }
    EXPECT_EQ(c.keybinds.get_actions_for_key_in_mode(InputMode::Normal, key("Alt Left")), nullptr);
    EXPECT_EQ(c.keybinds.get_actions_for_key_in_mode(InputMode::Normal, key("Alt e")), nullptr);
}

TEST(BuiltinConfig, DocumentsOptionsAsTheWriterDoes) {
    const std::string_view text = default_config_text();
    const std::set<std::string> undocumented = {"theme_dark",          "theme_light",         "session_name",
                                                "attach_to_session",   "serialization_interval",
                                                "show_startup_tips",   "visual_bell",         "focus_follows_mouse",
                                                "mouse_click_through"};
    Options lock;
    lock.auto_lock_after_seconds = 30;
    std::size_t documented = 0;
    std::size_t last = 0;
    for (const auto& node : lock.to_kdl()) {
        const std::string written = print_config_document({node});
        const std::size_t at = text.find(written);
        if (undocumented.contains(node.name)) {
            EXPECT_EQ(at, std::string_view::npos) << node.name;
            continue;
        }
        ++documented;
        ASSERT_NE(at, std::string_view::npos) << written;
        EXPECT_GT(at, last) << node.name;  // in the writer's order
        last = at;
    }
    EXPECT_EQ(documented, 39u);
    EXPECT_TRUE(text.ends_with("\nweb_client {\n    font \"monospace\"\n}\n")) << text.substr(text.size() - 80);
}

TEST(Config, UserDocumentOverBuiltin) {
    std::string user =
        "keybinds {\n    normal {\n        bind \"Ctrl g\" { Detach; }\n    }\n}\nkeybinds {\n    normal clear-defaults=true {\n    }\n}\n"
        "load_plugins {\n}\nplugins {\n    tab-bar location=\"file:/opt/bar.wasm\"\n}\n"
        "ui {\n    pane_frames {\n        rounded_corners rounded=true\n        hide_session_name hide=true\n    }\n}\n"
        "web_client {\n    cursor_blink true\n}\nfoo 1\ntheme \"dark\"\n";
    Config base = builtin();
    base.web_client.font = "Menlo";
    base.ui.pane_frames.hide_session_name = true;
    auto c = Config::from_kdl(user, base);
    ASSERT_TRUE(c.ok()) << c.error().message();
    EXPECT_EQ(c->keybinds.get_actions_for_key_in_mode(InputMode::Normal, key("Ctrl g"))->at(0), Action(act::Detach{}));
    EXPECT_EQ(c->keybinds.get_actions_for_key_in_mode(InputMode::Pane, key("Ctrl g"))->at(0),
              Action(act::SwitchToMode{InputMode::Locked}));
    EXPECT_TRUE(c->background_plugins.empty());
    EXPECT_EQ(c->plugins.aliases.at("tab-bar").location.display(), "file:/opt/bar.wasm");
    EXPECT_EQ(c->plugins.aliases.size(), 13u);
    EXPECT_TRUE(c->ui.pane_frames.rounded_corners);
    EXPECT_FALSE(c->ui.pane_frames.hide_session_name);
    EXPECT_EQ(c->web_client.font, "monospace");
    EXPECT_TRUE(c->web_client.cursor_blink);
    EXPECT_EQ(c->options.theme, "dark");
    EXPECT_EQ(c->options.auto_lock_after_seconds, 30u);
    EXPECT_EQ(*Config::from_kdl("", builtin()), builtin());
}

TEST(Config, LoadPluginsDeduplicatesAndReportsBadEntries) {
    auto c = Config::from_kdl(
        "load_plugins {\n  \"hy-loom:link\"\n  \"hy-loom:link\"\n  my-alias\n  \"hy-loom:link\" {\n    a 1\n  }\n}\n");
    ASSERT_TRUE(c.ok()) << c.error().message();
    ASSERT_EQ(c->background_plugins.size(), 3u);
    EXPECT_EQ(c->background_plugins[1].location_string(), "my-alias");
    auto bad = Config::from_kdl("plugins {\n  x location=\"ftp://a/b\"\n}\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message().starts_with("PluginsError: Only 'file:', 'http(s):', 'hy-loom:' and legacy "
                                                  "'korrin:' url schemes are supported for plugin lookup. 'ftp://a/b'"));
}

TEST(Config, PluginAliasesAndBackgroundPluginsUseLayoutPluginValues) {
    auto c = Config::from_kdl(
        "plugins {\n"
        "    my-alias location=\"hy-loom:ruvazur\" {\n        cwd \"/\"\n        colour \"red\"\n    }\n"
        "    other {\n        location \"file:/opt/p.wasm\"\n    }\n"
        "    nowhere {\n        cwd \"/tmp\"\n    }\n"
        "}\n"
        "load_plugins {\n    \"file:rel.wasm\" cwd=\"/base\"\n    my-alias {\n        k \"v\"\n    }\n}\n");
    ASSERT_TRUE(c.ok()) << render_config_error(c.error());
    EXPECT_EQ(c->plugins.list(), (std::vector<std::string>{"my-alias", "other"}));
    const RunPlugin& alias = c->plugins.aliases.at("my-alias");
    EXPECT_EQ(alias.location.display(), "hy-loom:ruvazur");
    EXPECT_EQ(alias.initial_cwd, fs::path("/"));
    EXPECT_EQ(alias.configuration.inner, (std::map<std::string, std::string>{{"colour", "red"}}));
    EXPECT_EQ(c->plugins.aliases.at("other").location.display(), "file:/opt/p.wasm");

    ASSERT_EQ(c->background_plugins.size(), 2u);
    EXPECT_EQ(c->background_plugins[0].location_string(), "file:/base/rel.wasm");
    EXPECT_EQ(c->background_plugins[0].get_initial_cwd(), fs::path("/base"));
    ASSERT_TRUE(c->background_plugins[1].is_alias());
    EXPECT_EQ(std::get<PluginAlias>(c->background_plugins[1].value).configuration->inner,
              (std::map<std::string, std::string>{{"k", "v"}}));

    // Written back and read again, every alias and background plugin stays.
    auto back = Config::from_kdl(c->to_string());
    ASSERT_TRUE(back.ok()) << render_config_error(back.error());
    EXPECT_EQ(back->plugins, c->plugins);
    EXPECT_EQ(back->background_plugins, c->background_plugins);
    EXPECT_EQ(back->background_plugins[0].get_initial_cwd(), fs::path("/base"));
    EXPECT_TRUE(c->plugins.debug().starts_with("PluginAliases { aliases: {\"my-alias\": RunPlugin { "
                                               "_allow_exec_host_cmd: false, location: Korrin(PluginTag(\"ruvazur\"))"))
        << c->plugins.debug();
}

TEST(Config, FromPathPointsErrorsIntoTheFile) {
    testing::TempDir tmp;
    fs::path file = tmp.path() / "config.kdl";
    spit(file, "keybinds {\n    normal {\n        bind \"Ctrl x\" { }\n        frob\n    }\n}\n");
    auto r = Config::from_path(file);
    ASSERT_FALSE(r.ok());
    const KdlError* k = r.error().kdl_error();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->error_message, "Unknown keybind instruction: 'frob'");
    ASSERT_TRUE(k->src);
    EXPECT_EQ(k->src->name, file.string());
    std::string report = render_config_error(r.error());
    EXPECT_NE(report.find("Failed to parse hy-loom configuration"), std::string::npos);
    EXPECT_NE(report.find("Unknown keybind instruction: 'frob'"), std::string::npos);
    EXPECT_NE(report.find("For more information, please see our configuration guide: "), std::string::npos);

    spit(file, "keybinds {\n    normal {\n        bind \"Ctrl x\" { Frob 1; }\n    }\n}\n");
    auto action = Config::from_path(file);
    ASSERT_FALSE(action.ok());
    ASSERT_NE(action.error().kdl_error(), nullptr);
    EXPECT_EQ(action.error().kdl_error()->error_message, "Unsupported action: Frob");
    EXPECT_TRUE(action.error().kdl_error()->src.has_value());

    spit(file, "theme \"a\" \"b\nfoo");
    auto syntax = Config::from_path(file);
    ASSERT_FALSE(syntax.ok());
    ASSERT_NE(syntax.error().kdl_error(), nullptr);
    EXPECT_TRUE(syntax.error().kdl_error()->src.has_value());

    auto missing = Config::from_path(tmp.path() / "nope.kdl");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message().starts_with("IoError: "));
    EXPECT_TRUE(missing.error().message().ends_with(", File: " + (tmp.path() / "nope.kdl").string()));
    fs::create_directory(tmp.path() / "dir.kdl");
    EXPECT_TRUE(Config::from_path(tmp.path() / "dir.kdl").error().message().starts_with("IoError: "));
}

TEST(Config, TryFromChoosesTheFile) {
    testing::TempDir tmp;
    ConfigArgs named;
    named.config = tmp.path() / "missing.kdl";
    EXPECT_TRUE(Config::try_from(named).error().message().starts_with("IoError: "));
    ConfigArgs dir;
    dir.config_dir = tmp.path();
    EXPECT_EQ(*Config::try_from(dir), builtin());
    spit(tmp.path() / "config.kdl", "");
    EXPECT_EQ(*Config::try_from(dir), builtin());
    spit(tmp.path() / "config.kdl", "theme \"x\"\n");
    EXPECT_EQ(Config::try_from(dir)->options.theme, "x");
    ConfigArgs clean_with_file;
    clean_with_file.setup_clean = true;
    clean_with_file.config = tmp.path() / "config.kdl";
    EXPECT_EQ(Config::try_from(clean_with_file)->options.theme, "x");
    EXPECT_EQ(Config::config_file_path(dir), tmp.path() / "config.kdl");
    EXPECT_EQ(Config::config_file_path(named), named.config);
}

TEST(ConfigWriter, WrittenConfigReadsBackEqual) {
    Config c = builtin();
    auto with_extras = Config::from_kdl(
        "themes {\n    zed {\n    }\n    Alpha {\n        text_unselected {\n            base 1 2 3\n            emphasis_0 "
        "1\n            emphasis_1 1\n            emphasis_2 1\n            emphasis_3 1\n        }\n    }\n}\n"
        "env {\n    b \"2\"\n    A \"1\"\n}\nui {\n    pane_frames {\n        hide_session_name true\n    }\n}\n"
        "web_client {\n    theme {\n        red 196\n    }\n    cursor_style \"bar\"\n    mac_option_is_meta false\n}\n"
        "keybinds {\n    prompt {\n        bind \"x\" { }\n    }\n}\n",
        c);
    ASSERT_TRUE(with_extras.ok()) << with_extras.error().message();
    std::string text = with_extras->to_string();
    auto back = Config::from_kdl(text);
    ASSERT_TRUE(back.ok()) << render_config_error(back.error()) << text;
    EXPECT_EQ(*back, *with_extras);
    EXPECT_LT(text.find("Alpha {"), text.find("zed {"));
    EXPECT_NE(text.find("\n// Plugin aliases - can be used to change the implementation of hy-loom\n"
                        "// changing these requires a restart to take effect\nplugins {\n"),
              std::string::npos);
    EXPECT_NE(text.find("keybinds clear-defaults=true {"), std::string::npos);
}

TEST(ConfigFile, SavesBehindNumberedBackups) {
    testing::TempDir tmp;
    fs::path file = tmp.path() / "config.kdl";
    std::string text = builtin().to_string();
    auto first = Config::write_config_to_disk(text, file);
    ASSERT_TRUE(first.ok()) << first.error().reason;
    EXPECT_EQ(slurp(file), text);
    ASSERT_TRUE(Config::write_config_to_disk(text, file).ok());
    EXPECT_TRUE(fs::exists(tmp.path() / "config.kdl.bak"));
    EXPECT_TRUE(slurp(file).starts_with("//\n// THIS FILE WAS AUTOGENERATED BY KORRIN, THE PREVIOUS FILE AT THIS "
                                        "LOCATION WAS COPIED TO: " +
                                        (tmp.path() / "config.kdl.bak").string() + "\n//\n\n"));
    ASSERT_TRUE(Config::write_config_to_disk(text, file).ok());
    ASSERT_TRUE(Config::write_config_to_disk(text, file).ok());
    EXPECT_TRUE(fs::exists(tmp.path() / "config.kdl.bak.1"));
    EXPECT_TRUE(fs::exists(tmp.path() / "config.kdl.bak.2"));
    // The saved file carries exactly one header.
    EXPECT_EQ(slurp(file).find("AUTOGENERATED", 50), std::string::npos);

    std::string before = slurp(file);
    auto bad = Config::write_config_to_disk("keybinds {", file);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().path);
    EXPECT_EQ(slurp(file), before);
    for (int i = 3; i <= 99; ++i) spit(tmp.path() / ("config.kdl.bak." + std::to_string(i)), "");
    auto full = Config::write_config_to_disk(text, file);
    ASSERT_FALSE(full.ok());
    EXPECT_FALSE(full.error().path);
    EXPECT_EQ(slurp(file), before);
    // No temporary file is left beside the configuration.
    for (const auto& e : fs::directory_iterator(tmp.path())) {
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

TEST(ConfigFile, SavingThroughALinkUpdatesItsTarget) {
    testing::TempDir tmp;
    fs::create_directories(tmp.path() / "dotfiles");
    const fs::path target = tmp.path() / "dotfiles" / "config.kdl";
    const fs::path link = tmp.path() / "config.kdl";
    spit(target, "keybinds {\n}\n");
    fs::create_symlink("dotfiles/config.kdl", link);
    const std::string text = builtin().to_string();
    auto saved = Config::write_config_to_disk(text, link);
    ASSERT_TRUE(saved.ok()) << saved.error().reason;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_NE(slurp(target).find(text), std::string::npos);
    EXPECT_EQ(slurp(link), slurp(target));
}

TEST(ConfigFile, SavingKeepsEveryBindingOrIsRefused) {
    testing::TempDir tmp;
    fs::path file = tmp.path() / "config.kdl";
    auto saved = builtin().save_to_disk(file);
    ASSERT_TRUE(saved.ok()) << saved.error().reason;
    EXPECT_EQ(saved->keybinds, builtin().keybinds);

    // A pipe to a running plugin instance is left out on purpose.
    Config with_pipe = builtin();
    act::KeybindPipe temporary;
    temporary.plugin_id = 7;
    temporary.name = "go";
    with_pipe.keybinds.get_input_mode_mut(InputMode::Normal)[key("Ctrl y")] = {Action(temporary),
                                                                                Action(act::Detach{})};
    auto pipe_saved = with_pipe.save_to_disk(file);
    ASSERT_TRUE(pipe_saved.ok()) << pipe_saved.error().reason;
    EXPECT_EQ(*pipe_saved->keybinds.get_actions_for_key_in_mode(InputMode::Normal, key("Ctrl y")),
              std::vector<Action>{Action(act::Detach{})});

    // Any other action without a written form refuses the save.
    Config lossy = builtin();
    lossy.keybinds.get_input_mode_mut(InputMode::Tab)[key("Alt z")] = {Action(act::DumpScreen{})};
    std::string before = slurp(file);
    auto refused = lossy.save_to_disk(file);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().path, file);
    EXPECT_EQ(refused.error().reason,
              "Failed to write config: the binding of \"Alt z\" in tab mode (DumpScreen) cannot be written back");
    EXPECT_EQ(slurp(file), before);

    // Common bindings that read from a configuration save and read back.
    Config common = builtin();
    auto& normal = common.keybinds.get_input_mode_mut(InputMode::Normal);
    normal[key("Alt F1")] = {Action(act::ClearScreen{})};
    normal[key("Alt F2")] = {Action(act::Confirm{})};
    normal[key("Alt F3")] = {Action(act::Deny{})};
    normal[key("Alt F4")] = {Action(act::RenameSession{"work"})};
    auto unresolved = RunPluginOrAlias::from_url("nobody_defined_me", std::map<std::string, std::string>{{"k", "v"}},
                                                 std::nullopt, std::nullopt);
    ASSERT_TRUE(unresolved.ok());
    normal[key("Alt F5")] = {Action(act::LaunchOrFocusPlugin{*unresolved, true, false, false, false, false, std::nullopt})};
    normal[key("Alt F6")] = {Action(act::OverrideLayout{})};
    auto common_saved = common.save_to_disk(file);
    ASSERT_TRUE(common_saved.ok()) << common_saved.error().reason;
    EXPECT_EQ(common_saved->keybinds, common.keybinds);
}

TEST(ConfigFile, UnreadableCurrentFileIsNotReplaced) {
    testing::TempDir tmp;
    fs::path file = tmp.path() / "config.kdl";
    spit(file, "\xff\xfe");
    auto r = Config::write_config_to_disk("theme \"a\"\n", file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().path, file);
    EXPECT_EQ(slurp(file), "\xff\xfe");
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

TEST(DefaultConfigDir, PrefersAFolderHoldingConfigKdl) {
    testing::TempDir tmp;
    testing::ScopedEnv env;
    env.set("HOME", tmp.path().string());
    fs::path first = tmp.path() / ".config/hy-loom";
    fs::path second = tmp.path() / ".config/brasswick/tessary/hy-loom";
    fs::create_directories(first);
    fs::create_directories(second);
    EXPECT_EQ(find_default_config_dir(), first);
    spit(second / "config.kdl", "");
    EXPECT_EQ(find_default_config_dir(), second);
    fs::create_directory(first / "config.kdl");  // a folder of that name does not count
    EXPECT_EQ(find_default_config_dir(), second);
}

TEST(DefaultConfigDir, AnEmptyHomeFallsBackToTheAccountsHomeFolder) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    testing::ScopedEnv env;
    env.set("HOME", account->pw_dir);
    const auto with_home = find_default_config_dir();
    env.set("HOME", "");
    EXPECT_EQ(find_default_config_dir(), with_home);
}

}  // namespace
}  // namespace korrin
