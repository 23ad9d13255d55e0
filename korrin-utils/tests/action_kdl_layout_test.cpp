#include <gtest/gtest.h>

#include "input/action.hpp"
#include "input/options.hpp"
#include "input/template_adoption.hpp"
#include "kdl/reader.hpp"
#include "kdl/writer.hpp"
#include "layout_fixture.hpp"

namespace korrin {

inline void PrintTo(const Action& a, std::ostream* os) { *os << a.debug(); }

namespace {

namespace fs = std::filesystem;
using namespace testing;

class KeyBindingLayouts : public ::testing::Test {
protected:
    KeyBindingLayouts() {
        folder_.write_samples();
        options_.layout_dir = folder_.folder();
    }

    ConfigResult<Action> read(const std::string& text) {
        auto doc = hy::kdl::read(text);
        EXPECT_TRUE(doc.ok()) << text;
        node_span_ = doc->nodes.front().span;
        return Action::try_from(doc->nodes.front(), options_);
    }

    // The error message of a reading that must fail on the node's own span.
    std::string node_error(const std::string& text) {
        auto a = read(text);
        EXPECT_FALSE(a.ok()) << text;
        if (a.ok()) return {};
        const auto* k = a.error().kdl_error();
        EXPECT_NE(k, nullptr);
        if (k == nullptr) return a.error().message();
        EXPECT_EQ(k->offset, node_span_.offset) << text;
        EXPECT_EQ(k->len, node_span_.length) << text;
        EXPECT_FALSE(k->src);
        return k->error_message;
    }

    LayoutFolder folder_;
    Options options_;
    hy::kdl::Span node_span_;
};

TEST_F(KeyBindingLayouts, NewTabWithoutABlockIsABareFocusedTab) {
    act::NewTab expected;
    expected.should_change_focus_to_new_tab = true;
    EXPECT_EQ(read("NewTab").value(), Action(expected));
    EXPECT_EQ(read("OverrideLayout").value(), Action(act::OverrideLayout{}));
}

TEST_F(KeyBindingLayouts, NewTabTakesTheOneTabOfItsLayout) {
    auto a = read("NewTab { layout \"one\"; name \"dev\"; }");
    ASSERT_TRUE(a.ok()) << render_config_error(a.error());
    const auto& t = *a->get_if<act::NewTab>();
    EXPECT_EQ(t.tab_name, "main");  // the layout's own name wins over the child
    ASSERT_TRUE(t.tiled_layout);
    EXPECT_EQ(t.tiled_layout->extract_run_instructions().size(), 1u);
    EXPECT_EQ(t.tiled_layout->canvas_phase, CanvasLayoutPhase::Materialized);
    EXPECT_TRUE(t.should_change_focus_to_new_tab);
    EXPECT_EQ(t.swap_tiled_layouts, std::vector<SwapTiledLayout>{});
    EXPECT_EQ(t.swap_floating_layouts, std::vector<SwapFloatingLayout>{});
    EXPECT_FALSE(t.cwd);
    EXPECT_FALSE(t.initial_panes);
    EXPECT_EQ(t.placement, TabPlacement::Append);

    // Without tabs the layout's new-tab template fills the tab, named by the child.
    auto plain = read("NewTab { layout \"plain\"; name \"dev\"; }");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->get_if<act::NewTab>()->tab_name, "dev");
    EXPECT_EQ(plain->get_if<act::NewTab>()->tiled_layout->pane_count(), 2u);
}

TEST_F(KeyBindingLayouts, AnEmptyBlockLoadsTheDefaultLayout) {
    // No default configured and no default.kdl in the folder: the built-in
    // default, which has tabs of its own and so cannot fill one tab.
    EXPECT_EQ(node_error("NewTab { }"), "Tab layout cannot itself have tabs");
    auto builtin = read("OverrideLayout { template_adoption_id \"1\"; expected_template_generation \"g\"; }");
    ASSERT_TRUE(builtin.ok()) << render_config_error(builtin.error());
    EXPECT_GT(builtin->get_if<act::OverrideLayout>()->tabs.size(), 1u);

    folder_.write("default.kdl", NO_TABS);
    auto from_folder = read("NewTab { }");
    ASSERT_TRUE(from_folder.ok());
    EXPECT_EQ(from_folder->get_if<act::NewTab>()->tiled_layout->pane_count(), 2u);

    options_.default_layout = fs::path("one");
    auto configured = read("NewTab { }");
    ASSERT_TRUE(configured.ok());
    EXPECT_EQ(configured->get_if<act::NewTab>()->tab_name, "main");
}

TEST_F(KeyBindingLayouts, TheTabFolderIsTheChildJoinedOntoTheWorkingFolder) {
    auto relative = read("NewTab { layout \"plain\"; cwd \"sub\"; }");
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative->get_if<act::NewTab>()->cwd, PathValue(fs::current_path() / "sub"));
    auto absolute = read("NewTab { layout \"plain\"; cwd \"/tmp\"; }");
    ASSERT_TRUE(absolute.ok());
    EXPECT_EQ(absolute->get_if<act::NewTab>()->cwd, PathValue("/tmp"));
    // The layout's commands run in that folder too.
    const auto runs = absolute->get_if<act::NewTab>()->tiled_layout->extract_run_instructions();
    ASSERT_FALSE(runs.empty());
    ASSERT_TRUE(runs.front() && runs.front()->command());
    EXPECT_EQ(runs.front()->command()->cwd, PathValue("/tmp"));
}

TEST_F(KeyBindingLayouts, ErrorsInTheirOrder) {
    struct Case {
        const char* node;
        const char* message;  // a prefix when it ends in ": "
    };
    const std::vector<Case> cases = {
        {"NewTab { layout \"two\"; }", "Tab layout cannot itself have tabs"},
        {"NewTab { layout \"nowhere\"; }", "Failed to load layout: IoError: The layout was not found, File: nowhere"},
        {"NewTab { layout \"broken\"; }", "Failed to load layout: "},
        {"OverrideLayout { layout \"two\"; }", "Tab layout cannot itself have tabs"},
        {"OverrideLayout { layout \"one\"; template_adoption_id \"1\"; }",
         "Template adoption requires identity and generation"},
        {"OverrideLayout { layout \"one\"; expected_template_generation \"g\"; }",
         "Template adoption requires identity and generation"},
        {"OverrideLayout { layout \"one\"; template_adoption_id \"1\"; expected_template_generation \"g\"; "
         "apply_only_to_active_tab true; }",
         "Active-tab-only adoption is invalid"},
        // A layout that cannot be loaded is reported before the adoption checks.
        {"OverrideLayout { layout \"nowhere\"; template_adoption_id \"1\"; }", "Failed to load layout: "},
        {"OverrideLayout { layout \"two\"; template_adoption_id \"1\"; apply_only_to_active_tab true; }",
         "Template adoption requires identity and generation"},
    };
    for (const auto& c : cases) {
        const std::string message = node_error(c.node);
        const std::string expected = c.message;
        if (expected.ends_with(": ")) {
            EXPECT_TRUE(message.starts_with(expected)) << c.node << " gave " << message;
        } else {
            EXPECT_EQ(message, expected) << c.node;
        }
    }
}

TEST_F(KeyBindingLayouts, OverrideLayoutCarriesOneTabOrAWholeAdoption) {
    auto single = read("OverrideLayout { layout \"one\"; retain_existing_plugin_panes true; "
                       "apply_only_to_active_tab true; }");
    ASSERT_TRUE(single.ok());
    const auto& o = *single->get_if<act::OverrideLayout>();
    ASSERT_EQ(o.tabs.size(), 1u);
    EXPECT_EQ(o.tabs[0].tab_index, 0u);
    EXPECT_EQ(o.tabs[0].tab_name, "main");
    EXPECT_TRUE(o.tabs[0].swap_tiled_layouts);
    EXPECT_FALSE(o.template_adoption);
    EXPECT_FALSE(o.retain_existing_terminal_panes);
    EXPECT_TRUE(o.retain_existing_plugin_panes);
    EXPECT_TRUE(o.apply_only_to_active_tab);

    // An identity that is no number is refused only when the session decodes it.
    auto adoption = read("OverrideLayout { layout \"three\"; name \"ignored\"; template_adoption_id \"x\"; "
                         "expected_template_generation \"g\"; retain_existing_terminal_panes true; }");
    ASSERT_TRUE(adoption.ok()) << render_config_error(adoption.error());
    const auto& a = *adoption->get_if<act::OverrideLayout>();
    ASSERT_EQ(a.tabs.size(), 3u);
    EXPECT_EQ(a.tabs[2].tab_index, 2u);
    EXPECT_EQ(a.tabs[1].tab_name, "b");
    EXPECT_TRUE(a.retain_existing_terminal_panes);
    EXPECT_FALSE(a.apply_only_to_active_tab);
    ASSERT_TRUE(a.template_adoption);
    EXPECT_NE(a.template_adoption->find("\"request_id\":\"x\""), std::string::npos) << *a.template_adoption;
    EXPECT_FALSE(TemplateAdoption::decode(*a.template_adoption).ok());

    auto valid = read("OverrideLayout { layout \"three\"; template_adoption_id \"7\"; "
                      "expected_template_generation \"g\"; }");
    ASSERT_TRUE(valid.ok());
    const auto& v = *valid->get_if<act::OverrideLayout>();
    auto decoded = TemplateAdoption::decode(*v.template_adoption);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->request_id, "7");
    EXPECT_EQ(decoded->expected_generation, "g");
    EXPECT_EQ(TemplateAdoption::tabs(decoded->layout), v.tabs);
}

// A binding that loads a layout, or names a plugin alias nobody defined,
// is written back as the user wrote it: reading the written text gives the
// same binding, and writing that again gives the same text.
TEST_F(KeyBindingLayouts, BindingsThatLoadALayoutWriteBackAsWritten) {
    options_.default_layout = fs::path("plain");
    const char* const cases[] = {
        "NewTab { layout \"one\"; name \"dev\"; }",
        "NewTab { }",
        "NewTab { layout \"plain\"; cwd \"w\"; name \"x\"; }",
        "OverrideLayout",
        "OverrideLayout { layout \"one\"; retain_existing_plugin_panes true; apply_only_to_active_tab true; }",
        "OverrideLayout { layout \"three\"; template_adoption_id \"7\"; expected_template_generation \"g\"; "
        "retain_existing_terminal_panes true; }",
        "LaunchOrFocusPlugin \"nobody_defined_me\" { floating true; colour \"red\"; }",
        "LaunchOrFocusPlugin \"nobody_defined_me\" { cwd \"/srv\"; move_to_focused_tab true; }",
        "LaunchOrFocusPlugin \"file:/p.wasm\" { cwd \"/srv\"; a \"1\"; }",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto first = read(text);
        ASSERT_TRUE(first.ok()) << render_config_error(first.error());
        auto node = first->to_kdl();
        ASSERT_TRUE(node) << "no written form";
        const std::string written = hy::kdl::write(*node);
        auto second = read(written);
        ASSERT_TRUE(second.ok()) << written;
        EXPECT_EQ(*second, *first) << written;
        auto again = second->to_kdl();
        ASSERT_TRUE(again);
        EXPECT_EQ(hy::kdl::write(*again), written);
    }
    // The unresolved alias keeps its own configuration.
    const auto alias = read(cases[6]).value();
    const auto written = hy::kdl::write(*alias.to_kdl());
    EXPECT_NE(written.find("colour \"red\""), std::string::npos) << written;
}

TEST_F(KeyBindingLayouts, AKeyBindingNeverFetchesALayout) {
    std::vector<std::string> fetched;
    set_blocking_fetch([&](const std::string& url) -> Result<std::string, DownloaderError> {
        fetched.push_back(url);
        return std::string(ONE_TAB);
    });
    for (const char* node : {"NewTab { layout \"https://example.com/l.kdl\"; }",
                             "OverrideLayout { layout \"https://example.com/l.kdl\"; }"}) {
        EXPECT_TRUE(node_error(node).starts_with("Failed to load layout: IoError: ")) << node;
    }
    EXPECT_EQ(fetched, std::vector<std::string>{});
}

TEST_F(KeyBindingLayouts, PluginConfigurationErrorsPassThrough) {
    for (const char* node : {"MessagePlugin \"p\" { bare; }", "LaunchOrFocusPlugin \"p\" { bare; }",
                             "LaunchPlugin \"p\" { bare; }"}) {
        auto a = read(node);
        ASSERT_FALSE(a.ok()) << node;
        ASSERT_NE(a.error().kdl_error(), nullptr);
        EXPECT_TRUE(a.error().kdl_error()->error_message.starts_with("Failed to parse plugin block configuration: "))
            << a.error().kdl_error()->error_message;
    }
}

}  // namespace
}  // namespace korrin
