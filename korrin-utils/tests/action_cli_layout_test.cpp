#include <gtest/gtest.h>

#include "input/action_cli.hpp"
#include "input/action_cli_layout.hpp"
#include "input/template_adoption.hpp"
#include "layout_command_census.hpp"
#include "layout_fixture.hpp"

namespace korrin {

inline void PrintTo(const Action& a, std::ostream* os) { *os << a.debug(); }

namespace {

namespace fs = std::filesystem;
using namespace testing;

const char* const URL = "https://example.com/l.kdl";

class CliLayouts : public ::testing::Test {
protected:
    CliLayouts() { folder_.write_samples(); }

    Result<std::vector<Action>, std::string> convert(CliActionVariant v) {
        Config config;
        config.options.layout_dir = folder_.folder();
        return actions_from_cli(CliAction{std::move(v)}, config);
    }

    // Serves `text` for every URL and records what was asked for.
    void serve(std::string text) {
        set_blocking_fetch([this, text = std::move(text)](const std::string& url) -> Result<std::string, DownloaderError> {
            fetched_.push_back(url);
            return text;
        });
    }

    LayoutFolder folder_;
    std::vector<std::string> fetched_;
};

std::vector<bool> focus_of(const std::vector<Action>& actions) {
    std::vector<bool> out;
    for (const auto& a : actions) out.push_back(a.get_if<act::NewTab>()->should_change_focus_to_new_tab);
    return out;
}

TEST_F(CliLayouts, NewTabGivesOneTabPerLayoutTab) {
    cli::NewTab a;
    a.layout = fs::path("three");
    a.name = "fallback";
    a.after_base = true;
    a.initial_command = {"make", "test"};
    a.block_until_exit_failure = true;
    auto tabs = convert(a);
    ASSERT_TRUE(tabs.ok()) << tabs.error();
    ASSERT_EQ(tabs->size(), 3u);
    EXPECT_EQ(focus_of(*tabs), (std::vector<bool>{true, false, false}));
    const char* names[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& t = *(*tabs)[i].get_if<act::NewTab>();
        EXPECT_EQ(t.tab_name, names[i]);
        EXPECT_EQ(t.placement, TabPlacement::AfterBase);
        EXPECT_EQ(t.first_pane_unblock_condition, UnblockCondition::OnExitFailure);
        EXPECT_FALSE(t.cwd);
        ASSERT_TRUE(t.initial_panes);
        ASSERT_EQ(t.initial_panes->size(), 1u);
        EXPECT_TRUE(t.tiled_layout);
        EXPECT_TRUE(t.swap_tiled_layouts);
    }

    a.no_focus = true;
    EXPECT_EQ(focus_of(convert(a).value()), (std::vector<bool>{false, false, false}));

    // A layout without tabs gives one tab named by `--name`.
    cli::NewTab plain;
    plain.layout = fs::path("plain");
    plain.name = "fallback";
    auto one = convert(plain);
    ASSERT_TRUE(one.ok()) << one.error();
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().get_if<act::NewTab>()->tab_name, "fallback");
    EXPECT_TRUE(one->front().get_if<act::NewTab>()->should_change_focus_to_new_tab);
    EXPECT_EQ(one->front().get_if<act::NewTab>()->tiled_layout->pane_count(), 2u);
}

TEST(NewTabFocus, ATabsOwnSettingHoldsAndOtherwiseTheFirstTakesIt) {
    struct Case {
        std::vector<std::optional<bool>> roots;
        bool no_focus;
        std::vector<bool> expected;
    };
    const std::vector<Case> cases = {
        {{std::nullopt, std::nullopt, std::nullopt}, false, {true, false, false}},
        {{std::nullopt, std::nullopt, std::nullopt}, true, {false, false, false}},
        {{std::nullopt, true, std::nullopt, std::nullopt}, false, {false, true, false, false}},
        {{std::nullopt, true, std::nullopt}, true, {false, false, false}},
        {{false, std::nullopt, std::nullopt}, false, {false, true, false}},
        {{false, false}, false, {false, false}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<TabEntry> tabs;
        for (const auto& focus : c.roots) {
            TabEntry tab;
            tab.tiled.focus = focus;
            tabs.push_back(tab);
        }
        EXPECT_EQ(cli_layout::new_tab_focus(tabs, c.no_focus), c.expected) << tabs.size() << " tabs";
    }
}

TEST_F(CliLayouts, LayoutStringWinsAndItsPanesRunInThePaneFolder) {
    cli::NewTab a;
    a.layout = fs::path("three");
    a.layout_string = NO_TABS;
    a.cwd = fs::path("sub");
    auto tabs = convert(a);
    ASSERT_TRUE(tabs.ok()) << tabs.error();
    ASSERT_EQ(tabs->size(), 1u);
    const auto runs = tabs->front().get_if<act::NewTab>()->tiled_layout->extract_run_instructions();
    ASSERT_TRUE(runs.front() && runs.front()->command());
    EXPECT_EQ(runs.front()->command()->cwd, PathValue(fs::current_path() / "sub"));
}

TEST_F(CliLayouts, LayoutErrors) {
    cli::NewTab missing;
    missing.layout = fs::path("nowhere");
    EXPECT_EQ(convert(missing).error(), "Failed to load layout: IoError: The layout was not found, File: nowhere");

    cli::NewTab broken;
    broken.layout = fs::path("broken");
    const std::string report = convert(broken).error();
    // The annotated report names the file and shows the faulty text.
    EXPECT_NE(report.find("broken"), std::string::npos) << report;
    EXPECT_NE(report.find("layout { pane { ; }"), std::string::npos) << report;

    cli::OverrideLayout override_broken;
    override_broken.layout_string = BROKEN;
    const std::string override_report = convert(override_broken).error();
    EXPECT_NE(override_report.find("layout-string"), std::string::npos) << override_report;

    cli::OverrideLayout override_missing;
    override_missing.layout = fs::path("nowhere");
    EXPECT_EQ(convert(override_missing).error(),
              "Failed to load layout: IoError: The layout was not found, File: nowhere");

    set_blocking_fetch([](const std::string& url) -> Result<std::string, DownloaderError> {
        return Err(DownloaderError{DownloaderError::Kind::Request, "refused " + url});
    });
    cli::NewTab new_tab_url;
    new_tab_url.layout = fs::path(URL);
    EXPECT_EQ(convert(new_tab_url).error(), std::string("Failed to load layout: RequestError: refused ") + URL);
    cli::OverrideLayout override_url;
    override_url.layout = fs::path(URL);
    EXPECT_EQ(convert(override_url).error(), std::string("Failed to load layout from URL: RequestError: refused ") + URL);
}

TEST_F(CliLayouts, OverrideLayoutListsEveryTabWithOrWithoutAdoption) {
    cli::OverrideLayout a;
    a.layout = fs::path("three");
    a.retain_existing_terminal_panes = true;
    a.apply_only_to_active_tab = true;
    auto plain = convert(a);
    ASSERT_TRUE(plain.ok()) << plain.error();
    const auto& o = *plain->front().get_if<act::OverrideLayout>();
    ASSERT_EQ(o.tabs.size(), 3u);
    EXPECT_EQ(o.tabs[1].tab_index, 1u);
    EXPECT_FALSE(o.template_adoption);
    EXPECT_TRUE(o.retain_existing_terminal_panes);
    EXPECT_TRUE(o.apply_only_to_active_tab);

    a.apply_only_to_active_tab = false;
    a.template_adoption_id = "12";
    a.expected_template_generation = "gen-3";
    auto adopted = convert(a);
    ASSERT_TRUE(adopted.ok()) << adopted.error();
    const auto& ad = *adopted->front().get_if<act::OverrideLayout>();
    ASSERT_TRUE(ad.template_adoption);
    auto decoded = TemplateAdoption::decode(*ad.template_adoption);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->request_id, "12");
    EXPECT_EQ(TemplateAdoption::tabs(decoded->layout), ad.tabs);

    cli::OverrideLayout none_tabs;
    none_tabs.layout = fs::path("plain");
    auto single = convert(none_tabs);
    ASSERT_TRUE(single.ok());
    ASSERT_EQ(single->front().get_if<act::OverrideLayout>()->tabs.size(), 1u);
    EXPECT_FALSE(single->front().get_if<act::OverrideLayout>()->tabs[0].tab_name);
}

TEST_F(CliLayouts, SwitchSessionChecksTheLayoutAndSendsItsName) {
    cli::SwitchSession bad;
    bad.name = "work";
    bad.layout_string = BROKEN;
    const std::string report = convert(bad).error();
    EXPECT_NE(report.find("layout-string"), std::string::npos) << report;

    cli::SwitchSession good;
    good.name = "work";
    good.layout_string = NO_TABS;
    auto s = convert(good);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->front().get_if<act::SwitchSession>()->layout, LayoutInfo{LayoutInfo::Stringified{NO_TABS}});

    // `--layout-dir` is resolved against the caller's folder here.
    cli::SwitchSession by_name;
    by_name.name = "work";
    by_name.layout = fs::path("one");
    by_name.layout_dir = fs::path("layouts");
    auto named = convert(by_name);
    ASSERT_TRUE(named.ok()) << named.error();
    const auto& info = named->front().get_if<act::SwitchSession>()->layout;
    ASSERT_TRUE(info);
    const auto* file = std::get_if<LayoutInfo::File>(&info->value);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs::path(file->path), fs::current_path() / "layouts" / "one.kdl");

    cli::SwitchSession missing;
    missing.name = "work";
    missing.layout = fs::path("nowhere");
    EXPECT_EQ(convert(missing).error(), "IoError: The layout was not found, File: nowhere");
}

TEST_F(CliLayouts, NoCommandOfADownloadedLayoutStartsUnconfirmed) {
    serve(COMMANDS_EVERYWHERE);

    cli::NewTab new_tab;
    new_tab.layout = fs::path(URL);
    auto tabs = convert(new_tab);
    ASSERT_TRUE(tabs.ok()) << tabs.error();
    CommandCensus new_tab_census;
    for (const auto& a : *tabs) new_tab_census.action(a);
    EXPECT_EQ(new_tab_census.running, std::vector<std::string>{});
    EXPECT_FALSE(new_tab_census.held.empty());

    cli::OverrideLayout override_layout;
    override_layout.layout = fs::path(URL);
    override_layout.template_adoption_id = "5";
    override_layout.expected_template_generation = "g";
    auto overridden = convert(override_layout);
    ASSERT_TRUE(overridden.ok()) << overridden.error();
    CommandCensus override_census;
    override_census.action(overridden->front());
    EXPECT_EQ(override_census.running, std::vector<std::string>{});
    EXPECT_FALSE(override_census.held.empty());
    // The adoption carries the whole layout: template, session layer and swap
    // layouts are held there as well.
    auto decoded = TemplateAdoption::decode(*overridden->front().get_if<act::OverrideLayout>()->template_adoption);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    CommandCensus adoption_census;
    adoption_census.layout(decoded->layout);
    EXPECT_EQ(adoption_census.running, std::vector<std::string>{});
    EXPECT_GE(adoption_census.held.size(), 8u);

    cli::SwitchSession switch_session;
    switch_session.name = "remote";
    switch_session.layout = fs::path(URL);
    auto switched = convert(switch_session);
    ASSERT_TRUE(switched.ok()) << switched.error();
    EXPECT_EQ(switched->front().get_if<act::SwitchSession>()->layout, LayoutInfo{LayoutInfo::Url{URL}});

    EXPECT_EQ(fetched_, (std::vector<std::string>{URL, URL, URL}));

    // The same text given inline is the user's own and keeps its settings.
    cli::NewTab inline_tab;
    inline_tab.layout_string = COMMANDS_EVERYWHERE;
    auto own_tabs = convert(inline_tab);
    ASSERT_TRUE(own_tabs.ok()) << own_tabs.error();
    CommandCensus own;
    for (const auto& a : *own_tabs) own.action(a);
    EXPECT_TRUE(own.held.empty());
}

}  // namespace
}  // namespace korrin
